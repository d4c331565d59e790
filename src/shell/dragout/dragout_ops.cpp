// startFileDrag over GTK: the drag starts from an invisible widget of the
// calling view's screen (the web view keeps its own drag machinery to
// itself), offers the files as text/uri-list, and shows the given image
// under the pointer. Checking the files and loading a drag-sized image are
// quick enough for the main thread, and the drag must start there while the
// button is still held; once it is up the drag is refused.
#include "shell/dragout/dragout_ops.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "shell/ops/op_args.hpp"
#include "shell/ops/platform_ops.hpp"

namespace shell {
namespace {

constexpr guint kUriListInfo = 1;

// Lives from the start of a drag to its end.
struct DragSource {
  GtkWidget* widget = nullptr;
  gchar** uris = nullptr;
};

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer user) {
  auto* source = static_cast<DragSource*>(user);
  if (info == kUriListInfo) gtk_selection_data_set_uris(data, source->uris);
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer user) {
  auto* source = static_cast<DragSource*>(user);
  // Destroyed from idle: GTK still holds the widget while it emits drag-end.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* s = static_cast<DragSource*>(data);
        gtk_widget_destroy(s->widget);
        g_strfreev(s->uris);
        delete s;
        return G_SOURCE_REMOVE;
      },
      source);
}

// A regular file inside the scope, as the URI a drop target receives.
app_lib::Result<std::string> file_uri(const FsScope& scope, const std::string& given) {
  auto path = resolve_in_scope(scope, given);
  if (!path) return app_lib::fail(path.error());
  struct stat st {};
  if (::stat(path.value().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return app_lib::fail("startFileDrag failed: not a file: " + given);
  gchar* uri = g_filename_to_uri(path.value().c_str(), nullptr, nullptr);
  if (uri == nullptr) return app_lib::fail("startFileDrag failed: no URI for " + given);
  std::string text = uri;
  g_free(uri);
  return text;
}

app_lib::Result<GdkPixbuf*> load_icon(const FsScope& scope, const std::string& given) {
  auto path = resolve_in_scope(scope, given);
  if (!path) return app_lib::fail(path.error());
  GError* error = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file(path.value().c_str(), &error);
  if (icon == nullptr) {
    std::string cause = error != nullptr ? error->message : "unreadable image";
    g_clear_error(&error);
    return app_lib::fail("startFileDrag failed: drag image: " + cause);
  }
  return icon;
}

// A drag asked for after the release (the save before it can take a while)
// would stick to the pointer and drop wherever the next click lands.
bool main_button_held(GtkWidget* view) {
  GdkWindow* window = gtk_widget_get_window(view);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (window == nullptr || pointer == nullptr) return false;
  GdkModifierType state{};
  gdk_device_get_state(pointer, window, nullptr, &state);
  return (state & GDK_BUTTON1_MASK) != 0;
}

OpResult start_file_drag(const FsScope& scope, const OpCall& call) {
  auto items = text_list_arg(call, "items");
  if (!items) return app_lib::fail(items.error());
  if (items.value().empty()) return app_lib::fail("startFileDrag failed: no files to drag");
  auto icon_path = text_arg(call, "icon");
  if (!icon_path) return app_lib::fail(icon_path.error());

  std::vector<std::string> uris;
  for (const auto& item : items.value()) {
    auto uri = file_uri(scope, item);
    if (!uri) return app_lib::fail(uri.error());
    uris.push_back(std::move(uri.value()));
  }
  if (call.view == nullptr) return app_lib::fail("startFileDrag failed: no window to drag from");
  auto icon = load_icon(scope, icon_path.value());
  if (!icon) return app_lib::fail(icon.error());
  if (!main_button_held(call.view)) {
    g_object_unref(icon.value());
    return app_lib::fail("startFileDrag failed: no mouse button held");
  }

  auto* source = new DragSource;
  source->widget = gtk_invisible_new_for_screen(gtk_widget_get_screen(call.view));
  gtk_widget_show(source->widget);
  source->uris = g_new0(gchar*, uris.size() + 1);
  for (std::size_t i = 0; i < uris.size(); ++i) source->uris[i] = g_strdup(uris[i].c_str());
  g_signal_connect(source->widget, "drag-data-get", G_CALLBACK(on_drag_data_get), source);

  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, kUriListInfo);
  // Copy only: a target that moved the file would take it from the download folder.
  GdkDragContext* context =
      gtk_drag_begin_with_coordinates(source->widget, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
  gtk_target_list_unref(targets);
  if (context == nullptr) {
    g_object_unref(icon.value());
    gtk_widget_destroy(source->widget);
    g_strfreev(source->uris);
    delete source;
    return app_lib::fail("startFileDrag failed: the drag could not start");
  }
  g_signal_connect(source->widget, "drag-end", G_CALLBACK(on_drag_end), source);
  GdkPixbuf* image = icon.value();
  gtk_drag_set_icon_pixbuf(context, image, gdk_pixbuf_get_width(image) / 2, gdk_pixbuf_get_height(image) / 2);
  g_object_unref(image);
  return null_value();
}

}  // namespace

void register_dragout_ops_in(OpTable& table, std::shared_ptr<FsScope> scope) {
  add_op(table, "startFileDrag", [scope](OpCall call, OpReply reply) { reply(start_file_drag(*scope, call)); });
}

void register_dragout_ops(OpTable& table) { register_dragout_ops_in(table, page_fs_scope()); }

}  // namespace shell
