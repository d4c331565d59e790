// The folder picker: GTK's native chooser (the desktop portal when there is
// one), modal to the calling window. A picked folder joins the scope.
#include <gtk/gtk.h>

#include "shell/gtk/file_chooser_gtk.hpp"
#include "shell/ops/op_args.hpp"
#include "shell/ops/platform_ops.hpp"

namespace shell {
namespace {

struct Pick {
  OpReply reply;
  std::shared_ptr<FsScope> scope;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pick> pick(static_cast<Pick*>(data));
  OpValue value = null_value();
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      scope_grant(*pick->scope, path);
      value.json = std::string(path);
      g_free(path);
    }
  }
  g_object_unref(dialog);
  pick->reply(std::move(value));
}

void pick_folder(OpCall call, OpReply reply) {
  GtkFileChooserNative* dialog =
      gtk::new_file_chooser("Выберите папку", call.view, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  auto* pick = new Pick{std::move(reply), page_fs_scope()};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pick);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void register_dialog_ops(OpTable& table) { add_op(table, "pickFolder", pick_folder); }

}  // namespace shell
