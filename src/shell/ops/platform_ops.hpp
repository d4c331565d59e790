#pragma once
// The platform operations the page calls, one register function per
// extension (each has the shape of a shell::Extension). Register them in
// this order: path, fs, dialog, opener, os info, http, [updater], process,
// [dragout], clipboard.
#include <functional>
#include <memory>
#include <string>

#include "shell/ops.hpp"
#include "shell/ops/fs_scope.hpp"

namespace shell {

// appCacheDir {} -> text; joinPath {parts} -> text.
void register_path_ops(OpTable& table);
// pathExists {path} -> boolean; makeDir {path, recursive}; writeFileBytes
// {path} + body; readFileBytes {path} -> bytes; removePath {path, recursive}.
void register_fs_ops(OpTable& table);
// pickFolder {} -> path or null; the pick joins the file-system scope.
void register_dialog_ops(OpTable& table);
// openExternal {url}: web, mail and telephone addresses only; an address
// refused or not opened is also told in the window.
void register_opener_ops(OpTable& table);
// osArch, osExeExtension, osFamily, osLocale, osType, osPlatform, osVersion
// {} -> text (osLocale: text or null).
void register_os_info_ops(OpTable& table);
// readClipboardText {} -> text or null; writeClipboardText {text}. Granted to
// no page.
void register_clipboard_ops(OpTable& table);
// httpFetch {url}: refused for every address outside the configured scope.
void register_http_ops(OpTable& table);
// restartApp {}: closes the window and starts the executable again.
void register_process_ops(OpTable& table);

// Once the event loop has ended: starts the executable again when restartApp
// asked for it, else ends the process with `status`. Exit handlers and static
// destructors are skipped on purpose: command tasks may still be running on
// the worker pool, and a call in flight at exit simply never settles.
[[noreturn]] void end_process(int status);

// The file-system scope of this run: the capability's patterns resolved
// against the user's folders, plus every folder picked so far.
std::shared_ptr<FsScope> page_fs_scope();

// Hands `url` to the desktop's default handler (no shell, no program
// named). Where the desktop cannot open it, the window holding `over` says
// so (tell_link_not_opened); `done`, when given, runs on the main thread.
void open_outside(GtkWidget* over, const std::string& url, std::function<void(app_lib::Status)> done = {});
// "Ссылка не открыта" over the window holding `over`, `detail` (which
// carries the address, to be selected and copied) below it.
void tell_link_not_opened(GtkWidget* over, const std::string& detail);
// Why an address outside the opener's schemes stays in the window.
std::string refused_link_text(const std::string& url);

// The same operations over a scope of the caller's (tests).
void register_fs_ops_in(OpTable& table, std::shared_ptr<FsScope> scope);

}  // namespace shell
