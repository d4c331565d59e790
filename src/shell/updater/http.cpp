/*
 * Runs one blocking GET through libcurl and reports its outcome as a value. libcurl hands body
 * pieces to on_write, which first calls start so the on_start hook sees the status before any
 * body, then passes the piece to on_chunk or collects it in the response. One Transfer on
 * http_get's stack carries the state shared by these steps. Failures are returned as text with the
 * address stripped of its private parts.
 */
#include "shell/updater/http.hpp"

#include <memory>

#include "download_manager/curl_get.hpp"
#include "shell/context.hpp"

namespace shell::updater {
namespace {

struct Transfer {
  CURL* curl = nullptr;
  const HttpHooks* hooks = nullptr;
  HttpResponse response;
  bool started = false;
  bool accepted = true;
};

// Runs its work once and afterwards repeats the stored verdict, so both on_write and http_get may
// call it.
bool start(Transfer& t) {
  if (t.started) return t.accepted;
  t.started = true;
  t.response.status = download_manager::response_code(t.curl);
  std::optional<std::uint64_t> length;
  // libcurl reports -1 when the length is unknown, which leaves `length` empty; a real length of 0
  // is still passed on.
  curl_off_t cl = -1;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl) == CURLE_OK && cl >= 0)
    length = static_cast<std::uint64_t>(cl);
  if (t.hooks->on_start) t.accepted = t.hooks->on_start(t.response.status, length);
  return t.accepted;
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  size_t n = size * count;
  // Returning the error code is how a declined body stops the download; http_get tells this apart
  // from a real failure by `accepted`.
  if (!start(t)) return CURL_WRITEFUNC_ERROR;
  if (!t.hooks->on_chunk) {
    t.response.body.append(data, n);
  } else if (!t.hooks->on_chunk(std::string_view(data, n))) {
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// The address without credentials, query or fragment: archive links are
// often signed in their query, and error texts reach the page and its logs.
std::string address_for_message(const std::string& url) {
  const download_manager::CurlUrl u = download_manager::new_curl_url();
  char* shown = nullptr;
  if (u && curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY, CURLUPART_FRAGMENT})
      curl_url_set(u.get(), part, nullptr, 0);
    curl_url_get(u.get(), CURLUPART_URL, &shown, 0);
  }
  if (shown == nullptr) return "an address that does not parse";
  std::string text = shown;
  curl_free(shown);
  return text;
}

}  // namespace

std::string user_agent() {
  static const std::string agent = "lirvat-updater/" + compiled_config().version;
  return agent;
}

app_lib::Result<HttpResponse> http_get(const std::string& url, std::string_view accept, const HttpHooks& hooks,
                                       long stall_seconds) {
  Transfer t;
  t.hooks = &hooks;
  const download_manager::CurlHandle curl = download_manager::new_curl_get(url, stall_seconds, on_write, &t);
  if (!curl) return app_lib::fail("could not create an HTTP client");
  t.curl = curl.get();
  std::string accept_header = "Accept: " + std::string(accept);
  // libcurl keeps only the pointer to this list, so it has to live until the transfer has ended.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, accept_header.c_str()), curl_slist_free_all);
  std::string agent = user_agent();

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);

  CURLcode rc = curl_easy_perform(c);
  // A body declined by on_start surfaces as a write error but counts as a response; when on_chunk
  // refuses, `accepted` is still true and the error below is returned.
  if (rc == CURLE_WRITE_ERROR && t.started && !t.accepted) return std::move(t.response);
  if (rc != CURLE_OK)
    return app_lib::fail(std::string(curl_easy_strerror(rc)) + " (" + address_for_message(url) + ")");
  start(t);  // a response without a body
  return std::move(t.response);
}

bool is_absolute_url(std::string_view text) {
  // RFC 3986 scheme, then ":".
  std::size_t colon = text.find(':');
  // "a/b:c" has a colon but fails below, because "/" is not allowed in a scheme.
  if (colon == 0 || colon == std::string_view::npos) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  const download_manager::CurlUrl u = download_manager::new_curl_url();
  // libcurl needs a terminated string, which a string_view does not guarantee.
  const std::string copy(text);
  return u && curl_url_set(u.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
}

}  // namespace shell::updater
