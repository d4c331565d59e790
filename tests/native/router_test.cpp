/*
 * Pins the way of a command from its name and JSON arguments to a handler on a thread pool and
 * back through its reply. Most tests go through route(), which turns the reply into a future and
 * waits with a limit, so that a lost reply fails the test instead of hanging it. Recorder logs the
 * handlers that ran, which shows both that the right one was called and that bad arguments reach
 * none. The last tests check that handlers overlap instead of queueing behind each other.
 */
#include "lib/router.hpp"

#include <gtest/gtest.h>

#include <asio/thread_pool.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <new>
#include <stdexcept>
#include <mutex>

using app_lib::Command;
using app_lib::CommandHandlers;
using app_lib::CommandInvocation;
using app_lib::CommandResult;
using nlohmann::json;

namespace {

// Handlers that record what they were given and answer fixed values.
struct Recorder {
  // Guards calls and dest_seen, because the handlers run on pool threads.
  std::mutex mutex;
  std::vector<std::string> calls;
  // Written by download_file alone; empty when the command came without a folder or with a null
  // one.
  std::optional<std::string> dest_seen;

  // The handlers capture this, so the Recorder has to live until the last call routed to them has
  // finished.
  CommandHandlers handlers() {
    CommandHandlers h;
    h.download_file = [this](const std::string& url, const std::string& name, const std::optional<std::string>& dest) {
      std::lock_guard lock(mutex);
      calls.push_back("download_file " + url + " " + name);
      dest_seen = dest;
      return app_lib::Result<std::string>("/saved/" + name);
    };
    h.download_to_temp = [this](const std::string&, const std::string& name, const std::string& id) {
      std::lock_guard lock(mutex);
      calls.push_back("download_to_temp " + id);
      return app_lib::Result<std::string>("/tmp/" + name);
    };
    h.clear_temp_cache = [this] {
      std::lock_guard lock(mutex);
      calls.push_back("clear_temp_cache");
      return app_lib::success();
    };
    h.reveal_in_folder = [this](const std::string& path) {
      std::lock_guard lock(mutex);
      calls.push_back("reveal_in_folder " + path);
      return app_lib::success();
    };
    // The one handler here that fails, so that a command's own error can be followed through to
    // the reply.
    h.write_audio_metadata = [this](const std::string& path, const std::string&, const std::string&,
                                    const std::string&) -> app_lib::Status {
      std::lock_guard lock(mutex);
      calls.push_back("write_audio_metadata " + path);
      return app_lib::fail("id3 write failed: boom");
    };
    return h;
  }
};

struct Routed {
  bool handled;
  std::optional<CommandResult> result;  // empty when the reply never came
};

// Sends one command and blocks for its reply. The promise is shared so that the callback can be
// copied and stays valid if the wait below has given up. A second reply to the same call would
// throw, since a promise takes one value.
Routed route(const std::string& name, json args, const CommandHandlers& h, asio::thread_pool& pool) {
  auto promise = std::make_shared<std::promise<CommandResult>>();
  auto future = promise->get_future();
  bool handled = app_lib::route_command(
      CommandInvocation{name, std::move(args), [promise](CommandResult r) { promise->set_value(std::move(r)); }}, h,
      pool);
  // An unknown name returns without waiting, as no reply is due.
  if (!handled) return {false, std::nullopt};
  // Ten seconds without a reply gives handled with an empty result, which callers assert against.
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {true, std::nullopt};
  return {true, future.get()};
}

}  // namespace

TEST(RouterNames, ExactNamesOnly) {
  struct Case {
    std::string name;
    std::optional<Command> expected;
  };
  // The wrong names differ by case, surrounding whitespace, a missing or changed last letter, or a
  // separator. The explicit length 14 keeps the NUL after the 13 letters of download_file; built
  // from a plain literal, the string would stop there and be the valid name.
  const std::vector<Case> cases = {
      {"download_file", Command::download_file},
      {"download_to_temp", Command::download_to_temp},
      {"clear_temp_cache", Command::clear_temp_cache},
      {"reveal_in_folder", Command::reveal_in_folder},
      {"write_audio_metadata", Command::write_audio_metadata},
      {"Download_file", std::nullopt},
      {"download_File", std::nullopt},
      {"CLEAR_TEMP_CACHE", std::nullopt},
      {"reveal_in_Folder", std::nullopt},
      {"write_audio_metadatA", std::nullopt},
      {"download_file ", std::nullopt},
      {" download_file", std::nullopt},
      {"write_audio_metadata ", std::nullopt},
      {"download_to_temp\t", std::nullopt},
      {std::string("download_file\0", 14), std::nullopt},
      {"download_fil", std::nullopt},
      {"download_to_tem", std::nullopt},
      {"download-file", std::nullopt},
      {"clear_temp_cachf", std::nullopt},
      {"pickFolder", std::nullopt},
  };
  // The brackets make stray spaces and tabs visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(app_lib::match_command(c.name), c.expected) << "name: [" << c.name << "]";
}

