/*
 * Answers D-Bus calls about the tray menu straight from the TraySpec, which it only reads.
 * Registration hands GDBus a small heap object pointing at the app and the spec, and GDBus passes
 * it back with every method call. The method handler unpacks the arguments, checks ids against the
 * spec's list, and builds replies from shared property and layout builders. Clicks take a further
 * step: the reply is sent and flushed first, then the spec's menu handler runs.
 */
#include "shell/gtk/dbus_menu.hpp"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace shell::gtk {
namespace {

// GDBus checks incoming arguments against these signatures before on_method runs, so the
// g_variant_get formats there rely on them; a signature and its format string have to change
// together.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

// The menu never changes while the app runs.
constexpr guint32 kRevision = 1;

// Borrowed pointers, read again on each call: the app and the spec must stay alive and in place
// while the object is registered.
struct Menu {
  AppHandle* app;
  const TraySpec* spec;
};

// Item ids on the bus: 0 is the root, 1..n the tray menu's items in order.
const TrayMenuItem* item_at(const Menu& menu, gint32 id) {
  // The lower bound keeps 0 and negative ids from wrapping in the unsigned arithmetic. With three
  // items, id 3 gives index 2 and id 4 gives null.
  if (id < 1 || static_cast<std::size_t>(id) > menu.spec->menu.size()) return nullptr;
  return &menu.spec->menu[static_cast<std::size_t>(id) - 1];
}

// The root has no TrayMenuItem, so item_at returns null for it and it needs its own test.
bool known(const Menu& menu, gint32 id) { return id == 0 || item_at(menu, id) != nullptr; }

// Hosts read "_" as a mnemonic marker; a literal one is doubled.
std::string label_text(const std::string& label) {
  std::string text;
  // "save_as" becomes "save__as". Going byte by byte is fine for UTF-8, where "_" never occurs
  // inside a multibyte character.
  for (const char c : label) {
    text += c;
    if (c == '_') text += '_';
  }
  return text;
}

bool wanted(const gchar* const* names, const char* name) {
  // An empty name list asks for all properties.
  if (names == nullptr || names[0] == nullptr) return true;
  for (auto* n = names; *n != nullptr; ++n) {
    if (std::strcmp(*n, name) == 0) return true;
  }
  return false;
}

GVariant* properties_of(const Menu& menu, gint32 id, const gchar* const* names) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // The builder takes over the floating value it is given. A value the caller did not ask for has
  // no such owner, so it is sunk and released here or it would leak.
  auto add = [&](const char* name, GVariant* value) {
    if (wanted(names, name)) g_variant_builder_add(&props, "{sv}", name, value);
    else g_variant_unref(g_variant_ref_sink(value));
  };
  // An unknown id matches neither branch and gives an empty dictionary, which GetProperty turns
  // into an error.
  if (id == 0) {
    add("children-display", g_variant_new_string("submenu"));
  } else if (const TrayMenuItem* item = item_at(menu, id)) {
    add("type", g_variant_new_string("standard"));
    add("label", g_variant_new_string(label_text(item->label).c_str()));
    add("enabled", g_variant_new_boolean(item->enabled));
    add("visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&props);
}

GVariant* layout_of(const Menu& menu, gint32 id, gint32 depth, const gchar* const* names) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Only the root has children, so any negative depth works as "no limit": -1 lists the items, and
  // the -2 passed on to them changes nothing. Depth 0 returns the root alone.
  if (id == 0 && depth != 0) {
    for (gint32 child = 1; item_at(menu, child) != nullptr; ++child) {
      g_variant_builder_add(&children, "v", layout_of(menu, child, depth - 1, names));
    }
  }
  // "@a{sv}" consumes the finished dictionary, while "av" consumes the builder itself, so neither
  // is released here.
  return g_variant_new("(i@a{sv}av)", id, properties_of(menu, id, names), &children);
}

void reply_unknown_id(GDBusMethodInvocation* invocation, gint32 id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu item with the id %d", id);
}

// Runs the handler of a click; anything else a host reports is of no use.
void deliver(const Menu& menu, gint32 id, const gchar* event_id) {
  const TrayMenuItem* item = item_at(menu, id);
  // The root is a valid id but no item, so a click on it ends here. A disabled item is refused
  // even if the host sends the click.
  if (item == nullptr || std::strcmp(event_id, "clicked") != 0 || !item->enabled) return;
  // The handler gets the item's own id from the spec, not its position on the bus.
  if (menu.spec->on_menu_event) menu.spec->on_menu_event(*menu.app, MenuEvent{item->id});
}

// Each branch must answer the invocation exactly once, since returning a value or an error gives
// up ownership of it.
void on_method(GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
               GDBusMethodInvocation* invocation, gpointer data) {
  const Menu& menu = *static_cast<Menu*>(data);
  if (std::strcmp(method, "GetLayout") == 0) {
    gint32 parent = 0;
    gint32 depth = -1;
    const gchar** names = nullptr;
    // "^a&s" allocates only the array; its strings still belong to params. Hence a plain g_free,
    // after the layout has been built.
    g_variant_get(params, "(ii^a&s)", &parent, &depth, &names);
    if (known(menu, parent)) {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(u@(ia{sv}av))", kRevision, layout_of(menu, parent, depth, names)));
    } else {
      reply_unknown_id(invocation, parent);
    }
    g_free(names);
  } else if (std::strcmp(method, "GetGroupProperties") == 0) {
    GVariant* ids = nullptr;
    const gchar** names = nullptr;
    g_variant_get(params, "(@ai^a&s)", &ids, &names);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gsize count = 0;
    // The list points into the data of ids, so ids is released only after the loops.
    const gint32* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    auto add = [&](gint32 id) { g_variant_builder_add(&out, "(i@a{sv})", id, properties_of(menu, id, names)); };
    // No ids asks for every item.
    if (count == 0) {
      for (gint32 id = 0; known(menu, id); ++id) add(id);
    }
    // Unknown ids are skipped without an error and repeated ones are answered again: with three
    // items, [2, 9, 2] yields two entries for item 2.
    for (gsize i = 0; i < count; ++i) {
      if (known(menu, list[i])) add(list[i]);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    g_variant_unref(ids);
    g_free(names);
  } else if (std::strcmp(method, "GetProperty") == 0) {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(params, "(i&s)", &id, &name);
    // Built without a filter so that one lookup serves any name. The lookup returns its own
    // reference, which lets the dictionary go before the value is used.
    GVariant* props = properties_of(menu, id, nullptr);
    GVariant* value = g_variant_lookup_value(props, name, nullptr);
    g_variant_unref(g_variant_ref_sink(props));
    if (value != nullptr) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      // The reply holds a reference of its own, so the one from the lookup is dropped.
      g_variant_unref(value);
    } else if (!known(menu, id)) {
      reply_unknown_id(invocation, id);
    } else {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "the menu item %d has no property %s", id, name);
    }
  } else if (std::strcmp(method, "Event") == 0) {
    gint32 id = 0;
    const gchar* event_id = nullptr;
    g_variant_get(params, "(i&svu)", &id, &event_id, nullptr, nullptr);
    if (!known(menu, id)) {
      reply_unknown_id(invocation, id);
      return;
    }
    // The reply goes out first: "quit" ends the process.
    const std::string event = event_id;
    // The event name was copied because event_id points into params, which may go away with the
    // invocation once it is answered.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Returning a value only queues the message; the flush waits until it is written, so a handler
    // that exits cannot lose it.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    deliver(menu, id, event.c_str());
  } else if (std::strcmp(method, "EventGroup") == 0) {
    GVariantIter* events = nullptr;
    g_variant_get(params, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const gchar* event_id = nullptr;
    // Valid events are collected as copies and run after the reply, which has to list the bad ids
    // first. With three items, events for 1, 7 and 2 answer [7], then deliver 1 and 2.
    std::vector<std::pair<gint32, std::string>> valid;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
      if (known(menu, id)) valid.emplace_back(id, event_id);
      else g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    for (const auto& [event_item, event] : valid) deliver(menu, event_item, event.c_str());
  } else if (std::strcmp(method, "AboutToShow") == 0) {
    // No update is ever needed, as the layout stays at one revision.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (std::strcmp(method, "AboutToShowGroup") == 0) {
    GVariant* ids = nullptr;
    g_variant_get(params, "(@ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gsize count = 0;
    const gint32* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    // Only unknown ids are reported; the list of needed updates is empty for the same reason as in
    // AboutToShow.
    for (gsize i = 0; i < count; ++i) {
      if (!known(menu, list[i])) g_variant_builder_add(&errors, "i", list[i]);
    }
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aiai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), &errors));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
  }
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                          gpointer) {
  if (std::strcmp(name, "Version") == 0) return g_variant_new_uint32(3);
  if (std::strcmp(name, "TextDirection") == 0) return g_variant_new_string("ltr");
  if (std::strcmp(name, "Status") == 0) return g_variant_new_string("normal");
  if (std::strcmp(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
  // GDBus expects the error to be set whenever null is returned.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

}  // namespace

app_lib::Status export_dbus_menu(GDBusConnection* bus, const char* path, AppHandle& app, const TraySpec& spec) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (node == nullptr) {
    const std::string message = error->message;
    g_error_free(error);
    return app_lib::fail("the tray menu interface: " + message);
  }
  static const GDBusInterfaceVTable vtable{on_method, on_get_property, nullptr, {}};
  // Served for the rest of the run.
  auto* menu = new Menu{&app, &spec};
  // The registration keeps its own reference to the interface description, so the node can be
  // released whether or not it succeeded.
  const guint id = g_dbus_connection_register_object(bus, path, node->interfaces[0], &vtable, menu, nullptr, &error);
  g_dbus_node_info_unref(node);
  // Zero means failure. No free function was registered, so the menu object is deleted here; after
  // a success it stays allocated for the callbacks.
  if (id == 0) {
    delete menu;
    const std::string message = error->message;
    g_error_free(error);
    return app_lib::fail("the tray menu could not be exported: " + message);
  }
  return app_lib::success();
}

}  // namespace shell::gtk
