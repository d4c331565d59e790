#include "shell/dragout/dragout_ops.hpp"

namespace shell {

void register_dragout_ops(OpTable&) {}

}  // namespace shell
