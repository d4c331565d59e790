#pragma once
// The tray icon with its two-item menu, and the host's answers to its events.
#include "lib/window_events.hpp"
#include "shell/shell.hpp"

namespace app_lib {

// The tray as the host wants it: `show` ("Открыть") above `quit` ("Выйти"),
// a copy of `icon`, no menu on a left click, and the two handlers below.
shell::TraySpec build_tray_spec(shell::RgbaImage icon, HostPaths paths);

// A left click (pressed or released) shows and focuses the window `main`.
void handle_tray_icon_event(shell::AppHandle& app, const shell::TrayIconEvent& event);

// `quit` saves the state of `main`, removes the temporary sample cache and
// exits with status 0; `show` shows and focuses `main`; other ids do nothing.
void handle_tray_menu_event(shell::AppHandle& app, const shell::MenuEvent& event, const HostPaths& paths);

}  // namespace app_lib
