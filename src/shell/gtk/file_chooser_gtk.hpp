#pragma once
// File inputs of the page answered with GTK's choosers. WebKit's own
// chooser cannot pick a folder, so folder inputs (accept "inode/directory")
// get GTK's folder chooser; WebKit then lists every file below the folder.
#include <webkit2/webkit2.h>

namespace shell::gtk {

void handle_file_choosers(WebKitWebView* view);

}  // namespace shell::gtk
