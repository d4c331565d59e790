#pragma once
#include "shell/ops.hpp"

namespace shell {

// checkForUpdate, downloadAndInstallUpdate.
void register_updater_ops(OpTable& table);

}  // namespace shell

#include <string_view>

#include "lib/result.hpp"

namespace shell {

// The updater refuses settings it cannot work with (an endpoint that is not
// https, an unreadable public key); the application then does not start.
app_lib::Status validate_updater_settings(std::string_view endpoint, std::string_view pubkey);

}  // namespace shell
