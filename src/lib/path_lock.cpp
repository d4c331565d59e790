#include "lib/path_lock.hpp"

#include <condition_variable>
#include <map>
#include <mutex>

namespace app_lib {
namespace {

// The holders of a file and those waiting for it, by ticket: the one whose
// ticket is served works, the others wait their turn.
struct Line {
  unsigned long next = 0;
  unsigned long served = 0;
};

struct Registry {
  std::mutex mutex;
  std::condition_variable moved_on;
  std::map<std::string, Line> lines;
};

Registry& registry() {
  static auto* instance = new Registry();  // never destroyed: workers may outlive exit
  return *instance;
}

std::string lock_key(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) resolved = path.lexically_normal();
  return resolved.string();
}

}  // namespace

PathLock::PathLock(const std::filesystem::path& path) : key(lock_key(path)) {
  Registry& all = registry();
  std::unique_lock held(all.mutex);
  Line& line = all.lines[key];  // stays while a ticket of it is out
  const unsigned long ticket = line.next++;
  all.moved_on.wait(held, [&] { return line.served == ticket; });
}

unsigned long path_lock_line(const std::filesystem::path& path) {
  Registry& all = registry();
  std::lock_guard held(all.mutex);
  const auto found = all.lines.find(lock_key(path));
  return found == all.lines.end() ? 0 : found->second.next - found->second.served;
}

PathLock::~PathLock() {
  Registry& all = registry();
  {
    std::lock_guard held(all.mutex);
    Line& line = all.lines[key];
    if (++line.served == line.next) all.lines.erase(key);
  }
  all.moved_on.notify_all();
}

}  // namespace app_lib
