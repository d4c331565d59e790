#pragma once
// The user's standard folders, as the platform reports them.
#include <filesystem>
#include <optional>

namespace shell {

// XDG downloads folder, when the platform knows one.
std::optional<std::filesystem::path> downloads_dir();
// The user's home folder, when there is one.
std::optional<std::filesystem::path> home_dir();
// The application-data base folder (XDG data home), when there is one.
std::optional<std::filesystem::path> data_dir();
// The cache base folder (XDG cache home), when there is one.
std::optional<std::filesystem::path> cache_dir();
// The system's temporary folder.
std::filesystem::path temp_dir();

}  // namespace shell
