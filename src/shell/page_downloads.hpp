#pragma once
// Where a file the page hands to a download link (a generated export) is
// saved: the downloads folder, under the page's suggested name made into a
// plain file name, never over or through anything that is there already.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace shell {

// The suggested name as a plain file name: the download names' rules
// (slashes and the other reserved characters replaced, blanks trimmed),
// control characters replaced by "_", invalid UTF-8 replaced; an empty or
// dots-only name becomes "download".
std::string page_file_name(std::string_view suggested);

// The name's `n`th candidate: the name itself for 0, else " (n)" before its
// extension, shortened to `max_bytes` at a character boundary. The extension
// is kept unless it alone would take more than half of the limit.
std::string numbered_file_name(std::string_view name, unsigned n, std::size_t max_bytes);

// Copies the finished file `source` into `folder` under the first candidate
// of the suggested name that nothing occupies. Each candidate is created
// exclusively: an existing file, folder or link (dangling or not) makes it
// taken and is never followed, replaced or written. The saved path, or the
// reason nothing was saved.
app_lib::Result<std::filesystem::path> save_page_file(const std::filesystem::path& source,
                                                      const std::filesystem::path& folder,
                                                      std::string_view suggested);

// The folder such files go to: downloads, else home, else the temporary folder.
std::filesystem::path page_download_folder();

// The private folder ("lirvat-save-" and six letters or digits) that one
// such file is written into before it is copied out. It stays locked while
// the save runs; a process that ends mid-save lets go of the lock, which
// tells its leftover from a folder in use.
struct SaveFolder {
  std::filesystem::path path;
  int lock = -1;
};
app_lib::Result<SaveFolder> make_save_folder(const std::filesystem::path& parent);
// Removes the folder and its lock.
void release_save_folder(SaveFolder& folder);
// Removes what saves cut short left in `parent`: save folders (never a link)
// of this user that no one holds and that are older than `min_age` (a
// folder just made is locked a moment later).
void remove_stale_save_folders(const std::filesystem::path& parent,
                               std::chrono::seconds min_age = std::chrono::minutes(1));

}  // namespace shell
