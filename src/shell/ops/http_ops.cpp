// The HTTP extension's fetch. Its compiled scope admits no address: the page
// makes its requests with the web view's own fetch.
#include "shell/capabilities.hpp"
#include "shell/ops/op_args.hpp"
#include "shell/ops/platform_ops.hpp"

namespace shell {
namespace {

void http_fetch(OpCall call, OpReply reply) {
  auto url = text_arg(call, "url");
  if (!url) return reply(app_lib::fail(url.error()));
  if (!http_allows(compiled_capability(), url.value()))
    return reply(app_lib::fail("url not allowed on the configured scope: " + url.value()));
  reply(app_lib::fail("httpFetch failed: requests go through the page's own fetch"));
}

}  // namespace

void register_http_ops(OpTable& table) { add_op(table, "httpFetch", http_fetch); }

}  // namespace shell
