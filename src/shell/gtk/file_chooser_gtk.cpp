/*
 * Answers the page's file inputs with a native GTK chooser. The signal handler picks folder or
 * file mode from the accepted types, shows the dialog and returns at once; the response handler
 * later passes the paths to WebKit or cancels the request. Request and dialog both live until that
 * response, which releases them.
 */
#include "shell/gtk/file_chooser_gtk.hpp"

#include <string_view>

#include "shell/gtk/message_gtk.hpp"

namespace shell::gtk {
namespace {

constexpr std::string_view kFolderType = "inode/directory";

// The type list is null-terminated and may itself be null when the input accepts anything.
bool asks_for_folder(WebKitFileChooserRequest* request) {
  const gchar* const* types = webkit_file_chooser_request_get_mime_types(request);
  for (; types != nullptr && *types != nullptr; ++types)
    if (kFolderType == *types) return true;
  return false;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  // Closing the dialog, cancelling it and accepting with no local path all leave a null list, and
  // so cancel the request.
  GSList* chosen = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (chosen == nullptr) {
    webkit_file_chooser_request_cancel(request);
  } else {
    // The array only borrows the names, so the list is freed after WebKit has been given them.
    GPtrArray* paths = g_ptr_array_new();
    for (GSList* item = chosen; item != nullptr; item = item->next) g_ptr_array_add(paths, item->data);
    g_ptr_array_add(paths, nullptr);
    webkit_file_chooser_request_select_files(request, reinterpret_cast<const gchar* const*>(paths->pdata));
    g_ptr_array_free(paths, TRUE);
    g_slist_free_full(chosen, g_free);
  }
  g_object_unref(request);
  g_object_unref(dialog);
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  const bool folder = asks_for_folder(request);
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  GtkFileChooserNative* dialog =
      new_file_chooser(folder ? "Выберите папку" : multiple ? "Выберите файлы" : "Выберите файл", GTK_WIDGET(view),
                       folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  if (!folder) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    // The filter belongs to the request; the chooser keeps its own reference.
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
      gtk_file_chooser_set_filter(chooser, filter);
  }
  // The extra reference keeps the request alive after this handler returns; on_response drops it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // TRUE stops WebKit from opening its own chooser.
  return TRUE;
}

}  // namespace

GtkFileChooserNative* new_file_chooser(const char* title, GtkWidget* over, GtkFileChooserAction action) {
  // The caller owns the returned reference.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, window_of(over), action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
  return dialog;
}

void handle_file_choosers(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace shell::gtk
