/*
 * Runs the page's update operations: checking the feed, and downloading, verifying and installing
 * an offered update. A check stores what it found under a numeric handle and returns that handle
 * to the page, which passes it back to start the install. Each operation runs on its own detached
 * thread, so the table of pending updates and the install step are guarded by mutexes. An install
 * streams the archive to a work folder, maps it, checks its signature and only then hands it to
 * install_update.
 */
#include "shell/updater/updater_ops.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
  // Guards both the map and the counter; operations reach them from different threads.
  std::mutex mutex;
  std::unordered_map<std::uint64_t, FoundUpdate> by_rid;
  // Counts up only, so a handle is not given out twice and put_back finds its old key free.
  std::uint64_t next_rid = 1;
};

PendingUpdates& pending() {
  static PendingUpdates p;
  return p;
}

// Each check that finds an update adds an entry, even for a release already offered, and the entry
// stays until an install takes it.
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
  // Moved out before the erase, which destroys the stored element.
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
  auto found = check_for_update(env.endpoints, current.value(), env.platform, env.stall_seconds);
  if (!found) return app_lib::fail(found.error());
  if (!found.value()) return OpValue{json(nullptr), std::nullopt};
  // The update is copied into the table because update_info still reads it on the next line.
  std::uint64_t rid = remember(*found.value());
  return OpValue{update_info(rid, *found.value()), std::nullopt};
}

// "256 MiB", or the bytes when the cap is no whole number of MiB.
std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// A downloaded archive mapped for reading: the pages come from the file, so a
// large archive does not take its size in memory.
struct MappedFile {
  // MAP_FAILED marks "nothing mapped" for both the destructor and view(), which then gives an
  // empty view.
  void* data = MAP_FAILED;
  std::size_t size = 0;

  MappedFile() = default;
  // A copy would unmap the same pages a second time.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() {
    if (data != MAP_FAILED) ::munmap(data, size);
  }
  std::string_view view() const {
    return data == MAP_FAILED ? std::string_view{} : std::string_view(static_cast<const char*>(data), size);
  }
};

int map_file(int fd, std::size_t size, MappedFile& out) {
  out.size = size;
  // mmap refuses a length of zero, so an empty file counts as success with nothing mapped.
  if (size == 0) return 0;
  out.data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  return out.data == MAP_FAILED ? errno : 0;
}

// Removed with everything in it once the update is done or has failed.
struct WorkFolder {
  std::filesystem::path path;
  ~WorkFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The archive's bytes go straight into a file in the work folder.
struct ArchiveFile {
  int fd = -1;
  std::uint64_t written = 0;
  std::uint64_t cap = 0;
  bool too_large = false;
  int write_error = 0;

  ~ArchiveFile() {
    if (fd >= 0) ::close(fd);
  }
  bool append(std::string_view chunk) {
    // Checked before writing, so the file never grows past the cap. With a cap of 10 and 8
    // written, a chunk of 2 still fits and one of 3 is refused whole.
    if (written + chunk.size() > cap) {
      too_large = true;
      return false;
    }
    // write may take only part of the chunk, so the loop goes on with the rest; a call interrupted
    // by a signal is repeated.
    while (!chunk.empty()) {
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        write_error = errno;
        return false;
      }
      chunk.remove_prefix(static_cast<std::size_t>(n));
      written += static_cast<std::uint64_t>(n);
    }
    return true;
  }
};

