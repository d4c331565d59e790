/*
 * Runs the file operations of the shell against a real folder tree and checks which paths the
 * scope lets through. The fixture builds the tree with links that lead in, out and nowhere,
 * resolves the scope rules for its home folder and registers the operations in a table. Tests
 * either ask resolve_in_scope directly or go through call(), which finds a handler by name and
 * waits for its reply. Several tests also look at the disk afterwards, since a refused operation
 * must leave nothing outside.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "shell/ops/fs_scope.hpp"
#include "shell/ops/platform_ops.hpp"
#include "shell/platform_paths.hpp"
#include "shell/settings.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// root/home is the scope (folder and everything below); root/outside is not.
//   home/inside.txt, home/sub/, home/link_in -> home/sub,
//   home/link_out -> outside, home/dangling -> outside/made-by-link.txt,
//   outside/secret.txt, home2/ (shares a prefix with home), picked/.
class ScopeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lirvat-ops-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Resolved first, so that the expected paths contain no link of their own even where /tmp is
    // one.
    root = fs::canonical(tmpl);
    home = root / "home";
    outside = root / "outside";
    for (const auto& d : {home / "sub", outside, root / "home2", root / "picked"}) fs::create_directories(d);
    write(home / "inside.txt", "inside");
    write(outside / "secret.txt", "secret");
    write(root / "home2" / "x.txt", "x");
    fs::create_directory_symlink(home / "sub", home / "link_in");
    fs::create_directory_symlink(outside, home / "link_out");
    // The target does not exist, so a write that followed this link would create a file outside
    // the scope.
    fs::create_symlink(outside / "made-by-link.txt", home / "dangling");
    scope = std::make_shared<shell::FsScope>();
    // The folders are given as downloads, temp and home. Only $HOME appears in the patterns, so
    // passing root as the temp folder does not open it.
    scope->allow = shell::resolve_scope_patterns({"$HOME", "$HOME/**"}, shell::ScopeFolders{std::nullopt, root, home});
    shell::register_fs_ops_in(table, scope);
    shell::register_path_ops(table);
  }
  // remove_all deletes links without following them, so cleaning up home does not depend on where
  // they lead.
  void TearDown() override { fs::remove_all(root); }

  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Turns the callback style of the handlers into a plain return value. The reply may come from
  // another thread; get() blocks until it has arrived, which keeps the promise alive while the
  // callback refers to it.
  shell::OpResult call(const std::string& op, json args, std::string body = "") {
    std::promise<shell::OpResult> promise;
    auto future = promise.get_future();
    auto it = table.handlers.find(op);
    EXPECT_NE(it, table.handlers.end()) << op;
    it->second(shell::OpCall{op, std::move(args), std::move(body), nullptr},
               [&promise](shell::OpResult r) { promise.set_value(std::move(r)); });
    // Reports a handler that has not answered within ten seconds under this test.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  }
  // Joins without normalising, so "..", a trailing slash and the like reach the code under test as
  // written. An empty `rel` gives root itself with a slash at the end.
  std::string p(const std::string& rel) const { return (root / rel).string(); }

  fs::path root, home, outside;
  std::shared_ptr<shell::FsScope> scope;
  shell::OpTable table;
};

}  // namespace

TEST(ScopePatterns, VariablesAndForms) {
  // Without a downloads folder, both $DOWNLOAD patterns have nothing to stand for and yield no
  // rule.
  const shell::ScopeFolders folders{std::nullopt, "/tmp", "/"};
  auto rules = shell::resolve_scope_patterns(
      {"$DOWNLOAD", "$DOWNLOAD/**", "$TEMP", "$TEMP/**", "$HOMEX/**", "relative/**", "/srv/*.wav", "/srv/music/**"},
      folders);
  // No downloads folder on this system, no "$HOMEX" variable, no relative
  // or wildcard forms: only $TEMP, $TEMP/** and the absolute folder remain.
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_FALSE(rules[0].below);
  EXPECT_TRUE(rules[1].below);
  EXPECT_EQ(rules[2].folder, fs::path("/srv/music"));
  EXPECT_TRUE(rules[2].below);
}

TEST_F(ScopeFixture, Decisions) {
  struct Case {
    std::string path;
    bool admitted;
  };
  // Covers paths that exist, paths still to be created and paths that only seem to lie inside. For
  // "home/missing/../../outside/secret.txt" the first ".." undoes the missing folder and the
  // second leaves home, so the answer must be no although the text starts with home.
  const std::vector<Case> cases = {
      {p("home"), true},
      {p("home/"), true},
      {p("home/inside.txt"), true},
      {p("home/new/deeper/file.txt"), true},
      {p("home/sub/../inside.txt"), true},
      {p("home/link_in/x.txt"), true},
      {p("outside/secret.txt"), false},
      {p("home/../outside/secret.txt"), false},
      {p("home/sub/../../outside"), false},
      {p("home/missing/../../outside/secret.txt"), false},
      {p("home/link_out/secret.txt"), false},  // a link inside that leads out
      {p("home/link_out"), false},
      {p("home/link_in/../../outside"), false},
      {p("home2/x.txt"), false},  // shares the prefix, not the folder
      {p(""), false},
      {"/", false},
      {"", false},
      {p("picked/a.wav"), false},
  };
  for (const auto& c : cases) {
    // Admission does not require existence: "home/new/deeper/file.txt" passes although none of its
    // parts below home are there.
    auto r = shell::resolve_in_scope(*scope, c.path);
    EXPECT_EQ(r.ok(), c.admitted) << c.path;
    // The message carries the path as the caller gave it, not its resolved form.
    if (!r.ok()) EXPECT_EQ(r.error(), "forbidden path: " + c.path);
  }
}

TEST_F(ScopeFixture, PickedFolderJoinsTheScope) {
  // Shows that the grant below is what opens the folder.
  ASSERT_FALSE(shell::resolve_in_scope(*scope, p("picked/a.wav")).ok());
  shell::scope_grant(*scope, root / "picked");
  for (const char* rel : {"picked", "picked/a.wav", "picked/pack/b.wav"})
    EXPECT_TRUE(shell::resolve_in_scope(*scope, p(rel)).ok()) << rel;
  // A grant covers the folder and what lies under it, so stepping back out to a neighbour is still
  // refused.
  EXPECT_FALSE(shell::resolve_in_scope(*scope, p("picked/../outside/secret.txt")).ok());
}

TEST_F(ScopeFixture, BytesRoundTripExactly) {
  std::string all;
  // All 256 byte values, so that any text conversion or stop at a zero byte would show.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // The explicit length 4 is needed because the literal begins with zero bytes and would otherwise
  // give an empty string. The last body is 3 << 20 bytes, 3 MiB.
  for (const std::string& body : {all, std::string(), std::string("\0\0\n\r", 4), std::string(3 << 20, '\xff')}) {
    ASSERT_TRUE(call("writeFileBytes", {{"path", p("home/b.bin")}}, body).ok());
    // An empty file must come back as present but empty bytes, not as a reply without bytes.
    auto back = call("readFileBytes", {{"path", p("home/b.bin")}});
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_TRUE(back.value().bytes.has_value());
    EXPECT_EQ(*back.value().bytes, body);
  }
  // A shorter write replaces the whole file.
  ASSERT_TRUE(call("writeFileBytes", {{"path", p("home/inside.txt")}}, "ab").ok());
  EXPECT_EQ(read(home / "inside.txt"), "ab");
}

// A file larger than the process can hold: the read fails with a text and the
// worker (with the application) lives on. The address space is capped for
// the call, so the read cannot succeed by overcommitting memory either.
TEST_F(ScopeFixture, AFileTooLargeToHoldFailsItsRead) {
  const fs::path huge = home / "huge.bin";
  { std::ofstream(huge, std::ios::binary); }
  // Extends the empty file to 2^40 bytes, 1 TiB, without writing data; on file systems with sparse
  // files it takes almost no space.
  ASSERT_EQ(::truncate(huge.c_str(), off_t{1} << 40), 0);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old_limit), 0);
  std::ifstream status("/proc/self/status");
  std::string line;
  rlim_t used_kib = 0;
  while (std::getline(status, line)) {
    // The line looks like "VmSize:  123456 kB". The 7 characters of the label are cut off, and
    // stoull skips the blanks and stops before the unit.
    if (line.rfind("VmSize:", 0) == 0) used_kib = std::stoull(line.substr(7));
  }
  ASSERT_GT(used_kib, 0u);
  rlimit capped = old_limit;
  // Kibibytes become bytes with the shift by 10, and 1 GiB is added on top. That leaves room for
  // ordinary work such as a thread's stack but far too little for 1 TiB. The cap builds on current
  // use because a fixed one could lie below what is already mapped.
  capped.rlim_cur = (used_kib << 10) + (rlim_t{1} << 30);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
  auto read = call("readFileBytes", {{"path", huge.string()}});
  // Lifted before the checks, so that a failed assert cannot leave the cap on the tests that
  // follow.
  setrlimit(RLIMIT_AS, &old_limit);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "readFileBytes failed: not enough memory");
  // A second call after the failure shows that operations are still served.
  EXPECT_TRUE(call("pathExists", {{"path", huge.string()}}).ok());
}

TEST_F(ScopeFixture, FileOperationOutcomes) {
  // A set `value` means the call must succeed with exactly that JSON; nullopt means it must fail
  // with `error_part` somewhere in its message.
  struct Case {
    std::string op;
    json args;
    std::string body;
    std::optional<json> value;  // expected value, or
    std::string error_part;     // a part of the expected error
  };
  // The cases share one tree and run in order, so moving one can break others. home/a/b/c is made
  // twice to show that a recursive makeDir accepts an existing folder, and home/a is later
  // removed, first in vain without `recursive`. Naming home as "home/sub/.." must come before
  // home/sub is deleted, and link_out goes only after the cases that pass through it. Operations
  // with nothing to return give null. In joinPath an absolute part starts the path anew, so "/a"
  // and "/b" give "/b", and empty parts add nothing.
  const std::vector<Case> cases = {
      {"pathExists", {{"path", p("home/inside.txt")}}, "", json(true), ""},
      {"pathExists", {{"path", p("home/none.txt")}}, "", json(false), ""},
      {"pathExists",
       {{"path", p("outside/secret.txt")}},
       "",
       std::nullopt,
       "forbidden path: " + p("outside/secret.txt")},
      {"pathExists", json::object(), "", std::nullopt,
       "invalid args `path` for command `pathExists`: command pathExists missing required key path"},
      {"pathExists",
       {{"path", 3}},
       "",
       std::nullopt,
       "invalid args `path` for command `pathExists`: invalid type: integer `3`, expected a string"},
      {"readFileBytes", {{"path", p("home/none.txt")}}, "", std::nullopt, "No such file or directory"},
      {"readFileBytes", {{"path", p("home/sub")}}, "", std::nullopt, "Is a directory"},
      {"readFileBytes", {{"path", p("home/link_out/secret.txt")}}, "", std::nullopt, "forbidden path: "},
      {"writeFileBytes", {{"path", p("home/missing-folder/f.bin")}}, "x", std::nullopt, "No such file or directory"},
      {"writeFileBytes", {{"path", p("home/../outside/w.bin")}}, "x", std::nullopt, "forbidden path: "},
      // A dangling link looks inside until it is followed.
      {"writeFileBytes", {{"path", p("home/dangling")}}, "x", std::nullopt, "forbidden path: " + p("home/dangling")},
      {"makeDir", {{"path", p("home/a/b/c")}, {"recursive", true}}, "", json(nullptr), ""},
      {"makeDir", {{"path", p("home/a/b/c")}, {"recursive", true}}, "", json(nullptr), ""},
      {"makeDir", {{"path", p("home/x/y")}}, "", std::nullopt, "No such file or directory"},
      {"makeDir", {{"path", p("home/sub")}, {"recursive", false}}, "", std::nullopt, "File exists"},
      {"makeDir", {{"path", p("home/one")}, {"recursive", nullptr}}, "", json(nullptr), ""},
      {"makeDir",
       {{"path", p("home/two")}, {"recursive", "yes"}},
       "",
       std::nullopt,
       "invalid args `recursive` for command `makeDir`: invalid type: string \"yes\", expected a boolean"},
      {"makeDir", {{"path", p("outside/new")}, {"recursive", true}}, "", std::nullopt, "forbidden path: "},
      // A scope root itself never goes, however it is named.
      {"removePath", {{"path", p("home")}, {"recursive", true}}, "", std::nullopt, "forbidden path: " + p("home")},
      {"removePath", {{"path", p("home/")}, {"recursive", true}}, "", std::nullopt, "forbidden path: "},
      {"removePath", {{"path", p("home/sub/..")}, {"recursive", true}}, "", std::nullopt, "forbidden path: "},
      {"removePath", {{"path", p("home/none")}}, "", std::nullopt, "No such file or directory"},
      {"removePath", {{"path", p("home/sub")}, {"recursive", false}}, "", json(nullptr), ""},  // empty: removed
      {"removePath", {{"path", p("home/a")}}, "", std::nullopt, "removePath failed for " + p("home/a")},
      {"removePath", {{"path", p("home/a")}, {"recursive", true}}, "", json(nullptr), ""},
      {"removePath", {{"path", p("home/link_out/secret.txt")}}, "", std::nullopt, "forbidden path: "},
      {"removePath", {{"path", p("home/../outside/secret.txt")}}, "", std::nullopt, "forbidden path: "},
      // The link itself goes; what it points to stays.
      {"removePath", {{"path", p("home/link_out")}, {"recursive", true}}, "", json(nullptr), ""},
      {"joinPath", {{"parts", {"/a", "b", "c.png"}}}, "", json("/a/b/c.png"), ""},
      {"joinPath", {{"parts", {"/a/", "", "b"}}}, "", json("/a/b"), ""},
      {"joinPath", {{"parts", {"/a", "/b"}}}, "", json("/b"), ""},
      {"joinPath", {{"parts", json::array()}}, "", json(""), ""},
      {"joinPath",
       {{"parts", "/a"}},
       "",
       std::nullopt,
       "invalid args `parts` for command `joinPath`: invalid type: string \"/a\", expected a sequence"},
      {"joinPath",
       {{"parts", {"/a", 1}}},
       "",
       std::nullopt,
       "invalid args `parts` for command `joinPath`: invalid type: integer `1`, expected a string"},
      {"joinPath", json::object(), "", std::nullopt,
       "invalid args `parts` for command `joinPath`: command joinPath missing required key parts"},
  };
  for (const auto& c : cases) {
    auto r = call(c.op, c.args, c.body);
    if (c.value) {
      ASSERT_TRUE(r.ok()) << c.op << " " << c.args.dump() << ": " << r.error();
      EXPECT_EQ(r.value().json, *c.value) << c.op << " " << c.args.dump();
    } else {
      ASSERT_FALSE(r.ok()) << c.op << " " << c.args.dump();
      // Only a part is compared, as many cases give just the system's reason and leave out the
      // text around it.
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
    }
  }
  // An error reply alone would not prove that nothing happened, so the targets of the refused
  // calls are checked on disk.
  EXPECT_FALSE(fs::exists(outside / "made-by-link.txt"));
  EXPECT_FALSE(fs::exists(outside / "w.bin"));
  EXPECT_FALSE(fs::exists(outside / "new"));
  EXPECT_EQ(read(outside / "secret.txt"), "secret");
  // symlink_status looks at the link itself. A plain exists() would follow it to the outside
  // folder, which must still be there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(home / "link_out")));
  EXPECT_FALSE(fs::exists(home / "a"));
  // Removed without `recursive`, which was allowed because the folder was empty.
  EXPECT_FALSE(fs::exists(home / "sub"));
  EXPECT_EQ(read(home / "inside.txt"), "inside");
}

TEST_F(ScopeFixture, AppCacheDirIsTheIdentifierUnderTheCacheFolder) {
  auto r = call("appCacheDir", json::object());
  ASSERT_TRUE(r.ok()) << r.error();
  // Built from the same cache folder and identifier the shell uses, so the check holds for any
  // user's home.
  EXPECT_EQ(r.value().json, (*shell::cache_dir() / std::string(shell::compiled_settings().identifier)).string());
}
