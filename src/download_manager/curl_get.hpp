#pragma once
// The libcurl GET that the downloads and the updater share: only http and
// https (also after redirects, at most ten), TLS verified, no signals, and
// abandoned when no byte moves for `stall_seconds`.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace download_manager {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Empty when libcurl cannot make a handle. Each piece of the body goes to
// `on_body` with `user`.
CurlHandle new_curl_get(const std::string& url, long stall_seconds, curl_write_callback on_body, void* user);

// An empty URL of libcurl's parser.
CurlUrl new_curl_url();

// The status of the last response; 0 before one arrived.
long response_code(CURL* curl);

}  // namespace download_manager
