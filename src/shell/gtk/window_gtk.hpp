#pragma once
// A GTK toplevel seen through the platform seam.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace shell::gtk {

class GtkWindowHandle final : public Window {
 public:
  GtkWindowHandle(GtkWindow* window, std::string label);
  ~GtkWindowHandle() override;

  std::string label() const override { return label_; }
  app_lib::Result<Position> outer_position() const override;
  app_lib::Result<Size> outer_size() const override;
  app_lib::Result<bool> is_maximized() const override;
  app_lib::Status set_outer_position(Position position) override;
  app_lib::Status set_outer_size(Size size) override;
  app_lib::Status maximize() override;
  app_lib::Status show() override;
  app_lib::Status set_focus() override;
  void on_close_requested(std::function<void()> listener) override;

  GtkWindow* widget() const { return window_; }
  // Calls the close-request listeners in the order they were added.
  void notify_close_requested();
  // The toplevel is gone: every later operation fails.
  void detach();

 private:
  int scale() const;
  bool has_frame() const;
  static void on_map(GtkWidget* widget, GdkEvent* event, gpointer self);

  GtkWindow* window_;
  std::string label_;
  std::vector<std::function<void()>> close_listeners_;
  // Geometry asked for before the frame existed, applied again once it does:
  // only then is the frame's share known, and the window manager may have
  // moved a window that it took to be larger.
  std::optional<Position> pending_position_;
  std::optional<Size> pending_outer_size_;
  gulong map_handler_ = 0;
};

}  // namespace shell::gtk
