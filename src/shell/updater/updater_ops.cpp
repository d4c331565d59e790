#include "shell/updater/updater_ops.hpp"

namespace shell {

void register_updater_ops(OpTable&) {}

}  // namespace shell

namespace shell {

app_lib::Status validate_updater_settings(std::string_view, std::string_view) { return app_lib::success(); }

}  // namespace shell
