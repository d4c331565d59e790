#pragma once
// Fetch-and-save shared by the download commands: one HTTP GET streamed into a
// temporary file beside the target, renamed into place after a whole 2xx body.
#include <filesystem>
#include <string>

#include "lib/result.hpp"

namespace download_manager {

// A transfer that moves no byte for this long is abandoned (the updater's
// transfers too).
inline constexpr long kStallSeconds = 60;

struct FetchOptions {
  long stall_seconds = kStallSeconds;
};

app_lib::Status fetch_and_save(const std::string& url, const std::filesystem::path& path,
                               const FetchOptions& options = {});

// "404 Not Found"; an unknown code gets "<unknown status code>".
std::string http_status_text(long code);

}  // namespace download_manager
