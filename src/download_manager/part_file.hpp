#pragma once
// A file written under a hidden temporary name in the target's folder and
// renamed over the target only when complete, so the target never holds a
// half-written file. Errors are errno values (0: done).
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace download_manager {

struct PartFile {
  std::filesystem::path path;  // the temporary name; empty once renamed
  int fd = -1;

  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() { discard(); }

  // Creates the temporary file in `folder` with permissions `mode` (umask applies).
  int create(const std::filesystem::path& folder, mode_t mode = 0666);
  int write_all(const char* data, std::size_t size);
  // Closes the file and renames it over `target`.
  int finish(const std::filesystem::path& target);
  // Closes and deletes the temporary file, if any.
  void discard();
};

// Removes what a process that ended mid-work left in `folder`: entries of
// `type` (links are never followed) whose name `ours` accepts and that were
// not written to for `max_age`. Younger ones may still be in use, and
// anything else is not ours to touch.
void remove_stale_entries(const std::filesystem::path& folder, std::chrono::seconds max_age,
                          std::filesystem::file_type type, const std::function<bool(std::string_view)>& ours);

// The part files of ours in `folder` that a download no longer writes.
void remove_stale_parts(const std::filesystem::path& folder,
                        std::chrono::seconds max_age = std::chrono::hours(24));

// The operating system's text for an errno value.
std::string os_error(int err);

}  // namespace download_manager
