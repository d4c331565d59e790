/*
 * Checks the saved window state from text to window and back. The parse and format tests work on
 * strings alone and fix which JSON is accepted and which exact text is written. The file tests
 * save and load in a temporary folder of their own, including saves that cannot succeed, and count
 * the folder's entries to catch leftovers. The capture and restore tests use a fake window that
 * can be told which calls fail and that logs the setters it receives. An empty optional stands for
 * "no usable state" throughout.
 */
#include "lib/window_state.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "fake_window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using app_lib::WindowState;

// Owns a fresh folder for one test and removes it with its content when the test's scope ends,
// also when an ASSERT returns early.
struct TempDir {
  fs::path path;
  TempDir() {
    std::random_device rd;
    // The random number and the process id keep test processes running at the same time out of
    // each other's folders.
    path = fs::temp_directory_path() / ("lirvat-ws-" + std::to_string(rd()) + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing, as an exception
    // leaving a destructor would end the process.
    fs::remove_all(path, ec);
  }
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // next call sees the full text. Old content is replaced.
  std::ofstream(p, std::ios::binary) << text;
}

// One parser input with its result; an empty expected means that the text must be refused.
struct ParseCase {
  const char* name;
  // A std::string, not a char pointer, so that a text can hold NUL bytes.
  std::string text;
  std::optional<WindowState> expected;
};

// Fields in the order x, y, width, height, maximized, which is also the order of the array form.
const WindowState kSample{120, 64, 1280, 828, false};

TEST(WindowStateParse, AcceptedAndRefusedForms) {
  const std::vector<ParseCase> cases = {
      // Accepted.
      {"written form", R"({"x":120,"y":64,"width":1280,"height":828,"maximized":false})", kSample},
      {"any member order", R"({"maximized":false,"height":828,"width":1280,"y":64,"x":120})", kSample},
      {"blanks everywhere", " \t\r\n{ \"x\" : 120 ,\n\"y\":64,\t\"width\":1280,\"height\":828,\"maximized\":false }\r\n",
       kSample},
      {"extra member skipped", R"({"version":2,"x":120,"y":64,"width":1280,"height":828,"maximized":false})", kSample},
      {"extra members of every kind",
       R"({"a":{"b":[1,2.5e3,null,true,"s\"\\\u00e9"]},"n":null,"x":120,"y":64,"width":1280,"height":828,"maximized":false,"a":[]})",
       kSample},
      {"escaped key names a field", R"({"\u0078":120,"y":64,"width":1280,"height":828,"maximized":false})", kSample},
      {"array form", "[120,64,1280,828,true]", WindowState{120, 64, 1280, 828, true}},
      {"array with blanks", "[ 120 , 64 , 1280 , 828 , false ]", kSample},
      {"negative position", R"({"x":-1920,"y":-1080,"width":800,"height":600,"maximized":false})",
       WindowState{-1920, -1080, 800, 600, false}},
      {"extreme values", "[-2147483648,2147483647,4294967295,0,true]",
       WindowState{-2147483648, 2147483647, 4294967295u, 0, true}},
      {"negative zero", "[-0,0,0,0,false]", WindowState{0, 0, 0, 0, false}},
      // Refused.
      {"maximized as number", R"({"x":120,"y":64,"width":1280,"height":828,"maximized":1})", std::nullopt},
      {"fraction", R"({"x":120,"y":64,"width":1280.0,"height":828,"maximized":false})", std::nullopt},
      {"exponent", R"({"x":120,"y":64,"width":1e3,"height":828,"maximized":false})", std::nullopt},
      {"negative width", R"({"x":120,"y":64,"width":-5,"height":828,"maximized":false})", std::nullopt},
      {"quoted number", R"({"x":"120","y":64,"width":1280,"height":828,"maximized":false})", std::nullopt},
      {"null value", R"({"x":null,"y":64,"width":1280,"height":828,"maximized":false})", std::nullopt},
      {"missing key", R"({"x":120,"y":64,"width":1280,"maximized":false})", std::nullopt},
      {"repeated key", R"({"x":120,"x":120,"y":64,"width":1280,"height":828,"maximized":false})", std::nullopt},
      {"x above range", "[2147483648,0,0,0,false]", std::nullopt},
      {"y below range", "[0,-2147483649,0,0,false]", std::nullopt},
      {"height above range", "[0,0,0,4294967296,false]", std::nullopt},
      {"huge number", "[0,0,0,99999999999999999999999,false]", std::nullopt},
      {"leading zero", "[0,0,01,0,false]", std::nullopt},
      {"plus sign", "[+1,0,0,0,false]", std::nullopt},
      {"short array", "[120,64,1280,828]", std::nullopt},
      {"long array", "[120,64,1280,828,false,1]", std::nullopt},
      {"trailing comma", R"({"x":120,"y":64,"width":1280,"height":828,"maximized":false,})", std::nullopt},
      {"text after value", R"({"x":120,"y":64,"width":1280,"height":828,"maximized":false} x)", std::nullopt},
      {"second value", "[120,64,1280,828,false][1]", std::nullopt},
      {"capitalised true", "[120,64,1280,828,True]", std::nullopt},
      {"broken skipped member", R"({"v":[1,,2],"x":120,"y":64,"width":1280,"height":828,"maximized":false})",
       std::nullopt},
      {"bad escape in skipped member", R"({"v":"\q","x":120,"y":64,"width":1280,"height":828,"maximized":false})",
       std::nullopt},
      {"lone surrogate escape", R"({"\ud800":1,"x":120,"y":64,"width":1280,"height":828,"maximized":false})",
       std::nullopt},
      {"invalid UTF-8", "{\"\xff\":1,\"x\":120,\"y\":64,\"width\":1280,\"height\":828,\"maximized\":false}",
       std::nullopt},
      {"empty text", "", std::nullopt},
      {"bare number", "120", std::nullopt},
      {"deep nesting", R"({"v":)" + std::string(100000, '[') + std::string(100000, ']') +
                           R"(,"x":120,"y":64,"width":1280,"height":828,"maximized":false})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // The case name is printed on a mismatch, since the texts themselves can be very long.
    EXPECT_EQ(app_lib::parse_window_state(c.text), c.expected) << c.name;
  }
}

