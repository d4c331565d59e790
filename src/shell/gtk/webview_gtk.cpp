#include "shell/gtk/webview_gtk.hpp"

#include <filesystem>
#include <string>

#include "shell/assets.hpp"
#include "shell/gtk/context_menu_gtk.hpp"
#include "shell/gtk/file_chooser_gtk.hpp"
#include "shell/gtk/message_gtk.hpp"
#include "shell/gtk/render_mode.hpp"
#include "shell/page_downloads.hpp"
#include "shell/platform_paths.hpp"

namespace shell::gtk {
namespace {

// The background painted before the page draws, matching the page's own.
constexpr GdkRGBA kDarkBackground{12 / 255.0, 12 / 255.0, 12 / 255.0, 1.0};

void free_string(gpointer data) { delete static_cast<std::string*>(data); }

void answer_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const WebAssetTable*>(data);
  AssetAnswer answer = answer_asset_request(*table, webkit_uri_scheme_request_get_uri(request));

  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_string, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

struct AutomationTarget {
  WebKitWebView* (*view)(void*);
  void* data;
  std::string name;
  SemVer version;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  return target->view(target->data);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(target->version.major),
                                      static_cast<guint64>(target->version.minor),
                                      static_cast<guint64>(target->version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), target);
}

// A file the page generates (an export) reaches the system through a
// download link of a blob address. WebKit's own saving would fail on a taken
// name (the day's second export) and write through a link at the name or at
// its ".wkdownload" part; it writes into a private folder instead, and the
// finished file is copied into the downloads folder under a free name.
struct PageSave {
  std::string suggested;
  SaveFolder folder;    // private; removed when the download ends
  std::string failure;  // why nothing was saved
};

constexpr const char* kPageSaveKey = "lirvat-page-save";
constexpr const char* kSaveFailedTitle = "Файл не сохранён";

void drop_page_save(gpointer data) {
  auto* save = static_cast<PageSave*>(data);
  release_save_folder(save->folder);
  delete save;
}

// A failed save is never silent: the window says which file and why.
void tell_save_failed(WebKitDownload* download, const PageSave& save) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  show_message(view != nullptr ? GTK_WIDGET(view) : nullptr, kSaveFailedTitle,
               "«" + page_file_name(save.suggested) + "» в папке " + page_download_folder().string() + ": " +
                   save.failure);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* save = static_cast<PageSave*>(data);
  save->suggested = suggested != nullptr ? suggested : "";
  // What an exit in the middle of an earlier save left behind.
  remove_stale_save_folders(temp_dir());
  auto folder = make_save_folder(temp_dir());
  if (!folder) {
    save->failure = folder.error();
    webkit_download_cancel(download);
    return TRUE;
  }
  save->folder = folder.value();
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, (save->folder.path / "file").c_str());
  return TRUE;
}

void on_download_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* save = static_cast<PageSave*>(data);
  if (save->failure.empty()) save->failure = error->message;
}

// Also the end of a failed download, after its "failed".
void on_download_finished(WebKitDownload* download, gpointer data) {
  auto* save = static_cast<PageSave*>(data);
  if (save->failure.empty()) {
    const std::filesystem::path folder = page_download_folder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    auto saved = save_page_file(save->folder.path / "file", folder, save->suggested);
    if (!saved) save->failure = saved.error();
  }
  if (!save->failure.empty()) tell_save_failed(download, *save);
  release_save_folder(save->folder);
}

// The engine drops a download link's name that holds a line break or another
// control character and shows the file in place of the page; such
// characters become "_" before the click is acted on.
constexpr const char* kDownloadNameScript = R"js(
addEventListener('click', (event) => {
  const link = event.target instanceof Element ? event.target.closest('a[download]') : null;
  const name = link ? link.getAttribute('download') : null;
  const clean = name ? name.replace(/[\u0000-\u001f\u007f-\u009f]/g, '_') : name;
  if (clean !== name) link.setAttribute('download', clean);
}, true);
)js";

