#pragma once
// Native download commands and the temporary sample cache.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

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

std::string sanitize_filename(std::string_view name);

// "lirvat_samples" in the system's temporary folder.
std::filesystem::path temp_cache_dir();

}  // namespace download_manager
