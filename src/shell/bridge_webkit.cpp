// The page's command bridge on WebKitGTK: the injected script, the scheme
// its calls are fetched on (raw bytes travel as request and response bodies),
// replies marshalled back to the main thread, callback-channel messages, and
// the navigation rules that keep the view on the app's own origin.
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <new>

#include "shell/bridge.hpp"
#include "shell/bridge_dispatch.hpp"
#include "shell/bridge_script.hpp"
#include "shell/call_records.hpp"
#include "shell/context.hpp"
#include "shell/ops/platform_ops.hpp"

namespace shell {
namespace {

using nlohmann::json;

// Calls travel as fetches to this scheme, on the app's own host.
constexpr const char* kIpcScheme = "lirvat-ipc";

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

// One web view's bridge; the view holds it, pending calls share it.
struct Bridge {
  std::string label;
  std::string token;
  std::string emit_name;
  GWeakRef view;
  // What became of the page's recent calls (main thread only).
  CallRecords calls;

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
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// ---- replies -------------------------------------------------------------

void free_string(gpointer p) { delete static_cast<std::string*>(p); }

// 200 with JSON or raw bytes, 400 with the error text. The page's origin
// may read it (the call is a cross-origin fetch).
void finish(WebKitURISchemeRequest* request, int status, const char* type, std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(), free_string, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

CallAnswer answer_of(OpResult result) {
  if (!result) return {400, "text/plain; charset=utf-8", std::move(result.error())};
  if (result.value().bytes) return {200, "application/octet-stream", std::move(*result.value().bytes)};
  return {200, "application/json", to_json_text(result.value().json)};
}

void finish_with(WebKitURISchemeRequest* request, CallAnswer answer) {
  finish(request, answer.status, answer.type.c_str(), std::move(answer.body));
}

// Answers exactly once, from any thread, on the main thread; a call whose
// handler dropped its reply without answering still settles, with an error.
// A call with an id keeps its answer in its bridge's records for a while.
struct PendingReply {
  std::atomic<bool> done{false};
  WebKitURISchemeRequest* request;  // one reference, released on the main thread
  std::weak_ptr<Bridge> bridge;
  std::string call_id;

  explicit PendingReply(WebKitURISchemeRequest* r) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
  ~PendingReply() { send(app_lib::fail("the operation ended without an answer")); }

  void send(OpResult result) {
    if (done.exchange(true)) return;
    auto shared = std::make_shared<OpResult>(std::move(result));
    on_main_thread([request = request, shared, bridge = bridge, id = call_id] {
      CallAnswer answer = answer_of(std::move(*shared));
      if (auto owner = bridge.lock(); owner && !id.empty())
        call_answered(owner->calls, id, answer, CallClock::now());
      finish_with(request, std::move(answer));
      g_object_unref(request);
    });
  }

  // Answers at once; on the main thread only.
  void send_now(CallAnswer answer) {
    if (done.exchange(true)) return;
    finish_with(request, std::move(answer));
    g_object_unref(request);
  }
};

// What the page is told when it asks after one of its calls: 202 while it
// runs, its answer again, 410 when that answer was not kept, 404 when the
// call never arrived (or was answered long ago).
CallAnswer call_state_answer(Bridge& bridge, const std::string& id) {
  constexpr const char* kText = "text/plain; charset=utf-8";
  const CallAnswer* answer = nullptr;
  switch (look_up_call(bridge.calls, id, CallClock::now(), &answer)) {
    case CallState::Running: return {202, kText, ""};
    case CallState::Answered: return *answer;
    case CallState::AnswerNotKept: return {410, kText, "the answer to this call was lost"};
    case CallState::Unknown: break;
  }
  return {404, kText, "the host has no record of this call"};
}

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
      const char* uri = webkit_web_view_get_uri(view);
      if (uri != nullptr && is_app_origin_uri(uri)) {
        std::string script = "window['" + bridge->emit_name + "'](" + std::to_string(channel) + "," + *text + ");";
        webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
      }
      g_object_unref(view);
    });
  };
}

// ---- incoming calls ------------------------------------------------------

constexpr const char* kBridgeKey = "lirvat-bridge";
// The name under which the page asks after a call of its own.
constexpr std::string_view kCallState = "__call_state";

std::string query_value(GHashTable* query, const char* key) {
  const char* v = query != nullptr ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
  return v != nullptr ? v : "";
}

// A call as the page sends it: POST <scheme>://localhost/<name>?t=<token>&a=<args JSON>, with the raw bytes of
// a file write as the body.
struct IncomingCall {
  std::shared_ptr<Bridge> bridge;
  Caller caller;
  PageCall call;
  std::shared_ptr<PendingReply> reply;
};

