/*
 * Makes writers of one path take turns through a shared set: the constructor waits until the path
 * is absent and adds it, the destructor removes it.
 */
#include "download_manager/file_writers.hpp"

#include <condition_variable>
#include <mutex>
#include <set>

namespace download_manager {
namespace {

struct Writers {
  std::mutex lock;
  std::condition_variable freed;
  std::set<std::filesystem::path> busy;
};

Writers& writers() {
  static auto* instance = new Writers();  // never destroyed: workers may outlive exit
  return *instance;
}

}  // namespace

// Normalising works on the text alone: "a/./b" and "a/b" share an entry, a link and its target do
// not.
FileWriter::FileWriter(const std::filesystem::path& target) : path(target.lexically_normal()) {
  Writers& all = writers();
  std::unique_lock held(all.lock);
  all.freed.wait(held, [&] { return !all.busy.contains(path); });
  all.busy.insert(path);
}

FileWriter::~FileWriter() {
  Writers& all = writers();
  {
    std::lock_guard held(all.lock);
    all.busy.erase(path);
  }
  // Waiters may want different paths, so waking just one could miss the right one.
  all.freed.notify_all();
}

}  // namespace download_manager