// Where the JSON library is more lenient than the file's form, or stops
// nesting on its own terms: the exact edges.
TEST(WindowStateParse, EdgesOfTheForm) {
  // Levels counts the arrays inside "v"; the object around them adds one more. The deepest
  // accepted text has 127 arrays plus the object, 128 levels in total, and one more array tips it
  // over.
  const auto nested = [](int levels) {
    return R"({"v":)" + std::string(static_cast<std::size_t>(levels), '[') + "0" +
           std::string(static_cast<std::size_t>(levels), ']') +
           R"(,"x":120,"y":64,"width":1280,"height":828,"maximized":false})";
  };
  // Many numbers past the range in a skipped member: each read as 0.
  std::string many_overflows = R"({"v":[1e999)";
  // Starts at 1 because the opening string already holds the first number, which makes 20000 in
  // total.
  for (int k = 1; k < 20000; ++k) many_overflows += ",1e999";
  many_overflows += R"(],"x":120,"y":64,"width":1280,"height":828,"maximized":false})";
  // Long runs of number characters, broken off or whole: each read once.
  const auto member = [](const std::string& value) {
    return R"({"v":)" + value + R"(,"x":120,"y":64,"width":1280,"height":828,"maximized":false})";
  };
  // Long enough for repeated scanning to show: starting over at each digit would take about 199000
  // * 199000 / 2, or 20 billion, steps.
  const std::string run(199000, '1');
  // A number too large for a double is tolerated in a skipped member but refused in a field. The
  // tolerance must not hide bad syntax: 2e308e0, 2e308.5 and -1e999-1 are refused though they
  // begin with such a number. Nor may it be confused by strings that contain 1e999. The texts with
  // a NUL carry the s suffix, which keeps the NUL and what follows; as a plain literal,
  // "[0,0,0,0,true]\0garbage" would end at the bracket and be a valid array.
  const std::vector<ParseCase> cases = {
      {"long run of digits broken off by a point", member(run + "."), std::nullopt},
      {"long run of digits broken off by an exponent", member(run + "e"), std::nullopt},
      {"long run of minus signs", member(std::string(199000, '-')), std::nullopt},
      {"long run of digits with a fraction, skipped", member("0." + run), kSample},
      {"long run of digits past a double's range, skipped", member(run), kSample},
      {"byte-order mark", "\xEF\xBB\xBF[120,64,1280,828,false]", std::nullopt},
      {"skipped member 127 arrays deep", nested(127), kSample},
      {"skipped member 128 arrays deep", nested(128), std::nullopt},
      {"comment", "[120,64,1280,828,false] // saved", std::nullopt},
      {"array in a field", R"({"x":[120],"y":64,"width":1280,"height":828,"maximized":false})", std::nullopt},
      {"escaped key repeats a field", R"({"x":120,"\u0078":1,"y":64,"width":1280,"height":828,"maximized":false})",
       std::nullopt},
      {"number past a double's range in skipped members",
       R"({"v":1e400,"w":[[-2E+999]],"x":120,"y":64,"width":1280,"height":828,"maximized":false})", kSample},
      {"number past a double's range in a field", R"({"x":1e400,"y":64,"width":1280,"height":828,"maximized":false})",
       std::nullopt},
      {"number past a double's range in the array", "[120,64,1e400,828,false]", std::nullopt},
      {"whole number past a double's range in a skipped member",
       R"({"v":)" + std::string(400, '9') + R"(,"x":120,"y":64,"width":1280,"height":828,"maximized":false})", kSample},
      {"many numbers past a double's range in a skipped member", many_overflows, kSample},
      {"number characters right after a number past a double's range",
       R"({"":2e308e0,"x":0,"y":0,"width":0,"height":0,"maximized":true})", std::nullopt},
      {"fraction right after a number past a double's range",
       R"({"":2e308.5,"x":0,"y":0,"width":0,"height":0,"maximized":true})", std::nullopt},
      {"sign right after a number past a double's range",
       R"({"":-1e999-1,"x":0,"y":0,"width":0,"height":0,"maximized":true})", std::nullopt},
      {"number past a double's range after strings that hold one",
       R"({"1e999":"\"1e999","w":1e999,"x":120,"y":64,"width":1280,"height":828,"maximized":false})", kSample},
      {"NUL then text after the value", "[0,0,0,0,true]\0garbage"s, std::nullopt},
      {"NUL after the value", "[0,0,0,0,true]\0"s, std::nullopt},
      {"NUL in a skipped string", "{\"v\":\"\0\",\"x\":120,\"y\":64,\"width\":1280,\"height\":828,\"maximized\":false}"s,
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app_lib::parse_window_state(c.text), c.expected) << c.name;
  }
}

