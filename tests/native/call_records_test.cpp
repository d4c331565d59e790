/*
 * Takes call records through their states: unknown, running once started, then answered, with the
 * answer kept for a limited time and within a byte budget. The order matters, since an answer for
 * an id that was not started is ignored. The time is an argument of the calls, so the tests jump
 * an hour ahead without sleeping.
 */
#include "shell/call_records.hpp"

#include <gtest/gtest.h>

#include <string>

using shell::CallAnswer;
using shell::CallState;
using namespace std::chrono_literals;

namespace {

const auto t0 = shell::CallClock::now();

CallAnswer json_answer(std::string body) { return {200, "application/json", std::move(body)}; }

}  // namespace

TEST(CallRecords, ACallIsRunningUntilAnsweredThenGivesItsAnswerAgainForAWhile) {
  shell::CallRecords records;
  EXPECT_EQ(shell::look_up_call(records, "a-1", t0), CallState::Unknown);
  shell::call_started(records, "a-1");
  EXPECT_EQ(shell::look_up_call(records, "a-1", t0 + 1h), CallState::Running) << "a running call is never forgotten";

  shell::call_answered(records, "a-1", {400, "text/plain", "id3 write failed: x"}, t0);
  const CallAnswer* answer = nullptr;
  // The limit itself is still inside: at exactly kAnswerKept the answer is there, one second later
  // the id is unknown.
  ASSERT_EQ(shell::look_up_call(records, "a-1", t0 + shell::kAnswerKept, &answer), CallState::Answered);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(answer->body, "id3 write failed: x");
  EXPECT_EQ(shell::look_up_call(records, "a-1", t0 + shell::kAnswerKept + 1s), CallState::Unknown);
  // An answer that has run out no longer counts against the budget.
  EXPECT_EQ(records.kept_bytes, 0u);
}

TEST(CallRecords, LargeAnswersAreNotKeptAndTheOldestGoFirstPastTheBudget) {
  shell::CallRecords records;
  shell::call_started(records, "big");
  shell::call_answered(records, "big", json_answer(std::string(shell::kMaxKeptAnswer + 1, 'x')), t0);
  // The id is remembered although its body, one byte over the limit, is not. The caller can thus
  // tell a finished call from one that was never made.
  EXPECT_EQ(shell::look_up_call(records, "big", t0), CallState::AnswerNotKept);

  // Enough answers at the largest kept size to pass the budget by one.
  const std::size_t count = shell::kMaxKeptAnswers / shell::kMaxKeptAnswer + 1;
  // Were the budget four times the largest answer, count would be 5, and storing the fifth would
  // push out c-0, the oldest.
  for (std::size_t i = 0; i < count; ++i) {
    const std::string id = "c-" + std::to_string(i);
    shell::call_started(records, id);
    shell::call_answered(records, id, json_answer(std::string(shell::kMaxKeptAnswer, 'x')), t0 + 1s);
  }
  EXPECT_LE(records.kept_bytes, shell::kMaxKeptAnswers);
  EXPECT_EQ(shell::look_up_call(records, "c-0", t0 + 1s), CallState::Unknown);
  EXPECT_EQ(shell::look_up_call(records, "c-" + std::to_string(count - 1), t0 + 1s), CallState::Answered);
}

TEST(CallRecords, AnAnswerForACallNeverStartedOrAnsweredTwiceChangesNothing) {
  shell::CallRecords records;
  // Without a call_started first there is no record to fill, and none is made.
  shell::call_answered(records, "stray", json_answer("1"), t0);
  EXPECT_EQ(shell::look_up_call(records, "stray", t0), CallState::Unknown);
  shell::call_started(records, "once");
  shell::call_answered(records, "once", json_answer("1"), t0);
  // The first answer stands; a second one does not overwrite it.
  shell::call_answered(records, "once", json_answer("2"), t0);
  const CallAnswer* answer = nullptr;
  ASSERT_EQ(shell::look_up_call(records, "once", t0, &answer), CallState::Answered);
  EXPECT_EQ(answer->body, "1");
}

TEST(CallRecords, OnlyShortIdsOfDigitsLettersAndDashesAreRecorded) {
  struct Case {
    std::string id;
    bool ok;
  };
  // Capitals, spaces, slashes and the empty text are refused, and so are 41 letters, though each
  // is a permitted one.
  for (const auto& c : {Case{"k2x9a-1f", true}, Case{"", false}, Case{std::string(41, 'a'), false},
                        Case{"A-1", false}, Case{"a b", false}, Case{"a/../b", false}})
    EXPECT_EQ(shell::is_call_id(c.id), c.ok) << c.id;
}
