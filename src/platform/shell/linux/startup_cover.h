// A native picture of the top of the page (its background, the card, the logo
// and the title), shown over the web view from the moment the window maps
// until the page has loaded. The web engine needs its processes and libraries
// before it paints anything, which takes about a second; the picture lets the
// window show the application at once, and matches the page closely enough
// that taking it away is not noticed.
#pragma once

#include <gtk/gtk.h>

#include "platform/shell/shell.h"

namespace kavrilo::platform::shell {

// A new floating widget drawing the picture in the window's current size.
GtkWidget* NewStartupCover(const Options& options);

}  // namespace kavrilo::platform::shell
