#include <gtest/gtest.h>

#include <set>

#include "shell/page_downloads.hpp"

namespace {

namespace fs = std::filesystem;

struct FreeNameCase {
  const char* suggested;
  std::set<std::string> taken;
  const char* expected;
};

TEST(FreeDownloadPath, KeepsTheNameOrCountsUpBeforeTheExtension) {
  const FreeNameCase cases[] = {
      {"packs-2026-03-05.csv", {}, "packs-2026-03-05.csv"},
      {"packs-2026-03-05.csv", {"packs-2026-03-05.csv"}, "packs-2026-03-05 (1).csv"},
      {"packs-2026-03-05.csv", {"packs-2026-03-05.csv", "packs-2026-03-05 (1).csv"}, "packs-2026-03-05 (2).csv"},
      {"errors.json", {"errors (1).json"}, "errors.json"},
      {"README", {"README"}, "README (1)"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      // The page names a file, never a path.
      {"../../.bashrc", {}, ".._.._.bashrc"},
      {"/etc/passwd", {}, "_etc_passwd"},
      {"", {}, "download"},
      {"..", {}, "download"},
      {"  ", {"download"}, "download (1)"},
  };
  const fs::path folder = "/home/u/Downloads";
  for (const auto& c : cases) {
    const fs::path got = shell::free_download_path(folder, c.suggested, [&](const fs::path& p) {
      EXPECT_EQ(p.parent_path(), folder);
      return c.taken.contains(p.filename().string());
    });
    EXPECT_EQ(got, folder / c.expected) << "suggested: " << c.suggested;
  }
}

}  // namespace