TEST(RouterNames, NoOtherLengthMatches) {
  // Every length up to past the longest name: prefixes of each name and
  // strings of one letter never match unless they are the whole name.
  const std::vector<std::string> names = {"download_file", "download_to_temp", "clear_temp_cache", "reveal_in_folder",
                                          "write_audio_metadata"};
  // Three of the names are 16 characters long, so length alone can't pick a command; the longest
  // has 20, and probes go up to 24.
  for (const auto& name : names) {
    for (std::size_t len = 0; len <= 24; ++len) {
      // For download_file, length 8 gives "download", 13 the name itself and 15 "download_file__".
      std::string probe = len <= name.size() ? name.substr(0, len) : name + std::string(len - name.size(), '_');
      // A match is expected for exactly one length per name, the one where the probe is the whole
      // name.
      EXPECT_EQ(app_lib::match_command(probe).has_value(), probe == name) << "probe: [" << probe << "]";
      EXPECT_FALSE(app_lib::match_command(std::string(len, 'x')).has_value());
    }
  }
}

TEST(RouterRoute, UnknownNameIsNotHandledAndNeverReplies) {
  Recorder rec;
  asio::thread_pool pool(2);
  for (std::string name : {"", "Download_file", "download_file ", "nope"}) {
    // The result says that nothing was handled; the text for the caller is built separately by
    // command_not_found_text, which repeats the name as given, spaces and case included.
    auto routed = route(name, json::object(), rec.handlers(), pool);
    EXPECT_FALSE(routed.handled) << name;
    EXPECT_EQ(app_lib::command_not_found_text(name), "Command " + name + " not found");
  }
  // Joined before calls is read, so a handler started by mistake would have finished and shown up.
  pool.join();
  EXPECT_TRUE(rec.calls.empty());
}

TEST(RouterRoute, InvalidArgumentTexts) {
  struct Case {
    std::string name;
    json args;
    std::string error;
  };
  // The first bad argument is the one reported: with title 1.5 and both artist and sampleId
  // missing, the text is about title. Numbers and booleans are quoted with their value, while
  // null, sequences and maps are named by kind alone. Arguments given as an array instead of an
  // object count as lacking the key.
  const std::vector<Case> cases = {
      {"download_file",
       {{"filename", "a.wav"}},
       "invalid args `url` for command `download_file`: command download_file missing required key url"},
      {"download_file",
       {{"url", 5}, {"filename", "a.wav"}},
       "invalid args `url` for command `download_file`: invalid type: integer `5`, expected a string"},
      {"download_file",
       {{"url", "https://x/y"}},
       "invalid args `filename` for command `download_file`: command download_file missing required key filename"},
      {"download_file",
       {{"url", "https://x/y"}, {"filename", "a"}, {"destFolder", 7}},
       "invalid args `destFolder` for command `download_file`: invalid type: integer `7`, expected a string"},
      {"download_file",
       {{"url", nullptr}, {"filename", "a"}},
       "invalid args `url` for command `download_file`: invalid type: null, expected a string"},
      {"download_to_temp",
       {{"url", "u"}, {"filename", "f"}, {"sampleId", 12}},
       "invalid args `sampleId` for command `download_to_temp`: invalid type: integer `12`, expected a string"},
      {"reveal_in_folder",
       {{"path", true}},
       "invalid args `path` for command `reveal_in_folder`: invalid type: boolean `true`, expected a string"},
      {"reveal_in_folder",
       {{"path", json::array()}},
       "invalid args `path` for command `reveal_in_folder`: invalid type: sequence, expected a string"},
      {"write_audio_metadata",
       {{"filePath", "/f.wav"}, {"title", "t"}, {"artist", json::object()}, {"sampleId", "s"}},
       "invalid args `artist` for command `write_audio_metadata`: invalid type: map, expected a string"},
      {"write_audio_metadata",
       {{"filePath", "/f.wav"}, {"title", 1.5}},
       "invalid args `title` for command `write_audio_metadata`: invalid type: floating point `1.5`, expected a "
       "string"},
      {"reveal_in_folder", json::array({"x"}),
       "invalid args `path` for command `reveal_in_folder`: command reveal_in_folder missing required key path"},
  };
  Recorder rec;
  asio::thread_pool pool(2);
  for (const auto& c : cases) {
    auto routed = route(c.name, c.args, rec.handlers(), pool);
    // A known name counts as handled even when its arguments are bad; the failure arrives through
    // the reply.
    ASSERT_TRUE(routed.handled);
    ASSERT_TRUE(routed.result.has_value());
    ASSERT_FALSE(routed.result->ok()) << c.args.dump();
    EXPECT_EQ(routed.result->error(), c.error);
  }
  // After the join no worker can still add to calls, so the empty list is final and can be read
  // without the lock.
  pool.join();
  EXPECT_TRUE(rec.calls.empty()) << "a command ran with unreadable arguments";
}

