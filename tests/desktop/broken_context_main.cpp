// A build whose context cannot be created: its version text does not parse.
#include "lib/app.hpp"

int main() {
  shell::AppConfig config = shell::compiled_config();
  config.version = "0.1.x";
  app_lib::run_with(config, app_lib::RunOptions{});
}
