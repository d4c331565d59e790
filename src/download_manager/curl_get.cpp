/*
 * Sets up libcurl handles for callers that run the transfer themselves. Both factories initialise
 * the library first, and the smart pointers they return clean up the handle.
 */
#include "download_manager/curl_get.hpp"

#include <mutex>

namespace download_manager {
namespace {

void init_curl_once() {
  // Threads may ask for their first handle at the same time; call_once runs the global setup once
  // and makes the others wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlHandle new_curl_get(const std::string& url, long stall_seconds, curl_write_callback on_body, void* user) {
  init_curl_once();
  CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return curl;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Together with the next option: below 1 byte per second for stall_seconds ends the transfer.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, stall_seconds);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  // Only the pointer is kept, so user must outlive the transfer; the URL string was copied.
  curl_easy_setopt(h, CURLOPT_WRITEDATA, user);
  return curl;
}

CurlUrl new_curl_url() {
  init_curl_once();
  return CurlUrl(curl_url(), curl_url_cleanup);
}

long response_code(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

}  // namespace download_manager
