// The page's command bridge on WebKitGTK: the injected script, the
// script-message handler that receives calls, replies marshalled back to the
// main thread, callback-channel messages, and the navigation rules that keep
// the view on the app's own origin.
#include <sys/random.h>

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>

#include "shell/bridge.hpp"
#include "shell/bridge_dispatch.hpp"
#include "shell/bridge_script.hpp"
#include "shell/context.hpp"
#include "shell/ops/platform_ops.hpp"

namespace shell {
namespace {

using nlohmann::json;

constexpr const char* kHandler = "lirvatIpc";

// Never stops on text that is not valid UTF-8 (file names may hold any byte).
std::string to_json_text(const json& value, bool ascii = false) {
  return value.dump(-1, ' ', ascii, json::error_handler_t::replace);
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t got = 0;
  while (got < bytes) {
    ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

bool same_secret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// One web view's bridge. Lives as long as the view's message handler.
struct Bridge {
  std::string label;
  std::string token;
  std::string emit_name;
  GWeakRef view;

  Bridge() { g_weak_ref_init(&view, nullptr); }
  ~Bridge() { g_weak_ref_clear(&view); }
  WebKitWebView* ref_view() { return static_cast<WebKitWebView*>(g_weak_ref_get(&view)); }
};

// Runs `work` on the main thread, after whatever was queued before it.
void on_main_thread(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// ---- replies -------------------------------------------------------------

JSCValue* reply_value(JSCContext* ctx, OpResult result) {
  if (result && result.value().bytes) {
    auto* bytes = new std::string(std::move(*result.value().bytes));
    JSCValue* buffer = jsc_value_new_array_buffer(ctx, bytes->data(), bytes->size(),
                                                  [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    JSCValue* array = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, -1);
    g_object_unref(buffer);
    return array;
  }
  json envelope = result ? json{{"ok", std::move(result.value().json)}} : json{{"err", result.error()}};
  std::string text = to_json_text(envelope);
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(ctx, bytes);
  g_bytes_unref(bytes);
  return value;
}

// The WebKit side of one pending call; touched on the main thread only.
struct ReplyTarget {
  WebKitScriptMessageReply* reply;
  JSCContext* ctx;
};

void send_on_main(ReplyTarget target, OpResult result) {
  auto shared = std::make_shared<OpResult>(std::move(result));
  on_main_thread([target, shared] {
    JSCValue* value = reply_value(target.ctx, std::move(*shared));
    webkit_script_message_reply_return_value(target.reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(target.reply);
    g_object_unref(target.ctx);
  });
}

// Answers exactly once, from any thread; a call whose handler dropped its
// reply without answering still settles, with an error.
struct PendingReply {
  std::atomic<bool> done{false};
  ReplyTarget target;

  explicit PendingReply(ReplyTarget t) : target(t) {}
  ~PendingReply() {
    if (!done.exchange(true)) send_on_main(target, app_lib::fail("the operation ended without an answer"));
  }
  void send(OpResult result) {
    if (!done.exchange(true)) send_on_main(target, std::move(result));
  }
};

// ---- callback channels ---------------------------------------------------

std::function<void(std::uint64_t, json)> channel_sender(const std::shared_ptr<Bridge>& bridge) {
  return [weak = std::weak_ptr<Bridge>(bridge)](std::uint64_t channel, json message) {
    auto text = std::make_shared<std::string>(to_json_text(message, true));
    on_main_thread([weak, channel, text] {
      auto bridge = weak.lock();
      if (!bridge) return;
      WebKitWebView* view = bridge->ref_view();
      if (view == nullptr) return;
      // Only the app's own page has the receiving end.
      if (is_app_origin_uri(webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "")) {
        std::string script = "window['" + bridge->emit_name + "'](" + std::to_string(channel) + "," + *text + ");";
        webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
      }
      g_object_unref(view);
    });
  };
}

// ---- incoming calls ------------------------------------------------------

std::string string_property(JSCValue* message, const char* name) {
  std::string out;
  JSCValue* v = jsc_value_object_get_property(message, name);
  if (v != nullptr && jsc_value_is_string(v)) {
    if (GBytes* bytes = jsc_value_to_string_as_bytes(v)) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      out.assign(data != nullptr ? data : "", size);
      g_bytes_unref(bytes);
    }
  }
  if (v != nullptr) g_object_unref(v);
  return out;
}

std::string body_property(JSCValue* message) {
  std::string out;
  JSCValue* v = jsc_value_object_get_property(message, "b");
  if (v != nullptr && jsc_value_is_typed_array(v)) {
    gsize length = 0;
    const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(v, &length));
    const gsize size = jsc_value_typed_array_get_size(v);
    if (data != nullptr) out.assign(data, size);
  }
  if (v != nullptr) g_object_unref(v);
  return out;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto& bridge = *static_cast<std::shared_ptr<Bridge>*>(data);
  WebKitWebView* view = bridge->ref_view();

  Caller caller;
  caller.window_label = bridge->label;
  const bool is_object = jsc_value_is_object(message);
  caller.trusted_frame = is_object && same_secret(string_property(message, "t"), bridge->token);
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  caller.local_page = uri != nullptr && is_app_origin_uri(uri);

  PageCall call;
  if (is_object) call.name = string_property(message, "n");
  if (caller.trusted_frame && caller.local_page) {
    call.args = json::parse(string_property(message, "a"), nullptr, false);
    if (call.args.is_discarded() || call.args.is_null()) call.args = json::object();
    call.body = body_property(message);
  }

  webkit_script_message_reply_ref(reply);
  auto pending = std::make_shared<PendingReply>(
      ReplyTarget{reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))});
  dispatch_page_call(app_dispatch(), compiled_capability(), caller, std::move(call), channel_sender(bridge),
                     view != nullptr ? GTK_WIDGET(view) : nullptr,
                     [pending](OpResult result) { pending->send(std::move(result)); });
  if (view != nullptr) g_object_unref(view);
  return TRUE;
}

// ---- navigation ----------------------------------------------------------

// Nothing but the app's own pages loads in the view. A local page asked
// for in a new window opens here (there is one window); an address the
// opener admits goes to the system browser.
void follow(WebKitWebView* view, const std::string& uri, NavigationVerdict verdict, bool new_window) {
  if (verdict == NavigationVerdict::OpenExternally) open_with_default_handler(uri, [](app_lib::Status) {});
  if (verdict == NavigationVerdict::Allow && new_window && is_app_origin_uri(uri))
    webkit_web_view_load_uri(view, uri.c_str());
}

std::string request_uri(WebKitNavigationAction* action) {
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return raw != nullptr ? raw : "";
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  // Only a link the user followed, or a window the page asked for, may reach
  // the system browser; loads the page starts by itself (frames, scripts)
  // are simply not made.
  const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const NavigationVerdict verdict = classify_navigation(compiled_capability(), uri, link || new_window);
  if (verdict == NavigationVerdict::Allow && !new_window) return FALSE;  // the default: load
  follow(view, uri, verdict, new_window);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  const std::string uri = request_uri(action);
  follow(view, uri, classify_navigation(compiled_capability(), uri, true), true);
  return nullptr;  // never a second web view
}

}  // namespace

void install_bridge(WebKitWebView* view, const char* label) {
  auto bridge = std::make_shared<Bridge>();
  bridge->label = label != nullptr ? label : "";
  bridge->token = random_hex(32);
  bridge->emit_name = "__lirvat_emit_" + random_hex(8);
  g_weak_ref_set(&bridge->view, view);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect_data(manager, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                        G_CALLBACK(on_message), new std::shared_ptr<Bridge>(bridge),
                        [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<Bridge>*>(p); },
                        GConnectFlags{});
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandler, nullptr);

  // Main frame only, and only on the app's own origin: other pages never see
  // the bridge (and could not use it: the token stays in this frame).
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  const std::string source = bridge_script(bridge->token, kHandler, bridge->emit_name);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace shell
