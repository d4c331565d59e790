#include "download_manager/download_manager.hpp"

#include "shell/platform_paths.hpp"

namespace download_manager {

app_lib::Result<std::string> download_file(const std::string&, const std::string&,
                                           const std::optional<std::string>&) {
  return app_lib::fail("not implemented");
}

app_lib::Result<std::string> download_to_temp(const std::string&, const std::string&, const std::string&) {
  return app_lib::fail("not implemented");
}

app_lib::Status clear_temp_cache() { return app_lib::fail("not implemented"); }

app_lib::Status reveal_in_folder(const std::string&) { return app_lib::fail("not implemented"); }

std::string sanitize_filename(std::string_view name) { return std::string(name); }

std::filesystem::path temp_cache_dir() { return shell::temp_dir() / "lirvat_samples"; }

}  // namespace download_manager
