/*
 * Checks how a file offered by a page gets its name and its place in the downloads folder. The
 * first table sends suggested names through page_file_name and then numbered_file_name, and
 * compares the finished name. The second plants files, folders or links on the wanted name and
 * expects save_page_file to take the next free number without touching the folder beside it. The
 * last one checks the reasons given when saving fails. Name lengths are counted in bytes, which
 * matters for the Cyrillic cases.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include <functional>

#include "download_scratch.hpp"
#include "shell/page_downloads.hpp"

namespace {

namespace fs = std::filesystem;

// Repeats a whole string, because the fill constructor of std::string repeats a single byte and a
// Cyrillic letter takes two.
std::string times(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// `n` is the number added to the name; 0 leaves the name without one.
struct NameCase {
  std::string suggested;
  unsigned n;
  std::string expected;
};

TEST(PageFileName, PlainNamesCountedUpAndCutToTheLimit) {
  const std::string ya = "я";  // two bytes
  // The long cases follow from the 255-byte limit. ".csv" leaves 251 bytes, which hold 125
  // two-byte letters and make 254 in all, as half a letter may not fill the last byte. With " (1)"
  // 247 bytes are left, enough for 123 letters. In the last case "name." and 250 letters make
  // exactly 255. The number goes before the last extension only, so "archive.tar.gz" becomes
  // "archive.tar (1).gz".
  const NameCase cases[] = {
      {"packs-2026-03-05.csv", 0, "packs-2026-03-05.csv"},
      {"packs-2026-03-05.csv", 1, "packs-2026-03-05 (1).csv"},
      {"packs-2026-03-05.csv", 12, "packs-2026-03-05 (12).csv"},
      {"README", 1, "README (1)"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      // The page names a file, never a path.
      {"../../.bashrc", 0, ".._.._.bashrc"},
      {"/etc/passwd", 0, "_etc_passwd"},
      // Nothing, blanks or dots only name no file.
      {"", 0, "download"},
      {"  ", 1, "download (1)"},
      {".", 0, "download"},
      {"..", 0, "download"},
      {"....", 0, "download"},
      {" ... ", 0, "download"},
      {"....csv", 0, "....csv"},
      // Control characters inside the name are replaced; around it they are blanks.
      {"line\nbreak.csv", 0, "line_break.csv"},
      {"carriage\rreturn.csv", 0, "carriage_return.csv"},
      {"tab\tbell\x07" "del\x7f.csv", 0, "tab_bell_del_.csv"},
      {"next\xc2\x85line.csv", 0, "next_line.csv"},
      {"\nerrors.json\r\n", 0, "errors.json"},
      {"bad\xff.csv", 0, "bad\xef\xbf\xbd.csv"},
      // Too long for the file system (255 bytes): cut between characters, the extension kept.
      {times(ya, 150) + ".csv", 0, times(ya, 125) + ".csv"},
      {times(ya, 150) + ".csv", 1, times(ya, 123) + " (1).csv"},
      {"x" + times(ya, 199) + ".json", 0, "x" + times(ya, 124) + ".json"},
      {times("a", 4996) + ".csv", 0, times("a", 251) + ".csv"},
      {times("a", 4996) + ".csv", 3, times("a", 247) + " (3).csv"},
      // An extension that would take most of the room is cut with the name.
      {"name." + times("e", 300), 0, "name." + times("e", 250)},
  };
  for (const auto& c : cases) {
    // Cleaning comes first and the cut last, with the number already counted in, so that a
    // numbered name keeps to the limit as well.
    const std::string got = shell::numbered_file_name(shell::page_file_name(c.suggested), c.n, 255);
    EXPECT_EQ(got, c.expected) << "suggested: " << c.suggested << ", n: " << c.n;
    EXPECT_LE(got.size(), 255u);
    // A cut through the middle of a letter would leave invalid UTF-8, which a length check alone
    // would miss.
    EXPECT_TRUE(g_utf8_validate(got.data(), static_cast<gssize>(got.size()), nullptr)) << got;
  }
}

// What lies in the downloads folder before the save; `outside` is a folder
// beside it that the save must never reach.
struct SaveCase {
  // Names the case in failure messages.
  const char* what;
  std::string suggested;
  // Runs before the save and puts the obstacle in place; it gets both folders so that links can
  // lead from one to the other.
  std::function<void(const fs::path& downloads, const fs::path& outside)> plant;
  std::string expected;
};

TEST(SavePageFile, TakesTheFirstFreeNameAndNeverFollowsWhatIsThere) {
  const std::string long_name = times("ж", 202) + ".csv";  // 408 bytes
  // Whatever holds a name makes it taken, be it a file, a folder or a link with or without a
  // target. In the long case the obstacle bears the already cut name of 125 letters, so the save
  // has to shorten further to 123 to make room for " (1)".
  const SaveCase cases[] = {
      {"a free name", "export.csv", [](const fs::path&, const fs::path&) {}, "export.csv"},
      {"a file of that name", "export.csv",
       [](const fs::path& d, const fs::path&) { scratch::write(d / "export.csv", "old"); }, "export (1).csv"},
      {"a folder of that name", "export.csv",
       [](const fs::path& d, const fs::path&) { fs::create_directory(d / "export.csv"); }, "export (1).csv"},
      {"a link to a file outside", "export.csv",
       [](const fs::path& d, const fs::path& o) {
         scratch::write(o / "victim.csv", "victim");
         fs::create_symlink(o / "victim.csv", d / "export.csv");
       },
       "export (1).csv"},
      {"a dangling link", "export.csv",
       [](const fs::path& d, const fs::path& o) { fs::create_symlink(o / "planted.csv", d / "export.csv"); },
       "export (1).csv"},
      {"dangling links on the first two names", "export.csv",
       [](const fs::path& d, const fs::path& o) {
         // Neither target exists, so a check that follows links would call both names free and the
         // write would land outside.
         fs::create_symlink(o / "planted.csv", d / "export.csv");
         fs::create_symlink(o / "planted (1).csv", d / "export (1).csv");
       },
       "export (2).csv"},
      {"a link to the outside folder", "export.csv",
       [](const fs::path& d, const fs::path& o) { fs::create_directory_symlink(o, d / "export.csv"); },
       "export (1).csv"},
      {"a name too long, taken once", long_name,
       [](const fs::path& d, const fs::path&) { scratch::write(d / (times("ж", 125) + ".csv"), "old"); },
       times("ж", 123) + " (1).csv"},
      {"a name with a line break", "line\nbreak.csv", [](const fs::path&, const fs::path&) {}, "line_break.csv"},
  };
  // CRLF line ends and non-ASCII text would reveal any conversion during the copy.
  const std::string bytes = "id,title\r\n1,Первый\r\n";
  for (const auto& c : cases) {
    // A fresh folder for every case, so that earlier obstacles and saved files do not affect the
    // numbering.
    scratch::Dir dir;
    const fs::path downloads = dir / "Downloads", outside = dir / "outside";
    fs::create_directory(downloads);
    fs::create_directory(outside);
    scratch::write(dir / "source", bytes);
    c.plant(downloads, outside);
    // Taken after planting, so that a planted victim counts as expected and only what the save
    // adds or removes shows up.
    const auto before = scratch::names_in(outside);
    const std::string victim = fs::exists(outside / "victim.csv") ? scratch::read(outside / "victim.csv") : "";

    const auto saved = shell::save_page_file(dir / "source", downloads, c.suggested);
    ASSERT_TRUE(saved) << c.what << ": " << saved.error();
    EXPECT_EQ(saved.value(), downloads / c.expected) << c.what;
    // Looks at the saved entry without following it: a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(saved.value()))) << c.what;
    EXPECT_EQ(scratch::read(saved.value()), bytes) << c.what;
    EXPECT_EQ(scratch::names_in(outside), before) << c.what;
    // An overwritten victim would keep its name and pass the comparison of names, so its content
    // is compared too.
    if (!victim.empty()) EXPECT_EQ(scratch::read(outside / "victim.csv"), victim) << c.what;
  }
}

TEST(SavePageFile, SaysWhyNothingWasSaved) {
  scratch::Dir dir;
  scratch::write(dir / "source", "x");
  scratch::write(dir / "not-a-folder", "x");
  struct FailCase {
    fs::path source, folder;
    std::string reason;
  };
  // Each case has one thing wrong: the folder is missing, the folder is a file, or the source is
  // missing while the folder is usable. Only the source failure gets a leading explanation, which
  // tells the two sides apart.
  const FailCase cases[] = {
      {dir / "source", dir / "missing", "No such file or directory"},
      {dir / "source", dir / "not-a-folder", "Not a directory"},
      {dir / "gone", dir.path, "the downloaded file cannot be read: No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto saved = shell::save_page_file(c.source, c.folder, "export.csv");
    ASSERT_FALSE(saved) << c.folder;
    EXPECT_EQ(saved.error(), c.reason);
  }
  // The same two names as before, so the failed saves left no empty or half-written file.
  EXPECT_EQ(scratch::names_in(dir.path), (std::vector<std::string>{"not-a-folder", "source"}));
}

}  // namespace
