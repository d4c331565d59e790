/*
 * Decides which paths the page's file operations may touch. Patterns become ScopeRules with
 * resolved folders, and a path is resolved too before it is matched component by component, deny
 * rules first. resolve_in_scope follows links throughout; resolve_entry_in_scope resolves only the
 * parent and keeps the last name. scope_grant adds allow rules while the program runs, so the
 * functions here that work on a live FsScope take its mutex: shared to match, exclusive to add.
 */
#include "shell/ops/fs_scope.hpp"

#include <mutex>

#include "shell/platform_paths.hpp"

namespace shell {
namespace fs = std::filesystem;
namespace {

// "/a/b/" and "/a/b" name the same folder.
fs::path without_trailing_separator(fs::path p) {
  // "/a/b/" has an empty last component and becomes "/a/b"; "/" has no relative part and stays as
  // it is.
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

bool same_path(const fs::path& a, const fs::path& b) {
  return without_trailing_separator(a) == without_trailing_separator(b);
}

// Strictly below: `p` has every component of `folder` and at least one more.
bool strictly_below(const fs::path& folder, const fs::path& p) {
  fs::path f = without_trailing_separator(folder), q = without_trailing_separator(p);
  auto fi = f.begin(), qi = q.begin();
  // Comparing whole components keeps "/a/b" from covering "/a/bc", which a text prefix would do.
  // For equal paths the loop ends with qi at the end, and the answer is false.
  for (; fi != f.end(); ++fi, ++qi) {
    if (qi == q.end() || *fi != *qi) return false;
  }
  return qi != q.end();
}

bool matches(const ScopeRule& rule, const fs::path& p) {
  return rule.below ? strictly_below(rule.folder, p) : same_path(rule.folder, p);
}

std::optional<fs::path> resolve_folder(const fs::path& folder) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(folder, ec);
  if (ec || !resolved.is_absolute()) return std::nullopt;
  return without_trailing_separator(resolved);
}

std::optional<fs::path> substitute(std::string_view pattern, const ScopeFolders& folders) {
  struct Variable {
    std::string_view name;
    std::optional<fs::path> folder;
  };
  for (const auto& v :
       {Variable{"$DOWNLOAD", folders.download}, Variable{"$TEMP", folders.temp}, Variable{"$HOME", folders.home}}) {
    if (pattern.substr(0, v.name.size()) != v.name) continue;
    std::string_view rest = pattern.substr(v.name.size());
    if (!rest.empty() && rest.front() != '/') continue;  // "$HOMEX" is no variable
    if (!v.folder) return std::nullopt;
    // The leading slash is dropped because `/` with an absolute right side would discard the
    // folder: "$HOME/x" must give home / "x", not "/x".
    return rest.empty() ? *v.folder : *v.folder / fs::path(rest.substr(1));
  }
  if (pattern.empty() || pattern.front() != '/') return std::nullopt;
  return fs::path(pattern);
}

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool admitted(const FsScope& scope, const fs::path& resolved) {
  std::shared_lock lock(scope.mutex);
  return scope_admits(scope.allow, scope.deny, resolved);
}

}  // namespace

ScopeFolders platform_scope_folders() { return ScopeFolders{downloads_dir(), temp_dir(), home_dir()}; }

std::vector<ScopeRule> resolve_scope_patterns(const std::vector<std::string>& patterns, const ScopeFolders& folders) {
  std::vector<ScopeRule> rules;
  for (std::string_view pattern : patterns) {
    bool below = pattern.size() >= 3 && pattern.substr(pattern.size() - 3) == "/**";
    if (below) pattern.remove_suffix(3);
    // Wildcards anywhere else are not a form this scope knows.
    if (pattern.find_first_of("*?[") != std::string_view::npos) continue;
    auto folder = substitute(pattern, folders);
    if (!folder) continue;
    if (auto resolved = resolve_folder(*folder)) rules.push_back(ScopeRule{*resolved, below});
  }
  return rules;
}

bool scope_admits(const std::vector<ScopeRule>& allow, const std::vector<ScopeRule>& deny, const fs::path& resolved) {
  for (const auto& rule : deny) {
    if (matches(rule, resolved)) return false;
  }
  for (const auto& rule : allow) {
    if (matches(rule, resolved)) return true;
  }
  return false;
}

void scope_grant(FsScope& scope, const fs::path& picked) {
  auto folder = resolve_folder(picked);
  if (!folder) return;
  std::unique_lock lock(scope.mutex);
  // Two rules, as a below rule does not match the folder itself. Deny rules are still checked
  // first, so a grant does not override them.
  scope.allow.push_back(ScopeRule{*folder, false});
  scope.allow.push_back(ScopeRule{*folder, true});
}

bool is_scope_root(const FsScope& scope, const fs::path& entry) {
  std::shared_lock lock(scope.mutex);
  for (const auto& rule : scope.allow) {
    if (same_path(rule.folder, entry)) return true;
  }
  return false;
}

std::string forbidden_path_text(std::string_view given) { return "forbidden path: " + std::string(given); }

app_lib::Result<fs::path> resolve_in_scope(const FsScope& scope, std::string_view given) {
  // System calls stop at a NUL, so the path opened would be shorter than the one checked.
  if (given.empty() || holds_nul(given)) return app_lib::fail(forbidden_path_text(given));
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(given), ec);
  if (ec) return app_lib::fail(forbidden_path_text(given));
  // A path that cannot be resolved cannot be shown to stay inside.
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec || !admitted(scope, resolved)) return app_lib::fail(forbidden_path_text(given));
  return without_trailing_separator(resolved);
}

app_lib::Result<fs::path> resolve_entry_in_scope(const FsScope& scope, std::string_view given) {
  if (given.empty() || holds_nul(given)) return app_lib::fail(forbidden_path_text(given));
  std::error_code ec;
  fs::path absolute = without_trailing_separator(fs::absolute(fs::path(given), ec).lexically_normal());
  // "/" has no last name to keep apart from its parent. ec is tested here because the next call
  // resets it.
  if (ec || !absolute.has_filename()) return app_lib::fail(forbidden_path_text(given));
  fs::path parent = fs::weakly_canonical(absolute.parent_path(), ec);
  if (ec) return app_lib::fail(forbidden_path_text(given));
  // For "/d/link" pointing to "/x", the scope is asked about "/d/link", not "/x".
  fs::path entry = without_trailing_separator(parent) / absolute.filename();
  if (!admitted(scope, entry)) return app_lib::fail(forbidden_path_text(given));
  return entry;
}

}  // namespace shell
