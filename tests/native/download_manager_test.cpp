/*
 * Runs the downloader against a small HTTP server inside the test process and checks the returned
 * path or error, the bytes on disk and the names left in the folder. A download cleans the file
 * name, makes the folder, fetches the body and puts it in place, and the start of the error text
 * tells which step failed. The cache functions build on this: a name already present is answered
 * without a request, which the server's hit count proves. The fixtures give each test its own
 * server and scratch folder.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <thread>

#include "download_manager/download_manager.hpp"
#include "download_manager/fetch.hpp"
#include "download_scratch.hpp"
#include "http_fixture.hpp"

namespace fs = std::filesystem;
using download_manager::download_file;

namespace {

// Searching backwards from position 0 can match at the very start alone, so the rest of the text
// is not scanned.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The folder holds only these names: no partial download is ever left behind.
void expect_names(const fs::path& folder, std::vector<std::string> names) {
  // The lists are compared by position, so the expected names are sorted first and callers may
  // give them in any order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(scratch::names_in(folder), names);
}

class DownloadTest : public ::testing::Test {
 protected:
  http_fixture::Server server;
  scratch::Dir dir;
};

TEST_F(DownloadTest, AnswersDecideWhetherAFileAppears) {
  server.route("/ok", http_fixture::reply(200, "OK", "RIFF-bytes"));
  // A success without a body still leaves a file, with zero bytes.
  server.route("/empty", http_fixture::reply(204, "No Content", ""));
  // The redirect is followed, and the file gets the content of its target.
  server.route("/moved", http_fixture::redirect(server.url("/ok")));
  server.route("/gone", http_fixture::reply(404, "Not Found", "missing"));
  // The reason sent by the server is not repeated: 599 has no standard phrase, so the error shows
  // a fixed text in place of "Whatever".
  server.route("/odd", http_fixture::reply(599, "Whatever", "x"));
  server.route("/teapot", http_fixture::reply(500, "Internal Server Error", ""));
  // The status is a success but the body breaks off, so the failure belongs to reading and no
  // shortened file may be kept.
  server.route("/short", http_fixture::cut_short("only part", 1000));
  struct Case {
    std::string route;
    std::string error_prefix;  // empty: success
    std::string content;
  } cases[] = {
      {"/ok", "", "RIFF-bytes"},
      {"/empty", "", ""},
      {"/moved", "", "RIFF-bytes"},
      {"/gone", "HTTP 404 Not Found", ""},
      {"/odd", "HTTP 599 <unknown status code>", ""},
      {"/teapot", "HTTP 500 Internal Server Error", ""},
      {"/short", "read bytes failed: ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    // Each case gets a folder of its own that does not exist yet, so the download has to make it,
    // and leftovers of one case cannot hide in another.
    const fs::path folder = dir / c.route.substr(1);
    auto saved = download_file(server.url(c.route), "sample.wav", folder.string());
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(saved) << saved.error();
      EXPECT_EQ(saved.value(), (folder / "sample.wav").string());
      EXPECT_EQ(scratch::read(saved.value()), c.content);
      expect_names(folder, {"sample.wav"});
    } else {
      ASSERT_FALSE(saved);
      // Errors for a status are fixed texts and compared whole. The others end in a message from a
      // lower layer, so just their start is checked.
      if (starts_with(c.error_prefix, "HTTP ")) {
        EXPECT_EQ(saved.error(), c.error_prefix);
      } else {
        EXPECT_TRUE(starts_with(saved.error(), c.error_prefix)) << saved.error();
      }
      // The folder made before the fetch stays, empty.
      expect_names(folder, {});
    }
  }
}

TEST_F(DownloadTest, UnusableAddressesFailAtTheFetch) {
  // A port that nobody listens on: take one and let it go.
  std::string closed;
  {
    http_fixture::Server gone;
    closed = gone.url("/x");
  }
  // The local file address has to fail like the rest, or a download could copy any file the user
  // is able to read.
  for (const std::string& url : std::vector<std::string>{"not a url", "/relative/path", "file:///etc/hostname", "ftp://127.0.0.1/x", closed}) {
    auto saved = download_file(url, "a.wav", dir.path.string());
    ASSERT_FALSE(saved) << url;
    EXPECT_TRUE(starts_with(saved.error(), "fetch failed: ")) << url << ": " << saved.error();
  }
  expect_names(dir.path, {});
}

TEST_F(DownloadTest, SanitisesTheNameAndReplacesAnExistingFile) {
  server.route("/new", http_fixture::reply(200, "OK", "new"));
  // Longer than the new body, so a file that was overwritten but not cut to size would show a rest
  // of the old text.
  scratch::write(dir / "My Loop_ take 1_2.wav", "old content that is longer");
  // Blanks and the tab at the ends are trimmed, and the colon and the slash each become an
  // underscore. The slash would otherwise name a folder "My Loop: take 1".
  auto saved = download_file(server.url("/new"), "  My Loop: take 1/2.wav\t", dir.path.string());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved.value(), (dir / "My Loop_ take 1_2.wav").string());
  EXPECT_EQ(scratch::read(saved.value()), "new");
}

TEST_F(DownloadTest, FolderHandling) {
  server.route("/f", http_fixture::reply(200, "OK", "body"));
  // Missing parents are created; a trailing slash adds no second one.
  auto nested = download_file(server.url("/f"), "a.wav", (dir / "x/y/z/").string());
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_EQ(nested.value(), (dir / "x/y/z/a.wav").string());

  // An empty folder text is the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path);
  auto relative = download_file(server.url("/f"), "rel.wav", std::string());
  // The current folder belongs to the whole process, so it is put back before the assertion, which
  // may leave the test early.
  fs::current_path(before);
  ASSERT_TRUE(relative) << relative.error();
  // The returned path is relative as well, with nothing put in front of the name.
  EXPECT_EQ(relative.value(), "rel.wav");
  EXPECT_EQ(scratch::read(dir / "rel.wav"), "body");

  // A plain file where the folder should be.
  scratch::write(dir / "plain", "x");
  // The folder "sub" cannot be made beneath a plain file, so the call ends before the fetch.
  auto blocked = download_file(server.url("/f"), "a.wav", (dir / "plain/sub").string());
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(starts_with(blocked.error(), "create_dir failed: ")) << blocked.error();

  // A folder already holding the name cannot be replaced by a file.
  fs::create_directory(dir / "taken.wav");
  auto taken = download_file(server.url("/f"), "taken.wav", dir.path.string());
  ASSERT_FALSE(taken);
  EXPECT_TRUE(starts_with(taken.error(), "write failed: ")) << taken.error();
  // The failed write must not have removed the folder to make room.
  EXPECT_TRUE(fs::is_directory(dir / "taken.wav"));
}

TEST_F(DownloadTest, NamesThatWouldNameAFolderAreRefusedBeforeAnyRequest) {
  server.route("/f", http_fixture::reply(200, "OK", "body"));
  // Trimming comes before the check, so a name of blanks counts as empty and " .. " as the parent
  // folder. The last name is 6 bytes long with a NUL after the "a", where a system call would end
  // it and write a file named "a".
  for (const std::string& name : std::vector<std::string>{"", " \t ", ".", "..", " .. ", std::string("a\0.wav", 6)}) {
    auto saved = download_file(server.url("/f"), name, dir.path.string());
    ASSERT_FALSE(saved) << name;
    EXPECT_TRUE(starts_with(saved.error(), "invalid file name: ")) << saved.error();
    // The cache applies the same rule, so neither way in asks the server for a file it could not
    // name.
    auto cached = download_manager::download_to_cache(dir / "cache", server.url("/f"), name, "1");
    ASSERT_FALSE(cached) << name;
  }
  EXPECT_EQ(server.hits("/f"), 0);
}

TEST_F(DownloadTest, ReturnedPathReplacesBytesThatAreNotUtf8) {
  server.route("/f", http_fixture::reply(200, "OK", "body"));
  // The byte 0xFF cannot occur in UTF-8. The folder on disk keeps it, while the returned text has
  // the three bytes of U+FFFD in its place. That text therefore does not lead back to the file,
  // which is why the content is read through the original path.
  const fs::path folder = dir / "bad\xFFname";
  auto saved = download_file(server.url("/f"), "a.wav", folder.string());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved.value(), (dir / "bad\xEF\xBF\xBDname/a.wav").string());
  EXPECT_EQ(scratch::read(folder / "a.wav"), "body");
}

TEST_F(DownloadTest, StalledTransferIsAbandonedAtTheStepItStalledIn) {
  // The connection is accepted and held without an answer, so the transfer stalls before there is
  // a status.
  server.route("/silent", [](int fd, const std::atomic<bool>& stopping) { http_fixture::wait_for_hangup(fd, stopping); });
  // Here the answer starts and announces a body of 1 MiB, which moves the failure from the fetch
  // to the reading, with or without first bytes.
  server.route("/stall", http_fixture::stall("", 1 << 20));
  server.route("/stall-later", http_fixture::stall("first bytes", 1 << 20));
  const struct {
    const char* route;
    const char* error_prefix;
  } cases[] = {
      {"/silent", "fetch failed: "},  // no answer at all
      {"/stall", "read bytes failed: "},
      {"/stall-later", "read bytes failed: "},
  };
  download_manager::FetchOptions quick;
  // One second keeps the test short; the other options keep their defaults.
  quick.stall_seconds = 1;
  for (const auto& c : cases) {
    // Takes the full target path together with the options, where download_file takes a name and a
    // folder.
    auto saved = download_manager::fetch_and_save(server.url(c.route), dir / "s.wav", quick);
    ASSERT_FALSE(saved) << c.route;
    EXPECT_TRUE(starts_with(saved.error(), c.error_prefix)) << c.route << ": " << saved.error();
    expect_names(dir.path, {});
  }
}

// Part files left by a process that ended mid-download go when the next
// download lands in their folder; a fresh one (a download still running) and
// files that only look alike stay.
TEST_F(DownloadTest, StalePartFilesOfOursGoWithTheNextDownload) {
  server.route("/f", http_fixture::reply(200, "OK", "body"));
  // Well past the age at which a part file counts as abandoned. The exact limit is not pinned
  // here, only that 48 hours is over it and a file just written is not.
  const auto two_days_ago = fs::file_time_type::clock::now() - std::chrono::hours(48);
  // To be removed, a file must be old and its name must match in full: the dotted prefix, 16
  // hexadecimal digits and ".part". The other rows each miss one of these.
  const struct {
    const char* name;
    bool stale;
    bool kept;
  } files[] = {
      {".lirvat-0123456789abcdef.part", true, false},
      {".lirvat-fedcba9876543210.part", false, true},
      {".lirvat-notes.part", true, true},
      {".lirvat-0123456789abcdef.part.bak", true, true},
      {"0123456789abcdef.part", true, true},
  };
  for (const auto& f : files) {
    scratch::write(dir / f.name, "old bytes");
    if (f.stale) fs::last_write_time(dir / f.name, two_days_ago);
  }
  // A folder with a matching name and age stays, since the clean-up takes plain files alone.
  fs::create_directory(dir / ".lirvat-0000000000000000.part");
  fs::last_write_time(dir / ".lirvat-0000000000000000.part", two_days_ago);

  auto saved = download_file(server.url("/f"), "a.wav", dir.path.string());
  ASSERT_TRUE(saved) << saved.error();
  for (const auto& f : files) EXPECT_EQ(fs::exists(dir / f.name), f.kept) << f.name;
  EXPECT_TRUE(fs::is_directory(dir / ".lirvat-0000000000000000.part"));
  EXPECT_EQ(scratch::read(dir / "a.wav"), "body");
}

TEST_F(DownloadTest, ConcurrentDownloadsToOnePathLeaveOneWholeBody) {
  // The bodies differ in letter and in length, by 7 bytes, so a file mixed from both or cut short
  // equals neither.
  const std::string a(1 << 20, 'a'), b((1 << 20) + 7, 'b');
  server.route("/a", http_fixture::reply(200, "OK", a));
  server.route("/b", http_fixture::reply(200, "OK", b));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Odd numbers fetch the first body and even ones the second, so four writers of each compete for
  // one name.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Failures are counted in an atomic, as the threads finish in no fixed order.
      if (!download_file(server.url(i % 2 ? "/a" : "/b"), "same.wav", dir.path.string())) ++failures;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  const std::string content = scratch::read(dir / "same.wav");
  EXPECT_TRUE(content == a || content == b) << "size " << content.size();
  // None of the eight writers may leave a part file behind.
  expect_names(dir.path, {"same.wav"});
}

// A page loaded afresh asks again for a file the page before it is still
// writing: the later request waits for the earlier and its copy is the one
// that stays, whatever order the two transfers would end in.
TEST_F(DownloadTest, ALaterWriterOfOnePathWaitsForTheEarlierAndItsCopyStays) {
  const std::string slow(64, 's');
  // Sends 10 of the 64 bytes, pauses for 400 ms and then sends the rest, so without any waiting
  // the fast download would be finished long before this one.
  server.route("/slow", [&](int fd, const std::atomic<bool>&) {
    http_fixture::send_all(fd, http_fixture::head(200, "OK", slow.size()) + slow.substr(0, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    http_fixture::send_all(fd, slow.substr(10));
  });
  server.route("/fast", http_fixture::reply(200, "OK", "fast"));
  std::thread earlier([&] { EXPECT_TRUE(download_file(server.url("/slow"), "one.wav", dir.path.string())); });
  while (server.hits("/slow") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Starts after the server has seen the slow request, so this is surely the later writer.
  EXPECT_TRUE(download_file(server.url("/fast"), "one.wav", dir.path.string()));
  earlier.join();
  // If the two did not wait for each other, the slow one would land last and leave its own body
  // here.
  EXPECT_EQ(scratch::read(dir / "one.wav"), "fast");
  expect_names(dir.path, {"one.wav"});
}

class CacheTest : public DownloadTest {
 protected:
  // Just a path: neither the folder nor its parent is made, so a test creates what it needs first.
  fs::path cache = dir / "tmp/lirvat_samples";
};

TEST_F(CacheTest, AnythingAtTheNameIsAnsweredWithoutARequest) {
  server.route("/f", http_fixture::reply(200, "OK", "fresh"));
  fs::create_directories(cache / "folder.wav");
  scratch::write(cache / "empty.wav", "");
  scratch::write(cache / "kept.wav", "kept");
  fs::create_symlink(cache / "kept.wav", cache / "link.wav");
  // A folder, an empty file, a file and a link to one all count as present: the content is not
  // looked at, and neither is the sample id. The blank before "link.wav" shows that the name is
  // cleaned before the look-up.
  for (const std::string name : {"folder.wav", "empty.wav", "kept.wav", " link.wav"}) {
    auto cached = download_manager::download_to_cache(cache, server.url("/f"), name, "other-id");
    ASSERT_TRUE(cached) << cached.error();
    EXPECT_EQ(cached.value(), (cache / download_manager::sanitize_filename(name)).string());
  }
  EXPECT_EQ(server.hits("/f"), 0);
  EXPECT_EQ(scratch::read(cache / "kept.wav"), "kept");

  // A dangling link does not count.
  fs::create_symlink(cache / "nowhere", cache / "dangling.wav");
  // The look-up follows the link, finds nothing at its end and so downloads.
  ASSERT_TRUE(download_manager::download_to_cache(cache, server.url("/f"), "dangling.wav", "1"));
  EXPECT_EQ(server.hits("/f"), 1);
}

TEST_F(CacheTest, DownloadsLogsAndRemoves) {
  server.route("/s", http_fixture::reply(200, "OK", "sample"));
  server.route("/missing", http_fixture::reply(404, "Not Found", ""));
  std::ostringstream lines;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
  sink->set_pattern("%n|%l|%v");
  auto log = download_manager::logger();
  log->sinks().push_back(sink);

  // The quote in the name becomes an underscore, giving "a_b.wav".
  auto cached = download_manager::download_to_cache(cache, server.url("/s"), "a\"b.wav", "42");
  ASSERT_TRUE(cached) << cached.error();
  const std::string path = (cache / "a_b.wav").string();
  EXPECT_EQ(cached.value(), path);
  // The line shows the sample id and the final path, not the name that was asked for.
  EXPECT_EQ(lines.str(), "app_lib::download_manager|info|[download_manager] cached 42 \u2192 \"" + path + "\"\n");

  // Answered from disk: no second request, no second line.
  ASSERT_TRUE(download_manager::download_to_cache(cache, server.url("/s"), "a\"b.wav", "43"));
  // The id is another one, 43, yet the file is reused: the name alone is the key.
  EXPECT_EQ(server.hits("/s"), 1);
  const std::string logged = lines.str();
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);

  auto failed = download_manager::download_to_cache(cache, server.url("/missing"), "m.wav", "7");
  ASSERT_FALSE(failed);
  // The error of the download is passed on unchanged, and nothing is kept under the name, so a
  // later call can try again.
  EXPECT_EQ(failed.error(), "HTTP 404 Not Found");
  EXPECT_FALSE(fs::exists(cache / "m.wav"));
  // The logger outlives this test, so the sink goes before the stream it writes into.
  log->sinks().clear();

  // Removal, twice in a row; then the name downloads again.
  ASSERT_TRUE(download_manager::remove_cache(cache));
  EXPECT_FALSE(fs::exists(cache));
  // Removing a cache that is not there counts as success, so callers need not check first.
  ASSERT_TRUE(download_manager::remove_cache(cache));
  ASSERT_TRUE(download_manager::download_to_cache(cache, server.url("/s"), "a\"b.wav", "42"));
  // The second request shows that the removal really emptied the cache.
  EXPECT_EQ(server.hits("/s"), 2);
}

// The temporary folder is shared: a cache folder someone else put there is
// neither answered from nor written into.
TEST_F(CacheTest, AFolderThatIsNotTheUsersOwnIsNotUsed) {
  server.route("/f", http_fixture::reply(200, "OK", "fresh"));
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(elsewhere);
  scratch::write(elsewhere / "kept.wav", "planted");
  fs::create_directories(cache.parent_path());
  // The link itself is enough for a refusal, although its target belongs to the same user:
  // following it would put files wherever the link points.
  fs::create_directory_symlink(elsewhere, cache);
  std::vector<fs::path> caches = {cache};
  // Handing a folder to another user takes root, so this case joins in just then; otherwise the
  // link is tested alone.
  if (::geteuid() == 0) {
    const fs::path foreign = dir / "foreign/lirvat_samples";
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    caches.push_back(foreign);
  }
  for (const auto& c : caches) {
    // In the linked folder the first name exists and the second does not, so both answering from
    // the folder and writing into it are tried.
    for (const std::string name : {"kept.wav", "new.wav"}) {
      auto cached = download_manager::download_to_cache(c, server.url("/f"), name, "1");
      ASSERT_FALSE(cached) << c << " " << name;
      EXPECT_TRUE(starts_with(cached.error(), "create_dir failed: ")) << cached.error();
    }
  }
  EXPECT_EQ(server.hits("/f"), 0);
  // Nothing was added in the folder behind the link.
  expect_names(elsewhere, {"kept.wav"});
}

// The removal takes a folder only; a plain file at that path is reported as an error and left in
// place.
TEST_F(CacheTest, ACacheThatIsAPlainFileIsNotRemoved) {
  fs::create_directories(cache.parent_path());
  scratch::write(cache, "not a folder");
  auto removed = download_manager::remove_cache(cache);
  ASSERT_FALSE(removed);
  EXPECT_TRUE(starts_with(removed.error(), "remove_dir_all failed: ")) << removed.error();
  EXPECT_TRUE(fs::exists(cache));
}

// Just the last part and its being absolute are checked, since the temporary folder itself depends
// on the environment, such as TMPDIR.
TEST(CacheFolder, LivesInTheSystemTemporaryFolder) {
  EXPECT_EQ(download_manager::temp_cache_dir().filename(), "lirvat_samples");
  EXPECT_TRUE(download_manager::temp_cache_dir().is_absolute());
}

}  // namespace
