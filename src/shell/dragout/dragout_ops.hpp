#pragma once
#include "shell/ops.hpp"

namespace shell {

// startFileDrag.
void register_dragout_ops(OpTable& table);

}  // namespace shell
