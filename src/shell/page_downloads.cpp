/*
 * Saves a page's download in two stages that share one naming scheme for private folders.
 * make_save_folder creates a locked folder for the file to be written into, and
 * release_save_folder deletes it and drops the lock. save_page_file copies a finished file into
 * the destination folder: the suggested name is cleaned once, then numbered candidates are tried
 * until one can be created. remove_stale_save_folders uses the same lock to tell abandoned folders
 * from busy ones.
 */
#include "shell/page_downloads.hpp"

#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "download_manager/download_manager.hpp"
#include "download_manager/part_file.hpp"
#include "shell/platform_paths.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSaveFolderPrefix = "lirvat-save-";
constexpr std::size_t kSaveFolderRandom = 6;  // the XXXXXX of mkdtemp

bool is_save_folder_name(std::string_view name) {
  // The prefix has 12 characters, so a match is exactly 18 long, as in "lirvat-save-a1B2c3".
  if (name.size() != kSaveFolderPrefix.size() + kSaveFolderRandom || !name.starts_with(kSaveFolderPrefix)) return false;
  const auto random = name.substr(kSaveFolderPrefix.size());
  return std::all_of(random.begin(), random.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Past this many taken names the folder is not one to count up in.
constexpr unsigned kMaxCandidates = 10000;

// The largest cut of `text` (valid UTF-8) at or below `at` that splits no character.
std::size_t character_boundary(std::string_view text, std::size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// A folder whose limit pathconf cannot report gets the compile-time NAME_MAX.
std::size_t name_limit(const fs::path& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// 0, or the errno of the failed read or write.
int copy_all(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take fewer bytes than asked, so the rest is sent from where it stopped.
    for (ssize_t put = 0; put < got;) {
      const ssize_t n = ::write(to, buffer + put, static_cast<std::size_t>(got - put));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      put += n;
    }
  }
}

// Writes the bytes of `from` into a file created at `target`, which must not
// exist: 0, EEXIST when something is there (a link too, dangling or not), or
// the errno of the failure (the half-written file is removed).
int create_copy(int from, const fs::path& target) {
  const int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (to < 0) return errno;
  int failed = copy_all(from, to);
  // close can report a delayed write error, which counts as a failed copy; an earlier error is
  // kept in preference to it.
  if (::close(to) != 0 && failed == 0) failed = errno;
  if (failed != 0) ::unlink(target.c_str());
  return failed;
}

}  // namespace

std::string page_file_name(std::string_view suggested) {
  // The character walk below needs valid UTF-8, since GLib's stepping macros do not check it.
  gchar* valid = g_utf8_make_valid(suggested.data(), static_cast<gssize>(suggested.size()));
  // Slashes become "_", so the page cannot name a path outside the folder.
  const std::string sanitised = download_manager::sanitize_filename(valid);
  g_free(valid);
  std::string name;
  const char* const end = sanitised.c_str() + sanitised.size();
  for (const char* at = sanitised.c_str(); at < end;) {
    const char* next = g_utf8_next_char(at);
    if (g_unichar_iscntrl(g_utf8_get_char(at))) name += '_';
    else name.append(at, next);
    at = next;
  }
  if (name.find_first_not_of('.') == std::string::npos) return "download";
  return name;
}

std::string numbered_file_name(std::string_view name, unsigned n, std::size_t max_bytes) {
  const fs::path as_path{std::string(name)};
  std::string stem = as_path.stem().string();
  std::string extension = as_path.extension().string();
  // With a limit of 255 bytes, an extension of 128 or more is treated as part of the stem and may
  // be cut.
  if (extension.size() * 2 > max_bytes) {
    stem = std::string(name);
    extension.clear();
  }
  const std::string suffix = n == 0 ? "" : " (" + std::to_string(n) + ")";
  const std::size_t taken = suffix.size() + extension.size();
  const std::size_t room = max_bytes > taken ? max_bytes - taken : 0;
  // For "report.pdf", n = 2 and a limit of 12, suffix and extension take 8 bytes, leaving 4: "repo
  // (2).pdf". The size test also keeps the index in character_boundary inside the text.
  if (stem.size() > room) stem.resize(character_boundary(stem, room));
  return stem + suffix + extension;
}

app_lib::Result<fs::path> save_page_file(const fs::path& source, const fs::path& folder, std::string_view suggested) {
  using download_manager::os_error;
  const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return app_lib::fail("the downloaded file cannot be read: " + os_error(errno));
  const std::string name = page_file_name(suggested);
  const std::size_t max_bytes = name_limit(folder);
  int failed = EEXIST;
  fs::path target;
  // Starting from EEXIST lets the first pass run; success or a different error ends the loop. A
  // taken name fails before anything is read, so the next candidate still copies the source from
  // its first byte.
  for (unsigned n = 0; n < kMaxCandidates && failed == EEXIST; ++n) {
    target = folder / numbered_file_name(name, n, max_bytes);
    failed = create_copy(from, target);
  }
  ::close(from);
  if (failed == 0) return target;
  if (failed == EEXIST) return app_lib::fail("every name up to \"" + target.filename().string() + "\" is taken");
  return app_lib::fail(os_error(failed));
}

fs::path page_download_folder() {
  if (auto downloads = downloads_dir()) return *downloads;
  if (auto home = home_dir()) return *home;
  return temp_dir();
}

app_lib::Result<SaveFolder> make_save_folder(const fs::path& parent) {
  // mkdtemp overwrites the X characters in place, so afterwards this string holds the real path.
  std::string name = (parent / kSaveFolderPrefix).string() + std::string(kSaveFolderRandom, 'X');
  if (::mkdtemp(name.data()) == nullptr) return app_lib::fail(download_manager::os_error(errno));
  SaveFolder folder{name, ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (folder.lock < 0 || ::flock(folder.lock, LOCK_EX) != 0) {
    // Saved first because the cleanup calls may change errno.
    const int err = errno;
    release_save_folder(folder);
    return app_lib::fail(download_manager::os_error(err));
  }
  return folder;
}

void release_save_folder(SaveFolder& folder) {
  std::error_code ec;
  // Deletion comes before closing, so the folder stays locked while it is emptied. The reset at
  // the end makes a second call harmless.
  if (!folder.path.empty()) fs::remove_all(folder.path, ec);
  if (folder.lock >= 0) ::close(folder.lock);
  folder = SaveFolder{};
}

void remove_stale_save_folders(const fs::path& parent, std::chrono::seconds min_age) {
  download_manager::remove_stale_entries(parent, min_age, fs::file_type::directory, [&](std::string_view name) {
    if (!is_save_folder_name(name)) return false;
    const int fd = ::open((parent / name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // A lock held through another descriptor makes the non-blocking flock fail at once, so a
    // folder in use is kept. Closing the descriptor gives up the lock taken for this test.
    const bool left = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return left;
  });
}

}  // namespace shell
