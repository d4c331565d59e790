// The opener: hands web, mail and telephone addresses to the desktop's
// default handler, never through a shell. Every way out of the window (a
// followed link, the page's openExternal) ends here, so an address that
// does not open is told in one way, never dropped.
#include <gio/gio.h>

#include "shell/capabilities.hpp"
#include "shell/gtk/message_gtk.hpp"
#include "shell/ops/op_args.hpp"
#include "shell/ops/platform_ops.hpp"

namespace shell {
namespace {

using Done = std::function<void(app_lib::Status)>;

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) return (*done)(app_lib::success());
  std::string why = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  (*done)(app_lib::fail(why));
}

void open_external(OpCall call, OpReply reply) {
  auto url = text_arg(call, "url");
  if (!url) return reply(app_lib::fail(url.error()));
  if (!opener_allows(compiled_capability(), url.value())) {
    tell_link_not_opened(call.view, refused_link_text(url.value()));
    return reply(app_lib::fail("Not allowed to open url " + url.value()));
  }
  open_outside(call.view, url.value(), [reply = std::move(reply)](app_lib::Status launched) {
    if (!launched) return reply(app_lib::fail("openExternal failed: " + launched.error()));
    reply(null_value());
  });
}

}  // namespace

std::string refused_link_text(const std::string& url) {
  return "Приложение открывает только свои страницы, веб-адреса, почту и телефон: " + url;
}

void tell_link_not_opened(GtkWidget* over, const std::string& detail) {
  gtk::show_message(over, "Ссылка не открыта", detail);
}

void open_outside(GtkWidget* over, const std::string& url, std::function<void(app_lib::Status)> done) {
  // The window may close before the desktop answers.
  GWeakRef* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, over);
  auto told = [weak, url, done = std::move(done)](app_lib::Status launched) {
    auto* still = static_cast<GtkWidget*>(g_weak_ref_get(weak));
    if (!launched) tell_link_not_opened(still, url + ": " + launched.error());
    if (still != nullptr) g_object_unref(still);
    g_weak_ref_clear(weak);
    g_free(weak);
    if (done) done(std::move(launched));
  };
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_launched, new Done(std::move(told)));
}

void register_opener_ops(OpTable& table) { add_op(table, "openExternal", open_external); }

}  // namespace shell
