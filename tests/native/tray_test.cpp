/*
 * Drives the tray icon, its menu, window events and app setup against fake windows and apps that
 * log what was done to them. The state file and the cache folder are real files below a private
 * temporary folder, so effects on them are read back from disk. The setup test joins the parts:
 * saved geometry is restored, a close listener saves it again, and the tray it built quits through
 * the same paths. A separate check covers the byte order of the tray icon.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "fake_window.hpp"
#include "lib/app.hpp"
#include "lib/tray.hpp"
#include "lib/window_events.hpp"
#include "lib/window_state.hpp"
#include "shell/gtk/tray_sni.hpp"

namespace {

namespace fs = std::filesystem;
using shell::ButtonState;
using shell::MouseButton;
using shell::TrayIconEvent;
using test_support::FakeApp;

// Private state file and cache folder for one test.
struct Sandbox {
  fs::path root;
  app_lib::HostPaths paths;
  // Only names the paths and creates nothing, so a test starts without a state file or cache
  // unless it makes them. The random number and the process id keep parallel runs apart.
  Sandbox() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("lirvat-tray-" + std::to_string(rd()) + std::to_string(::getpid()));
    paths = {root / "data" / "lirvat" / "window_state.json", root / "tmp" / "lirvat_samples"};
  }
  ~Sandbox() {
    // The error_code overload does not throw, which matters in a destructor; a root that was never
    // created is no error either.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The nested folder makes the cache removable only by a recursive delete.
  void fill_cache() const {
    fs::create_directories(paths.cache_dir / "nested");
    std::ofstream(paths.cache_dir / "a.wav") << "x";
    std::ofstream(paths.cache_dir / "nested" / "b.wav") << "y";
  }
  // A missing file reads as an empty text, so comparing with the expected JSON fails instead of
  // throwing.
  std::string state_text() const {
    std::ifstream in(paths.state_file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

const std::vector<std::string> kShowAndFocus = {"show", "set_focus"};

TEST(TrayIcon, OnlyLeftClicksBringTheWindowForward) {
  struct Case {
    const char* name;
    TrayIconEvent event;
    std::vector<std::string> calls;
  };
  using K = TrayIconEvent::Kind;
  // Either half of a left click is enough. The double click and the pointer events carry the left
  // button as well, so the handler has to look at the kind and not just at the button.
  const std::vector<Case> cases = {
      {"left press", {K::Click, MouseButton::Left, ButtonState::Down}, kShowAndFocus},
      {"left release", {K::Click, MouseButton::Left, ButtonState::Up}, kShowAndFocus},
      {"right press", {K::Click, MouseButton::Right, ButtonState::Down}, {}},
      {"right release", {K::Click, MouseButton::Right, ButtonState::Up}, {}},
      {"middle click", {K::Click, MouseButton::Middle, ButtonState::Up}, {}},
      {"left double click", {K::DoubleClick, MouseButton::Left, ButtonState::Up}, {}},
      {"pointer enters", {K::Enter, MouseButton::Left, ButtonState::Up}, {}},
      {"pointer moves", {K::Move, MouseButton::Left, ButtonState::Up}, {}},
      {"pointer leaves", {K::Leave, MouseButton::Left, ButtonState::Up}, {}},
  };
  for (const auto& c : cases) {
    FakeApp app;
    app_lib::handle_tray_icon_event(app.handle, c.event);
    EXPECT_EQ(app.main->calls, c.calls) << c.name;
    EXPECT_TRUE(app.exits.empty()) << c.name;
  }
}

TEST(TrayIcon, FocusIsTriedAfterShowFailsAndMissingWindowIsSkipped) {
  FakeApp app;
  // The fake still logs a call that it fails, so the expected list shows that set_focus was tried
  // after show went wrong.
  app.main->failing = {"show"};
  app_lib::handle_tray_icon_event(app.handle, {TrayIconEvent::Kind::Click, MouseButton::Left, ButtonState::Up});
  EXPECT_EQ(app.main->calls, kShowAndFocus);

  FakeApp closed;
  // Under another name the window is not found by the handlers, which must then do nothing.
  closed.main->name = "other";
  app_lib::handle_tray_icon_event(closed.handle, {TrayIconEvent::Kind::Click, MouseButton::Left, ButtonState::Up});
  // The temporary Sandbox lives until the end of the whole statement, so its paths hold during the
  // call.
  app_lib::handle_tray_menu_event(closed.handle, {"show"}, Sandbox().paths);
  EXPECT_TRUE(closed.main->calls.empty());
}

TEST(TrayMenu, ShowAndUnknownIds) {
  struct Case {
    const char* id;
    std::vector<std::string> calls;
  };
  // Ids are matched exactly: another case, a trailing space or the item's visible label does not
  // count.
  const std::vector<Case> cases = {{"show", kShowAndFocus}, {"Show", {}}, {"quit ", {}}, {"", {}}, {"Открыть", {}}};
  for (const auto& c : cases) {
    Sandbox box;
    box.fill_cache();
    FakeApp app;
    app_lib::handle_tray_menu_event(app.handle, {c.id}, box.paths);
    EXPECT_EQ(app.main->calls, c.calls) << c.id;
    EXPECT_TRUE(app.exits.empty()) << c.id;
    // Showing the window or an unknown id must leave the cache alone and write no state; both
    // belong to quitting.
    EXPECT_TRUE(fs::exists(box.paths.cache_dir)) << c.id;
    EXPECT_FALSE(fs::exists(box.paths.state_file)) << c.id;
  }
}

TEST(TrayMenu, QuitSavesStateRemovesCacheAndExitsZero) {
  Sandbox box;
  box.fill_cache();
  FakeApp app;
  // A window can lie left of the main screen, so the negative x has to survive the save.
  app.main->position = {-300, 40};
  app.main->size = {1282, 837};
  app.main->maximized = true;
  app_lib::handle_tray_menu_event(app.handle, {"quit"}, box.paths);
  // Comparing the whole text also fixes the order of the keys and the absence of spaces.
  EXPECT_EQ(box.state_text(), R"({"x":-300,"y":40,"width":1282,"height":837,"maximized":true})");
  EXPECT_FALSE(fs::exists(box.paths.cache_dir));
  EXPECT_EQ(app.exits, std::vector<int>{0});
}

TEST(TrayMenu, QuitStillExitsWhenThereIsNothingToSave) {
  struct Case {
    const char* name;
    bool window;
    std::vector<std::string> failing;
    bool cache;
  };
  const std::vector<Case> cases = {
      {"no window", false, {}, true},
      {"position unreadable", true, {"outer_position"}, true},
      {"size unreadable", true, {"outer_size"}, false},
  };
  for (const auto& c : cases) {
    Sandbox box;
    // Stored beforehand to show that a failed read of the window leaves the old state as it was,
    // neither emptied nor half replaced. The state file's folder does not exist yet, so saving has
    // to create it.
    app_lib::save_window_state_to(box.paths.state_file, {1, 2, 3, 4, false});
    if (c.cache) box.fill_cache();
    FakeApp app;
    if (!c.window) app.main->name = "other";
    app.main->failing = c.failing;
    app_lib::handle_tray_menu_event(app.handle, {"quit"}, box.paths);
    EXPECT_EQ(box.state_text(), R"({"x":1,"y":2,"width":3,"height":4,"maximized":false})") << c.name;
    EXPECT_FALSE(fs::exists(box.paths.cache_dir)) << c.name;
    // Quitting ends the app with code 0 whether or not the state could be saved or a cache was
    // there.
    EXPECT_EQ(app.exits, std::vector<int>{0}) << c.name;
  }
}

TEST(TraySpec, ShowAboveQuitWithoutMenuOnLeftClick) {
  // Static, because the icon refers to these bytes without copying them, as the pointer comparison
  // below shows.
  static const std::uint8_t pixels[4] = {1, 2, 3, 4};
  const auto spec = app_lib::build_tray_spec({pixels, 1, 1}, Sandbox().paths);
  ASSERT_EQ(spec.menu.size(), 2u);
  EXPECT_EQ(spec.menu[0].id, "show");
  EXPECT_EQ(spec.menu[0].label, "Открыть");
  EXPECT_EQ(spec.menu[1].id, "quit");
  EXPECT_EQ(spec.menu[1].label, "Выйти");
  EXPECT_TRUE(spec.menu[0].enabled && spec.menu[1].enabled);
  EXPECT_FALSE(spec.menu_on_left_click);
  EXPECT_EQ(spec.icon.rgba.data(), pixels);
  EXPECT_TRUE(spec.on_menu_event && spec.on_icon_event);
}

TEST(WindowEvents, OnlyCloseRequestsRemoveTheCache) {
  struct Case {
    shell::WindowEventKind kind;
    bool removed;
  };
  const std::vector<Case> cases = {{shell::WindowEventKind::CloseRequested, true},
                                   {shell::WindowEventKind::Focused, false},
                                   {shell::WindowEventKind::Destroyed, false}};
  for (const auto& c : cases) {
    Sandbox box;
    box.fill_cache();
    test_support::FakeWindow other;
    other.name = "settings";  // any window's close request counts
    app_lib::handle_window_event(other, {c.kind}, box.paths);
    // The inverted check reads as "the cache is gone", which must agree with the case.
    EXPECT_EQ(!fs::exists(box.paths.cache_dir), c.removed) << static_cast<int>(c.kind);
    EXPECT_TRUE(other.calls.empty());
    // Saving on close is left to the listener that setup_app registers, so this handler must not
    // write the state file.
    EXPECT_FALSE(fs::exists(box.paths.state_file));
  }
  Sandbox empty;  // no cache folder: nothing to do, nothing fails
  test_support::FakeWindow w;
  app_lib::handle_window_event(w, {shell::WindowEventKind::CloseRequested}, empty.paths);
  EXPECT_FALSE(fs::exists(empty.paths.cache_dir));
}

shell::AppContext context_with_icon() {
  // Static, since the icon in the returned context points at these bytes. The size is 32 x 32
  // pixels of four bytes, 4096 in all.
  static const std::vector<std::uint8_t> pixels(32 * 32 * 4, 200);
  shell::AppContext context;
  context.default_window_icon = {pixels, 32, 32};
  return context;
}

TEST(Setup, RestoresThenSavesOnCloseAndBuildsTray) {
  Sandbox box;
  app_lib::save_window_state_to(box.paths.state_file, {-50, 30, 1400, 900, true});
  FakeApp app;
  ASSERT_TRUE(app_lib::setup_app(app.handle, context_with_icon(), box.paths));
  // The maximize call comes after position and size, and its presence follows from the saved flag:
  // the failure test below stores false and expects two calls.
  EXPECT_EQ(app.main->calls,
            (std::vector<std::string>{"set_outer_position -50,30", "set_outer_size 1400x900", "maximize"}));
  ASSERT_EQ(app.trays.size(), 1u);
  EXPECT_EQ(app.trays[0].menu[0].id, "show");
  EXPECT_EQ(app.trays[0].icon.width, 32u);

  // The close listener saves the geometry the window has then.
  ASSERT_EQ(app.main->close_listeners.size(), 1u);
  app.main->position = {10, 20};
  app.main->size = {800, 600};
  app.main->maximized = false;
  app.main->close_listeners[0]();
  EXPECT_EQ(box.state_text(), R"({"x":10,"y":20,"width":800,"height":600,"maximized":false})");

  // The tray's quit goes through the same paths.
  box.fill_cache();
  // Called as the tray would call it, with handlers that keep their own paths from setup.
  app.trays[0].on_menu_event(app.handle, {"quit"});
  EXPECT_FALSE(fs::exists(box.paths.cache_dir));
  EXPECT_EQ(app.exits, std::vector<int>{0});
}

TEST(Setup, TrayFailureEndsSetupAfterRestore) {
  struct Case {
    const char* name;
    bool icon;
    std::optional<std::string> tray_error;
  };
  // The first case has the fake app refuse the tray, the second gives a context without an icon to
  // build one from.
  const std::vector<Case> cases = {{"tray refused", true, "no tray"}, {"no window icon", false, std::nullopt}};
  for (const auto& c : cases) {
    Sandbox box;
    app_lib::save_window_state_to(box.paths.state_file, {1, 2, 300, 400, false});
    FakeApp app;
    app.tray_error = c.tray_error;
    const auto status = app_lib::setup_app(app.handle, c.icon ? context_with_icon() : shell::AppContext{}, box.paths);
    EXPECT_FALSE(status) << c.name;
    // The app's own error text is passed on unchanged; for the missing icon only the failure
    // itself is expected.
    if (c.tray_error) EXPECT_EQ(status.error(), *c.tray_error);
    // The window was already placed when the tray failed, so restoring has to come before building
    // the tray.
    EXPECT_EQ(app.main->calls, (std::vector<std::string>{"set_outer_position 1,2", "set_outer_size 300x400"}))
        << c.name;
    EXPECT_TRUE(app.trays.empty()) << c.name;
  }
}

// Desktop tray hosts read the icon as ARGB32 in network byte order.
TEST(TrayItemIcon, PixelsGoAlphaFirst) {
  // The first pixel 11 22 33 with alpha 44 becomes 44 11 22 33. The second has alpha 0 and keeps
  // its colours, so they are neither cleared nor scaled by alpha.
  const std::vector<std::uint8_t> rgba{0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0x00};
  const shell::RgbaImage image{rgba, 2, 1};
  EXPECT_EQ(shell::gtk::argb_from_rgba(image),
            (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0x00, 0xaa, 0xbb, 0xcc}));
}

}  // namespace
