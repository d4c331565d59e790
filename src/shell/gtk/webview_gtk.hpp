#pragma once
// The web side of the window: the web context (persistent storage, the
// application URL scheme, automation) and the web view of a window.
#include <webkit2/webkit2.h>

#include <functional>

#include "shell/context.hpp"

namespace shell::gtk {

// One context for the run. Pages under kAppScheme are answered from the
// context's asset table. With `automation`, a WebDriver session may drive
// the view that `automation_view` returns.
WebKitWebContext* create_web_context(const AppContext& context, bool automation,
                                     WebKitWebView* (*automation_view)(void* data), void* data);

// A web view for the window record, with a dark background, loading its url.
WebKitWebView* create_web_view(WebKitWebContext* web_context, const WindowConfig& window, bool automation);

// Lets the page run its "beforeunload" listeners (where it stores what it
// keeps), then calls `then`; a page that has not answered within
// kPageCloseWaitMs is not waited for any longer.
inline constexpr guint kPageCloseWaitMs = 1000;
void close_page_then(WebKitWebView* view, std::function<void()> then);

// "lirvat://localhost/" followed by the asset path.
std::string app_url(std::string_view asset_path);

}  // namespace shell::gtk
