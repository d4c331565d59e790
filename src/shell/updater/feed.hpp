#pragma once
// The update feed: endpoint templates, the manifest the service answers with,
// and the check that decides whether a newer release is offered.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "download_manager/fetch.hpp"
#include "lib/result.hpp"
#include "shell/updater/semver.hpp"

namespace shell::updater {

struct PlatformTarget {
  std::string target;                      // "linux", "darwin", "windows"
  std::string arch;                        // "x86", "x86_64", "arm", "aarch64"
  std::optional<std::string> bundle_type;  // known installation kind, e.g. "app"
};

// This build: "linux" and the processor it was compiled for; the executable
// does not know an installation kind.
PlatformTarget this_platform();

struct UpdatePlatformEntry {
  std::string url;        // absolute address of the archive
  std::string signature;  // base64 of the minisign signature file
};

struct UpdateManifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, UpdatePlatformEntry>> platforms;
  std::optional<UpdatePlatformEntry> single;  // top-level url/signature
};

struct FoundUpdate {
  SemVer current;
  UpdateManifest manifest;
  UpdatePlatformEntry entry;
  nlohmann::json raw;  // the manifest as received
};

// Fills "{{target}}", "{{arch}}", "{{current_version}}" and "{{bundle_type}}",
// also in their percent-encoded forms.
std::string fill_endpoint(std::string_view tmpl, const PlatformTarget& platform, const SemVer& current);

// Keys tried in `platforms`, in order.
std::vector<std::string> platform_keys(const PlatformTarget& platform);

// Reads the service's answer; refuses the whole manifest when an entry lacks
// a field or has a relative url.
app_lib::Result<UpdateManifest> read_manifest(const nlohmann::json& json);

// Empty when no update is offered. A feed that moves no byte for
// `stall_seconds` fails the check.
app_lib::Result<std::optional<FoundUpdate>> check_for_update(const std::vector<std::string>& endpoints,
                                                             const SemVer& current, const PlatformTarget& platform,
                                                             long stall_seconds = download_manager::kStallSeconds);

// RFC 3339 date-time; the error describes what is wrong.
app_lib::Status check_rfc3339(std::string_view text);

}  // namespace shell::updater
