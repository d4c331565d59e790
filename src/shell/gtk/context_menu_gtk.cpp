#include "shell/gtk/context_menu_gtk.hpp"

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

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy_deep(webkit_context_menu_get_items(menu), ref_item, nullptr);
  webkit_context_menu_remove_all(menu);
  // A separator stays only between two kept groups.
  bool gap = false;
  for (GList* at = items; at != nullptr; at = at->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
    if (webkit_context_menu_item_is_separator(item)) {
      gap = webkit_context_menu_get_n_items(menu) > 0;
    } else if (kept(webkit_context_menu_item_get_stock_action(item))) {
      if (gap) webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      gap = false;
      webkit_context_menu_append(menu, item);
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
