/*
 * Keeps a ledger of calls by id: a call enters as running, is answered at most once per start, and
 * is later dropped by age or by the total size of kept bodies. The map, the answered queue and
 * kept_bytes change together, so a body's size is subtracted whenever its record is replaced or
 * erased. Old records are cleared while answering and looking up, so no timer is needed.
 */
#include "shell/call_records.hpp"

#include <algorithm>

namespace shell {

namespace {

void forget_old(CallRecords& records, CallClock::time_point now) {
  while (!records.answered.empty() &&
         (now - records.answered.front().first > kAnswerKept || records.kept_bytes > kMaxKeptAnswers)) {
    auto found = records.by_id.find(records.answered.front().second);
    // An id started again is running: its old queue entry goes, its record stays.
    if (found != records.by_id.end() && !found->second.running) {
      if (found->second.answer) records.kept_bytes -= found->second.answer->body.size();
      records.by_id.erase(found);
    }
    records.answered.pop_front();
  }
}

}  // namespace

bool is_call_id(std::string_view id) {
  return !id.empty() && id.size() <= 40 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

void call_started(CallRecords& records, const std::string& id) {
  auto& record = records.by_id[id];
  if (record.answer) records.kept_bytes -= record.answer->body.size();
  record = CallRecord{};
}

void call_answered(CallRecords& records, const std::string& id, const CallAnswer& answer, CallClock::time_point now) {
  auto found = records.by_id.find(id);
  // An unknown id or second answer is dropped, so no body is counted twice.
  if (found == records.by_id.end() || !found->second.running) return;
  found->second.running = false;
  // A body of exactly 262144 bytes is kept; one byte more leaves AnswerNotKept.
  if (answer.body.size() <= kMaxKeptAnswer) {
    found->second.answer = answer;
    records.kept_bytes += answer.body.size();
  }
  records.answered.emplace_back(now, id);
  forget_old(records, now);
}

CallState look_up_call(CallRecords& records, const std::string& id, CallClock::time_point now,
                       const CallAnswer** answer) {
  forget_old(records, now);
  auto found = records.by_id.find(id);
  if (found == records.by_id.end()) return CallState::Unknown;
  if (found->second.running) return CallState::Running;
  if (!found->second.answer) return CallState::AnswerNotKept;
  // Points into the record, so it is valid only until that record is restarted or erased.
  if (answer != nullptr) *answer = &*found->second.answer;
  return CallState::Answered;
}

}  // namespace shell
