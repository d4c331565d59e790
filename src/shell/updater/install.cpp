/*
 * Replaces an installed application folder with the contents of a gzip tar held in memory.
 * install_update checks the target, unpacks into a temporary folder beside it, then swaps the two
 * folders with renames and rolls back if the second one fails. Entry paths and link targets are
 * checked as text before libarchive writes anything for that entry. Work folders share fixed name
 * prefixes, so that leftovers of an interrupted run can be recognised and removed later.
 */
#include "shell/updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download_manager/part_file.hpp"

namespace fs = std::filesystem;

namespace shell::updater {
namespace {

constexpr const char* kMoveFailed = "Failed to move the new app into place";
// The first prefix names download and unpack folders, the second the folder holding the previous
// application; is_work_name matches both.
constexpr std::string_view kWorkPrefixes[] = {".lirvat-update-", ".lirvat-backup-"};
constexpr std::size_t kTempSuffixLength = 6;  // mkdtemp's "XXXXXX"

using Components = std::vector<std::string>;

// Splits an archive path into its components without "." and empty ones;
// nullopt when it is absolute or climbs with "..".
std::optional<Components> safe_components(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::nullopt;
  Components out;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    if (part == "..") return std::nullopt;
    // Dropping these parts makes "./app//x" and "app/x" both yield {app, x}, so the count of
    // components can be relied on when the top one is stripped.
    if (!part.empty() && part != ".") out.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// A link target stays inside the unpack folder when it is relative and its
// ".." components only lead it (so no climb happens after passing through
// another link) and never climb above the folder.
bool link_stays_inside(const Components& link_parent, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // Depth counts the folders between the unpack root and the link. For a link in "lib", "../bin/x"
  // goes from 1 to 0 and passes, while "../../x" would need a second climb and is refused.
  std::size_t depth = link_parent.size();
  bool descended = false;
  while (!target.empty()) {
    std::size_t slash = target.find('/');
    std::string_view part = target.substr(0, slash);
    if (part == "..") {
      // "x/../y" is refused although it looks harmless as text: x may itself be a link, and then
      // ".." would lead to the parent of wherever it points.
      if (descended || depth == 0) return false;
      --depth;
    } else if (!part.empty() && part != ".") {
      descended = true;
    }
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  return true;
}

fs::path join(const fs::path& root, const Components& parts, std::size_t from = 0) {
  fs::path p = root;
  for (std::size_t i = from; i < parts.size(); ++i) p /= parts[i];
  return p;
}

// libarchive's text for the failure. Some failures carry none (a gzip
// stream cut off before its trailer): then what failed is named instead.
std::string archive_failure(archive* a, const char* without_text) {
  std::string why = without_text;
  if (const char* text = archive_error_string(a))
    why = text;
  else if (archive_errno(a) > 0)
    why = std::strerror(archive_errno(a));
  return "failed to unpack the update: " + why;
}
std::string read_failure(archive* in) { return archive_failure(in, "the archive is cut short or damaged"); }
std::string write_failure(archive* out) { return archive_failure(out, "the files could not be written"); }

app_lib::Result<fs::path> make_temp_dir(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so afterwards `pattern` holds the real path.
  if (!mkdtemp(pattern.data())) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) return app_lib::fail(kMoveFailed);
    return app_lib::fail("could not create a temporary folder in " + parent.string() + ": " +
                         std::error_code(errno, std::generic_category()).message());
  }
  return fs::path(pattern);
}

bool refused_for_rights(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::read_only_file_system;
}

// Follows symlinks in the part of the path that exists; when that fails, it falls back to tidying
// the path as text, so a comparison is still possible.
fs::path resolved(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : r;
}

// Exactly the names make_temp_dir gives the work folders.
bool is_work_name(std::string_view name) {
  for (std::string_view prefix : kWorkPrefixes) {
    // Both prefixes have 15 characters, so only names of exactly 21 can match; a longer name with
    // the same beginning is left alone.
    if (name.size() != prefix.size() + kTempSuffixLength || !name.starts_with(prefix)) continue;
    std::string_view suffix = name.substr(prefix.size());
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
  }
  return false;
}

// The application folder an update replaces, once checked: it exists and
// holds nothing but the application.
app_lib::Result<fs::path> checked_target(const fs::path& target_in) {
  std::error_code ec;
  fs::path target = fs::absolute(target_in, ec).lexically_normal();
  // "/opt/app/" keeps its trailing slash when normalised and has an empty filename. Without this
  // step its parent_path would be the application itself, and work folders would be created inside
  // it.
  if (!target.has_filename()) target = target.parent_path();
  if (ec || !fs::is_directory(target))
    return app_lib::fail("the installed application was not found: " + target.string());
  if (auto dedicated = check_dedicated_folder(target); !dedicated) return app_lib::fail(dedicated.error());
  return target;
}

}  // namespace

void remove_stale_update_work(const fs::path& folder, std::chrono::seconds max_age) {
  download_manager::remove_stale_entries(folder, max_age, fs::file_type::directory, is_work_name);
}

app_lib::Result<fs::path> make_update_work_dir(const fs::path& target_in) {
  auto target = checked_target(target_in);
  if (!target) return app_lib::fail(target.error());
  // Clearing uses the default age limit, so folders of an update still running beside this one are
  // kept unless they are older than that.
  remove_stale_update_work(target.value().parent_path());
  return make_temp_dir(target.value().parent_path(), kWorkPrefixes[0]);
}

// Only an exact match is refused: "/opt" fails but "/opt/app" passes.
app_lib::Status check_dedicated_folder(const fs::path& folder) {
  std::vector<fs::path> shared = {"/",         "/bin",       "/sbin",           "/lib",           "/usr",
                                  "/usr/bin",  "/usr/sbin",  "/usr/lib",        "/usr/games",     "/usr/local",
                                  "/usr/local/bin", "/usr/local/sbin", "/usr/local/games", "/opt", "/home",
                                  "/tmp",      "/var/tmp"};
  const fs::path home = g_get_home_dir();
  shared.insert(shared.end(), {home, home / ".local", home / ".local/bin", home / "bin", g_get_user_data_dir(),
                               g_get_user_cache_dir(), g_get_user_config_dir()});
  // GLib returns null for a standard folder the user has not configured, and such folders are
  // skipped.
  for (int d = G_USER_DIRECTORY_DESKTOP; d < G_USER_N_DIRECTORIES; ++d)
    if (const char* special = g_get_user_special_dir(static_cast<GUserDirectory>(d))) shared.emplace_back(special);

  // Both sides are resolved before comparing, so a symlink leading to a shared folder is
  // recognised as that folder.
  const fs::path candidate = resolved(folder);
  for (const fs::path& s : shared)
    if (!s.empty() && resolved(s) == candidate)
      return app_lib::fail("the application's folder " + candidate.string() +
                           " holds other files too; the update would move them away");
  return app_lib::success();
}

app_lib::Result<fs::path> installed_app_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return app_lib::fail("could not find the running executable: " + ec.message());
  return exe.parent_path();
}

