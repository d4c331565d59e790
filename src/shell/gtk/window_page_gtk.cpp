/*
 * Puts a web view into a GTK window and brings its page back when the web process dies. hold_page
 * wraps the view in a stack and ties a HeldPage record to the view's lifetime. The termination
 * signal then leads to one of three outcomes: nothing, a reload from an idle callback, or a notice
 * in the view's place whose button shows the view and loads the page again. The window carries the
 * view pointer and a closing mark as object data, and a marked window is left alone.
 */
#include "shell/gtk/window_page_gtk.hpp"

#include <utility>

#include "shell/page_recovery.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kPageKey = "lirvat-page";
constexpr const char* kHeldKey = "lirvat-held-page";
constexpr const char* kClosingKey = "lirvat-closing";
// The same id stands in the selectors of kNoticeCss; a change to one needs the other, or the
// notice loses its style.
constexpr const char* kNoticeName = "lirvat-page-notice";

constexpr const char* kNoticeTitle = "Страница перестала отвечать";
constexpr const char* kNoticeText =
    "Страница приложения несколько раз подряд завершилась со сбоем (например, ей не хватило памяти), "
    "и окно перестало открывать её заново само. Список загрузок сохранён.";
constexpr const char* kTryAgain = "Попробовать снова";

// The app's own colours: its background, text, muted text and main button.
constexpr const char* kNoticeCss = R"css(
#lirvat-page-notice { background-color: #0c0c0c; }
#lirvat-page-notice label { color: #a4a4a4; font-size: 15px; }
#lirvat-page-notice label.title { color: #eeeeee; font-size: 22px; font-weight: 600; }
#lirvat-page-notice button {
  background-image: none; background-color: #eeeeee; border: none; border-radius: 10px;
  box-shadow: none; padding: 8px 22px; outline-color: #0c0c0c;
}
#lirvat-page-notice button:hover { background-color: #ffffff; }
#lirvat-page-notice button:active { background-color: #d4d4d4; }
#lirvat-page-notice button label { color: #000000; font-weight: 600; text-shadow: none; }
)css";

// One view's page and its recent deaths. The view owns it; the stack, which
// goes with the window, may be gone first.
struct HeldPage {
  WebKitWebView* view = nullptr;
  GtkStack* stack = nullptr;  // nulled when finalized
  GtkWidget* notice = nullptr;  // made when first shown
  GtkWidget* try_again = nullptr;
  std::string page;  // the app page to load again: the last one shown, at first the entry page
  PageDeaths deaths;
  guint reload = 0;

  ~HeldPage() {
    // The waiting idle callback holds a bare pointer to this record, so it must go before the
    // record does.
    if (reload != 0) g_source_remove(reload);
    // GObject would otherwise write null into this freed field when the stack goes. A null stack
    // means that has already happened and the registration is spent.
    if (stack != nullptr) g_object_remove_weak_pointer(G_OBJECT(stack), reinterpret_cast<gpointer*>(&stack));
  }
};

void load_again(HeldPage& held) { webkit_web_view_load_uri(held.view, held.page.c_str()); }

