#include "shell/page_downloads.hpp"

#include <string>

#include "download_manager/download_manager.hpp"
#include "shell/platform_paths.hpp"

namespace shell {

namespace fs = std::filesystem;

fs::path free_download_path(const fs::path& folder, std::string_view suggested,
                            const std::function<bool(const fs::path&)>& taken) {
  // Slashes become "_", so the page cannot name a path outside the folder.
  std::string name = download_manager::sanitize_filename(suggested);
  if (name.empty() || name == "." || name == "..") name = "download";
  fs::path candidate = folder / name;
  if (!taken(candidate)) return candidate;
  const fs::path as_path(name);
  const std::string stem = as_path.stem().string();
  const std::string extension = as_path.extension().string();
  for (unsigned n = 1;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!taken(candidate)) return candidate;
  }
}

fs::path page_download_folder() {
  if (auto downloads = downloads_dir()) return *downloads;
  if (auto home = home_dir()) return *home;
  return temp_dir();
}

}  // namespace shell
