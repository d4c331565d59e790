/*
 * Keeps one set of the paths in use, guarded by a mutex and shared by the whole process. The
 * constructor waits until its key is absent and inserts it; the destructor erases it and wakes the
 * waiters.
 */
#include "audio_metadata/path_lock.hpp"

#include <condition_variable>
#include <mutex>
#include <set>

namespace audio_metadata {
namespace {

std::mutex registry_mutex;
std::condition_variable released;
std::set<std::string> busy;

std::string lock_key(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) resolved = path.lexically_normal();
  return resolved.string();
}

}  // namespace

PathLock::PathLock(const std::filesystem::path& path) : key(lock_key(path)) {
  std::unique_lock lock(registry_mutex);
  released.wait(lock, [&] { return busy.count(key) == 0; });
  busy.insert(key);
}

PathLock::~PathLock() {
  {
    std::lock_guard lock(registry_mutex);
    busy.erase(key);
  }
  // Waiters for different keys share this condition variable, so all are woken and each checks its
  // own key again.
  released.notify_all();
}

}  // namespace audio_metadata
