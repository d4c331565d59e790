#include "shell/gtk/message_gtk.hpp"

namespace shell::gtk {

GtkWindow* window_of(GtkWidget* widget) {
  GtkWidget* top = widget != nullptr ? gtk_widget_get_toplevel(widget) : nullptr;
  return top != nullptr && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

void show_message(GtkWidget* over, const char* title, const std::string& detail) {
  GtkWidget* dialog = gtk_message_dialog_new(window_of(over), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", title);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  // The detail names what failed (an address, a path): it can be selected
  // and copied.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* at = labels; at != nullptr; at = at->next) {
    if (GTK_IS_LABEL(at->data) && detail == gtk_label_get_text(GTK_LABEL(at->data)))
      gtk_label_set_selectable(GTK_LABEL(at->data), TRUE);
  }
  g_list_free(labels);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
  // A selectable label first in line would take the focus and open selected.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE));
}

}  // namespace shell::gtk
