#pragma once
#include "shell/shell.hpp"

namespace shell::gtk {

// Puts the icon and its menu into the system tray (a status icon); it lives
// until the process ends. `app` must outlive the tray.
app_lib::Status create_status_icon(AppHandle& app, TraySpec spec);

}  // namespace shell::gtk
