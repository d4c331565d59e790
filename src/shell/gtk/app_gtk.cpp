// The application on GTK 3: one event loop, the configured window with its
// web view, the tray, and the page's dispatch table.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "lib/fatal.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk/image_gtk.hpp"
#include "shell/gtk/tray_gtk.hpp"
#include "shell/gtk/webview_gtk.hpp"
#include "shell/gtk/window_gtk.hpp"
#include "shell/gtk/window_page_gtk.hpp"
#include "shell/shell.hpp"

namespace shell {
namespace {

Dispatch& dispatch_storage() {
  static Dispatch dispatch;
  return dispatch;
}

}  // namespace

const Dispatch& app_dispatch() { return dispatch_storage(); }

namespace gtk {
namespace {

struct GtkApp {
  Builder builder;
  const AppContext* context = nullptr;
  AppHandle handle;
  std::vector<std::shared_ptr<GtkWindowHandle>> windows;
  WebKitWebContext* web_context = nullptr;
  WebKitWebView* main_view = nullptr;
  std::vector<GtkWidget*> page_windows;
  GMainLoop* loop = nullptr;
  int exit_status = 0;
  bool ending = false;
};

struct WindowSlot {
  GtkApp* app;
  std::shared_ptr<GtkWindowHandle> handle;
};

void emit(GtkApp& app, Window& window, WindowEventKind kind) {
  const WindowEvent event{kind};
  for (const auto& handler : app.builder.window_event_handlers) handler(window, event);
}

// What a page stores on its way out reaches the engine's storage process
// after the page has closed, and that process ends with the app: the loop
// runs on this long, windows already off the screen, so the last write is
// kept rather than lost with the process.
constexpr guint kStorageSettleMs = 1000;

void quit_when_storage_settled(GtkApp& app) {
  if (app.loop == nullptr) return;
  g_timeout_add(kStorageSettleMs, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, app.loop);
}

void request_exit(GtkApp& app, int status) {
  if (app.ending) return;
  app.ending = true;
  app.exit_status = status;
  // The pages store what they keep before the loop ends; the windows are
  // gone from the screen meanwhile.
  auto waiting = std::make_shared<int>(0);
  auto quit = [&app, waiting] {
    if (--*waiting == 0) quit_when_storage_settled(app);
  };
  for (const auto& window : app.windows) {
    WebKitWebView* view = page_of(window->widget());
    if (view == nullptr) continue;
    ++*waiting;
    mark_page_closing(window->widget());
    gtk_widget_hide(GTK_WIDGET(window->widget()));
    close_page_then(view, quit);
  }
  if (*waiting == 0) quit_when_storage_settled(app);
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  // Asked again while its page closes: it is already going.
  if (page_closing(GTK_WINDOW(widget))) return TRUE;
  // Listeners first (the state is saved), then the handlers; never vetoed.
  slot->handle->notify_close_requested();
  emit(*slot->app, *slot->handle, WindowEventKind::CloseRequested);
  WebKitWebView* view = page_of(GTK_WINDOW(widget));
  if (view == nullptr || slot->app->ending) return FALSE;
  // The window leaves the screen now and is destroyed once its page has
  // stored what it keeps.
  mark_page_closing(GTK_WINDOW(widget));
  gtk_widget_hide(widget);
  g_object_ref(widget);
  close_page_then(view, [widget] {
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  });
  return TRUE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  emit(*slot->app, *slot->handle, WindowEventKind::Focused);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* slot = static_cast<WindowSlot*>(data);
  GtkApp& app = *slot->app;
  slot->handle->detach();
  if (!app.ending) emit(app, *slot->handle, WindowEventKind::Destroyed);
  std::erase(app.windows, slot->handle);
  // The application ends with its last window.
  if (app.windows.empty()) request_exit(app, 0);
}

void free_slot(gpointer data, GClosure*) { delete static_cast<WindowSlot*>(data); }

int logical(double pixels) { return static_cast<int>(std::lround(pixels)); }

// The window record applied to a new toplevel; it is shown after setup, so
// the remembered geometry is in place when it first appears.
GtkWindow* create_toplevel(const AppContext& context) {
  const WindowConfig& cfg = context.window;
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, cfg.hidden_title ? "" : cfg.title.c_str());
  gtk_window_set_default_size(window, logical(cfg.width), logical(cfg.height));
  GdkGeometry geometry{};
  geometry.min_width = logical(cfg.min_width);
  geometry.min_height = logical(cfg.min_height);
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, cfg.resizable);
  gtk_window_set_decorated(window, cfg.decorations);
  gtk_window_set_deletable(window, cfg.closable);
  gtk_window_set_accept_focus(window, cfg.focusable);
  gtk_window_set_focus_on_map(window, cfg.focus);
  gtk_window_set_skip_taskbar_hint(window, cfg.skip_taskbar);
  gtk_window_set_keep_above(window, cfg.always_on_top);
  gtk_window_set_keep_below(window, cfg.always_on_bottom);
  if (cfg.visible_on_all_workspaces) gtk_window_stick(window);
  if (cfg.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (cfg.maximized) gtk_window_maximize(window);
  if (cfg.fullscreen) gtk_window_fullscreen(window);
  if (GdkPixbuf* icon = pixbuf_from_rgba(context.default_window_icon)) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  return window;
}

void open_page_window(WebKitWebView* from, const char* uri, void* data);

// An app page asked for in a new window ("Открыть страницу пака" in the
// upload wizard): shown in a window of its own, so the asking page keeps its
// state. It is the configured window's page shown once more, under the same
// label, bridge and grants; the host does not see it (no geometry kept, no
// window events) and it goes when the application ends.
void open_page_window(WebKitWebView*, const char* uri, void* data) {
  auto& app = *static_cast<GtkApp*>(data);
  const WindowConfig& cfg = app.context->window;
  GtkWindow* window = create_toplevel(*app.context);
  // A test build's driver reaches it as it reaches the first window.
  WebKitWebView* view = create_web_view(app.web_context, cfg, app.builder.automation);
  hold_page(window, view, uri);
  install_bridge(view, cfg.label.c_str(), true, open_page_window, &app);
  // The page's window.close() closes it.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer owner) {
                     std::erase(static_cast<GtkApp*>(owner)->page_windows, gone);
                   }),
                   &app);
  app.page_windows.push_back(GTK_WIDGET(window));
  webkit_web_view_load_uri(view, uri);
  gtk_widget_show_all(GTK_WIDGET(window));
}

