#pragma once
// What became of the page's recent calls, so a page whose answer was lost on
// its way (the engine's network process may end under it) can ask after a
// call: still running, its answer again, or unknown. Main thread only.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace shell {

// An answer as it went to the page.
struct CallAnswer {
  int status = 200;
  std::string type;
  std::string body;
};

using CallClock = std::chrono::steady_clock;

// How long an answer is kept after it went out: the page asks after a call
// within seconds of losing it.
inline constexpr std::chrono::seconds kAnswerKept{120};
// Answers larger than this (a file read into the page) are not kept: a lost
// one is reported as lost.
inline constexpr std::size_t kMaxKeptAnswer = std::size_t{256} << 10;
// All answers kept together; past it the oldest go first.
inline constexpr std::size_t kMaxKeptAnswers = std::size_t{8} << 20;

struct CallRecord {
  bool running = true;
  std::optional<CallAnswer> answer;  // none when it was not kept
};

struct CallRecords {
  std::unordered_map<std::string, CallRecord> by_id;
  // Answered calls, oldest first, with when they were answered.
  std::deque<std::pair<CallClock::time_point, std::string>> answered;
  std::size_t kept_bytes = 0;
};

// Whether a page's call id may be recorded: short, of digits, letters and dashes.
bool is_call_id(std::string_view id);

void call_started(CallRecords& records, const std::string& id);
void call_answered(CallRecords& records, const std::string& id, const CallAnswer& answer, CallClock::time_point now);

enum class CallState { Running, Answered, AnswerNotKept, Unknown };

// What became of the call; `answer` is set when Answered.
CallState look_up_call(CallRecords& records, const std::string& id, CallClock::time_point now,
                       const CallAnswer** answer = nullptr);

}  // namespace shell
