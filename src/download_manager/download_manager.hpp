#pragma once
// Native download commands and the temporary sample cache.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace spdlog {
class logger;
}

namespace download_manager {

// Saves the signed link `url` as `filename` in `dest_folder` (default: the
// downloads folder) and returns the saved path.
app_lib::Result<std::string> download_file(const std::string& url, const std::string& filename,
                                           const std::optional<std::string>& dest_folder);

// Saves the signed link into the temporary sample cache; returns the path.
app_lib::Result<std::string> download_to_temp(const std::string& url, const std::string& filename,
                                              const std::string& sample_id);

// Removes the temporary sample cache folder.
app_lib::Status clear_temp_cache();

// Shows the file in the system's file manager.
app_lib::Status reveal_in_folder(const std::string& path);

// Replaces / \ : * ? " < > | by "_" and trims Unicode whitespace at both ends.
std::string sanitize_filename(std::string_view name);

// "lirvat_samples" in the system's temporary folder.
std::filesystem::path temp_cache_dir();

// The downloads folder, else the home folder, else ".".
std::filesystem::path default_download_dir();

// download_to_temp and clear_temp_cache on a given cache folder.
app_lib::Result<std::string> download_to_cache(const std::filesystem::path& cache, const std::string& url,
                                               const std::string& filename, const std::string& sample_id);
app_lib::Status remove_cache(const std::filesystem::path& cache);

// The module's logger (target "app_lib::download_manager"); it has no sink
// unless one is added.
std::shared_ptr<spdlog::logger> logger();

// How reveal_in_folder reaches the desktop; tests supply their own.
struct RevealSeam {
  std::string bus_address;  // D-Bus session bus; empty: none
  // Opens a folder URI with its default handler; answers an error text or "".
  std::function<std::string(const std::string& folder_uri)> open_folder;
};
RevealSeam desktop_reveal_seam();
app_lib::Status reveal_in_folder_with(const std::string& path, const RevealSeam& seam);

}  // namespace download_manager
