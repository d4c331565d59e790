#pragma once
// Seam between the window (which owns the web view) and the command bridge
// (which injects __DESKTOP_IPC__ and routes calls from the page).
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

// Shows an app page that a page of `from` asked to open in a new window.
using PageWindowOpener = void (*)(WebKitWebView* from, const char* uri, void* data);

// Installs the page's command bridge on a freshly created web view of the
// window `label`, before its first page loads, with the view's navigation
// rules. An app page asked for in a new window goes to `open_window`;
// `page_window` marks such a window's own view.
void install_bridge(WebKitWebView* view, const char* label, bool page_window, PageWindowOpener open_window,
                    void* data);

}  // namespace shell