// Once for the run; its rules reach nothing outside the notice.
void use_notice_style(GtkWidget* widget) {
  static bool added = false;
  if (added) return;
  added = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kNoticeCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

void on_try_again(GtkButton*, gpointer data) {
  auto& held = *static_cast<HeldPage*>(data);
  forget_deaths(held.deaths);
  gtk_stack_set_visible_child(held.stack, GTK_WIDGET(held.view));
  gtk_widget_grab_focus(GTK_WIDGET(held.view));
  load_again(held);
}

void make_notice(HeldPage& held) {
  GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_name(notice, kNoticeName);
  use_notice_style(notice);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
  gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
  gtk_widget_set_vexpand(column, TRUE);
  gtk_widget_set_margin_start(column, 32);
  gtk_widget_set_margin_end(column, 32);

  GtkWidget* title = gtk_label_new(kNoticeTitle);
  gtk_style_context_add_class(gtk_widget_get_style_context(title), "title");
  GtkWidget* text = gtk_label_new(kNoticeText);
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  held.try_again = gtk_button_new_with_label(kTryAgain);
  gtk_widget_set_halign(held.try_again, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_top(held.try_again, 10);
  g_signal_connect(held.try_again, "clicked", G_CALLBACK(on_try_again), &held);

  gtk_container_add(GTK_CONTAINER(column), title);
  gtk_container_add(GTK_CONTAINER(column), text);
  gtk_container_add(GTK_CONTAINER(column), held.try_again);
  gtk_container_add(GTK_CONTAINER(notice), column);
  // A stack shows only a child that is itself visible, so the notice is shown before show_notice
  // makes it the current one.
  gtk_widget_show_all(notice);
  gtk_container_add(GTK_CONTAINER(held.stack), notice);
  held.notice = notice;
}

// In place of the view, with the focus on "Попробовать снова" so that Enter
// tries again.
void show_notice(HeldPage& held) {
  if (held.notice == nullptr) make_notice(held);
  gtk_stack_set_visible_child(held.stack, held.notice);
  gtk_widget_grab_focus(held.try_again);
}

// Only the two named reasons are told apart; a plain crash, or a reason that a newer engine adds,
// counts as Crashed.
PageEnd page_end_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return PageEnd::ExceededMemory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return PageEnd::EndedByApp;
    default:
      return PageEnd::Crashed;
  }
}

void on_page_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& held = *static_cast<HeldPage*>(data);
  // The weak pointer nulls this when the window's stack has gone before the view; there is nothing
  // left to recover into.
  if (held.stack == nullptr) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(held.stack));
  if (!GTK_IS_WINDOW(top) || page_closing(GTK_WINDOW(top))) return;
  // The view forgets its address soon after: it is read now.
  held.page = page_to_reload(webkit_web_view_get_uri(held.view), held.page);
  switch (after_page_end(held.deaths, page_end_of(reason), PageClock::now())) {
    case PageRecovery::Leave:
      return;
    case PageRecovery::GiveUp:
      return show_notice(held);
    case PageRecovery::Reload:
      // After the signal's emission: the engine is still taking the dead
      // process down.
      if (held.reload != 0) return;
      // The id is kept so that the record's destructor can cancel the call, and a further death
      // before it runs adds no second reload.
      held.reload = g_idle_add(
          [](gpointer p) -> gboolean {
            auto& waited = *static_cast<HeldPage*>(p);
            // Returning G_SOURCE_REMOVE ends this source. Were the id kept, later reloads would be
            // skipped and the destructor would remove a source that no longer exists.
            waited.reload = 0;
            load_again(waited);
            return G_SOURCE_REMOVE;
          },
          &held);
      return;
  }
}

}  // namespace

// Takes a window with no child yet, and a given view once: a second call for it would delete the
// record that the first signal handler still points to.
void hold_page(GtkWindow* window, WebKitWebView* view, std::string entry_uri) {
  GtkWidget* stack = gtk_stack_new();
  gtk_container_add(GTK_CONTAINER(stack), GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), stack);
  g_object_set_data(G_OBJECT(window), kPageKey, view);

  auto* held = new HeldPage;
  held->view = view;
  held->stack = GTK_STACK(stack);
  held->page = std::move(entry_uri);
  // GObject stores the address of this field, so the record must stay where it is; it lives on the
  // heap for that.
  g_object_add_weak_pointer(G_OBJECT(stack), reinterpret_cast<gpointer*>(&held->stack));
  g_object_set_data_full(G_OBJECT(view), kHeldKey, held, [](gpointer p) { delete static_cast<HeldPage*>(p); });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_process_ended), held);
}

WebKitWebView* page_of(GtkWindow* window) {
  return window != nullptr ? static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kPageKey)) : nullptr;
}

// No function here takes the mark back. The value 1 only has to differ from null, which is what an
// unset key reads as.
void mark_page_closing(GtkWindow* window) { g_object_set_data(G_OBJECT(window), kClosingKey, GINT_TO_POINTER(1)); }

bool page_closing(GtkWindow* window) { return g_object_get_data(G_OBJECT(window), kClosingKey) != nullptr; }

}  // namespace shell::gtk
