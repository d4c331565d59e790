#pragma once
// What the shell itself has to tell the user (a file not saved, a link not
// opened): a message over the window, closed with its button.
#include <gtk/gtk.h>

#include <string>

namespace shell::gtk {

// The window holding `widget`, or null when it is in none.
GtkWindow* window_of(GtkWidget* widget);

// Shows `title` with `detail` below it over the window holding `over`; the
// window stays usable while the message is open.
void show_message(GtkWidget* over, const char* title, const std::string& detail);

}  // namespace shell::gtk
