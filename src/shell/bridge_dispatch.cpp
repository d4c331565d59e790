/*
 * Takes a page's call through ordered gates: the caller, the NUL check, then either a shell
 * operation under its capability check or the application's own commands. Refusals go through the
 * same reply callback as results, so the page side handles one kind of answer. The address
 * functions share a single test of what counts as the app's own origin, and both the navigation
 * verdict and the public address rest on it.
 */
#include "shell/bridge_dispatch.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "lib/router.hpp"
#include "shell/context.hpp"

namespace shell {

std::string nul_refusal_text() { return "argument holds a NUL character"; }

// Walks nested arrays and objects by recursion and stops at the first hit; numbers, booleans and
// null cannot hold text.
bool holds_nul(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string: return value.get_ref<const std::string&>().find('\0') != std::string::npos;
    case nlohmann::json::value_t::array:
      for (const auto& item : value) {
        if (holds_nul(item)) return true;
      }
      return false;
    case nlohmann::json::value_t::object:
      for (const auto& [key, item] : value.items()) {
        if (key.find('\0') != std::string::npos || holds_nul(item)) return true;
      }
      return false;
    default: return false;
  }
}

namespace {

// A handler that throws before it replies fails its call with the error's
// text; the exception never unwinds into the main loop.
void run_op(const OpHandler& handler, OpCall call, OpReply reply) {
  // Shared by every copy of `once`, since a handler may keep one and answer after this function
  // has returned; the first exchange wins, from whichever thread.
  auto replied = std::make_shared<std::atomic<bool>>(false);
  OpReply once = [replied, reply](OpResult result) {
    if (!replied->exchange(true)) reply(std::move(result));
  };
  // Copied before `call` is moved into the handler, as the error text still needs it.
  const std::string name = call.name;
  auto started = app_lib::catch_as_error(name, [&]() -> app_lib::Status {
    handler(std::move(call), once);
    return app_lib::success();
  });
  // Does nothing when the handler replied first and threw afterwards.
  if (!started) once(app_lib::fail(started.error()));
}

}  // namespace

void dispatch_page_call(const Dispatch& dispatch, const Capability& cap, const Caller& caller, PageCall call,
                        std::function<void(std::uint64_t, nlohmann::json)> emit, GtkWidget* view, OpReply reply) {
  // Nothing runs for a caller the shell cannot vouch for, own commands
  // included.
  if (!caller.trusted_frame || !caller.local_page) return reply(app_lib::fail(acl_refusal_text(call.name)));
  if (call.name.find('\0') != std::string::npos || holds_nul(call.args))
    return reply(app_lib::fail(nul_refusal_text()));

  // Operations are looked up first, so an own command of the same name is never reached.
  auto op = dispatch.ops.handlers.find(call.name);
  if (op != dispatch.ops.handlers.end()) {
    if (auto allowed = check_operation(cap, caller.window_label, caller.local_page, call.name); !allowed)
      return reply(app_lib::fail(allowed.error()));
    return run_op(op->second,
                  OpCall{std::move(call.name), std::move(call.args), std::move(call.body), std::move(emit), view},
                  std::move(reply));
  }

  // Kept for the not-found text, because `call.name` is moved into the invocation below.
  std::string name = call.name;
  // Captures `reply` by copy: the original is still needed when no command takes the call.
  auto command_reply = [reply](app_lib::CommandResult r) {
    if (!r) return reply(app_lib::fail(r.error()));
    reply(OpValue{std::move(r.value()), std::nullopt});
  };
  bool handled = dispatch.commands && dispatch.commands(app_lib::CommandInvocation{
                                          std::move(call.name), std::move(call.args), command_reply});
  if (!handled) reply(app_lib::fail(app_lib::command_not_found_text(name)));
}

bool is_app_origin_uri(std::string_view uri) {
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const std::string origin(kAppOrigin);
  const std::string scheme(kAppScheme);
  const char* host = g_uri_get_host(parsed);
  bool local = g_strcmp0(g_uri_get_scheme(parsed), scheme.c_str()) == 0 && host != nullptr &&
               origin == scheme + "://" + host && g_uri_get_port(parsed) == -1 && g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return local;
}

std::string public_address(std::string_view uri, std::string_view site_url) {
  if (!is_app_origin_uri(uri)) return std::string(uri);
  // After the origin: the path (possibly empty), query and fragment.
  const std::size_t host = uri.find("://") + 3;
  std::string rest(uri.substr(std::min(uri.find_first_of("/?#", host), uri.size())));
  if (rest.empty() || rest.front() != '/') rest.insert(0, "/");
  std::string base(site_url);
  while (!base.empty() && base.back() == '/') base.pop_back();
  base += '/';
  gchar* resolved = g_uri_resolve_relative(base.c_str(), rest.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (resolved == nullptr) return std::string(uri);
  std::string address = resolved;
  g_free(resolved);
  return address;
}

NavigationVerdict classify_navigation(const Capability& cap, std::string_view uri, bool link_or_new_window) {
  // Must come first: the origin test parses a C string and would not see what follows a NUL.
  if (uri.find('\0') != std::string_view::npos) return NavigationVerdict::Refuse;
  if (is_app_origin_uri(uri) || uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::Allow;
  // blob:lirvat://localhost/<id>: files the page itself generated.
  constexpr std::string_view kBlob = "blob:";
  if (uri.substr(0, kBlob.size()) == kBlob && is_app_origin_uri(uri.substr(kBlob.size())))
    return NavigationVerdict::Allow;
  // Loads the page starts by itself skip the opener and are refused.
  if (link_or_new_window && opener_allows(cap, uri)) return NavigationVerdict::OpenExternally;
  return NavigationVerdict::Refuse;
}

}  // namespace shell
