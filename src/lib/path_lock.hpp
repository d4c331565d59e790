#pragma once
// One piece of work at a time on a file, across the whole process: while a
// PathLock for a file exists, another PathLock for the same file (by any
// spelling of its path) waits, and the waiting ones go in the order they
// came. So a download and a tag write never interleave on one file, and of
// two downloads to one name (a page loaded afresh asking again for a file
// the page before it is still writing) the later one's copy is what stays.
#include <filesystem>
#include <string>

namespace app_lib {

struct PathLock {
  explicit PathLock(const std::filesystem::path& path);
  ~PathLock();
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;

  std::string key;
};

/** How many PathLocks of the file are held or waited for now. */
unsigned long path_lock_line(const std::filesystem::path& path);

}  // namespace app_lib
