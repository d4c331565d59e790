// The script of window.__DESKTOP_IPC__ (src/shell/bridge.js, compiled in).
#include "shell/bridge_script.hpp"

namespace shell {

// Turns the bridge's script template into the source for one web view by filling its markers with
// that view's values.
extern const char* const kBridgeScriptSource;

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value holding its own marker cannot loop;
  // `from` must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string bridge_script(std::string_view token, std::string_view scheme, std::string_view emit_name,
                          bool page_window) {
  std::string script(kBridgeScriptSource);
  replace_all(script, "@TOKEN@", token);
  replace_all(script, "@SCHEME@", scheme);
  replace_all(script, "@EMIT@", emit_name);
  replace_all(script, "@PAGE_WINDOW@", page_window ? "true" : "false");
  return script;
}

}  // namespace shell
