#pragma once
#include "shell/ops.hpp"

namespace shell {

// checkForUpdate, downloadAndInstallUpdate.
void register_updater_ops(OpTable& table);

}  // namespace shell
