/*
 * Looks in the folder for an entry whose name starts with "renderD"; a missing or unreadable
 * folder counts as none.
 */
#include "shell/gtk/render_mode.hpp"

#include <system_error>

namespace shell::gtk {

bool has_render_node(const std::filesystem::path& dri_folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace shell::gtk
