#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "download_manager/fetch.hpp"
#include "lib/result.hpp"
#include "shell/ops.hpp"
#include "shell/updater/feed.hpp"

namespace shell {

// checkForUpdate {} -> UpdateInfo {rid, currentVersion, version, date, body,
// rawJson} or null; downloadAndInstallUpdate {rid, onEvent} -> null, with
// {event:"Started",data:{contentLength}}, {event:"Progress",data:{chunkLength}}
// and {event:"Finished"} on the channel `onEvent`.
void register_updater_ops(OpTable& table);

// The updater refuses settings it cannot work with (an endpoint that is not
// https, an unreadable public key); the application then does not start.
app_lib::Status validate_updater_settings(std::string_view endpoint, std::string_view pubkey);

namespace updater {

// What the operations work with; the real one comes from the compiled-in
// settings and the running executable.
struct UpdaterEnv {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public key file
  std::string current_version;
  PlatformTarget platform;
  std::filesystem::path install_dir;  // empty: the executable's folder
  long stall_seconds = download_manager::kStallSeconds;
  // Far above any real release; a larger archive is refused as it arrives.
  std::uint64_t max_archive_bytes = std::uint64_t{256} << 20;
};

// The environment from the compiled-in settings and the running executable.
UpdaterEnv compiled_updater_env();

void register_updater_ops_with(OpTable& table, UpdaterEnv env);

}  // namespace updater
}  // namespace shell
