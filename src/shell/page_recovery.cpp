/*
 * Decides whether a dead page is reloaded, from the death times the caller keeps.
 */
#include "shell/page_recovery.hpp"

#include <algorithm>

#include "shell/bridge_dispatch.hpp"

namespace shell {

PageRecovery after_page_end(PageDeaths& deaths, PageEnd why, PageClock::time_point now) {
  if (why == PageEnd::EndedByApp) return PageRecovery::Leave;
  // Deaths at 0, 30 and 59 seconds give up; at 0, 30 and 60 the first has expired, leaving two and
  // a reload.
  std::erase_if(deaths.recent, [now](PageClock::time_point at) { return now - at >= kDeathSpan; });
  deaths.recent.push_back(now);
  return deaths.recent.size() >= kDeathsBeforeGivingUp ? PageRecovery::GiveUp : PageRecovery::Reload;
}

void forget_deaths(PageDeaths& deaths) { deaths.recent.clear(); }

std::string page_to_reload(const char* shown_uri, std::string_view before) {
  if (shown_uri != nullptr && is_app_origin_uri(shown_uri)) return shown_uri;
  return std::string(before);
}

}  // namespace shell
