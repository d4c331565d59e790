#pragma once
// The tray menu exported over D-Bus (com.canonical.dbusmenu), for tray hosts
// that draw an item's menu themselves.
#include <gio/gio.h>

#include "shell/shell.hpp"

namespace shell::gtk {

// Serves the tray menu described by `spec` at `path` on `bus`: one flat level
// of items, ids 1 and up in display order. A "clicked" event on an item calls
// the tray's menu handler with that item's own id. `app` and `spec` must
// outlive the bus.
app_lib::Status export_dbus_menu(GDBusConnection* bus, const char* path, AppHandle& app, const TraySpec& spec);

}  // namespace shell::gtk
