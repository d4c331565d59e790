#pragma once
// The narrow platform seam between the host (src/lib) and the window shell
// (src/shell/gtk). The host sees windows only through `Window` and the
// application only through `AppHandle`, so its handlers run against fakes in
// tests and against GTK in the program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "lib/router.hpp"
#include "shell/context.hpp"
#include "shell/ops.hpp"

namespace shell {

// Outer position and size are of the window's frame, in physical pixels
// (logical pixels times the window's scale factor).
struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual app_lib::Result<Position> outer_position() const = 0;
  virtual app_lib::Result<Size> outer_size() const = 0;
  virtual app_lib::Result<bool> is_maximized() const = 0;
  virtual app_lib::Status set_outer_position(Position position) = 0;
  virtual app_lib::Status set_outer_size(Size size) = 0;
  virtual app_lib::Status maximize() = 0;
  virtual app_lib::Status show() = 0;
  virtual app_lib::Status set_focus() = 0;
  // Called on each close request of this window, before the window-event
  // handlers; a listener cannot prevent the close.
  virtual void on_close_requested(std::function<void()> listener) = 0;
};

// Events of windows, passed to every window-event handler.
enum class WindowEventKind { CloseRequested, Destroyed, Focused };
struct WindowEvent {
  WindowEventKind kind;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

// Events on the tray icon itself.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

// A choice in the tray menu, by the item's id.
struct MenuEvent {
  std::string id;
};

struct AppHandle;

struct TrayMenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
};

struct TraySpec {
  RgbaImage icon;  // copied by the shell
  std::vector<TrayMenuItem> menu;  // in display order, top first
  bool menu_on_left_click = true;
  std::function<void(AppHandle&, const MenuEvent&)> on_menu_event;
  std::function<void(AppHandle&, const TrayIconEvent&)> on_icon_event;
};

// The running application as the host's callbacks see it.
struct AppHandle {
  // The window with that label, or null when there is none (never created or
  // already closed).
  std::function<std::shared_ptr<Window>(std::string_view label)> get_window;
  // Puts an icon with its menu into the system tray; the shell keeps it for
  // the rest of the run.
  std::function<app_lib::Status(TraySpec spec)> create_tray;
  // Ends the event loop; the process then exits with `status`.
  std::function<void(int status)> exit;
};

using SetupHook = std::function<app_lib::Status(AppHandle&)>;
// A platform extension adds its operations to the page's operation table.
using Extension = std::function<void(OpTable&)>;
// The host's handler of the page's own commands; returns false when it
// handles no such name (the caller then rejects the call as not found).
using CommandHandler = std::function<bool(app_lib::CommandInvocation invocation)>;
using WindowEventHandler = std::function<void(Window&, const WindowEvent&)>;
using SignalHandler = std::function<void(AppHandle&)>;

// What the host hands the shell before the loop runs.
struct Builder {
  SetupHook setup = [](AppHandle&) { return app_lib::success(); };
  std::vector<Extension> extensions;  // registered in this order
  CommandHandler command_handler = [](app_lib::CommandInvocation) { return false; };
  std::vector<WindowEventHandler> window_event_handlers;
  // Lets a WebDriver session drive the window `main` (test builds only).
  bool automation = false;
  // Unix signals handled on the event-loop thread (test builds only).
  std::vector<std::pair<int, SignalHandler>> signal_handlers;
};

// What the page's calls are dispatched to while the application runs: the
// operations every extension registered, and the own-command handler. Filled
// before the first window exists.
struct Dispatch {
  OpTable ops;
  CommandHandler commands;
};
const Dispatch& app_dispatch();

// Creates the configured window, calls the setup hook, and runs the event
// loop until the application exits; gives the exit status, or the reason the
// shell could not run (no display, for one). Main thread only.
app_lib::Result<int> run_app(Builder builder, const AppContext& context);

}  // namespace shell