// The text has no blanks and a fixed member order, so equal states give equal bytes and the file
// tests can compare whole contents.
TEST(WindowStateFormat, CompactFixedOrder) {
  EXPECT_EQ(app_lib::format_window_state(kSample), R"({"x":120,"y":64,"width":1280,"height":828,"maximized":false})");
  // Both ends of the ranges: the lowest x must keep its sign, and the largest width must not turn
  // into -1 by passing through a signed 32-bit type.
  EXPECT_EQ(app_lib::format_window_state({-2147483648, -5, 4294967295u, 0, true}),
            R"({"x":-2147483648,"y":-5,"width":4294967295,"height":0,"maximized":true})");
}

TEST(WindowStatePath, UnderApplicationFolder) {
  // Just the last two parts of the path are checked, since what comes before them depends on the
  // environment.
  const fs::path p = app_lib::get_state_path();
  EXPECT_EQ(p.filename(), "window_state.json");
  EXPECT_EQ(p.parent_path().filename(), "lirvat");
}

TEST(WindowStateFile, SaveCreatesFolderAndLoadReadsItBack) {
  TempDir dir;
  // The subfolder does not exist yet, so the save has to create it.
  const fs::path file = dir.path / "lirvat" / "window_state.json";
  const WindowState state{-1280, -20, 1920, 1080, true};
  app_lib::save_window_state_to(file, state);
  // The file holds exactly the formatted text, without a trailing newline.
  EXPECT_EQ(read_file(file), app_lib::format_window_state(state));
  EXPECT_EQ(app_lib::load_window_state_from(file), state);
  // Nothing but the state file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// The three ways to have no state are an absent file, a cut-off text and a folder in the file's
// place. Each must give an empty optional; an exception would fail the test.
TEST(WindowStateFile, UnusableFilesLoadNothing) {
  TempDir dir;
  const fs::path file = dir.path / "window_state.json";
  EXPECT_EQ(app_lib::load_window_state_from(file), std::nullopt);  // absent
  write_file(file, "{\"x\":1");
  EXPECT_EQ(app_lib::load_window_state_from(file), std::nullopt);
  // The file has to go first, because a folder cannot be created under a name that a file holds.
  fs::remove(file);
  fs::create_directory(file);  // a folder where the file should be
  EXPECT_EQ(app_lib::load_window_state_from(file), std::nullopt);
}

// A save that cannot be completed (here: the file-size limit stops the
// write) must leave the previous state file whole.
TEST(WindowStateFile, FailedSaveKeepsPreviousFile) {
  TempDir dir;
  const fs::path file = dir.path / "window_state.json";
  // This save runs without the lowered limit, so there is a complete earlier file to protect.
  app_lib::save_window_state_to(file, kSample);
  const std::string before = read_file(file);

  // The limit and the signal handler belong to the whole process, so the old values are kept and
  // put back after the save.
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
  // the write fails with an error that the save can handle.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Lowers the soft limit alone: a process may raise that again up to the hard limit, while a
  // lowered hard limit would need privileges to undo. The new state takes 51 bytes as text, so 10
  // bytes stop the write part-way.
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  app_lib::save_window_state_to(file, WindowState{1, 2, 3, 4, true});
  // Restored before the checks below, so that output the test program writes to files is not held
  // to 10 bytes.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  // Writing straight into the old file would have cut it short, and the comparison would show it.
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(WindowStateFile, SaveOverAFolderLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir.path / "window_state.json";
  // The folder under the state file's name has an entry in it, so it cannot be replaced as an
  // empty one might be.
  fs::create_directories(file / "occupied");
  app_lib::save_window_state_to(file, kSample);
  EXPECT_TRUE(fs::is_directory(file));
  // The folder itself is the one entry; a second would be a temporary file that the failed save
  // left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// Position and size are essential, so a failure of either gives no state at all. The maximized
// flag is optional and falls back to false.
TEST(WindowStateCapture, ReadsFrameGeometryAndToleratesMaximizedFailure) {
  struct Case {
    const char* name;
    // Names of the getters that should fail, without arguments.
    std::vector<std::string> failing;
    std::optional<WindowState> expected;
  };
  const std::vector<Case> cases = {
      {"all readable", {}, WindowState{120, 64, 1280, 828, true}},
      {"position fails", {"outer_position"}, std::nullopt},
      {"size fails", {"outer_size"}, std::nullopt},
      {"maximized fails", {"is_maximized"}, WindowState{120, 64, 1280, 828, false}},
  };
  for (const auto& c : cases) {
    test_support::FakeWindow w;
    // Set to true so that the failing case shows the fallback: the expected false cannot come from
    // the window's real value. The expected geometry comes from the fake's own defaults, which the
    // test leaves alone.
    w.maximized = true;
    w.failing = c.failing;
    EXPECT_EQ(app_lib::capture_window_state(w), c.expected) << c.name;
  }
}

// The order is position, size, then maximize, and a failed step does not stop the later ones.
// Maximize is called just for a state that has the flag set.
TEST(WindowStateRestore, AppliesEachStepWhateverFails) {
  struct Case {
    const char* name;
    WindowState state;
    // Full call texts with their arguments, in the form of the log, unlike the bare names in the
    // capture test.
    std::vector<std::string> failing;
    // The expected log. It also contains the calls that fail, so it shows what was attempted and
    // not what took effect.
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"unmaximized", kSample, {}, {"set_outer_position 120,64", "set_outer_size 1280x828"}},
      {"maximized", {-10, -20, 300, 200, true}, {}, {"set_outer_position -10,-20", "set_outer_size 300x200", "maximize"}},
      {"position fails",
       {1, 2, 3, 4, true},
       {"set_outer_position 1,2"},
       {"set_outer_position 1,2", "set_outer_size 3x4", "maximize"}},
      {"size fails",
       {1, 2, 3, 4, true},
       {"set_outer_size 3x4"},
       {"set_outer_position 1,2", "set_outer_size 3x4", "maximize"}},
  };
  for (const auto& c : cases) {
    test_support::FakeWindow w;
    w.failing = c.failing;
    app_lib::apply_window_state(w, c.state);
    EXPECT_EQ(w.calls, c.calls) << c.name;
  }
}

TEST(WindowStateRestore, NothingWithoutUsableFile) {
  TempDir dir;
  const fs::path file = dir.path / "window_state.json";
  // One window serves the three restores, so its log adds up over them.
  test_support::FakeWindow w;
  app_lib::restore_window_state(w, file);
  // Well-formed JSON, but the last element is a number where a boolean is required, so the text is
  // refused as a whole and even the valid position is not applied.
  write_file(file, "[1,2,3,4,1]");
  app_lib::restore_window_state(w, file);
  // Covers both calls above, the one with no file and the one with a refused file.
  EXPECT_TRUE(w.calls.empty());
  // Differs from the refused text in the last element alone, which ties the earlier silence to
  // that element and not to the path or the window.
  write_file(file, "[1,2,3,4,true]");
  app_lib::restore_window_state(w, file);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"set_outer_position 1,2", "set_outer_size 3x4", "maximize"}));
}

}  // namespace
