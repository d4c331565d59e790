#include "download_manager/download_manager.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "download_manager/fetch.hpp"
#include "download_manager/file_names.hpp"
#include "download_manager/module_logger.hpp"
#include "download_manager/part_file.hpp"
#include "lib/path_lock.hpp"
#include "shell/platform_paths.hpp"

namespace download_manager {
namespace {

// Creates the folder and its missing parents; an empty folder text means the
// current folder, which exists.
app_lib::Status create_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return app_lib::success();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return app_lib::fail("create_dir failed: " + ec.message());
  return app_lib::success();
}

// Name check, folder creation; answers the target path.
app_lib::Result<std::filesystem::path> prepare_target(const std::filesystem::path& folder,
                                                      const std::string& filename) {
  const std::string name = sanitize_filename(filename);
  if (auto checked = check_file_name(name); !checked) return app_lib::fail(checked.error());
  if (auto made = create_folder(folder); !made) return app_lib::fail(made.error());
  return folder / name;
}

// The cache lives in a temporary folder other users may write to: a folder
// (or link) of that name that someone else made is neither read nor filled.
app_lib::Status check_own_folder(const std::filesystem::path& folder) {
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0) return app_lib::fail("create_dir failed: " + os_error(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return app_lib::fail("create_dir failed: " + folder.string() + " is not a folder of this user");
  return app_lib::success();
}

// "path" in double quotes, with " and \ escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger() {
  static const auto instance = make_module_logger("app_lib::download_manager");
  return instance;
}

std::filesystem::path default_download_dir() {
  if (auto downloads = shell::downloads_dir()) return *downloads;
  if (auto home = shell::home_dir()) return *home;
  return ".";
}

std::filesystem::path temp_cache_dir() { return shell::temp_dir() / "lirvat_samples"; }

app_lib::Result<std::string> download_file(const std::string& url, const std::string& filename,
                                           const std::optional<std::string>& dest_folder) {
  const std::filesystem::path folder = dest_folder ? std::filesystem::path(*dest_folder) : default_download_dir();
  auto target = prepare_target(folder, filename);
  if (!target) return app_lib::fail(target.error());
  const app_lib::PathLock writer(target.value());
  if (auto saved = fetch_and_save(url, target.value()); !saved) return app_lib::fail(saved.error());
  return path_text(target.value());
}

app_lib::Result<std::string> download_to_temp(const std::string& url, const std::string& filename,
                                              const std::string& sample_id) {
  return download_to_cache(temp_cache_dir(), url, filename, sample_id);
}

app_lib::Result<std::string> download_to_cache(const std::filesystem::path& cache, const std::string& url,
                                               const std::string& filename, const std::string& sample_id) {
  auto target = prepare_target(cache, filename);
  if (!target) return app_lib::fail(target.error());
  if (auto own = check_own_folder(cache); !own) return app_lib::fail(own.error());
  const std::string text = path_text(target.value());
  // Anything at the name counts as cached; a download only ever renames a
  // complete body into place, so a cached file is never a truncated one.
  struct stat info;
  if (::stat(target.value().c_str(), &info) == 0) return text;
  if (auto saved = fetch_and_save(url, target.value()); !saved) return app_lib::fail(saved.error());
  logger()->info("[download_manager] cached " + sample_id + " \u2192 " + quoted(text));
  return text;
}

app_lib::Status clear_temp_cache() { return remove_cache(temp_cache_dir()); }

app_lib::Status remove_cache(const std::filesystem::path& folder) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) return app_lib::success();
  std::error_code ec;
  // A plain file in the folder's place is not ours to delete.
  if (std::filesystem::symlink_status(folder, ec).type() == std::filesystem::file_type::regular)
    return app_lib::fail("remove_dir_all failed: " + std::make_error_code(std::errc::not_a_directory).message());
  std::filesystem::remove_all(folder, ec);
  if (ec) return app_lib::fail("remove_dir_all failed: " + ec.message());
  return app_lib::success();
}

}  // namespace download_manager
