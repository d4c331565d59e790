/*
 * Keeps one Tray for the run and switches its XEmbed icon on and off as start_status_notifier
 * reports whether the tray is hosted elsewhere. The icon's GTK signals are turned into calls on
 * the TraySpec's listeners, each with the Tray as its data. The menu is built on first need and
 * kept, so a returning icon reuses it. Signal handlers, menu items and the hosted callback all
 * hold a bare Tray pointer, which works because the Tray is never deleted.
 */
#include "shell/gtk/tray_gtk.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "shell/gtk/image_gtk.hpp"
#include "shell/gtk/tray_sni.hpp"

// GtkStatusIcon is deprecated but is the tray that GTK 3 itself offers.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace shell::gtk {
namespace {

struct Tray {
  AppHandle* app = nullptr;
  TraySpec spec;
  GdkPixbuf* pixbuf = nullptr;  // the shell's copy of the icon
  // The XEmbed icon and its menu, while no StatusNotifierWatcher hosts the tray.
  GtkStatusIcon* icon = nullptr;
  GtkWidget* menu = nullptr;
};

// One per menu item, owned by that item's "activate" connection: free_choice deletes it when the
// closure goes away.
struct MenuChoice {
  Tray* tray;
  std::string id;
};

MouseButton button_of(guint button) {
  switch (button) {
    case 2: return MouseButton::Middle;
    case 3: return MouseButton::Right;
    default: return MouseButton::Left;
  }
}

gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  TrayIconEvent e;
  e.button = button_of(event->button);
  // GDK reports a double click on top of the ordinary presses, so a listener hears Down, Up, Down,
  // DoubleClick, Up.
  if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) {
    e.kind = TrayIconEvent::Kind::DoubleClick;
  } else {
    e.kind = TrayIconEvent::Kind::Click;
    e.state = event->type == GDK_BUTTON_RELEASE ? ButtonState::Up : ButtonState::Down;
  }
  if (tray->spec.on_icon_event) tray->spec.on_icon_event(*tray->app, e);
  // FALSE lets GTK carry on with the event; TRUE would keep "popup-menu" and "activate" from being
  // emitted.
  return FALSE;
}

void popup(Tray* tray, guint button, guint32 time) {
  gtk_menu_popup(GTK_MENU(tray->menu), nullptr, nullptr, gtk_status_icon_position_menu, tray->icon, button, time);
}

void on_popup_menu(GtkStatusIcon*, guint button, guint activate_time, gpointer data) {
  popup(static_cast<Tray*>(data), button, activate_time);
}

void on_activate(GtkStatusIcon*, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  // "activate" carries neither button nor time, so button 1 and the current event's time stand in
  // for them.
  if (tray->spec.menu_on_left_click) popup(tray, 1, gtk_get_current_event_time());
}

void on_item(GtkMenuItem*, gpointer data) {
  auto* choice = static_cast<MenuChoice*>(data);
  if (choice->tray->spec.on_menu_event) choice->tray->spec.on_menu_event(*choice->tray->app, MenuEvent{choice->id});
}

void free_choice(gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); }

GtkWidget* build_menu(Tray* tray) {
  GtkWidget* menu = gtk_menu_new();
  // A new widget's reference is floating; sinking it gives the Tray a reference of its own, which
  // keeps the menu across icon changes.
  g_object_ref_sink(menu);
  for (const auto& item : tray->spec.menu) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    g_signal_connect_data(widget, "activate", G_CALLBACK(on_item), new MenuChoice{tray, item.id}, free_choice,
                          GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  return menu;
}

void show_status_icon(Tray* tray) {
  // The hosted callback may report false several times in a row, so a second call must not create
  // a second icon.
  if (tray->icon != nullptr) return;
  if (tray->menu == nullptr) tray->menu = build_menu(tray);
  tray->icon = gtk_status_icon_new_from_pixbuf(tray->pixbuf);
  g_signal_connect(tray->icon, "button-press-event", G_CALLBACK(on_button), tray);
  g_signal_connect(tray->icon, "button-release-event", G_CALLBACK(on_button), tray);
  g_signal_connect(tray->icon, "popup-menu", G_CALLBACK(on_popup_menu), tray);
  g_signal_connect(tray->icon, "activate", G_CALLBACK(on_activate), tray);
  gtk_status_icon_set_visible(tray->icon, TRUE);
}

// Withdrawn while the item is hosted, so no desktop shows the tray twice.
void remove_status_icon(Tray* tray) {
  if (tray->icon == nullptr) return;
  // An open menu was positioned by this icon, so it closes before the icon is released.
  if (tray->menu != nullptr) gtk_menu_popdown(GTK_MENU(tray->menu));
  gtk_status_icon_set_visible(tray->icon, FALSE);
  g_object_unref(tray->icon);
  tray->icon = nullptr;
}

}  // namespace

app_lib::Status create_tray(AppHandle& app, TraySpec spec, const AppContext& context) {
  GdkPixbuf* pixbuf = pixbuf_from_rgba(spec.icon);
  if (pixbuf == nullptr) return app_lib::fail("the tray icon image is not RGBA of its size");

  // Lives for the rest of the run, like the icon itself.
  auto* tray = new Tray{&app, std::move(spec), pixbuf, nullptr, nullptr};
  // Passes tray->spec, not the moved-from parameter, because the notifier keeps a pointer to it.
  // The callback can run before this call returns, so the Tray has to be complete by now.
  start_status_notifier(app, tray->spec, StatusNotifierInfo{context.identifier, context.product_name},
                        [tray](bool hosted) { hosted ? remove_status_icon(tray) : show_status_icon(tray); });
  return app_lib::success();
}

}  // namespace shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
