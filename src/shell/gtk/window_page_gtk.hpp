#pragma once
// The page a window holds: its web view, and what stands in its place when
// the engine's process of the page keeps dying.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace shell::gtk {

// Puts `view` into `window`. When the view's page process dies, the view
// loads its page again (the app page it showed last, else `entry_uri`); on the
// third death within a minute the window tells so instead, with a button
// that tries once more.
void hold_page(GtkWindow* window, WebKitWebView* view, std::string entry_uri);

// The web view the window holds, or null.
WebKitWebView* page_of(GtkWindow* window);

// The window's page is being closed: the end of its process is not
// recovered from.
void mark_page_closing(GtkWindow* window);
bool page_closing(GtkWindow* window);

}  // namespace shell::gtk
