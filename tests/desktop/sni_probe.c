/* A stand-in tray host on the session bus, for the real-window tests.
 *
 *   sni-probe watcher       owns org.kde.StatusNotifierWatcher; prints
 *                           "ready", then "registered SENDER SERVICE" for each
 *                           item that registers.
 *   sni-probe item SERVICE  prints the item's properties and its menu's
 *                           layout as one JSON object.
 */
#include <gio/gio.h>
#include <stdio.h>
#include <string.h>

/* Plays one of two roles over a single session bus connection, chosen in main. As watcher it
   exports the object described here, takes the well-known name and stays in the main loop, where
   callbacks answer the items and report them on standard output. As item it makes blocking calls
   through call() and turns the replies into JSON piece by piece, with no main loop. GDBus checks
   incoming calls against this XML, so the callbacks see only the methods and properties declared
   in it. */
static const char *watcher_xml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "</interface></node>";

/* Serves both Register methods. A host's registration is acknowledged but not printed. */
static void on_watcher_call(GDBusConnection *bus, const gchar *sender, const gchar *path, const gchar *iface,
                            const gchar *method, GVariant *params, GDBusMethodInvocation *invocation,
                            gpointer data) {
  (void)bus, (void)path, (void)iface, (void)data;
  if (strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const gchar *service = NULL;
    /* "&s" borrows the string from params, so it must not be freed here. */
    g_variant_get(params, "(&s)", &service);
    printf("registered %s %s\n", sender, service);
    /* Output to a pipe is block-buffered; without the flush the reader would wait for a line that
       has already been printed. */
    fflush(stdout);
  }
  /* Neither method declares an out argument, so NULL stands for the empty reply. The caller waits
     for it even when nothing was printed. */
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant *on_watcher_property(GDBusConnection *bus, const gchar *sender, const gchar *path,
                                     const gchar *iface, const gchar *name, GError **error, gpointer data) {
  (void)bus, (void)sender, (void)path, (void)iface, (void)error, (void)data;
  if (strcmp(name, "RegisteredStatusNotifierItems") == 0) return g_variant_new_strv(NULL, 0);
  /* Claims that a host is present, since an item may hold back its icon while nobody is there to
     show it. */
  if (strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  /* Only ProtocolVersion is left of the three declared properties. */
  return g_variant_new_int32(0);
}

static void on_acquired(GDBusConnection *bus, const gchar *name, gpointer data) {
  (void)bus, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

/* Runs when the name is refused as well as when it is taken away later, and ends the loop that
   run_watcher waits in. */
static void on_lost(GDBusConnection *bus, const gchar *name, gpointer loop) {
  (void)bus, (void)name;
  fprintf(stderr, "the watcher name is taken\n");
  g_main_loop_quit(loop);
}

static int run_watcher(GDBusConnection *bus) {
  static const GDBusInterfaceVTable vtable = {on_watcher_call, on_watcher_property, NULL, {0}};
  GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(watcher_xml, NULL);
  /* Exported before the name is requested, so an item that reacts to the name's appearance finds
     the object in place. */
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, NULL, NULL, NULL);
  GMainLoop *loop = g_main_loop_new(NULL, FALSE);
  /* DO_NOT_QUEUE makes a name that is already owned fail at once through on_lost, rather than wait
     in line for it. */
  g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_acquired,
                               on_lost, loop, NULL);
  g_main_loop_run(loop);
  /* Only on_lost quits the loop, so coming back from it means failure. */
  return 1;
}

static void print_json_string(const char *text) {
  putchar('"');
  for (const unsigned char *c = (const unsigned char *)text; *c; ++c) {
    if (*c == '"' || *c == '\\') printf("\\%c", *c);
    else if (*c < 0x20) printf("\\u%04x", *c);
    else putchar(*c);
  }
  putchar('"');
}

/* A string, boolean, number or object path as JSON; anything else as null. */
static void print_json_value(GVariant *value) {
  if (value == NULL) printf("null");
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
    print_json_string(g_variant_get_string(value, NULL));
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) printf(g_variant_get_boolean(value) ? "true" : "false");
  else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) printf("%d", g_variant_get_int32(value));
  else printf("null");
}

/* Blocks for up to 5000 ms. A reply whose type differs from reply_type counts as an error too.
   Returns NULL after printing the error; otherwise the caller owns the reply and must unref it. A
   floating args is consumed. */
static GVariant *call(GDBusConnection *bus, const char *service, const char *path, const char *iface,
                      const char *method, GVariant *args, const char *reply_type) {
  GError *error = NULL;
  GVariant *reply = g_dbus_connection_call_sync(bus, service, path, iface, method, args, G_VARIANT_TYPE(reply_type),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, NULL, &error);
  if (reply == NULL) {
    fprintf(stderr, "%s.%s: %s\n", iface, method, error->message);
    g_error_free(error);
  }
  return reply;
}

