#include "shell/updater/updater_ops.hpp"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "shell/context.hpp"
#include "shell/updater/http.hpp"
#include "shell/updater/install.hpp"
#include "shell/updater/minisign.hpp"

namespace shell {
namespace updater {
namespace {

using nlohmann::json;

// Updates offered to the page, by the handle it passes back.
struct PendingUpdates {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, FoundUpdate> by_rid;
  std::uint64_t next_rid = 1;
};

PendingUpdates& pending() {
  static PendingUpdates p;
  return p;
}

std::uint64_t remember(FoundUpdate update) {
  auto& p = pending();
  std::lock_guard lock(p.mutex);
  std::uint64_t rid = p.next_rid++;
  p.by_rid.emplace(rid, std::move(update));
  return rid;
}

// Taken out while it is being installed, so one update installs once at a
// time; put back after a failure so the page may try again.
std::optional<FoundUpdate> take(std::uint64_t rid) {
  auto& p = pending();
  std::lock_guard lock(p.mutex);
  auto it = p.by_rid.find(rid);
  if (it == p.by_rid.end()) return std::nullopt;
  FoundUpdate update = std::move(it->second);
  p.by_rid.erase(it);
  return update;
}

void put_back(std::uint64_t rid, FoundUpdate update) {
  auto& p = pending();
  std::lock_guard lock(p.mutex);
  p.by_rid.emplace(rid, std::move(update));
}

// Two installs never move folders at the same time.
std::mutex& install_mutex() {
  static std::mutex m;
  return m;
}

json update_info(std::uint64_t rid, const FoundUpdate& u) {
  const auto& m = u.manifest;
  return json{{"rid", rid},
              {"currentVersion", to_string(u.current)},
              {"version", to_string(m.version)},
              {"date", m.pub_date ? json(*m.pub_date) : json(nullptr)},
              {"body", m.notes ? json(*m.notes) : json(nullptr)},
              {"rawJson", u.raw}};
}

OpResult check(const UpdaterEnv& env) {
  auto current = parse_semver(env.current_version);
  if (!current) return app_lib::fail("invalid current version: " + current.error());
  auto found = check_for_update(env.endpoints, current.value(), env.platform);
  if (!found) return app_lib::fail(found.error());
  if (!found.value()) return OpValue{json(nullptr), std::nullopt};
  std::uint64_t rid = remember(*found.value());
  return OpValue{update_info(rid, *found.value()), std::nullopt};
}

app_lib::Status download_and_install(const UpdaterEnv& env, const FoundUpdate& update,
                                     const std::function<void(json)>& send) {
  auto key = read_public_key(env.pubkey);
  if (!key) return app_lib::fail("the updater public key cannot be read: " + key.error());
  auto signature = read_signature(update.entry.signature);
  if (!signature) return app_lib::fail("the update signature cannot be read: " + signature.error());

  HttpHooks hooks;
  hooks.on_start = [&send](long status, std::optional<std::uint64_t> length) {
    if (status < 200 || status > 299) return false;
    send(json{{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
    return true;
  };
  hooks.on_chunk = [&send](std::string_view chunk) {
    send(json{{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
  };
  auto response = http_get(update.entry.url, "application/octet-stream", hooks);
  if (!response) return app_lib::fail(response.error());
  if (response.value().status < 200 || response.value().status > 299)
    return app_lib::fail("Download request failed with status: " + std::to_string(response.value().status));
  send(json{{"event", "Finished"}});

  // Nothing on disk changes unless the archive is the one that was signed.
  if (auto ok = verify_minisign(key.value(), signature.value(), response.value().body); !ok) return ok;

  std::filesystem::path target = env.install_dir;
  if (target.empty()) {
    auto dir = installed_app_dir();
    if (!dir) return app_lib::fail(dir.error());
    target = dir.value();
  }
  std::lock_guard lock(install_mutex());
  return install_update(response.value().body, target);
}

std::optional<std::uint64_t> id_arg(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  if (!it->is_number_unsigned() && it->get<std::int64_t>() < 0) return std::nullopt;
  return it->get<std::uint64_t>();
}

OpResult install(const UpdaterEnv& env, const OpCall& call) {
  auto rid_arg = id_arg(call.args, "rid");
  if (!rid_arg) return app_lib::fail("invalid args `rid` for command `downloadAndInstallUpdate`");
  std::uint64_t rid = *rid_arg;
  std::optional<std::uint64_t> channel = id_arg(call.args, "onEvent");
  auto send = [&call, channel](json message) {
    if (channel && call.emit) call.emit(*channel, std::move(message));
  };

  auto update = take(rid);
  if (!update) return app_lib::fail("no pending update with id " + std::to_string(rid));
  auto done = download_and_install(env, *update, send);
  if (!done) {
    put_back(rid, std::move(*update));
    return app_lib::fail(done.error());
  }
  return OpValue{json(nullptr), std::nullopt};
}

// Network and disk work stays off the caller's thread.
template <class Work>
void run_detached(OpReply reply, Work work) {
  std::thread([reply = std::move(reply), work = std::move(work)]() mutable { reply(work()); }).detach();
}

}  // namespace

void register_updater_ops_with(OpTable& table, UpdaterEnv env) {
  auto shared = std::make_shared<const UpdaterEnv>(std::move(env));
  add_op(table, "checkForUpdate", [shared](OpCall, OpReply reply) {
    run_detached(std::move(reply), [shared] { return check(*shared); });
  });
  add_op(table, "downloadAndInstallUpdate", [shared](OpCall call, OpReply reply) {
    run_detached(std::move(reply), [shared, call = std::move(call)] { return install(*shared, call); });
  });
}

}  // namespace updater

void register_updater_ops(OpTable& table) {
  AppConfig config = compiled_config();
  updater::register_updater_ops_with(table, updater::UpdaterEnv{std::move(config.updater.endpoints),
                                                                std::move(config.updater.pubkey),
                                                                std::move(config.version),
                                                                updater::this_platform(),
                                                                {}});
}

app_lib::Status validate_updater_settings(std::string_view endpoint, std::string_view pubkey) {
  constexpr std::string_view kHttps = "https://";
  bool https = endpoint.size() > kHttps.size();
  for (std::size_t i = 0; https && i < kHttps.size(); ++i)
    https = std::tolower(static_cast<unsigned char>(endpoint[i])) == kHttps[i];
  if (!https || !updater::is_absolute_url(endpoint))
    return app_lib::fail("the updater endpoint must be an https address: " + std::string(endpoint));
  if (auto key = updater::read_public_key(pubkey); !key)
    return app_lib::fail("the updater public key cannot be read: " + key.error());
  return app_lib::success();
}

}  // namespace shell
