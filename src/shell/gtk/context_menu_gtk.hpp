#pragma once
// The web view's own right-click menu, cut down to what a desktop app's
// menu offers: Cut, Copy, Paste and Select All in text fields, Copy on a
// selection, Copy Link Address on a link (for an app page, its public
// address). Navigation (the window keeps no history to move through), new
// windows, downloads, the inspector and every other entry are left out;
// where nothing is left, no menu opens.
#include <webkit2/webkit2.h>

namespace shell::gtk {

void trim_context_menus(WebKitWebView* view);

}  // namespace shell::gtk
