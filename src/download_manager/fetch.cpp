#include "download_manager/fetch.hpp"

#include "download_manager/curl_get.hpp"
#include "download_manager/part_file.hpp"

namespace download_manager {
namespace {

bool is_success(long code) { return code >= 200 && code <= 299; }

// The body goes to a part file in the target's folder, so the rename at the
// end never crosses a file system.
struct Transfer {
  CURL* curl = nullptr;
  std::filesystem::path folder;
  PartFile part;
  bool refused_status = false;  // the final answer was not 2xx
  int write_error = 0;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (t.part.fd < 0) {
    // Nothing is written for an answer outside 2xx: stop reading its body.
    if (!is_success(response_code(t.curl))) {
      t.refused_status = true;
      return 0;
    }
    if ((t.write_error = t.part.create(t.folder)) != 0) return 0;
  }
  if ((t.write_error = t.part.write_all(data, bytes)) != 0) return 0;
  return bytes;
}

// The text must be an absolute URL with a host, as a GET needs one.
std::string url_problem(const std::string& url) {
  const CurlUrl parsed = new_curl_url();
  CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) return curl_url_strerror(rc);
  char* host = nullptr;
  rc = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  curl_free(host);
  if (rc != CURLUE_OK) return curl_url_strerror(rc);
  return {};
}

}  // namespace

app_lib::Status fetch_and_save(const std::string& url, const std::filesystem::path& path,
                               const FetchOptions& options) {
  if (const std::string problem = url_problem(url); !problem.empty())
    return app_lib::fail("fetch failed: " + problem);

  Transfer t;
  const CurlHandle curl = new_curl_get(url, options.stall_seconds, on_body, &t);
  if (!curl) return app_lib::fail("fetch failed: could not create the HTTP client");
  t.curl = curl.get();
  t.folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  remove_stale_parts(t.folder);

  char message[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);

  const CURLcode rc = curl_easy_perform(h);
  const long code = response_code(h);
  const std::string cause = message[0] != '\0' ? message : curl_easy_strerror(rc);

  if (t.refused_status) return app_lib::fail("HTTP " + http_status_text(code));
  if (t.write_error != 0) return app_lib::fail("write failed: " + os_error(t.write_error));
  // A stall before the answer's head fails the fetch; one in a 2xx body fails
  // reading it.
  if (rc != CURLE_OK) {
    if (is_success(code)) return app_lib::fail("read bytes failed: " + cause);
    if (code >= 400 || (code >= 100 && code < 200))
      return app_lib::fail("HTTP " + http_status_text(code));
    return app_lib::fail("fetch failed: " + cause);
  }
  if (!is_success(code)) return app_lib::fail("HTTP " + http_status_text(code));

  // An empty 2xx body (204, or a zero length) still gives a file.
  if (t.part.fd < 0) {
    if (const int err = t.part.create(t.folder); err != 0)
      return app_lib::fail("write failed: " + os_error(err));
  }
  if (const int err = t.part.finish(path); err != 0) return app_lib::fail("write failed: " + os_error(err));
  return app_lib::success();
}

}  // namespace download_manager
