/*
 * Assembles the application and runs it to the end of the process. run_with fills a builder with
 * hooks, builds the context on a separate thread, checks the updater settings and then enters the
 * event loop, where the setup hook restores the window and creates the tray. The context must
 * exist before the loop starts, as that hook reads it. Start-up failures end in fatal() and do not
 * return.
 */
#include "lib/app.hpp"

#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "lib/fatal.hpp"
#include "lib/router.hpp"
#include "lib/tray.hpp"
#include "lib/window_events.hpp"
#include "lib/window_state.hpp"
#include "shell/assets.hpp"
#include "shell/dragout/dragout_ops.hpp"
#include "shell/ops/platform_ops.hpp"
#include "shell/updater/updater_ops.hpp"

namespace app_lib {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// The platform extensions, in the order they are registered.
std::vector<shell::Extension> platform_extensions(const RunOptions& options) {
  // Captures copies of the two options, so the extension does not depend on `options` when it is
  // called later. An unset option keeps the compiled-in value; a given feed replaces the whole
  // endpoint list.
  auto updater = [feed = options.update_feed, stall = options.updater_stall_seconds](shell::OpTable& table) {
    auto env = shell::updater::compiled_updater_env();
    if (feed) env.endpoints = {*feed};
    if (stall) env.stall_seconds = *stall;
    shell::updater::register_updater_ops_with(table, std::move(env));
  };
  return {
      shell::register_path_ops,
      shell::register_fs_ops,
      shell::register_dialog_ops,
      shell::register_opener_ops,
      shell::register_os_info_ops,
      shell::register_http_ops,
      updater,
      shell::register_process_ops,
      shell::register_dragout_ops,
      shell::register_clipboard_ops,
  };
}

// Carries the inputs to the context thread and its answer back. `result` has three states: empty
// when the builder threw, an error when it reported one, or the finished context.
struct ContextJob {
  const shell::AppConfig* config = nullptr;
  const shell::WebAssetTable* assets = nullptr;
  std::optional<Result<shell::AppContext>> result;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "lirvat-context");
  // An exception that left a thread's start function would end the process without the message
  // that the waiting thread gives.
  try {
    job->result = shell::build_context(*job->config, *job->assets);
  } catch (...) {
    // Left empty: the builder did not finish.
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack; a failure
// ends the process.
shell::AppContext build_context_on_thread(const shell::AppConfig& config) {
  // `job` lives on this stack frame and the thread writes into it, so the join below must come
  // before any read of the result or a return.
  ContextJob job{&config, &shell::embedded_assets(), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread{};
  // Runs only if the stack size was accepted; `rc` keeps the first failure, and both calls return
  // their error code instead of setting errno.
  if (rc == 0) rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.result) fatal("creating the generated context failed");
  if (!job.result->ok()) fatal("creating the generated context failed: " + job.result->error());
  return std::move(job.result->value());
}

}  // namespace

Status setup_app(shell::AppHandle& app, const shell::AppContext& context, const HostPaths& paths) {
  const auto main_window = app.get_window(kMainWindow);
  if (!main_window) fatal("the window `main` does not exist at setup");

  restore_window_state(*main_window, paths.state_file);

  // The window keeps this callback, so a shared pointer to itself in it would keep the window
  // alive for good. The weak pointer avoids that cycle, and a window already gone saves nothing.
  main_window->on_close_requested([window = std::weak_ptr<shell::Window>(main_window), paths] {
    if (const auto w = window.lock()) save_state_on_close(*w, paths);
  });

  // By now the geometry is restored and the close handler is set; a missing icon fails the setup
  // before a tray is made.
  if (context.default_window_icon.rgba.empty()) return fail("the application has no default window icon");
  return app.create_tray(build_tray_spec(context.default_window_icon, paths));
}

void run_with(const shell::AppConfig& config, RunOptions options) {
  // Filled before the loop starts; the setup hook runs inside the loop.
  std::shared_ptr<const shell::AppContext> context;
  const HostPaths paths = default_host_paths();

  shell::Builder builder;
  // `context` is captured by reference because it is still null here; it is filled further down,
  // before run_app can call the hook. `paths` is copied.
  builder.setup = [&context, paths](shell::AppHandle& app) { return setup_app(app, *context, paths); };
  builder.extensions = platform_extensions(options);
  builder.command_handler = [](CommandInvocation invocation) { return route_command(std::move(invocation)); };
  builder.window_event_handlers.push_back(
      [paths](shell::Window& w, const shell::WindowEvent& e) { handle_window_event(w, e, paths); });
  builder.automation = options.automation;
  if (options.quit_on_sigusr1) {
    // Goes through the tray menu's own handler, so the signal takes the same path as choosing
    // "quit" there.
    builder.signal_handlers.emplace_back(
        SIGUSR1, [paths](shell::AppHandle& app) { handle_tray_menu_event(app, shell::MenuEvent{"quit"}, paths); });
  }

  context = std::make_shared<const shell::AppContext>(build_context_on_thread(config));

  const auto& updater = context->updater;
  // Checks the first endpoint only; an empty list is passed on as empty text. Doing this before
  // run_app stops a bad configuration before the loop starts.
  const auto updater_ok = shell::validate_updater_settings(
      updater.endpoints.empty() ? std::string_view{} : std::string_view{updater.endpoints.front()}, updater.pubkey);
  if (!updater_ok) fatal("error while running application: " + updater_ok.error());

  auto status = shell::run_app(std::move(builder), *context);
  // A failed status means the loop could not run; otherwise its value is the exit status.
  if (!status) fatal("error while running application: " + status.error());
  shell::end_process(status.value());
}

void run() { run_with(shell::compiled_config(), RunOptions{}); }

}  // namespace app_lib
