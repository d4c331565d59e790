// Process control: restartApp closes the window the way the user would (the
// close listeners save the window state and clear the sample cache), and the
// process starts its executable again once the event loop has ended.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "shell/ops/op_args.hpp"
#include "shell/ops/platform_ops.hpp"

namespace shell {
namespace {

// Read at start: an update replaces the file, and /proc/self/exe then names
// the old, deleted one.
std::string& executable_path() {
  static std::string path = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
  }();
  return path;
}

void relaunch_at_exit() {
  const std::string& exe = executable_path();
  if (exe.empty()) return;
  std::fflush(nullptr);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  ::execv(exe.c_str(), argv);
  // Only reached when the exec failed: the process simply ends.
}

void restart_app(OpCall call, OpReply reply) {
  if (executable_path().empty()) return reply(app_lib::fail("restartApp failed: the executable cannot be found"));
  GtkWidget* top = call.view != nullptr ? gtk_widget_get_toplevel(call.view) : nullptr;
  if (top == nullptr || !GTK_IS_WINDOW(top)) return reply(app_lib::fail("restartApp failed: no window to close"));
  static std::once_flag once;
  std::call_once(once, [] { std::atexit(relaunch_at_exit); });
  reply(null_value());
  gtk_window_close(GTK_WINDOW(top));
}

}  // namespace

void register_process_ops(OpTable& table) {
  executable_path();
  add_op(table, "restartApp", restart_app);
}

}  // namespace shell
