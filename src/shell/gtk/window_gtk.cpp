/*
 * Moves, sizes and queries a GtkWindow that the handle points to but does not own. Callers work in
 * physical pixels of the whole frame, GTK in logical pixels and client sizes, so the geometry
 * methods convert by the scale factor and the frame's share. Until the window is mapped there is
 * no frame to measure: requested geometry is applied roughly, remembered as pending, and applied
 * again by on_map. After detach the window pointer is null and the public operations on the window
 * return an error.
 */
#include "shell/gtk/window_gtk.hpp"

#include <cmath>
#include <utility>

namespace shell::gtk {
namespace {

app_lib::Error window_closed() { return app_lib::fail("the window is closed"); }

// Rounds to the nearest, halves away from zero: 101 physical pixels at scale 2 become 51, and -101
// become -51.
int to_logical(std::int64_t physical, int scale) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / scale));
}

}  // namespace

GtkWindowHandle::GtkWindowHandle(GtkWindow* window, std::string label)
    : window_(window), label_(std::move(label)) {
  // The connection carries a bare `this`, so the handle must stay at its address until the
  // destructor or detach disconnects it.
  map_handler_ = g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
}

GtkWindowHandle::~GtkWindowHandle() {
  if (window_ != nullptr) g_signal_handler_disconnect(window_, map_handler_);
}

// To be called while the window still exists, since the handler is disconnected from it. The null
// pointer then keeps the destructor from touching the window.
void GtkWindowHandle::detach() {
  if (window_ != nullptr) g_signal_handler_disconnect(window_, map_handler_);
  window_ = nullptr;
}

// Like has_frame, needs a window that is not null; callers check first.
int GtkWindowHandle::scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

// The frame is known once the window manager has mapped the toplevel.
bool GtkWindowHandle::has_frame() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window_));
}

app_lib::Result<Position> GtkWindowHandle::outer_position() const {
  if (window_ == nullptr) return window_closed();
  const int s = scale();
  if (has_frame()) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window_)), &frame);
    return Position{frame.x * s, frame.y * s};
  }
  // Before mapping, a caller reads back exactly what it asked for instead of GTK's estimate.
  if (pending_position_) return *pending_position_;
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  return Position{x * s, y * s};
}

app_lib::Result<Size> GtkWindowHandle::outer_size() const {
  if (window_ == nullptr) return window_closed();
  const int s = scale();
  if (has_frame()) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window_)), &frame);
    return Size{static_cast<std::uint32_t>(frame.width * s), static_cast<std::uint32_t>(frame.height * s)};
  }
  if (pending_outer_size_) return *pending_outer_size_;
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  return Size{static_cast<std::uint32_t>(w * s), static_cast<std::uint32_t>(h * s)};
}

app_lib::Result<bool> GtkWindowHandle::is_maximized() const {
  if (window_ == nullptr) return window_closed();
  return static_cast<bool>(gtk_window_is_maximized(window_));
}

app_lib::Status GtkWindowHandle::set_outer_position(Position p) {
  if (window_ == nullptr) return window_closed();
  // With the default north-west gravity this places the frame's corner.
  const int s = scale();
  // A move of a mapped window is final, so an older request must not come back at the next map.
  if (has_frame()) pending_position_.reset();
  else pending_position_ = p;
  gtk_window_move(window_, to_logical(p.x, s), to_logical(p.y, s));
  return app_lib::success();
}

app_lib::Status GtkWindowHandle::set_outer_size(Size size) {
  if (window_ == nullptr) return window_closed();
  const int s = scale();
  int width = to_logical(size.width, s);
  int height = to_logical(size.height, s);
  if (has_frame()) {
    // GTK sizes the client area: take the frame's share off.
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window_)), &frame);
    int client_w = 0, client_h = 0;
    gtk_window_get_size(window_, &client_w, &client_h);
    // With a frame of 820x640 around a client area of 800x600 at scale 1, a request for 1000x800
    // leaves 980x760 for the client area.
    width -= frame.width - client_w;
    height -= frame.height - client_h;
    pending_outer_size_.reset();
  } else {
    pending_outer_size_ = size;
  }
  // GTK accepts only positive sizes, and a request smaller than the frame's share would come out
  // at zero or below.
  gtk_window_resize(window_, std::max(1, width), std::max(1, height));
  return app_lib::success();
}

void GtkWindowHandle::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* handle = static_cast<GtkWindowHandle*>(self);
  // Both requests are taken out first, so they are used for one mapping at most; a window that
  // comes up maximized drops them and keeps its state.
  const auto position = std::exchange(handle->pending_position_, std::nullopt);
  const auto size = std::exchange(handle->pending_outer_size_, std::nullopt);
  if (handle->window_ == nullptr || gtk_window_is_maximized(handle->window_)) return;
  // Now that a frame exists, set_outer_size can take its share off, which it could not do before
  // mapping. The position follows, so the move is the last request.
  if (size) (void)handle->set_outer_size(*size);
  if (position) (void)handle->set_outer_position(*position);
}

app_lib::Status GtkWindowHandle::maximize() {
  if (window_ == nullptr) return window_closed();
  gtk_window_maximize(window_);
  return app_lib::success();
}

app_lib::Status GtkWindowHandle::show() {
  if (window_ == nullptr) return window_closed();
  gtk_widget_show(GTK_WIDGET(window_));
  return app_lib::success();
}

app_lib::Status GtkWindowHandle::set_focus() {
  if (window_ == nullptr) return window_closed();
  gtk_window_present(window_);
  return app_lib::success();
}

void GtkWindowHandle::on_close_requested(std::function<void()> listener) {
  close_listeners_.push_back(std::move(listener));
}

// Calls the listeners in the order they were added. A listener must not add another during the
// walk, as that could reallocate the vector.
void GtkWindowHandle::notify_close_requested() {
  for (const auto& listener : close_listeners_) listener();
}

}  // namespace shell::gtk
