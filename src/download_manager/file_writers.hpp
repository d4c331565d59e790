#pragma once
// One writer per file across the whole process. A page loaded afresh
// mid-run asks again for files whose downloads from the page it replaced
// are still running; two writers on one name would race their renames and
// leave a file that neither row describes. A second writer of a path waits
// until the first is done, then writes its own copy over it.
#include <filesystem>

namespace download_manager {

struct FileWriter {
  std::filesystem::path path;

  explicit FileWriter(const std::filesystem::path& target);
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();
};

}  // namespace download_manager
