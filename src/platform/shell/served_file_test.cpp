/*
 * Table-driven checks of the mappings behind the window, none of which needs a display. Each case
 * is traced by its input, so a failure names the row it came from, and refusals and fallbacks are
 * covered beside the ordinary cases.
 */
#include "platform/shell/served_file.h"

#include <gtest/gtest.h>

namespace kavrilo::platform::shell {
namespace {

// An extension missing from the table and a path with no extension both have to give the generic
// type.
TEST(ContentTypeTest, EveryKindThePageUses) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/style.css", "text/css; charset=utf-8"},
      {"/assets/webfonts/fa-solid-900.woff2", "font/woff2"},
      {"/assets/logo.png", "image/png"},
      {"/data.json", "application/json"},
      {"/assets/fa-solid-900.ttf", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ContentType(c.path), c.type);
  }
}

// Refusal depends on whole parts between slashes: "/a..b/c" keeps its dots and passes, "/.." does
// not. An empty path means the same as "/".
TEST(ResourcePathTest, MapsURLPathsIntoTheRoot) {
  const struct {
    const char* url;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"/", "/r/index.html"},
      {"", "/r/index.html"},
      {"/assets/app.js", "/r/assets/app.js"},
      {"/assets/../../etc/passwd", nullptr},
      {"/..", nullptr},
      {"/./index.html", nullptr},
      {"relative", nullptr},
      {"/a..b/c", "/r/a..b/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto [path, err] = ResourcePath("/r", c.url);
    if (c.want) {
      EXPECT_FALSE(err) << err.message();
      EXPECT_EQ(path, c.want);
    } else {
      EXPECT_TRUE(err);
    }
  }
}

// With no buttons named, both the index 0 and a negative response give "OK"; 7 lies past the two
// buttons of `close` and counts as cancelling.
TEST(AnswerLabelTest, ResponsesMapToLabels) {
  const MessageDialog close{.Buttons = {"Não, Cancelar", "Sim, Fechar"},
                            .DefaultButton = "Não, Cancelar",
                            .CancelButton = "Não, Cancelar"};
  const MessageDialog info{.Title = "x"};
  const struct {
    const MessageDialog* dialog;
    int response;
    const char* want;
  } cases[] = {
      {&close, 0, "Não, Cancelar"},
      {&close, 1, "Sim, Fechar"},
      {&close, -4, "Não, Cancelar"},  // Escape
      {&close, -1, "Não, Cancelar"},
      {&close, 7, "Não, Cancelar"},
      {&info, 0, "OK"},
      {&info, -4, "OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.response);
    EXPECT_EQ(AnswerLabel(*c.dialog, c.response), c.want);
  }
}

}  // namespace
}  // namespace kavrilo::platform::shell
