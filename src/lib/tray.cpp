/*
 * Describes the tray and answers its events. The menu ids set here come back as `event.id`, so the
 * strings in the spec and in the menu handler must change together. The menu callback owns its
 * copy of the paths, and a left click and `show` end in the same helper.
 */
#include "lib/tray.hpp"

#include <utility>

namespace app_lib {
namespace {

void show_and_focus_main(shell::AppHandle& app) {
  const auto window = app.get_window(kMainWindow);
  if (!window) return;
  // Focus is still tried when showing failed.
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace

shell::TraySpec build_tray_spec(shell::RgbaImage icon, HostPaths paths) {
  const shell::TrayMenuItem quit{"quit", "Выйти", true};
  const shell::TrayMenuItem show{"show", "Открыть", true};
  shell::TraySpec spec;
  spec.icon = icon;
  spec.menu = {show, quit};
  spec.menu_on_left_click = false;
  spec.on_menu_event = [paths = std::move(paths)](shell::AppHandle& app, const shell::MenuEvent& event) {
    handle_tray_menu_event(app, event, paths);
  };
  spec.on_icon_event = handle_tray_icon_event;
  return spec;
}

void handle_tray_icon_event(shell::AppHandle& app, const shell::TrayIconEvent& event) {
  if (event.kind == shell::TrayIconEvent::Kind::Click && event.button == shell::MouseButton::Left) {
    show_and_focus_main(app);
  }
}

void handle_tray_menu_event(shell::AppHandle& app, const shell::MenuEvent& event, const HostPaths& paths) {
  if (event.id == "quit") {
    // The geometry comes from the live window, so it is saved before the exit; without a window,
    // the cache removal and exit still follow.
    if (const auto window = app.get_window(kMainWindow)) save_state_on_close(*window, paths);
    remove_temp_cache(paths.cache_dir);
    app.exit(0);
  } else if (event.id == "show") {
    show_and_focus_main(app);
  }
}

}  // namespace app_lib
