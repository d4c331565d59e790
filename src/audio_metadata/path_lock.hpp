#pragma once
// Serialises work on one file: while a PathLock for a file exists, another
// PathLock for the same file (by any spelling of its path) waits.
#include <filesystem>
#include <string>

namespace audio_metadata {

struct PathLock {
  explicit PathLock(const std::filesystem::path& path);
  ~PathLock();
  PathLock(const PathLock&) = delete;
  PathLock& operator=(const PathLock&) = delete;

  std::string key;
};

}  // namespace audio_metadata
