#pragma once
// File inputs of the page answered with GTK's choosers. WebKit's own
// chooser cannot pick a folder, so folder inputs (accept "inode/directory")
// get GTK's folder chooser; WebKit then lists every file below the folder.
#include <webkit2/webkit2.h>

namespace shell::gtk {

void handle_file_choosers(WebKitWebView* view);

// A chooser modal to the window holding `over` (when there is one), opening
// in the home folder. GTK would open it on its recent files instead, where
// a path typed with Ctrl+L and accepted with Return hides the location entry
// while the key is still down: the key's release then reaches a widget that
// is no longer realized, and GTK logs a critical warning.
GtkFileChooserNative* new_file_chooser(const char* title, GtkWidget* over, GtkFileChooserAction action);

}  // namespace shell::gtk
