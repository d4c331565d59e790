// The app as the real-window tests drive it: WebDriver automation allowed,
// SIGUSR1 standing in for the tray's "quit" (the test display has no tray),
// and, when asked on the command line, a local update feed
// ("--update-feed=URL") and a short updater no-progress limit
// ("--updater-stall-seconds=N").
#include <string>
#include <string_view>

#include "lib/app.hpp"

int main(int argc, char** argv) {
  app_lib::RunOptions options{.automation = true, .quit_on_sigusr1 = true};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--update-feed=")) options.update_feed = std::string(arg.substr(14));
    if (arg.starts_with("--updater-stall-seconds="))
      options.updater_stall_seconds = std::stol(std::string(arg.substr(24)));
  }
  app_lib::run_with(shell::compiled_config(), options);
}