void dispatch_incoming(std::unique_ptr<IncomingCall> in) {
  WebKitWebView* view = in->bridge->ref_view();
  auto reply = in->reply;
  dispatch_page_call(app_dispatch(), compiled_capability(), in->caller, std::move(in->call), channel_sender(in->bridge),
                     view != nullptr ? GTK_WIDGET(view) : nullptr,
                     [reply](OpResult result) { reply->send(std::move(result)); });
  if (view != nullptr) g_object_unref(view);
}

// WebKit's body stream has no asynchronous reads of its own: GIO would run
// every small read on a worker thread of its own. One job reads the whole
// body there instead, in large reads straight into the call.
constexpr gsize kBodyReadSize = gsize{1} << 20;
// The length the bridge script announces only sizes the buffer up front: a
// growing buffer would copy the body over and over.
constexpr gsize kMaxBodyReserve = gsize{1} << 30;

struct BodyRead {
  std::unique_ptr<IncomingCall> in;
  GInputStream* stream = nullptr;
  gsize announced = 0;
  std::string error;
};

// Fills the call's body; false with `error` set when a read failed.
bool read_all_of(GInputStream* stream, gsize announced, std::string& body, GError** error) {
  body.reserve(std::min(announced, kMaxBodyReserve) + kBodyReadSize);
  for (;;) {
    const std::size_t at = body.size();
    body.resize(at + kBodyReadSize);
    gsize got = 0;
    const bool ok = g_input_stream_read_all(stream, body.data() + at, kBodyReadSize, &got, nullptr, error);
    body.resize(at + got);
    if (!ok) return false;
    if (got < kBodyReadSize) return g_input_stream_close(stream, nullptr, error);
  }
}

void read_body(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<BodyRead*>(data);
  GError* error = nullptr;
  try {
    read_all_of(job->stream, job->announced, job->in->call.body, &error);
  } catch (const std::bad_alloc&) {
    // A body too large to hold fails its call, not the application.
    job->in->call.body = std::string();
    job->error = "not enough memory for the body";
  }
  if (error != nullptr) {
    job->error = error->message;
    g_error_free(error);
  }
  g_task_return_boolean(task, TRUE);
}

void on_body_read(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<BodyRead> job(static_cast<BodyRead*>(data));
  g_object_unref(job->stream);
  if (!job->error.empty())
    return job->in->reply->send(app_lib::fail("reading the call's body failed: " + job->error));
  dispatch_incoming(std::move(job->in));
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* holder =
      view != nullptr ? static_cast<std::shared_ptr<Bridge>*>(g_object_get_data(G_OBJECT(view), kBridgeKey)) : nullptr;
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  GHashTable* query = nullptr;
  if (uri != nullptr && g_uri_get_query(uri) != nullptr)
    query = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);

  auto in = std::make_unique<IncomingCall>();
  in->reply = std::make_shared<PendingReply>(request);
  const char* path = uri != nullptr ? g_uri_get_path(uri) : "";
  if (path != nullptr && path[0] == '/') {
    // The name travels percent-encoded; a NUL in it survives as a byte.
    GBytes* name = g_uri_unescape_bytes(path + 1, -1, nullptr, nullptr);
    if (name != nullptr) {
      gsize size = 0;
      const auto* bytes = static_cast<const char*>(g_bytes_get_data(name, &size));
      in->call.name.assign(bytes != nullptr ? bytes : "", size);
      g_bytes_unref(name);
    }
  }
  if (holder != nullptr) {
    in->bridge = *holder;
    in->caller.window_label = in->bridge->label;
    // The token proves the injected frame sent it; the Origin header, which
    // the engine sets and a page cannot, proves the sender's origin; the
    // view's address proves what the main frame shows right now.
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* view_uri = webkit_web_view_get_uri(view);
    in->caller.trusted_frame = g_strcmp0(method, "POST") == 0 &&
                               same_secret(query_value(query, "t"), in->bridge->token) && origin != nullptr &&
                               std::string_view(origin) == kAppOrigin;
    in->caller.local_page = view_uri != nullptr && is_app_origin_uri(view_uri);
  }
  const bool trusted = in->caller.trusted_frame && in->caller.local_page;
  const std::string call_id = query_value(query, "c");
  const std::string args_text = query_value(query, "a");
  gsize announced = 0;
  const std::string size_text = query_value(query, "n");
  std::from_chars(size_text.data(), size_text.data() + size_text.size(), announced);
  if (query != nullptr) g_hash_table_unref(query);
  if (uri != nullptr) g_uri_unref(uri);

  if (trusted && in->call.name == kCallState) return in->reply->send_now(call_state_answer(*in->bridge, call_id));
  if (trusted) {
    if (is_call_id(call_id)) {
      call_started(in->bridge->calls, call_id);
      in->reply->bridge = in->bridge;
      in->reply->call_id = call_id;
    }
    in->call.args = json::parse(args_text, nullptr, false);
    if (in->call.args.is_discarded() || in->call.args.is_null()) in->call.args = json::object();
  }

  if (!in->bridge) return in->reply->send(app_lib::fail(acl_refusal_text(in->call.name)));
  GInputStream* body = trusted ? webkit_uri_scheme_request_get_http_body(request) : nullptr;
  if (body == nullptr) return dispatch_incoming(std::move(in));
  // The body (a file's bytes) is read without blocking the main thread.
  auto* job = new BodyRead{std::move(in), body, announced, {}};
  GTask* task = g_task_new(nullptr, nullptr, on_body_read, job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, read_body);
  g_object_unref(task);
}

