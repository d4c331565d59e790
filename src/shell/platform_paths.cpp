/*
 * Looks up the user's folders through GLib and copies each answer into a path.
 */
#include "shell/platform_paths.hpp"

#include <glib.h>

namespace shell {
namespace {

// Null is tested before the first character is read; both null and empty text become no value, so
// callers can fall back.
std::optional<std::filesystem::path> non_empty(const char* p) {
  if (p == nullptr || *p == '\0') return std::nullopt;
  return std::filesystem::path(p);
}

}  // namespace

std::optional<std::filesystem::path> downloads_dir() {
  return non_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
}

std::optional<std::filesystem::path> home_dir() { return non_empty(g_get_home_dir()); }

std::optional<std::filesystem::path> data_dir() { return non_empty(g_get_user_data_dir()); }

std::optional<std::filesystem::path> cache_dir() { return non_empty(g_get_user_cache_dir()); }

std::filesystem::path temp_dir() { return std::filesystem::path(g_get_tmp_dir()); }

}  // namespace shell
