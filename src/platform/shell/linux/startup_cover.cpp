/*
 * Builds a drawing area that paints the top of the page with cairo and Pango. NewStartupCover
 * reads the title and the logo out of the page's own resources once and keeps them in a Cover,
 * which belongs to the draw handler's connection and is freed with it. Each draw works the layout
 * out again from the widget's current width, so resizing needs no extra step. Missing resources
 * are not an error: the picture then lacks its title or logo.
 */
#include "platform/shell/linux/startup_cover.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/shell/served_file.h"

namespace kavrilo::platform::shell {

namespace {

// The page's layout in CSS pixels as its stylesheet (assets/style.css) and
// the engine's defaults for <h1> set it; a change there belongs here too.
constexpr double kBodyPaddingTop = 24;
constexpr double kBodyPaddingSide = 16;
constexpr double kCardMaxWidth = 800 + 2 * 32;  // content width plus padding
constexpr double kCardPaddingVertical = 24;
constexpr double kCardPaddingSide = 32;
constexpr double kCardRadius = 10;
constexpr double kShadowOffset = 4;
constexpr double kShadowBlur = 16;
constexpr double kShadowAlpha = 0.08;
constexpr double kHeaderGap = 16;
constexpr double kLogoMaxWidth = 200;
constexpr double kTitleSize = 32;  // 2em of the 16 px default
constexpr double kTitleMargin = 0.67 * kTitleSize;
constexpr GdkRGBA kTitleColour{0x00 / 255.0, 0x56 / 255.0, 0xb3 / 255.0, 1};
constexpr char kTitleFont[] =
    "-apple-system, BlinkMacSystemFont, Segoe UI, Roboto, Helvetica Neue, Arial, sans-serif Bold";

struct Cover {
  GdkRGBA background{};
  std::string title;
  GdkPixbuf* logo = nullptr;  // null when the page has none
};

GBytes* pageFile(const std::string& root, std::string_view urlPath) {
  auto [path, err] = ResourcePath(root, urlPath);
  if (err) return nullptr;
  return g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

// The text of the page's first <h1>, so the two cannot disagree.
std::string pageTitle(const std::string& root) {
  GBytes* bytes = pageFile(root, "/index.html");
  if (!bytes) return {};
  gsize size = 0;
  const std::string_view html(static_cast<const char*>(g_bytes_get_data(bytes, &size)), size);
  std::string title;
  const auto open = html.find("<h1>");
  // Stays npos when there is no opening tag, so the one check below covers both tags.
  const auto close = open == std::string_view::npos ? open : html.find("</h1>", open);
  // Skips the four characters of the opening tag: with open at 100 and close at 111 the title is
  // the 7 characters from 104. Only a tag without attributes is found.
  if (close != std::string_view::npos) title = html.substr(open + 4, close - open - 4);
  // Only now, because html points into these bytes; title has its own copy.
  g_bytes_unref(bytes);
  return title;
}

GdkPixbuf* pageLogo(const std::string& root) {
  auto [path, err] = ResourcePath(root, "/assets/logo.png");
  return err ? nullptr : gdk_pixbuf_new_from_resource(path.c_str(), nullptr);
}

// Traces four quarter circles clockwise from the top right corner; cairo joins them with straight
// edges. The new sub-path keeps a line from being drawn from an earlier point.
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  constexpr double kQuarter = G_PI / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - radius, y + radius, radius, -kQuarter, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, kQuarter);
  cairo_arc(cr, x + radius, y + height - radius, radius, kQuarter, 2 * kQuarter);
  cairo_arc(cr, x + radius, y + radius, radius, 2 * kQuarter, 3 * kQuarter);
  cairo_close_path(cr);
}

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto* cover = static_cast<const Cover*>(data);
  const double width = gtk_widget_get_allocated_width(widget);
  gdk_cairo_set_source_rgba(cr, &cover->background);
  cairo_paint(cr);