TEST(RouterRoute, ResultsAndOptionalFolder) {
  struct Case {
    std::string name;
    json args;
    // Commands that yield no value resolve to JSON null.
    json value;                        // expected resolved value, or
    std::optional<std::string> error;  // the expected error text
    std::optional<std::string> dest;   // what download_file was given
  };
  const json base = {{"url", "https://x/a"}, {"filename", "a.wav"}};
  // Copies base and lays extra over it, so a case states just the keys in which it differs.
  auto with = [&](json extra) {
    json j = base;
    j.update(extra);
    return j;
  };
  // A null destFolder counts the same as a missing one, and unknown keys are ignored.
  // clear_temp_cache takes no arguments, so even a path of the wrong type does not fail it.
  const std::vector<Case> cases = {
      {"download_file", base, "/saved/a.wav", std::nullopt, std::nullopt},
      {"download_file", with({{"destFolder", nullptr}}), "/saved/a.wav", std::nullopt, std::nullopt},
      {"download_file", with({{"destFolder", "/music"}}), "/saved/a.wav", std::nullopt, "/music"},
      {"download_file", with({{"extra", 1}}), "/saved/a.wav", std::nullopt, std::nullopt},
      {"download_to_temp", with({{"sampleId", "s1"}}), "/tmp/a.wav", std::nullopt, std::nullopt},
      {"reveal_in_folder", {{"path", "/a"}}, nullptr, std::nullopt, std::nullopt},
      {"clear_temp_cache", json::object(), nullptr, std::nullopt, std::nullopt},
      {"clear_temp_cache", {{"anything", {1, 2}}, {"path", 5}}, nullptr, std::nullopt, std::nullopt},
      {"write_audio_metadata",
       {{"filePath", "/f.mp3"}, {"title", "t"}, {"artist", "a"}, {"sampleId", "s"}},
       nullptr,
       "id3 write failed: boom",
       std::nullopt},
  };
  asio::thread_pool pool(2);
  for (const auto& c : cases) {
    // A new Recorder per case, so the count of one below covers this call alone.
    Recorder rec;
    auto routed = route(c.name, c.args, rec.handlers(), pool);
    ASSERT_TRUE(routed.handled && routed.result.has_value()) << c.name;
    if (c.error) {
      ASSERT_FALSE(routed.result->ok());
      EXPECT_EQ(routed.result->error(), *c.error);
    } else {
      ASSERT_TRUE(routed.result->ok()) << routed.result->error();
      EXPECT_EQ(routed.result->value(), c.value) << c.args.dump();
      // Null means "no value": never an empty text.
      EXPECT_EQ(routed.result->value().is_null(), c.value.is_null());
    }
    // The reply carries the handler's result and so follows its call, which is why calls can be
    // read here without the lock.
    ASSERT_EQ(rec.calls.size(), 1u);
    // dest_seen is compared for download_file only, as no other handler sets it.
    if (c.name == "download_file") EXPECT_EQ(rec.dest_seen, c.dest) << c.args.dump();
  }
  pool.join();
}

