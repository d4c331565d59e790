#pragma once
// What a window does when the engine's process of its page ends: loads the
// page again, unless the page keeps dying, when it stops and says so.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Why the page process ended, as the engine tells it.
enum class PageEnd { Crashed, ExceededMemory, EndedByApp };

enum class PageRecovery {
  Leave,   // the app ended it itself (a closing window): nothing to recover
  Reload,  // load the page again
  GiveUp,  // it keeps dying: the window says so and waits for the user
};

// On the third death within a minute the page is not loaded again: a page
// that dies as it loads would otherwise spin a fresh process for ever.
inline constexpr std::size_t kDeathsBeforeGivingUp = 3;
inline constexpr std::chrono::seconds kDeathSpan{60};

using PageClock = std::chrono::steady_clock;

// The recent deaths of one window's page.
struct PageDeaths {
  std::vector<PageClock::time_point> recent;
};

// Counts a death at `now` (one the app asked for is no death) and tells
// what to do about it.
PageRecovery after_page_end(PageDeaths& deaths, PageEnd why, PageClock::time_point now);

// The user asked for the page again: it gets its full number of tries.
void forget_deaths(PageDeaths& deaths);

// What to load again: the app page the view showed when its page died, else
// the one loaded before (the death came before anything was shown, or the
// view showed something else).
std::string page_to_reload(const char* shown_uri, std::string_view before);

}  // namespace shell