std::shared_ptr<GtkWindowHandle> open_window(GtkApp& app) {
  const WindowConfig& cfg = app.context->window;
  GtkWindow* window = create_toplevel(*app.context);
  // The entry page opens as the origin itself, so the page router starts on
  // the home route "/" rather than on "/index.html", which matches nothing.
  const bool entry_page = cfg.url == "index.html" || cfg.url == "/index.html";
  const std::string entry_uri = app_url(entry_page ? "" : cfg.url);
  WebKitWebView* view = create_web_view(app.web_context, cfg, app.builder.automation);
  hold_page(window, view, entry_uri);
  install_bridge(view, cfg.label.c_str(), false, open_page_window, &app);

  auto handle = std::make_shared<GtkWindowHandle>(window, cfg.label);
  auto connect = [&](const char* signal, GCallback callback) {
    g_signal_connect_data(window, signal, callback, new WindowSlot{&app, handle}, free_slot, GConnectFlags{});
  };
  connect("delete-event", G_CALLBACK(on_delete));
  connect("focus-in-event", G_CALLBACK(on_focus_in));
  connect("destroy", G_CALLBACK(on_destroy));
  app.windows.push_back(handle);
  if (cfg.label == "main") app.main_view = view;

  webkit_web_view_load_uri(view, entry_uri.c_str());
  return handle;
}

WebKitWebView* automation_view(void* data) { return static_cast<GtkApp*>(data)->main_view; }

gboolean on_signal(gpointer data) {
  auto* entry = static_cast<std::pair<GtkApp*, SignalHandler>*>(data);
  entry->second(entry->first->handle);
  return G_SOURCE_CONTINUE;
}

AppHandle make_handle(GtkApp& app) {
  AppHandle handle;
  handle.get_window = [&app](std::string_view label) -> std::shared_ptr<Window> {
    for (const auto& window : app.windows) {
      if (window->label() == label) return window;
    }
    return nullptr;
  };
  handle.create_tray = [&app](TraySpec spec) { return create_tray(app.handle, std::move(spec), *app.context); };
  handle.exit = [&app](int status) { request_exit(app, status); };
  return handle;
}

}  // namespace
}  // namespace gtk

app_lib::Result<int> run_app(Builder builder, const AppContext& context) {
  if (!gtk_init_check(nullptr, nullptr)) return app_lib::fail("cannot open a display for the window");
  if (context.assets == nullptr) return app_lib::fail("the context carries no web assets");

  // The app outlives the loop: tray callbacks and window slots point into it.
  // One run per process.
  static gtk::GtkApp app;
  app.builder = std::move(builder);
  app.context = &context;
  app.handle = gtk::make_handle(app);

  Dispatch& dispatch = dispatch_storage();
  for (const auto& extension : app.builder.extensions) extension(dispatch.ops);
  dispatch.commands = app.builder.command_handler;

  if (context.window.theme == Theme::Dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
  app.web_context = gtk::create_web_context(context, app.builder.automation, gtk::automation_view, &app);
  app.loop = g_main_loop_new(nullptr, FALSE);
  const auto main_window = gtk::open_window(app);

  for (auto& [signum, handler] : app.builder.signal_handlers) {
    g_unix_signal_add(signum, gtk::on_signal, new std::pair<gtk::GtkApp*, SignalHandler>(&app, handler));
  }

  if (const auto setup = app.builder.setup(app.handle); !setup) {
    app_lib::fatal("Failed to setup app: " + setup.error());
  }
  if (context.window.visible && main_window->widget() != nullptr) {
    gtk_widget_show_all(GTK_WIDGET(main_window->widget()));
  }
  if (!app.ending) g_main_loop_run(app.loop);

  app.ending = true;
  for (GtkWidget* window : std::vector(app.page_windows)) gtk_widget_destroy(window);
  for (const auto& window : std::vector(app.windows)) {
    if (window->widget() != nullptr) gtk_widget_destroy(GTK_WIDGET(window->widget()));
  }
  return app.exit_status;
}

}  // namespace shell
