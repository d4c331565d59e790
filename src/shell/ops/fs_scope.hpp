#pragma once
// Where the page's file operations may reach: the capability's patterns with
// their folder variables resolved, plus the folders picked in this run.
// Every path is made absolute and resolved (".." and the symbolic links of
// its existing part) before it is matched, so neither can lead outside.
#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace shell {

struct ScopeRule {
  std::filesystem::path folder;  // resolved
  bool below = false;            // "folder/**": everything under it, not the folder itself
};

struct ScopeFolders {
  std::optional<std::filesystem::path> download;  // $DOWNLOAD
  std::filesystem::path temp;                     // $TEMP
  std::optional<std::filesystem::path> home;      // $HOME
};

ScopeFolders platform_scope_folders();

// "$HOME", "$HOME/**", "/abs/folder", "/abs/folder/**"; a pattern whose
// variable has no folder on this system, or of another form, admits nothing.
std::vector<ScopeRule> resolve_scope_patterns(const std::vector<std::string>& patterns, const ScopeFolders& folders);

// True when `resolved` matches an allow rule and no deny rule.
bool scope_admits(const std::vector<ScopeRule>& allow, const std::vector<ScopeRule>& deny,
                  const std::filesystem::path& resolved);

// The live scope; picked folders arrive on the main thread while file
// operations read it on workers.
struct FsScope {
  std::vector<ScopeRule> allow;
  std::vector<ScopeRule> deny;
  mutable std::shared_mutex mutex;
};

// The picked folder (or file) and everything under it, for the rest of the run.
void scope_grant(FsScope& scope, const std::filesystem::path& picked);

// True when `entry` is the folder of an allow rule itself (the home folder,
// the temporary folder, a picked folder): what lies below may go, the root
// may not.
bool is_scope_root(const FsScope& scope, const std::filesystem::path& entry);

// "forbidden path: " + path.
std::string forbidden_path_text(std::string_view given);

// The resolved path that `given` names, when the scope admits it: symbolic
// links are followed, so the answer is what a read or write would touch.
app_lib::Result<std::filesystem::path> resolve_in_scope(const FsScope& scope, std::string_view given);

// The same for removal: the last component is kept as it is, so a link is
// removed itself rather than what it points to.
app_lib::Result<std::filesystem::path> resolve_entry_in_scope(const FsScope& scope, std::string_view given);

}  // namespace shell
