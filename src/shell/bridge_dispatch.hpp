#pragma once
// What happens to one call from a page once it has reached the native side:
// the caller check, the NUL refusal, the capability check for platform
// operations, and routing of everything else to the own commands.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/capabilities.hpp"
#include "shell/ops.hpp"
#include "shell/shell.hpp"

namespace shell {

struct PageCall {
  std::string name;
  nlohmann::json args;
  std::string body;
};

// Who is calling, as the shell established it (not as the page claims it).
struct Caller {
  std::string window_label;
  bool trusted_frame = false;  // the main frame the bridge was injected into
  bool local_page = false;     // that frame shows a page of the app's own origin
};

// Texts the bridge itself answers with.
std::string nul_refusal_text();

// True when `value` holds a NUL character in any text or key.
bool holds_nul(const nlohmann::json& value);

// The page's web view, as an OpCall carries it.
void dispatch_page_call(const Dispatch& dispatch, const Capability& cap, const Caller& caller, PageCall call,
                        std::function<void(std::uint64_t, nlohmann::json)> emit, GtkWidget* view, OpReply reply);

// "lirvat://localhost" with nothing in between: no port, no user.
bool is_app_origin_uri(std::string_view uri);

// What an app page's address is on the public web site, as "Поделиться"
// gives it: its path, query and fragment resolved against `site_url`. Any
// other address is answered unchanged.
std::string public_address(std::string_view uri, std::string_view site_url);

enum class NavigationVerdict { Allow, OpenExternally, Refuse };

// Where a navigation of the web view may go. The app's own pages (and
// about:blank, about:srcdoc and the app's own blob: addresses) load in place;
// anything else never loads in the view. A link the user followed or a new
// window the page asked for goes to the system browser when the opener
// admits the address.
NavigationVerdict classify_navigation(const Capability& cap, std::string_view uri, bool link_or_new_window);

}  // namespace shell
