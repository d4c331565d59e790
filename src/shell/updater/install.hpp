#pragma once
// Unpacking a downloaded update and putting it in place of the installed
// application, so that a failure at any step leaves a working application.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "lib/result.hpp"

namespace shell::updater {

// The installed application on this platform: the executable's folder.
app_lib::Result<std::filesystem::path> installed_app_dir();

// Unpacks a gzip tar into `dest` (an empty folder) with each entry's first
// path component dropped. An absolute path, a ".." component, or a link that
// points outside `dest` fails the whole unpack.
app_lib::Status unpack_update(std::string_view archive, const std::filesystem::path& dest);

// Refuses a folder that holds more than an application: the root, the
// system's and the user's shared program folders, the home folder and the
// user's standard folders. Replacing one would move their files away.
app_lib::Status check_dedicated_folder(const std::filesystem::path& folder);

// Work folders an update leaves beside the application while it runs
// (".lirvat-update-…", ".lirvat-backup-…") that are older than `max_age`:
// left by a process that ended mid-update. Younger ones may be in use.
void remove_stale_update_work(const std::filesystem::path& folder,
                              std::chrono::seconds max_age = std::chrono::hours(24));

// Checks `target` as install_update does, removes stale work folders beside
// it and makes a fresh one there for the download; the caller removes it.
app_lib::Result<std::filesystem::path> make_update_work_dir(const std::filesystem::path& target);

using RenameFn = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to,
                                    std::error_code& ec)>;

// Unpacks beside `target`, moves `target` aside, moves the new folder into
// its place and drops the old one. On failure `target` is as it was. A
// `target` that check_dedicated_folder refuses is never touched.
app_lib::Status install_update(std::string_view archive, const std::filesystem::path& target,
                               const RenameFn& rename = nullptr);

}  // namespace shell::updater
