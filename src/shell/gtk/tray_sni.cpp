/*
 * Runs the tray item as a chain of GDBus callbacks: connect, export the item and its menu, own a
 * bus name, watch for the watcher, register with it. Each step starts the next, so the objects are
 * already in place when a host hears of the name. All callbacks share one Item that is never
 * freed, and report through its on_hosted, which may hear the same value more than once. Once
 * exported, the item answers property reads from the Item and passes clicks to the spec's
 * on_icon_event.
 */
#include "shell/gtk/tray_sni.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "shell/gtk/dbus_menu.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// The path watchers look at when an item registers by its bus name.
constexpr const char* kItemPath = "/StatusNotifierItem";
// Where export_dbus_menu puts the menu; hosts learn the path from the "Menu" property.
constexpr const char* kMenuPath = "/MenuBar";
// A watcher that does not reply within 10 seconds counts as a refusal: the call ends with an error
// and on_registered reports false.
constexpr gint kRegisterTimeoutMs = 10000;

// GDBus checks incoming calls against this description before they reach on_method and
// on_get_property, so a property or method added here needs a branch there too.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// `app` and `spec` are borrowed and must stay valid for the run, while the pixels are held here
// already converted. The fields with initialisers are filled in as the connection progresses.
struct Item {
  AppHandle* app;
  const TraySpec* spec;
  StatusNotifierInfo info;
  std::vector<std::uint8_t> argb;
  std::uint32_t width;
  std::uint32_t height;
  std::function<void(bool)> on_hosted;
  GDBusConnection* bus = nullptr;
  std::string name{};
  guint watch = 0;
  // Bumped whenever the watcher comes or goes, so a late registration reply
  // from a watcher that has since left is not taken for the current one.
  unsigned generation = 0;
};

// Carries the generation at the time of the call, for on_registered to compare with the Item's
// current one. It is allocated for each call and deleted by the reply handler.
struct Registration {
  Item* item;
  unsigned generation;
};

// The session bus named by the environment, or "" when there is none. No bus
// is ever started for the tray: without one the status icon takes over.
std::string session_bus_address() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // A set variable wins without a check that the bus is reachable; a failed connection shows up
  // later, in on_connected.
  if (address != nullptr && *address != '\0') return address;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  gchar* socket = g_build_filename(runtime, "bus", nullptr);
  std::string found;
  // With XDG_RUNTIME_DIR at /run/user/1000 this tests /run/user/1000/bus and, if it exists, gives
  // "unix:path=/run/user/1000/bus".
  if (g_file_test(socket, G_FILE_TEST_EXISTS)) {
    // Characters with a meaning in D-Bus addresses, such as a comma or semicolon, would otherwise
    // break the address apart.
    gchar* escaped = g_dbus_address_escape_value(socket);
    found = std::string("unix:path=") + escaped;
    g_free(escaped);
  }
  g_free(socket);
  return found;
}

// The element type has to be given, since an empty array has no child to take it from.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

GVariant* icon_pixmaps(const Item& item) {
  // Copies the pixels into the variant, so a reply does not depend on the Item's buffer. The
  // floating references pass from bytes to pixmap to array, and nothing has to be released here.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item.argb.data(), item.argb.size(), 1);
  GVariant* pixmap = g_variant_new("(ii@ay)", static_cast<gint32>(item.width), static_cast<gint32>(item.height), bytes);
  // An array because the protocol allows several sizes; there is one here, and scaling is left to
  // the host.
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                          gpointer data) {
  const Item& item = *static_cast<Item*>(data);
  const auto is = [name](const char* candidate) { return std::strcmp(name, candidate) == 0; };
  if (is("Category")) return g_variant_new_string("ApplicationStatus");
  if (is("Id")) return g_variant_new_string(item.info.id.c_str());
  if (is("Title")) return g_variant_new_string(item.info.title.c_str());
  if (is("Status")) return g_variant_new_string("Active");
  if (is("WindowId")) return g_variant_new_int32(0);
  if (is("IconPixmap")) return icon_pixmaps(item);
  if (is("OverlayIconPixmap") || is("AttentionIconPixmap")) return empty_pixmaps();
  if (is("IconName") || is("OverlayIconName") || is("AttentionIconName") || is("AttentionMovieName")) {
    return g_variant_new_string("");
  }
  // The icon has no tooltip.
  if (is("ToolTip")) return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), "", "");
  if (is("ItemIsMenu")) return g_variant_new_boolean(FALSE);
  if (is("Menu")) return g_variant_new_object_path(kMenuPath);
  // GDBus expects an error to be set whenever the getter returns null.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

// A host's primary, secondary and context activations are the icon's left,
// middle and right clicks; the host decides what each does.
void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
               GDBusMethodInvocation* invocation, gpointer data) {
  const Item& item = *static_cast<Item*>(data);
  TrayIconEvent event;
  bool click = true;
  if (std::strcmp(method, "Activate") == 0) {
    event.button = MouseButton::Left;
  } else if (std::strcmp(method, "SecondaryActivate") == 0) {
    event.button = MouseButton::Middle;
  } else if (std::strcmp(method, "ContextMenu") == 0) {
    event.button = MouseButton::Right;
  } else {
    click = false;  // Scroll: nothing to do
  }
  // Answered before the listener runs, so the host does not wait for whatever the application does
  // with the click. The methods have no results, hence the null.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (click && item.spec->on_icon_event) item.spec->on_icon_event(*item.app, event);
}

