#include "shell/updater/updater_ops.hpp"

namespace shell {

void register_updater_ops(OpTable&) {}

}  // namespace shell