// Entries already written stay in the folder when a later one fails; install_update then removes
// the whole work folder.
app_lib::Status unpack_update(std::string_view data, const fs::path& dest_in) {
  std::error_code ec;
  // Link checks of libarchive walk the whole path: resolve ours first.
  fs::path dest = fs::canonical(dest_in, ec);
  if (ec) return app_lib::fail("could not open the unpack folder: " + ec.message());

  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(), archive_write_free);
  archive* in = reader.get();
  archive* out = writer.get();
  archive_read_support_filter_gzip(in);
  archive_read_support_format_tar(in);
  // Modification times and permissions come from the archive. The two SECURE flags make libarchive
  // itself refuse to write through symlinks or ".." paths, in addition to the textual checks
  // below.
  archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                          ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  if (archive_read_open_memory(in, data.data(), data.size()) != ARCHIVE_OK) return app_lib::fail(read_failure(in));

  while (true) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(in, &entry);
    if (r == ARCHIVE_EOF) break;
    // A warning still delivers a usable header, so reading goes on; anything worse ends the
    // unpack.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return app_lib::fail(read_failure(in));

    const char* raw_name = archive_entry_pathname(entry);
    std::string name = raw_name ? raw_name : "";
    auto parts = safe_components(name);
    if (!parts) return app_lib::fail("the update archive holds an unsafe path: " + name);
    // Skips every entry with a single component, so a plain file at the archive's top level is not
    // unpacked either.
    if (parts->size() < 2) continue;  // the top folder itself
    // "app/bin/tool" becomes "bin/tool"; from here on, `parts` is relative to the destination.
    parts->erase(parts->begin());

    const char* hardlink = archive_entry_hardlink(entry);
    auto type = archive_entry_filetype(entry);
    // Hard links are tested first because their target is an archive path, not one relative to the
    // link. It therefore loses its top component and is placed under `dest` just like the entry's
    // own path.
    if (hardlink) {
      auto link_parts = safe_components(hardlink);
      if (!link_parts || link_parts->size() < 2)
        return app_lib::fail("the update archive holds a link pointing outside: " + name);
      archive_entry_set_hardlink(entry, join(dest, *link_parts, 1).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      // The parent is taken after the top component was dropped, so its depth is measured from the
      // unpack folder. The symlink's target itself is stored unchanged, being relative to the
      // link.
      Components parent(parts->begin(), parts->end() - 1);
      if (!target || !link_stays_inside(parent, target))
        return app_lib::fail("the update archive holds a link pointing outside: " + name);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      // Devices, FIFOs and sockets end the unpack here.
      return app_lib::fail("the update archive holds an unsupported entry: " + name);
    }
    archive_entry_set_pathname(entry, join(dest, *parts).c_str());

    // Unlike on reading, even a warning counts as failure here, so an incompletely written
    // application is not installed.
    if (archive_write_header(out, entry) != ARCHIVE_OK) return app_lib::fail(write_failure(out));
    if (archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      while ((r = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK)
          return app_lib::fail(write_failure(out));
      }
      // The loop ends on any result but OK; only the end of the entry's data is a normal one, so a
      // truncated archive is caught here.
      if (r != ARCHIVE_EOF) return app_lib::fail(read_failure(in));
    }
    if (archive_write_finish_entry(out) != ARCHIVE_OK) return app_lib::fail(write_failure(out));
  }
  // libarchive postpones some folder permissions and times until closing, so an error can still
  // appear after the last entry.
  if (archive_write_close(out) != ARCHIVE_OK) return app_lib::fail(write_failure(out));
  return app_lib::success();
}