/* Expects the item at the fixed path /StatusNotifierItem, while the menu's path is read from the
   item's own Menu property. */
static int run_item(GDBusConnection *bus, const char *service) {
  GVariant *all = call(bus, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                       g_variant_new("(s)", "org.kde.StatusNotifierItem"), "(a{sv})");
  if (all == NULL) return 1;
  GVariant *props = g_variant_get_child_value(all, 0);
  printf("{");
  const char *plain[] = {"Id", "Category", "Title", "Status", "ItemIsMenu", "Menu", "IconName"};
  for (size_t i = 0; i < G_N_ELEMENTS(plain); ++i) {
    GVariant *value = g_variant_lookup_value(props, plain[i], NULL);
    printf("\"%s\":", plain[i]);
    print_json_value(value);
    /* A comma can follow each of these, because IconPixmap comes after the last one. */
    printf(",");
    if (value) g_variant_unref(value);
  }

  printf("\"IconPixmap\":[");
  /* The lookup gives NULL for a missing property or one of another type, and the array is then
     printed empty. */
  GVariant *pixmaps = g_variant_lookup_value(props, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
  for (gsize i = 0; pixmaps && i < g_variant_n_children(pixmaps); ++i) {
    gint32 width = 0, height = 0;
    GVariant *bytes = NULL;
    g_variant_get_child(pixmaps, i, "(ii@ay)", &width, &height, &bytes);
    gsize size = 0;
    /* argb points into bytes, so bytes is released only after the counting is done. */
    const guint8 *argb = g_variant_get_fixed_array(bytes, &size, 1);
    /* Alpha comes first in each pixel: count the pixels that show. */
    gsize opaque = 0;
    /* Stops before a partial pixel at the end: with size 10, p takes 0 and 4, and 8 fails since 11
       is not below 10. */
    for (gsize p = 0; p + 3 < size; p += 4) opaque += argb[p] == 0xff;
    printf("%s{\"width\":%d,\"height\":%d,\"bytes\":%" G_GSIZE_FORMAT ",\"opaquePixels\":%" G_GSIZE_FORMAT "}",
           i ? "," : "", width, height, size, opaque);
    g_variant_unref(bytes);
  }
  printf("],");
  if (pixmaps) g_variant_unref(pixmaps);

  printf("\"menu\":[");
  GVariant *menu_path = g_variant_lookup_value(props, "Menu", G_VARIANT_TYPE_OBJECT_PATH);
  /* Parent 0 is the menu's root, depth -1 asks for the whole tree, and the empty name list asks
     for all properties. */
  GVariant *layout = menu_path == NULL ? NULL
                         : call(bus, service, g_variant_get_string(menu_path, NULL), "com.canonical.dbusmenu",
                                "GetLayout", g_variant_new("(ii^as)", 0, -1, (const char *[]){NULL}),
                                "(u(ia{sv}av))");
  if (layout != NULL) {
    GVariant *children = NULL;
    /* Skips the revision and the root's own id and properties; only the root's children are kept. */
    g_variant_get(layout, "(u(ia{sv}@av))", NULL, NULL, NULL, &children);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      /* Children travel as an array of variants, so each has to be unboxed before its fields can
         be read. Submenus deeper down are not printed. */
      GVariant *boxed = g_variant_get_child_value(children, i);
      GVariant *child = g_variant_get_variant(boxed);
      gint32 id = 0;
      GVariant *item_props = NULL;
      g_variant_get(child, "(i@a{sv}av)", &id, &item_props, NULL);
      printf("%s{\"id\":%d", i ? "," : "", id);
      const char *names[] = {"label", "enabled", "visible", "type"};
      for (size_t n = 0; n < G_N_ELEMENTS(names); ++n) {
        GVariant *value = g_variant_lookup_value(item_props, names[n], NULL);
        printf(",\"%s\":", names[n]);
        print_json_value(value);
        if (value) g_variant_unref(value);
      }
      printf("}");
      g_variant_unref(item_props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
  }
  printf("]}\n");
  if (menu_path) g_variant_unref(menu_path);
  g_variant_unref(props);
  g_variant_unref(all);
  /* Without a layout the JSON is still complete, with an empty menu, but the exit status is 1. */
  return layout == NULL;
}

int main(int argc, char **argv) {
  GError *error = NULL;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (bus == NULL) {
    fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  if (argc == 2 && strcmp(argv[1], "watcher") == 0) return run_watcher(bus);
  if (argc == 3 && strcmp(argv[1], "item") == 0) return run_item(bus, argv[2]);
  fprintf(stderr, "usage: sni-probe watcher | item SERVICE\n");
  return 2;
}
