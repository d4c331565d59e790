#pragma once
// Where a file the page hands to a download link (a generated export) is
// saved: the downloads folder, under the page's suggested name, never over
// a file that is there already.
#include <filesystem>
#include <functional>
#include <string_view>

namespace shell {

// A free path in `folder` for `suggested`: the name itself, else " (1)",
// " (2)", ... before its extension. The name is reduced to a plain file
// name first; an empty one becomes "download".
std::filesystem::path free_download_path(const std::filesystem::path& folder, std::string_view suggested,
                                         const std::function<bool(const std::filesystem::path&)>& taken);

// The folder such files go to: downloads, else home, else the temporary folder.
std::filesystem::path page_download_folder();

}  // namespace shell
