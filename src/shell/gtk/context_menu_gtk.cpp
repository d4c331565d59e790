#include "shell/gtk/context_menu_gtk.hpp"

#include <string>

#include "shell/bridge_dispatch.hpp"
#include "shell/settings.hpp"

namespace shell::gtk {
namespace {

bool kept(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return true;
    default:
      return false;
  }
}

gpointer ref_item(gconstpointer item, gpointer) { return g_object_ref(G_OBJECT(item)); }

void copy_text(GSimpleAction*, GVariant*, gpointer text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), static_cast<const char*>(text), -1);
}

// The window's own address of a page means nothing outside it: on one of the
// app's links, the entry copies the page's public address, as "Поделиться"
// does. Same label, same place.
WebKitContextMenuItem* copy_link_item(WebKitContextMenuItem* stock, WebKitHitTestResult* hit) {
  const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  if (link == nullptr || !is_app_origin_uri(link)) return WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(stock));
  const std::string address = public_address(link, compiled_settings().site_url);
  GSimpleAction* action = g_simple_action_new("copy-public-link", nullptr);
  g_signal_connect_data(action, "activate", G_CALLBACK(copy_text), g_strdup(address.c_str()),
                        [](gpointer text, GClosure*) { g_free(text); }, G_CONNECT_DEFAULT);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the stock entry's label is only read through its GtkAction
  const char* label = gtk_action_get_label(webkit_context_menu_item_get_action(stock));
  G_GNUC_END_IGNORE_DEPRECATIONS
  // A full reference, as for the stock entry: the menu takes its own.
  auto* item = WEBKIT_CONTEXT_MENU_ITEM(
      g_object_ref_sink(webkit_context_menu_item_new_from_gaction(G_ACTION(action), label, nullptr)));
  g_object_unref(action);
  return item;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  GList* items = g_list_copy_deep(webkit_context_menu_get_items(menu), ref_item, nullptr);
  webkit_context_menu_remove_all(menu);
  // A separator stays only between two kept groups.
  bool gap = false;
  for (GList* at = items; at != nullptr; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    if (webkit_context_menu_item_is_separator(item)) {
      gap = webkit_context_menu_get_n_items(menu) > 0;
    } else if (const auto action = webkit_context_menu_item_get_stock_action(item); kept(action)) {
      if (gap) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      gap = false;
      if (action != WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD) {
        webkit_context_menu_append(menu, item);
      } else {
        WebKitContextMenuItem* copy = copy_link_item(item, hit);
        webkit_context_menu_append(menu, copy);
        g_object_unref(copy);
      }
    }
  }
  g_list_free_full(items, g_object_unref);
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void trim_context_menus(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace shell::gtk