app_lib::Status download_and_install(const UpdaterEnv& env, const FoundUpdate& update,
                                     const std::function<void(json)>& send) {
  // Key and signature are parsed first, so an unreadable one fails before anything is downloaded
  // or created.
  auto key = read_public_key(env.pubkey);
  if (!key) return app_lib::fail("the updater public key cannot be read: " + key.error());
  auto signature = read_signature(update.entry.signature);
  if (!signature) return app_lib::fail("the update signature cannot be read: " + signature.error());

  std::filesystem::path target = env.install_dir;
  if (target.empty()) {
    auto dir = installed_app_dir();
    if (!dir) return app_lib::fail(dir.error());
    target = dir.value();
  }
  // The archive lands beside the application, where it is unpacked.
  auto work = make_update_work_dir(target);
  if (!work) return app_lib::fail(work.error());
  // Declared before the archive and the mapping, so it is destroyed after them: the file is
  // unmapped and closed before its folder is removed.
  WorkFolder folder{work.value()};
  const std::filesystem::path archive_path = folder.path / "update.tar.gz";
  ArchiveFile archive;
  archive.cap = env.max_archive_bytes;
  // Opened for reading as well as writing, because the same descriptor is mapped with PROT_READ
  // later.
  archive.fd = ::open(archive_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (archive.fd < 0) return app_lib::fail("could not save the update: " + std::string(std::strerror(errno)));

  HttpHooks hooks;
  hooks.on_start = [&send, &archive](long status, std::optional<std::uint64_t> length) {
    if (status < 200 || status > 299) return false;
    // An announced length over the cap ends the download before its first byte. Without an
    // announced length, append enforces the cap as chunks arrive.
    if (length && *length > archive.cap) {
      archive.too_large = true;
      return false;
    }
    send(json{{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
    return true;
  };
  hooks.on_chunk = [&send, &archive](std::string_view chunk) {
    if (!archive.append(chunk)) return false;
    send(json{{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    return true;
  };
  auto response = http_get(update.entry.url, "application/octet-stream", hooks, env.stall_seconds);
  // The flags set by the hooks are looked at before the response, so a refused size or a failed
  // write is reported as such, whatever http_get returned.
  if (archive.too_large) return app_lib::fail("the update is larger than " + size_text(archive.cap));
  if (archive.write_error != 0)
    return app_lib::fail("could not save the update: " + std::string(std::strerror(archive.write_error)));
  if (!response) return app_lib::fail(response.error());
  if (response.value().status < 200 || response.value().status > 299)
    return app_lib::fail("Download request failed with status: " + std::to_string(response.value().status));
  // This marks the end of the download only; the signature check and the install can still fail
  // after it.
  send(json{{"event", "Finished"}});

  MappedFile mapped;
  if (int err = map_file(archive.fd, static_cast<std::size_t>(archive.written), mapped); err != 0)
    return app_lib::fail("could not read the saved update: " + std::string(std::strerror(err)));
  // Nothing on disk changes unless the archive is the one that was signed.
  if (auto ok = verify_minisign(key.value(), signature.value(), mapped.view()); !ok) return ok;

  // Only the install itself is serialized; downloads and signature checks of different updates may
  // overlap.
  std::lock_guard lock(install_mutex());
  return install_update(mapped.view(), target);
}

// Accepts non-negative JSON integers only: 7 passes, while -1, 7.0 and "7" give nothing. The sign
// test comes before the unsigned read, which would turn -1 into a huge number.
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
  // Events are optional: without a usable `onEvent` number they are dropped and the install still
  // runs.
  auto send = [&call, channel](json message) {
    if (channel && call.emit) call.emit(*channel, std::move(message));
  };

  // While this install runs, a second call with the same rid finds no entry and fails. After a
  // success the entry stays out, so the handle is used up.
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
void run_detached(std::string name, OpReply reply, Work work) {
  // Nothing joins the thread, so the name, the reply and the work are moved into it. The reply is
  // called on that thread, not the caller's.
  std::thread([name = std::move(name), reply = std::move(reply), work = std::move(work)]() mutable {
    reply(app_lib::catch_as_error(name, work));
  }).detach();
}

}  // namespace

UpdaterEnv compiled_updater_env() {
  AppConfig config = compiled_config();
  UpdaterEnv env;
  env.endpoints = std::move(config.updater.endpoints);
  env.pubkey = std::move(config.updater.pubkey);
  env.current_version = std::move(config.version);
  env.platform = this_platform();
  return env;
}

void register_updater_ops_with(OpTable& table, UpdaterEnv env) {
  // Shared ownership keeps the settings alive for threads still running; being const, they can be
  // read by several at once.
  auto shared = std::make_shared<const UpdaterEnv>(std::move(env));
  add_op(table, "checkForUpdate", [shared](OpCall call, OpReply reply) {
    run_detached(std::move(call.name), std::move(reply), [shared] { return check(*shared); });
  });
  add_op(table, "downloadAndInstallUpdate", [shared](OpCall call, OpReply reply) {
    // Copied beforehand because call is moved whole into the work, and the order in which
    // arguments are evaluated is not fixed.
    std::string name = call.name;
    run_detached(std::move(name), std::move(reply),
                 [shared, call = std::move(call)] { return install(*shared, call); });
  });
}

}  // namespace updater

void register_updater_ops(OpTable& table) {
  updater::register_updater_ops_with(table, updater::compiled_updater_env());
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
