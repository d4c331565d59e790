/*
 * Checks when a page whose process has ended is loaded again, and which address is used. The first
 * tests feed after_page_end a series of endings with made-up times and compare the decisions. A
 * PageDeaths object carries the history from one call to the next, and forget_deaths empties it.
 * The last test checks the choice between the address shown and a fallback.
 */
#include "shell/page_recovery.hpp"

#include <gtest/gtest.h>

#include <vector>

using shell::PageEnd;
using shell::PageRecovery;
using namespace std::chrono_literals;

namespace {

struct Death {
  std::chrono::milliseconds at;  // since the window opened
  PageEnd why;
};

// What each death of the series leads to, in order.
std::vector<PageRecovery> recoveries(const std::vector<Death>& series) {
  // Times are offsets added to one start point, so minutes pass without any waiting.
  const auto start = shell::PageClock::now();
  // One history for the whole series, since each decision depends on the deaths before it.
  shell::PageDeaths deaths;
  std::vector<PageRecovery> out;
  for (const auto& death : series) out.push_back(shell::after_page_end(deaths, death.why, start + death.at));
  return out;
}

constexpr auto kCrash = PageEnd::Crashed;
constexpr auto kMemory = PageEnd::ExceededMemory;
constexpr auto kByApp = PageEnd::EndedByApp;
// One-letter names keep the expected series in the table short.
constexpr auto R = PageRecovery::Reload;
constexpr auto G = PageRecovery::GiveUp;
constexpr auto L = PageRecovery::Leave;

}  // namespace

TEST(PageRecovery, TheThirdDeathWithinAMinuteStopsTheReloads) {
  struct Case {
    const char* name;
    std::vector<Death> series;
    std::vector<PageRecovery> expected;
  };
  // The limit is three deaths less than 60 s apart. At 59999 ms the first death still counts,
  // which makes three and gives up; at 60 s it has just dropped out, two remain and the page
  // reloads. In the series with two old ones, those of 0 s and 1 s are gone by 100 s, so 102 s is
  // the third again. Endings by the app are not counted: crashes at 0 s and 2 s with one between
  // them are still only two.
  const std::vector<Case> cases = {
      {"one crash", {{0s, kCrash}}, {R}},
      {"out of memory counts as a death", {{0s, kMemory}, {1s, kMemory}, {2s, kMemory}}, {R, R, G}},
      {"three quick crashes", {{0s, kCrash}, {1s, kCrash}, {2s, kCrash}}, {R, R, G}},
      {"crashes and memory mixed", {{0s, kMemory}, {5s, kCrash}, {10s, kMemory}}, {R, R, G}},
      {"the third just inside the minute", {{0s, kCrash}, {30s, kCrash}, {59999ms, kCrash}}, {R, R, G}},
      {"the first a minute old when the third comes", {{0s, kCrash}, {30s, kCrash}, {60s, kCrash}}, {R, R, R}},
      {"one a minute for ever", {{0s, kCrash}, {61s, kCrash}, {122s, kCrash}, {183s, kCrash}}, {R, R, R, R}},
      {"two old ones forgotten, then three quick", {{0s, kCrash}, {1s, kCrash}, {100s, kCrash}, {101s, kCrash}, {102s, kCrash}},
       {R, R, R, R, G}},
      {"still dying after giving up", {{0s, kCrash}, {1s, kCrash}, {2s, kCrash}, {3s, kCrash}}, {R, R, G, G}},
      {"ended by the app: no death", {{0s, kByApp}, {1s, kByApp}, {2s, kByApp}, {3s, kByApp}}, {L, L, L, L}},
      {"ended by the app between crashes", {{0s, kCrash}, {1s, kByApp}, {2s, kCrash}, {3s, kByApp}}, {R, L, R, L}},
  };
  for (const auto& c : cases) EXPECT_EQ(recoveries(c.series), c.expected) << c.name;
}

TEST(PageRecovery, TryingAgainGivesThePageItsTriesBack) {
  const auto start = shell::PageClock::now();
  shell::PageDeaths deaths;
  for (auto at : {0s, 1s}) EXPECT_EQ(shell::after_page_end(deaths, kCrash, start + at), R);
  EXPECT_EQ(shell::after_page_end(deaths, kCrash, start + 2s), G);
  // Without this, the death at 3 s would be the fourth within the minute and give up at once. With
  // it, two more reloads are granted before the next stop.
  shell::forget_deaths(deaths);
  for (auto at : {3s, 4s}) EXPECT_EQ(shell::after_page_end(deaths, kCrash, start + at), R);
  EXPECT_EQ(shell::after_page_end(deaths, kCrash, start + 5s), G);
}

TEST(PageRecovery, ReloadsTheAppPageItShowedElseThePageBefore) {
  struct Case {
    const char* shown;
    const char* expected;
  };
  // The fallback, used whenever the shown address is not one of the app's own pages.
  constexpr const char* kBefore = "lirvat://localhost/sample-pack/3";
  // Scheme and host must match exactly: another host, an added port or a user name is enough to be
  // refused. An accepted address comes back whole, with its query and fragment.
  const std::vector<Case> cases = {
      {"lirvat://localhost/sample-pack/7?tab=samples#top", "lirvat://localhost/sample-pack/7?tab=samples#top"},
      {"lirvat://localhost/", "lirvat://localhost/"},
      {"lirvat://localhost/downloads", "lirvat://localhost/downloads"},
      {nullptr, kBefore},
      {"", kBefore},
      {"about:blank", kBefore},
      {"https://lirvat.example/sample-pack/7", kBefore},
      {"lirvat://localhost:8080/sample-pack/7", kBefore},
      {"lirvat://other/sample-pack/7", kBefore},
      {"lirvat://user@localhost/", kBefore},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::page_to_reload(c.shown, kBefore), c.expected) << (c.shown ? c.shown : "(none)");
  }
}
