#pragma once
#include <optional>
#include <string>

#include "lib/result.hpp"
#include "lib/window_events.hpp"
#include "shell/context.hpp"
#include "shell/shell.hpp"

namespace app_lib {

struct RunOptions {
  // Lets WebKitWebDriver drive the window `main`; test builds only.
  bool automation = false;
  // SIGUSR1 acts as the tray's "quit" choice: the test display has no tray.
  bool quit_on_sigusr1 = false;
  // A local update feed in place of the compiled-in one, and a shorter
  // no-progress limit for the updater; test builds only.
  std::optional<std::string> update_feed;
  std::optional<long> updater_stall_seconds;
};

// Assembles the application on the window shell from the compiled-in
// configuration and runs its event loop. When the loop has ended the process
// ends with the exit status asked for (or starts again after restartApp),
// without waiting for commands still in flight; fatal start-up failures end
// it earlier.
[[noreturn]] void run();
[[noreturn]] void run_with(const shell::AppConfig& config, RunOptions options);

// Once, on the event-loop thread, after the window `main` exists: restores
// its geometry, saves it on its close requests, and builds the tray.
Status setup_app(shell::AppHandle& app, const shell::AppContext& context, const HostPaths& paths);

}  // namespace app_lib
