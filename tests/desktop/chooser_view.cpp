// A bare window with the shell's web view (its file choosers and its
// right-click menu included, no automation, which would answer choosers
// itself), loading the address given. Whatever the page posts to the
// "report" handler is printed, a line each; so is every menu the view opens,
// as {"menu": [labels without mnemonics, "-" for a separator]}.
// Usage: lirvat-chooser-view URL (with $DISPLAY).
#include <cstdio>
#include <string>

#include <gtk/gtk.h>

#include "shell/gtk/webview_gtk.hpp"

namespace {

void print_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
}

std::string json_text(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '_') continue;
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  return out + "\"";
}

// A menu is mapped after its items: it reads them as they are shown.
gboolean print_menu(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  if (!GTK_IS_MENU(widget)) return TRUE;
  std::string line;
  GList* items = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* at = items; at != nullptr; at = at->next) {
    auto* item = GTK_WIDGET(at->data);
    if (!gtk_widget_get_visible(item)) continue;
    const char* label = GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    line += (line.empty() ? "" : ",") + json_text(label != nullptr ? label : "");
  }
  g_list_free(items);
  std::printf("{\"menu\":[%s]}\n", line.c_str());
  std::fflush(stdout);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, print_menu, nullptr, nullptr);
  shell::WindowConfig config;
  config.javascript = true;
  WebKitWebView* view = shell::gtk::create_web_view(webkit_web_context_get_default(), config, false);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::report", G_CALLBACK(print_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "report");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "lirvat chooser view");
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 400);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
