#pragma once
#include "shell/shell.hpp"

namespace shell::gtk {

// Puts the icon and its menu into the system tray for the rest of the run: as
// a StatusNotifierItem while a watcher on the session bus hosts it, otherwise
// as an XEmbed status icon. `app` and `context` must outlive the tray.
app_lib::Status create_tray(AppHandle& app, TraySpec spec, const AppContext& context);

}  // namespace shell::gtk
