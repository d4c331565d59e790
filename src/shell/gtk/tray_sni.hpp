#pragma once
// The tray as a StatusNotifierItem: the D-Bus tray protocol of current Linux
// desktops, whose hosts draw the icon and its menu themselves.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace shell::gtk {

struct StatusNotifierInfo {
  std::string id;     // stable between runs
  std::string title;  // the application's name, for the host's lists
};

// Exports the item and its menu on the session bus and registers it with the
// StatusNotifierWatcher, again whenever a watcher takes the name later.
// `on_hosted` hears true each time a watcher accepted the item, and false
// when there is no session bus, no watcher (at start or after one left) or a
// refusal. Never blocks; lives for the rest of the run, as must `app` and
// `spec`.
void start_status_notifier(AppHandle& app, const TraySpec& spec, StatusNotifierInfo info,
                           std::function<void(bool hosted)> on_hosted);

// RGBA pixels as the protocol's icon pixmaps carry them: ARGB32 in network
// byte order.
std::vector<std::uint8_t> argb_from_rgba(const RgbaImage& image);

}  // namespace shell::gtk