// ---- navigation ----------------------------------------------------------

// Nothing but the app's own pages loads in the view. An app page asked for
// in a new window opens in a window of its own, so the asking page keeps its
// state; a file the page made is saved; an address the opener admits goes
// to the system browser, as the page's openExternal does. A link the user
// followed never does nothing: a refusal or a failed hand-over is told.
struct PageOpener {
  PageWindowOpener open;
  void* data;
};

void follow(WebKitWebView* view, const PageOpener& opener, const std::string& uri, NavigationVerdict verdict,
            bool new_window) {
  switch (verdict) {
    case NavigationVerdict::OpenExternally:
      open_outside(GTK_WIDGET(view), uri);
      return;
    case NavigationVerdict::Allow:
      if (!new_window) return;
      if (is_app_origin_uri(uri)) opener.open(view, uri.c_str(), opener.data);
      else if (g_str_has_prefix(uri.c_str(), "blob:")) webkit_web_view_download_uri(view, uri.c_str());
      return;
    case NavigationVerdict::Refuse:
      if (uri.empty()) return;  // a window for the page's script to fill
      tell_link_not_opened(GTK_WIDGET(view), refused_link_text(uri));
      return;
  }
}

std::string request_uri(WebKitNavigationAction* action) {
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return raw != nullptr ? raw : "";
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A file the page made (a blob) is saved, never shown in place of the
    // page: the window has no Back to return from it.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response) || uri == nullptr ||
        !g_str_has_prefix(uri, "blob:"))
      return FALSE;
    webkit_policy_decision_download(decision);
    return TRUE;
  }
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
  webkit_policy_decision_ignore(decision);
  if (link || new_window) follow(view, *static_cast<PageOpener*>(data), uri, verdict, new_window);
  return TRUE;
}

// Reached only when WebKit asks for a window without a policy decision
// first; the window, when there is one, is made by the opener.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  const std::string uri = request_uri(action);
  follow(view, *static_cast<PageOpener*>(data), uri, classify_navigation(compiled_capability(), uri, true), true);
  return nullptr;
}

// Once per web context: the scheme every view's calls arrive on.
void register_ipc_scheme(WebKitWebContext* context) {
  if (g_object_get_data(G_OBJECT(context), kIpcScheme) != nullptr) return;
  g_object_set_data(G_OBJECT(context), kIpcScheme, GINT_TO_POINTER(1));
  webkit_web_context_register_uri_scheme(context, kIpcScheme, on_ipc_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
}

}  // namespace

void install_bridge(WebKitWebView* view, const char* label, bool page_window, PageWindowOpener open_window,
                    void* data) {
  auto bridge = std::make_shared<Bridge>();
  bridge->label = label != nullptr ? label : "";
  bridge->token = random_hex(32);
  bridge->emit_name = "__lirvat_emit_" + random_hex(8);
  g_weak_ref_set(&bridge->view, view);

  g_object_set_data_full(G_OBJECT(view), kBridgeKey, new std::shared_ptr<Bridge>(bridge),
                         [](gpointer p) { delete static_cast<std::shared_ptr<Bridge>*>(p); });
  register_ipc_scheme(webkit_web_view_get_context(view));

  // Main frame only, and only on the app's own origin: other pages never see
  // the bridge (and could not use it: the token stays in this frame).
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  const std::string source = bridge_script(bridge->token, kIpcScheme, bridge->emit_name, page_window);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  auto* opener = new PageOpener{open_window, data};
  g_object_set_data_full(G_OBJECT(view), "lirvat-page-opener", opener,
                         [](gpointer p) { delete static_cast<PageOpener*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), opener);
  g_signal_connect(view, "create", G_CALLBACK(on_create), opener);
}

}  // namespace shell
