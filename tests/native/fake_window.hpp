/*
 * Gives tests an in-memory window and an application handle whose hooks lead back to it.
 * Operations that go through fails() are logged first, then either answer with an error or read
 * and change plain fields. A test therefore prepares the fields and the failing list, runs the
 * host code, and inspects the log and fields afterwards.
 */
#pragma once
// A window and application handle that record what the host asks of them.
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace test_support {

struct FakeWindow final : shell::Window {
  std::string name = "main";
  shell::Position position{120, 64};
  shell::Size size{1280, 828};
  bool maximized = false;
  // Operations that answer with an error, by name ("show", "outer_size"...).
  std::vector<std::string> failing;
  // Every operation asked for, in order, with its argument.
  mutable std::vector<std::string> calls;
  std::vector<std::function<void()>> close_listeners;

  // Logs the operation before deciding, so refused calls appear in calls too. The whole string has
  // to match, arguments included: "set_outer_size 800x600" fails that one size, while
  // "set_outer_size" alone matches no call.
  bool fails(const std::string& op) const {
    calls.push_back(op);
    for (const auto& f : failing) {
      if (f == op) return true;
    }
    return false;
  }

  std::string label() const override { return name; }
  app_lib::Result<shell::Position> outer_position() const override {
    if (fails("outer_position")) return app_lib::fail("no position");
    return position;
  }
  app_lib::Result<shell::Size> outer_size() const override {
    if (fails("outer_size")) return app_lib::fail("no size");
    return size;
  }
  app_lib::Result<bool> is_maximized() const override {
    if (fails("is_maximized")) return app_lib::fail("no state");
    return maximized;
  }
  app_lib::Status set_outer_position(shell::Position p) override {
    if (fails("set_outer_position " + std::to_string(p.x) + "," + std::to_string(p.y))) return app_lib::fail("x");
    // Reached only on success, so a refused move leaves the old position in place.
    position = p;
    return app_lib::success();
  }
  app_lib::Status set_outer_size(shell::Size s) override {
    if (fails("set_outer_size " + std::to_string(s.width) + "x" + std::to_string(s.height))) return app_lib::fail("x");
    size = s;
    return app_lib::success();
  }
  app_lib::Status maximize() override {
    if (fails("maximize")) return app_lib::fail("x");
    maximized = true;
    return app_lib::success();
  }
  app_lib::Status show() override { return fails("show") ? app_lib::Status(app_lib::fail("x")) : app_lib::success(); }
  app_lib::Status set_focus() override {
    return fails("set_focus") ? app_lib::Status(app_lib::fail("x")) : app_lib::success();
  }
  // Listeners are only stored and bypass the log; a test simulates a close request by calling them
  // itself.
  void on_close_requested(std::function<void()> listener) override { close_listeners.push_back(std::move(listener)); }
};

// The hooks capture this, so the object must stay in place and outlive every copy of handle.
struct FakeApp {
  std::shared_ptr<FakeWindow> main = std::make_shared<FakeWindow>();
  std::vector<shell::TraySpec> trays;
  std::optional<std::string> tray_error;
  std::vector<int> exits;
  shell::AppHandle handle;

  FakeApp() {
    handle.get_window = [this](std::string_view label) -> std::shared_ptr<shell::Window> {
      // A test may reset main to simulate an application without a window; any label then gives
      // null.
      if (main && main->name == label) return main;
      return nullptr;
    };
    handle.create_tray = [this](shell::TraySpec spec) -> app_lib::Status {
      // A refused tray is not added to trays.
      if (tray_error) return app_lib::fail(*tray_error);
      trays.push_back(std::move(spec));
      return app_lib::success();
    };
    // Only records the status and returns, so code after an exit call keeps running here.
    handle.exit = [this](int status) { exits.push_back(status); };
  }
};

}  // namespace test_support