void clean_download_names(WebKitWebView* view) {
  WebKitUserScript* script =
      webkit_user_script_new(kDownloadNameScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri == nullptr || !g_str_has_prefix(uri, "blob:")) return;
  auto* save = new PageSave;
  g_object_set_data_full(G_OBJECT(download), kPageSaveKey, save, drop_page_save);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), save);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), save);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), save);
}

std::string folder_for(const std::optional<std::filesystem::path>& base, const std::string& identifier) {
  return (base.value_or(temp_dir()) / identifier).string();
}

}  // namespace

std::string app_url(std::string_view asset_path) {
  std::string url(kAppOrigin);
  if (asset_path.empty() || asset_path.front() != '/') url += '/';
  url += asset_path;
  return url;
}

WebKitWebContext* create_web_context(const AppContext& context, bool automation,
                                     WebKitWebView* (*automation_view)(void*), void* data) {
  // Storage (local storage, IndexedDB, cookies) outlives the run unless the
  // window asks for a private one.
  const std::string data_folder = folder_for(data_dir(), context.identifier);
  const std::string cache_folder = folder_for(cache_dir(), context.identifier);
  WebKitWebsiteDataManager* manager =
      context.window.incognito
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", data_folder.c_str(), "base-cache-directory",
                                            cache_folder.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), answer_scheme_request,
                                         const_cast<WebAssetTable*>(context.assets), nullptr);
  // A secure, CORS-enabled origin: web storage, fetch to the service and
  // history-mode routes behave as on an https site.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  g_signal_connect(web_context, "download-started", G_CALLBACK(on_download_started), nullptr);

  if (automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    auto* target = new AutomationTarget{automation_view, data, context.product_name, context.version};
    g_signal_connect_data(
        web_context, "automation-started", G_CALLBACK(on_automation_started), target,
        [](gpointer p, GClosure*) { delete static_cast<AutomationTarget*>(p); }, GConnectFlags{});
  }
  return web_context;
}

namespace {

// One page being closed: whichever comes first, its answer or the timeout,
// ends the wait.
struct PageClose {
  WebKitWebView* view;
  std::function<void()> then;
  gulong handler = 0;
  guint timer = 0;
};

void end_page_close(PageClose* close) {
  g_signal_handler_disconnect(close->view, close->handler);
  if (close->timer != 0) g_source_remove(close->timer);
  auto then = std::move(close->then);
  g_object_unref(close->view);
  delete close;
  then();
}

}  // namespace

void close_page_then(WebKitWebView* view, std::function<void()> then) {
  auto* close = new PageClose{WEBKIT_WEB_VIEW(g_object_ref(view)), std::move(then)};
  close->handler = g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                                      end_page_close(static_cast<PageClose*>(data));
                                    }),
                                    close);
  close->timer = g_timeout_add(kPageCloseWaitMs, [](gpointer data) -> gboolean {
    auto* waited = static_cast<PageClose*>(data);
    waited->timer = 0;
    end_page_close(waited);
    return G_SOURCE_REMOVE;
  }, close);
  // Answered with "close" once the page's listeners have run (at once when
  // there is no page process).
  webkit_web_view_try_close(view);
}

WebKitWebView* create_web_view(WebKitWebContext* web_context, const WindowConfig& window, bool automation) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, window.javascript);
  webkit_settings_set_enable_developer_extras(settings, automation);
  // With a graphics device, WebKit's default: compositing on the GPU.
  if (!has_render_node()) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // A page left by a fresh load is ended, never kept to come back: a kept
  // page would wake with its download queue still running beside the new
  // one's, and keeps its media and connections while it waits.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "settings", settings,
                                            "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  webkit_web_view_set_background_color(view, &kDarkBackground);
  handle_file_choosers(view);
  trim_context_menus(view);
  clean_download_names(view);
  return view;
}

}  // namespace shell::gtk
