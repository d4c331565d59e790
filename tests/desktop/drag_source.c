/* A window that drags the files and folders given, as another application
 * would: press inside it and move out. Usage: lirvat-drag-source PATH...
 * (with $DISPLAY). */
#include <gtk/gtk.h>

/* Offers a fixed list of file URIs as a GTK drag source. main fills the list before the window
   exists, and give_uris hands it over when a drop target asks for the data. */
static gchar** uris;

static void give_uris(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                      gpointer user_data) {
  (void)widget, (void)context, (void)info, (void)time, (void)user_data;
  gtk_selection_data_set_uris(data, uris);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    g_printerr("usage: %s PATH...\n", argv[0]);
    return 2;
  }
  /* One slot per path plus a zeroed last one, the NULL that ends the list: argc 3 gives two URIs
     and a NULL. */
  uris = g_new0(gchar*, argc);
  for (int i = 1; i < argc; i++) uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "lirvat drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  /* A label has no window of its own to catch button presses, so the event box is the drag source. */
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(box);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(give_uris), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  g_strfreev(uris);
  return 0;
}
