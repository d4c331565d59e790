#pragma once
// The updater's HTTP GET over libcurl: TLS verified, no cookies, only http
// and https (also after redirects).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "download_manager/fetch.hpp"
#include "lib/result.hpp"

namespace shell::updater {

struct HttpResponse {
  long status = 0;
  std::string body;  // empty when on_start declined the body or on_chunk took it
};

struct HttpHooks {
  // Called once when the final response starts, with its status and its
  // Content-Length when sent. Returning false drops the body.
  std::function<bool(long status, std::optional<std::uint64_t> length)> on_start;
  // Each received piece of the body, after on_start accepted it; with
  // on_chunk the response keeps no body. Returning false ends the transfer
  // as a failure.
  std::function<bool(std::string_view chunk)> on_chunk;
};

// A transport failure is an error value; any HTTP status is a response. A
// transfer that moves no byte for `stall_seconds` fails.
app_lib::Result<HttpResponse> http_get(const std::string& url, std::string_view accept, const HttpHooks& hooks = {},
                                       long stall_seconds = download_manager::kStallSeconds);

// "lirvat-updater/<version>".
std::string user_agent();

// True when `text` is an absolute address (has a scheme and parses as a URL).
bool is_absolute_url(std::string_view text);

}  // namespace shell::updater
