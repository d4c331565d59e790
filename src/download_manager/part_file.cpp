/*
 * Writes a download under a random hidden name and renames it over the target at the end. `path`
 * and `fd` record what is still owed: discard(), which the destructor runs, closes and deletes
 * whatever they still name. Leftovers of processes that ended early are found by name, type and
 * age.
 */
#include "download_manager/part_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>

namespace download_manager {

std::string os_error(int err) { return std::system_category().message(err); }

namespace {

constexpr std::string_view kPartPrefix = ".lirvat-";
constexpr std::string_view kPartSuffix = ".part";
constexpr std::size_t kPartHexDigits = 16;

// Exactly the names create() makes.
bool is_part_name(std::string_view name) {
  // The length must be 8 + 16 + 5 = 29, which also keeps the substr below within the name.
  if (name.size() != kPartPrefix.size() + kPartHexDigits + kPartSuffix.size() || !name.starts_with(kPartPrefix) ||
      !name.ends_with(kPartSuffix))
    return false;
  std::string_view digits = name.substr(kPartPrefix.size(), kPartHexDigits);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

void remove_stale_entries(const std::filesystem::path& folder, std::chrono::seconds max_age,
                          std::filesystem::file_type type, const std::function<bool(std::string_view)>& ours) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto cutoff = fs::file_time_type::clock::now() - max_age;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!ours(it->path().filename().string())) continue;
    std::error_code entry_ec;
    // symlink_status describes the link itself, so a link never passes as the file or folder it
    // points to.
    if (it->symlink_status(entry_ec).type() != type) continue;
    const auto written = it->last_write_time(entry_ec);
    if (!entry_ec && written < cutoff) fs::remove_all(it->path(), entry_ec);
  }
}

void remove_stale_parts(const std::filesystem::path& folder, std::chrono::seconds max_age) {
  remove_stale_entries(folder, max_age, std::filesystem::file_type::regular, is_part_name);
}

// O_EXCL makes open fail on a name already taken instead of reusing that file; only that failure
// earns another random name, up to 16 tries.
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
  // write may take fewer bytes than asked, so the loop goes on from where it stopped; a signal's
  // interruption is no error.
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
  // Cleared before closing so that discard() cannot close the descriptor again. `path` stays set
  // until the rename succeeds, so a failure here still gets the part file deleted.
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