// A handler that throws fails its own call with the error's text; the worker
// (one here) lives on and answers the next call.
TEST(RouterRoute, ThrowingHandlerFailsOnlyItsCall) {
  struct Case {
    std::function<void()> raise;
    std::string error;
  };
  // A standard exception is reported by its what() text, running out of memory by a fixed text,
  // and a thrown value of another type as unknown. The command's name goes in front in all three.
  const std::vector<Case> cases = {
      {[] { throw std::runtime_error("tag library: broken frame"); },
       "reveal_in_folder failed: tag library: broken frame"},
      {[] { throw std::bad_alloc(); }, "reveal_in_folder failed: not enough memory"},
      {[] { throw 42; }, "reveal_in_folder failed: unknown error"},
  };
  // With a single worker, a thread lost to the exception could not be replaced by another, and the
  // next call would time out.
  asio::thread_pool pool(1);
  for (const auto& c : cases) {
    Recorder rec;
    CommandHandlers h = rec.handlers();
    // Capturing c by reference holds because route waits for the reply within the same loop pass.
    h.reveal_in_folder = [&c](const std::string&) -> app_lib::Status {
      c.raise();
      return app_lib::success();
    };
    auto thrown = route("reveal_in_folder", {{"path", "/a"}}, h, pool);
    ASSERT_TRUE(thrown.handled && thrown.result.has_value()) << c.error;
    ASSERT_FALSE(thrown.result->ok());
    EXPECT_EQ(thrown.result->error(), c.error);

    // Uses the same handlers and pool, so the throw must have harmed neither.
    auto next = route("clear_temp_cache", json::object(), h, pool);
    ASSERT_TRUE(next.result.has_value());
    EXPECT_TRUE(next.result->ok());
  }
  pool.join();
}

namespace {

// Routes `calls` downloads to `pool` at once; each waits until all have
// started, so calls that ran one after another would never finish.
void expect_all_run_at_once(int calls, asio::thread_pool& pool) {
  std::mutex mutex;
  std::condition_variable cv;
  int started = 0;
  CommandHandlers h;
  // The handlers refer to the locals of this function, which is why all futures are awaited before
  // it ends normally.
  h.download_file = [&](const std::string& url, const std::string&, const std::optional<std::string>&) {
    std::unique_lock lock(mutex);
    ++started;
    cv.notify_all();
    // Waiting releases the mutex, which lets the other handlers in to raise started. The last one
    // finds the count complete and goes straight on, having woken the rest.
    bool all = cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == calls; });
    return all ? app_lib::Result<std::string>(url) : app_lib::fail("waited for another call");
  };
  // Collected first and awaited after the last call is routed; waiting inside the loop would hold
  // back the calls the first handler waits for.
  std::vector<std::future<CommandResult>> futures;
  for (int i = 0; i < calls; ++i) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    futures.push_back(promise->get_future());
    // route_command returns before the command does anything.
    ASSERT_TRUE(app_lib::route_command(
        CommandInvocation{"download_file",
                          {{"url", std::to_string(i)}, {"filename", "f"}},
                          [promise](CommandResult r) { promise->set_value(std::move(r)); }},
        h, pool));
  }
  for (auto& f : futures) {
    // Longer than the ten seconds a handler waits, so calls run in sequence fail with the
    // handler's own text. With two calls on one thread the first gives up after ten seconds, then
    // the second sees started == 2 and succeeds.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto r = f.get();
    EXPECT_TRUE(r.ok()) << r.error();
  }
}

}  // namespace

TEST(RouterRoute, OverlappingCallsRunInParallel) {
  // Two calls on four threads: there is room to spare, so a failure means that routing itself put
  // them in sequence.
  asio::thread_pool pool(4);
  expect_all_run_at_once(2, pool);
  pool.join();
}

// The shared pool also carries the page's file operations: the queue's three
// downloads, a drag's download and file work beside them all run at once,
// whatever the number of cores.
TEST(RouterRoute, OverlappingCallsOnTheSharedPoolAllRunAtOnce) { expect_all_run_at_once(10, app_lib::command_pool()); }
