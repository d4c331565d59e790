// The app as the real-window tests drive it: WebDriver automation allowed,
// and SIGUSR1 standing in for the tray's "quit" (the test display has no tray).
#include "lib/app.hpp"

int main() {
  app_lib::run_with(shell::compiled_config(), app_lib::RunOptions{.automation = true, .quit_on_sigusr1 = true});
}
