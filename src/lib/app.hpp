#pragma once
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
};

// Assembles the application on the window shell from the compiled-in
// configuration and runs its event loop. Returns the exit status once the
// loop has ended; fatal start-up failures never return.
int run();
int run_with(const shell::AppConfig& config, RunOptions options);

// Once, on the event-loop thread, after the window `main` exists: restores
// its geometry, saves it on its close requests, and builds the tray.
Status setup_app(shell::AppHandle& app, const shell::AppContext& context, const HostPaths& paths);

}  // namespace app_lib
