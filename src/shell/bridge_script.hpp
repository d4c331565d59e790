#pragma once
#include <string>
#include <string_view>

namespace shell {

// The source of window.__DESKTOP_IPC__ for one web view: `token` proves a
// call comes from the frame the script was injected into, `scheme` is the
// one calls are fetched on, `emit_name` the hidden global through which
// callback-channel messages arrive; `page_window` marks a second window of
// the app's pages, opened from a link of the first.
std::string bridge_script(std::string_view token, std::string_view scheme, std::string_view emit_name,
                          bool page_window);

}  // namespace shell
