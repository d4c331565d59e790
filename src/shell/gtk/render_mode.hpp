#pragma once
// How the web view draws: through the GPU when there is one, else without
// compositing at all.
#include <filesystem>

namespace shell::gtk {

// A DRM render node in `dri_folder` means GL runs on a graphics device;
// without one, GL is a software rasteriser, and compositing through it costs
// more time and memory than painting without layers.
bool has_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace shell::gtk