// Until the first rename the installed folder is not touched, so earlier failures need only remove
// the work folders.
app_lib::Status install_update(std::string_view archive_bytes, const fs::path& target_in, const RenameFn& rename_fn) {
  RenameFn rename = rename_fn ? rename_fn
                              : [](const fs::path& from, const fs::path& to, std::error_code& ec) {
                                  fs::rename(from, to, ec);
                                };
  auto checked = checked_target(target_in);
  if (!checked) return app_lib::fail(checked.error());
  const fs::path& target = checked.value();
  std::error_code ec;

  // Temporary folders beside the application keep every move on one file
  // system, so each move is a rename that either happens or does not.
  fs::path parent = target.parent_path();
  auto unpack_dir = make_temp_dir(parent, kWorkPrefixes[0]);
  if (!unpack_dir) return app_lib::fail(unpack_dir.error());
  // Cleanup errors are ignored so that they neither hide the original failure nor turn a finished
  // install into one.
  auto drop = [](const fs::path& p) {
    std::error_code ignored;
    fs::remove_all(p, ignored);
  };

  // mkdtemp creates its folder accessible to the owner only. Unpacking into a subfolder gives the
  // future application folder ordinary permissions instead.
  fs::path fresh = unpack_dir.value() / "app";
  fs::create_directory(fresh, ec);
  if (ec) {
    drop(unpack_dir.value());
    return app_lib::fail("could not create the unpack folder: " + ec.message());
  }
  if (auto unpacked = unpack_update(archive_bytes, fresh); !unpacked) {
    drop(unpack_dir.value());
    return unpacked;
  }
  // An archive holding nothing below its top folder unpacks without error; stopping here keeps it
  // from replacing the application with an empty folder.
  if (fs::is_empty(fresh, ec)) {
    drop(unpack_dir.value());
    return app_lib::fail("the update archive holds no files");
  }

  auto backup_dir = make_temp_dir(parent, kWorkPrefixes[1]);
  if (!backup_dir) {
    drop(unpack_dir.value());
    return app_lib::fail(backup_dir.error());
  }
  fs::path old = backup_dir.value() / "app";
  // From here until the next rename succeeds, nothing exists at `target`, and `old` is the only
  // copy of the previous application.
  rename(target, old, ec);
  if (ec) {
    drop(unpack_dir.value());
    drop(backup_dir.value());
    if (refused_for_rights(ec)) return app_lib::fail(kMoveFailed);
    return app_lib::fail("could not move the installed application aside: " + ec.message());
  }
  rename(fresh, target, ec);
  if (ec) {
    std::error_code back;
    // Puts the previous application back. Its result goes into a separate error code that decides
    // whether the backup folder may be deleted.
    rename(old, target, back);
    drop(unpack_dir.value());
    // Never delete the only copy of the application.
    if (back) return app_lib::fail(std::string(kMoveFailed) + "; the previous application is kept in " + old.string());
    drop(backup_dir.value());
    return app_lib::fail(kMoveFailed);
  }
  // Marks the folder with the time of installation; the error is not examined, since the new
  // application is already in place.
  fs::last_write_time(target, fs::file_time_type::clock::now(), ec);
  drop(backup_dir.value());
  drop(unpack_dir.value());
  return app_lib::success();
}

}  // namespace shell::updater
