#pragma once
// The capability set: which platform operations a page may call, from which
// window and origin, where its file operations may reach, and which
// addresses the opener and the HTTP fetch accept. Compiled in from
// configuration/capabilities/main-window.json.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

typedef struct _GRegex GRegex;

namespace shell {

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;   // window label patterns (* and ? wildcards)
  bool local_only = true;             // granted to pages of the app's own origin only
  std::set<std::string> permissions;  // granted operation names
  std::vector<std::string> fs_allow;  // "$HOME", "$HOME/**", absolute folders
  std::vector<std::string> fs_deny;
  std::vector<std::string> http_allow;                // address patterns (* and ? wildcards)
  std::vector<std::shared_ptr<GRegex>> opener_allow;  // addresses the opener hands on
};

app_lib::Result<Capability> parse_capability(std::string_view json_text);

// The compiled-in capability, parsed once.
const Capability& compiled_capability();

// "Command <op> not allowed by ACL".
std::string acl_refusal_text(std::string_view op);

// Window label, origin and granted list, in that order.
app_lib::Status check_operation(const Capability& cap, std::string_view window_label, bool local_page,
                                std::string_view op);

bool opener_allows(const Capability& cap, std::string_view url);
bool http_allows(const Capability& cap, std::string_view url);

}  // namespace shell
