#pragma once
// Seam between the window (which owns the web view) and the command bridge
// (which injects __DESKTOP_IPC__ and routes calls from the page).
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// Installs the page's command bridge on a freshly created web view of the
// window `label`, before its first page loads.
void install_bridge(WebKitWebView* view, const char* label);

}  // namespace shell
