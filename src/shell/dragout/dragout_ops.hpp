#pragma once
// Drag-out: an operating-system drag of files out of the window.
#include <memory>

#include "shell/ops.hpp"
#include "shell/ops/fs_scope.hpp"

namespace shell {

// startFileDrag {items: [path, ...], icon: path}: starts a drag of the files
// (offered as text/uri-list) with the image file as drag image, from the
// calling window, while the pointer button is held. Answers null once the
// drag has started; fails when it cannot start. Files and image must lie in
// the file-system scope.
void register_dragout_ops(OpTable& table);

// The same over a scope of the caller's (tests).
void register_dragout_ops_in(OpTable& table, std::shared_ptr<FsScope> scope);

}  // namespace shell
