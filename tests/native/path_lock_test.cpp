/*
 * Checks that locks on a path exclude each other per file rather than per spelling, and that
 * waiters get the lock in order of arrival. One test lets eight threads compete for one file under
 * four spellings, the other queues four threads behind a held lock.
 */
#include "lib/path_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "download_scratch.hpp"

namespace fs = std::filesystem;

namespace {

TEST(PathLock, OneFileByAnySpellingIsWorkedOnByOneCallAtATime) {
  scratch::Dir dir;
  scratch::write(dir / "s.wav", "x");
  fs::create_symlink(dir / "s.wav", dir / "link.wav");
  // On POSIX, sub/.. resolves on disk only if sub exists, so the folder is made before the threads
  // start.
  const fs::path spellings[] = {dir / "s.wav", dir / "./s.wav", dir / "link.wav", dir / "sub/../s.wav"};
  fs::create_directory(dir / "sub");
  std::atomic<int> inside{0}, most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 50; ++round) {
        app_lib::PathLock lock(spellings[i % 4]);
        const int now = ++inside;
        int seen = most.load();
        // A failed exchange reloads seen, so the loop also ends when another thread has already
        // stored a count as high.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::yield();
        --inside;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);

  // Another file is not held up.
  app_lib::PathLock held(dir / "s.wav");
  std::thread other([&] { app_lib::PathLock lock(dir / "other.wav"); });
  other.join();
}

TEST(PathLock, WaitersOfOneFileGoInTheOrderTheyCame) {
  scratch::Dir dir;
  std::mutex order_mutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  {
    app_lib::PathLock held(dir / "s.wav");
    // The line counts the holder too: it is 2 long once waiter 0 has joined and 5 once waiter 3
    // has, hence i + 2.
    for (int i = 0; i < 4; ++i) {
      waiters.emplace_back([&, i] {
        app_lib::PathLock lock(dir / "s.wav");
        std::lock_guard g(order_mutex);
        order.push_back(i);
      });
      // The next one comes once this one waits in line.
      while (app_lib::path_lock_line(dir / "s.wav") < static_cast<unsigned long>(i) + 2) std::this_thread::yield();
    }
  }
  // Joined outside the block, because the waiters can't finish until held is released.
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
