#include "download_manager/part_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace download_manager {

std::string os_error(int err) { return std::system_category().message(err); }

int PartFile::create(const std::filesystem::path& folder, mode_t mode) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, ".lirvat-%08x%08x.part", random(), random());
    path = folder / name;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return 0;
    path.clear();
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int PartFile::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int PartFile::finish(const std::filesystem::path& target) {
  const int open_fd = fd;
  fd = -1;
  if (::close(open_fd) != 0) return errno;
  if (::rename(path.c_str(), target.c_str()) != 0) return errno;
  path.clear();
  return 0;
}

void PartFile::discard() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  if (!path.empty()) ::unlink(path.c_str());
  path.clear();
}

}  // namespace download_manager