void hosted(Item& item, bool yes) {
  if (item.on_hosted) item.on_hosted(yes);
}

// Runs once for each registration call, on success, refusal or timeout alike, and is the one place
// that reports true.
void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* registration = static_cast<Registration*>(data);
  Item& item = *registration->item;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // If the call left with generation 1 and the watcher then vanished, the Item is at 2 and false
  // was already reported; a late success must not remove the status icon again.
  if (registration->generation == item.generation) hosted(item, reply != nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  delete registration;
}

// Also runs when another process takes over the watcher's name, so each new owner gets its own
// registration.
void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
  auto* item = static_cast<Item*>(data);
  ++item->generation;
  // Addressed to the owner's unique name rather than the well-known one, so the call cannot reach
  // a successor.
  g_dbus_connection_call(bus, owner, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", item->name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         kRegisterTimeoutMs, nullptr, on_registered, new Registration{item, item->generation});
}

// Called as well when no watcher exists at the time the watch starts, which is how the status icon
// appears on desktops without one.
void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* item = static_cast<Item*>(data);
  ++item->generation;
  hosted(*item, false);
}

void on_name_acquired(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* item = static_cast<Item*>(data);
  // One watch is enough; a second would register the item twice with each watcher.
  if (item->watch != 0) return;
  // Reports the watcher's current owner at once, then every change of it.
  item->watch = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                               on_watcher_vanished, item, nullptr);
}

// Runs when the name is taken by another connection, could not be had at all, or the bus
// connection closed.
void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
  auto* item = static_cast<Item*>(data);
  // Without the name the item cannot be registered, so the watch ends; clearing the id lets
  // on_name_acquired start a new one.
  if (item->watch != 0) g_bus_unwatch_name(item->watch);
  item->watch = 0;
  // Makes on_registered ignore a reply still under way, which could otherwise report true after
  // the false below.
  ++item->generation;
  hosted(*item, false);
}

// Must succeed before the name is requested: a watcher may read the item as soon as it is
// registered.
bool export_item(Item& item) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  if (node == nullptr) return false;
  static const GDBusInterfaceVTable vtable{on_method, on_get_property, nullptr, {}};
  const guint id = g_dbus_connection_register_object(item.bus, kItemPath, g_dbus_node_info_lookup_interface(node, kItemInterface),
                                                     &vtable, &item, nullptr, nullptr);
  // The registration holds its own reference to the interface description, so the parsed tree can
  // go.
  g_dbus_node_info_unref(node);
  // An id of 0 means the path could not be registered; the menu is then not tried.
  return id != 0 && export_dbus_menu(item.bus, kMenuPath, *item.app, *item.spec);
}

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* item = static_cast<Item*>(data);
  item->bus = g_dbus_connection_new_for_address_finish(result, nullptr);
  // Either failure ends the chain for the run: nothing retries the connection, and the status icon
  // stays.
  if (item->bus == nullptr || !export_item(*item)) {
    hosted(*item, false);
    return;
  }
  // The name the protocol asks items to take, unique per process.
  item->name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  g_bus_own_name_on_connection(item->bus, item->name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_name_acquired,
                               on_name_lost, item, nullptr);
}

}  // namespace

// Moves alpha to the front of each pixel: the bytes 10 20 30 FF become FF 10 20 30. As this works
// on bytes, the result is in network order on any machine.
std::vector<std::uint8_t> argb_from_rgba(const RgbaImage& image) {
  std::vector<std::uint8_t> argb(image.rgba.size());
  // The bound stops before an incomplete last pixel, whose bytes stay zero; an empty image gives
  // an empty result.
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    argb[i] = image.rgba[i + 3];
    argb[i + 1] = image.rgba[i];
    argb[i + 2] = image.rgba[i + 1];
    argb[i + 3] = image.rgba[i + 2];
  }
  return argb;
}

void start_status_notifier(AppHandle& app, const TraySpec& spec, StatusNotifierInfo info,
                           std::function<void(bool hosted)> on_hosted) {
  // Lives for the rest of the run, like the bus objects that point at it.
  auto* item = new Item{.app = &app,
                        .spec = &spec,
                        .info = std::move(info),
                        .argb = argb_from_rgba(spec.icon),
                        .width = spec.icon.width,
                        .height = spec.icon.height,
                        .on_hosted = std::move(on_hosted)};
  const std::string address = session_bus_address();
  if (address.empty()) {
    // Reported before start_status_notifier returns, so the caller's callback must be ready to run
    // when it is passed in.
    hosted(*item, false);
    return;
  }
  // A connection of its own: the tray never starts a bus, and a bus that goes
  // away takes only the tray with it, not the process.
  g_dbus_connection_new_for_address(address.c_str(),
                                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, nullptr, on_connected, item);
}

}  // namespace shell::gtk
