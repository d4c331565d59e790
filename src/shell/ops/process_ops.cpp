// Process control: restartApp closes the window the way the user would (the
// close listeners save the window state and clear the sample cache), and the
// process starts its executable again once the event loop has ended
// (end_process).
#include <gtk/gtk.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

std::atomic<bool> relaunch_requested{false};

// Only returns when the exec failed: the process then simply ends.
void relaunch() {
  const std::string& exe = executable_path();
  if (exe.empty()) return;
  // Whatever the old run still had open (a download's socket, a part file)
  // is not handed to the new one.
  (void)::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
  ::execv(exe.c_str(), argv);
}

void restart_app(OpCall call, OpReply reply) {
  if (executable_path().empty()) return reply(app_lib::fail("restartApp failed: the executable cannot be found"));
  GtkWidget* top = call.view != nullptr ? gtk_widget_get_toplevel(call.view) : nullptr;
  if (top == nullptr || !GTK_IS_WINDOW(top)) return reply(app_lib::fail("restartApp failed: no window to close"));
  relaunch_requested = true;
  reply(null_value());
  gtk_window_close(GTK_WINDOW(top));
}

}  // namespace

void end_process(int status) {
  std::fflush(nullptr);
  if (relaunch_requested) relaunch();
  ::_exit(status);
}

void register_process_ops(OpTable& table) {
  executable_path();
  add_op(table, "restartApp", restart_app);
}

}  // namespace shell