  PangoLayout* layout = gtk_widget_create_pango_layout(widget, cover->title.c_str());
  PangoFontDescription* font = pango_font_description_from_string(kTitleFont);
  pango_font_description_set_absolute_size(font, kTitleSize * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  int titleWidth = 0;
  int titleHeight = 0;
  pango_layout_get_pixel_size(layout, &titleWidth, &titleHeight);

  double logoWidth = 0;
  double logoHeight = 0;
  if (cover->logo) {
    const double natural = gdk_pixbuf_get_width(cover->logo);
    // Shrinks a wide logo and never enlarges one: 400 by 100 becomes 200 by 50, while one 150 wide
    // stays as it is.
    const double scale = natural > kLogoMaxWidth ? kLogoMaxWidth / natural : 1;
    logoWidth = natural * scale;
    logoHeight = gdk_pixbuf_get_height(cover->logo) * scale;
  }
  // The header is a row with its items centred vertically.
  const double titleBox = titleHeight + 2 * kTitleMargin;
  const double headerHeight = std::max(logoHeight, titleBox);
  // The card is centred and at most kCardMaxWidth wide; here it holds only
  // the header, and the page's other contents extend it when they come.
  const double cardWidth = std::min(kCardMaxWidth, width - 2 * kBodyPaddingSide);
  const double cardX = (width - cardWidth) / 2;
  const double cardY = kBodyPaddingTop;
  const double headerX = cardX + kCardPaddingSide;
  const double headerY = cardY + kCardPaddingVertical;
  const double cardHeight = 2 * kCardPaddingVertical + headerHeight;
  // A soft shadow in layers, each a little wider and fainter.
  constexpr int kLayers = 8;
  for (int i = kLayers; i > 0; --i) {
    // With a blur of 16 and 8 layers, grow runs from 8 down to 1. The layers overlap, so their
    // opacity of 0.01 each adds up towards the card's edge and thins out away from it.
    const double grow = kShadowBlur / 2 * i / kLayers;
    roundedRectangle(cr, cardX - grow, cardY + kShadowOffset - grow, cardWidth + 2 * grow,
                     cardHeight + 2 * grow, kCardRadius + grow);
    cairo_set_source_rgba(cr, 0, 0, 0, kShadowAlpha / kLayers);
    cairo_fill(cr);
  }
  roundedRectangle(cr, cardX, cardY, cardWidth, cardHeight, kCardRadius);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);

  if (cover->logo) {
    cairo_save(cr);
    cairo_translate(cr, headerX, headerY + (headerHeight - logoHeight) / 2);
    cairo_scale(cr, logoWidth / gdk_pixbuf_get_width(cover->logo),
                logoHeight / gdk_pixbuf_get_height(cover->logo));
    gdk_cairo_set_source_pixbuf(cr, cover->logo, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  const double titleX = headerX + (cover->logo ? logoWidth + kHeaderGap : 0);
  // A title 40 high has a box of 40 + 2 * 21.44 = 82.88; beside a logo lower than that, its text
  // starts 21.44 below headerY.
  cairo_move_to(cr, titleX, headerY + (headerHeight - titleBox) / 2 + kTitleMargin);
  gdk_cairo_set_source_rgba(cr, &kTitleColour);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  return TRUE;
}

}  // namespace

GtkWidget* NewStartupCover(const Options& options) {
  // Alpha is fixed at 1, whatever the options say, so that the web view below does not show
  // through.
  auto* cover = new Cover{
      .background = {options.Background.Red / 255.0, options.Background.Green / 255.0,
                     options.Background.Blue / 255.0, 1},
      .title = pageTitle(options.ResourceRoot),
      .logo = pageLogo(options.ResourceRoot),
  };
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect_data(
      area, "draw", G_CALLBACK(draw), cover,
      [](gpointer data, GClosure*) {
        auto* cover = static_cast<Cover*>(data);
        if (cover->logo) g_object_unref(cover->logo);
        delete cover;
      },
      GConnectFlags{});
  return area;
}

}  // namespace kavrilo::platform::shell
