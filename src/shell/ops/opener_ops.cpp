// The opener: hands web, mail and telephone addresses to the desktop's
// default handler, never through a shell.
#include <gio/gio.h>

#include "shell/capabilities.hpp"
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
  if (!opener_allows(compiled_capability(), url.value()))
    return reply(app_lib::fail("Not allowed to open url " + url.value()));
  open_with_default_handler(url.value(), [reply = std::move(reply)](app_lib::Status launched) {
    if (!launched) return reply(app_lib::fail("openExternal failed: " + launched.error()));
    reply(null_value());
  });
}

}  // namespace

void open_with_default_handler(const std::string& url, std::function<void(app_lib::Status)> done) {
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_launched, new Done(std::move(done)));
}

void register_opener_ops(OpTable& table) { add_op(table, "openExternal", open_external); }

}  // namespace shell
