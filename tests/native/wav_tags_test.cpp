/*
 * Builds RIFF/WAVE files as byte strings, runs write_wav_tags on them in a scratch folder, and
 * compares what is on disk afterwards. The helpers build on each other: u32 feeds chunk and sub,
 * these feed info, and tagged joins the chunks that should survive with a fresh tag list to give
 * the whole expected file. The fixture's tag() does the write, tag and read round trip for
 * successful cases. The tests of refused or failed writes call write_wav_tags directly, then check
 * that the file kept its content or size.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "audio_metadata/audio_metadata.hpp"
#include "download_scratch.hpp"

namespace fs = std::filesystem;
using audio_metadata::write_wav_tags;

namespace {

// Least significant byte first, as RIFF stores its sizes: 82 becomes 52 00 00 00 in hex.
std::string u32(std::uint32_t v) {
  std::string s;
  for (int shift = 0; shift < 32; shift += 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
  return s;
}

// A chunk as it sits in a file: id, size field, data, and a pad byte if asked.
std::string chunk(const std::string& id, const std::string& data, bool pad = true) {
  // The size field counts the data alone, without the 8 header bytes or the pad byte.
  std::string out = id + u32(static_cast<std::uint32_t>(data.size())) + data;
  if (pad && data.size() % 2 == 1) out.push_back('\0');
  return out;
}

// The size field defaults to 0, which is wrong for these inputs on purpose of no test: the
// expected output carries a size computed afresh in tagged().
std::string riff(const std::string& chunks, std::uint32_t size_field = 0) {
  return "RIFF" + u32(size_field) + "WAVE" + chunks;
}

// Expected form of one text entry. The size counts the text and its terminating NUL but not the
// pad, so "ab" has size 3 and takes 8 + 3 + 1 = 12 bytes, while "c" has size 2 and takes 10.
std::string sub(const std::string& id, const std::string& text) {
  std::string out = id + u32(static_cast<std::uint32_t>(text.size() + 1)) + text + '\0';
  if (text.size() % 2 == 0) out.push_back('\0');
  return out;
}

// The order title, artist, comment is part of the expected bytes. Each entry has even length, so
// the LIST needs no pad of its own.
std::string info(const std::string& title, const std::string& artist, const std::string& comment) {
  return chunk("LIST", "INFO" + sub("INAM", title) + sub("IART", artist) + sub("ICMT", comment));
}

// The whole expected output: fixed RIFF size, kept chunks, new LIST at the end.
std::string tagged(const std::string& kept, const std::string& t, const std::string& a, const std::string& c) {
  // The RIFF size counts "WAVE" (4 bytes) and the chunks, but not "RIFF" or the size field itself.
  const std::string area = kept + info(t, a, c);
  return riff(area, static_cast<std::uint32_t>(4 + area.size()));
}

// The length 16 is given because the literal holds NUL bytes, at which a plain conversion would
// stop. With its header the chunk takes 24 bytes.
const std::string fmt16 = chunk("fmt ", std::string("\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16));

class WavTags : public ::testing::Test {
 protected:
  // Must be declared before file, whose initializer uses it.
  scratch::Dir dir;
  fs::path file = dir / "s.wav";

  // Replaces the file's content with input, tags it and returns the new bytes. The file stays on
  // disk, so a test can read it again before the next call.
  std::string tag(const std::string& input, const std::string& t = "Ti", const std::string& a = "A",
                  const std::string& c = "Com") {
    scratch::write(file, input);
    auto done = write_wav_tags(file.string(), t, a, c);
    // The streamed error() is evaluated only if the expectation fails, so it is not called on a
    // success.
    EXPECT_TRUE(done) << done.error();
    return scratch::read(file);
  }
};

TEST_F(WavTags, SubChunksAreTerminatedAndPaddedToEvenLength) {
  // Written out as literal bytes, independent of sub(). Sizes count bytes, not letters: the
  // Cyrillic text has 3 letters but 6 UTF-8 bytes, so its size is 7 with the NUL.
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"Kick", std::string("INAM\x05\x00\x00\x00Kick\x00\x00", 14)},
      {"Hat", std::string("INAM\x04\x00\x00\x00Hat\x00", 12)},
      {"", std::string("INAM\x01\x00\x00\x00\x00\x00", 10)},
      {"Бас", std::string("INAM\x07\x00\x00\x00", 8) + "Бас" + std::string("\x00\x00", 2)},
  };
  for (const auto& c : cases) {
    // Existing content shows that the call appends and does not overwrite.
    std::string buffer = "xx";
    audio_metadata::append_riff_subchunk(buffer, "INAM", c.text);
    EXPECT_EQ(buffer, "xx" + c.bytes) << c.text;
  }
}

TEST_F(WavTags, ChunkLayoutsComeBackByteForByte) {
  const std::string data4 = chunk("data", "abcd");
  const std::string old_info = info("old", "old", "old");
  // A LIST whose type is not INFO, so it has to survive tagging.
  const std::string adtl = chunk("LIST", "adtl" + chunk("labl", "xyz1"));
  // Old INFO lists vanish wherever they stand, while other chunks keep their order and bytes, even
  // with a size that runs past the end. A chunk header takes 8 bytes, so a tail of 7 or fewer
  // cannot be a chunk and is dropped. The 13- and 19-byte inputs are the 12-byte file header plus
  // 1 and 7 such bytes.
  const struct {
    const char* what;
    std::string input;
    std::string kept;  // chunk area expected before the new LIST
  } cases[] = {
      {"bare header", riff("", 999), ""},
      {"info lists before and after data", riff(old_info + fmt16 + data4 + old_info), fmt16 + data4},
      {"adtl list stays in place", riff(fmt16 + adtl + data4), fmt16 + adtl + data4},
      {"odd chunk with pad byte", riff(chunk("junk", "abc") + data4), chunk("junk", "abc") + data4},
      {"pad byte copied whatever it holds", riff("junk" + u32(3) + "abcZ" + data4), "junk" + u32(3) + "abcZ" + data4},
      {"odd chunk ends the file unpadded", riff(fmt16 + chunk("data", "abc", false)), fmt16 + chunk("data", "abc", false)},
      {"data size past the end", riff(fmt16 + "data" + u32(1000) + "abcd"), fmt16 + "data" + u32(1000) + "abcd"},
      {"LIST too short for its type", riff(fmt16 + "LIST" + u32(4) + "IN"), fmt16 + "LIST" + u32(4) + "IN"},
      {"short tail dropped", riff(fmt16 + "1234567"), fmt16},
      {"13 bytes lose the rest", riff("x"), ""},
      {"19 bytes lose the rest", riff("1234567"), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tag(c.input), tagged(c.kept, "Ti", "A", "Com")) << c.what;
  }
}

TEST_F(WavTags, FortyFourByteFileComesBackNinetyBytes) {
  // 12 bytes of file header, 24 of format chunk and 8 of empty data chunk make 44; the size field
  // is 44 - 8 = 36.
  const std::string input = riff(fmt16 + chunk("data", ""), 36);
  ASSERT_EQ(input.size(), 44u);
  const std::string out = tag(input, "ab", "c", "def");
  ASSERT_EQ(out.size(), 90u);
  // The list data is 4 + 12 + 10 + 12 = 38 bytes, so the file grows by 8 + 38 to 90, and the RIFF
  // size is 90 - 8 = 82.
  EXPECT_EQ(out.substr(4, 4), u32(82));
  EXPECT_EQ(out.substr(12, 32), input.substr(12, 32));
  EXPECT_EQ(out.substr(44, 4), "LIST");
  EXPECT_EQ(out.substr(48, 4), u32(38));
  EXPECT_EQ(out.substr(52), "INFO" + sub("INAM", "ab") + sub("IART", "c") + sub("ICMT", "def"));
  EXPECT_EQ(sub("INAM", "ab").size(), 12u);
  EXPECT_EQ(sub("IART", "c").size(), 10u);
  EXPECT_EQ(sub("ICMT", "def").size(), 12u);
}

TEST_F(WavTags, RewritingAWellFormedFileIsIdempotent) {
  const std::string inputs[] = {
      riff(fmt16 + chunk("data", "abcdef")),
      riff(fmt16 + chunk("data", "abc") + chunk("LIST", "adtl" + chunk("note", "n")) + info("x", "y", "z")),
  };
  for (const auto& input : inputs) {
    tag(input, "first", "one", "c1");
    // Reads the already tagged file before tag() overwrites it. The second pass must drop the
    // first pass's list and end up equal to tagging the input once.
    const std::string twice = tag(scratch::read(file), "second", "two", "c2");
    EXPECT_EQ(twice, tag(input, "second", "two", "c2"));
  }
}

TEST_F(WavTags, RefusedFilesStayUnchanged) {
  const struct {
    // In turn: an empty file, 11 bytes where the header needs 12, two other container ids, and a
    // RIFF file of another type.
    std::string input;
  } cases[] = {{""}, {"RIFF1234WAV"}, {"RIFX" + u32(4) + "WAVE"}, {"RF64" + u32(4) + "WAVE"}, {"RIFF" + u32(4) + "AVI "}};
  for (const auto& c : cases) {
    scratch::write(file, c.input);
    auto done = write_wav_tags(file.string(), "t", "a", "c");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "not a valid RIFF/WAVE file");
    EXPECT_EQ(scratch::read(file), c.input);
  }
  auto missing = write_wav_tags((dir / "missing.wav").string(), "t", "a", "c");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "read wav failed: No such file or directory");
  // A failed read must not leave a new file behind.
  EXPECT_FALSE(fs::exists(dir / "missing.wav"));
  fs::create_directory(dir / "folder.wav");
  auto folder = write_wav_tags((dir / "folder.wav").string(), "t", "a", "c");
  ASSERT_FALSE(folder);
  // Just the prefix is compared, which leaves the system's own reason open.
  EXPECT_EQ(folder.error().rfind("read wav failed: ", 0), 0u) << folder.error();
}

TEST_F(WavTags, KeepsPermissionsAndRewritesTheFileBehindALink) {
  const std::string input = riff(fmt16 + chunk("data", "ab"));
  scratch::write(file, input);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Tagging goes through the link. The link must stay a link and its target get the new bytes,
  // which replacing the link itself with a new file would break.
  fs::create_symlink(file, dir / "link.wav");
  ASSERT_TRUE(write_wav_tags((dir / "link.wav").string(), "t", "a", "c"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
  EXPECT_EQ(scratch::read(file), tagged(fmt16 + chunk("data", "ab"), "t", "a", "c"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Exactly these two names, so no temporary file remains.
  EXPECT_EQ(scratch::names_in(dir.path), (std::vector<std::string>{"link.wav", "s.wav"}));
}

TEST_F(WavTags, AFailedWriteLeavesTheFileAsItWas) {
  // The output cannot be written past 64 KiB in this child; the file to tag
  // is larger, so the write fails part-way.
  const std::string input = riff(fmt16 + chunk("data", std::string(100000, 'x')));
  scratch::write(file, input);
  // The size limit is set in a child, so the test process keeps its own. The child leaves through
  // _exit, which skips destructors and thus does not remove the scratch folder the parent still
  // checks.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past this limit returns an error instead of ending the child.
    rlimit limit{65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto done = write_wav_tags(file.string(), "t", "a", "c");
    ::_exit(!done && done.error() == "write wav failed: File too large" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit status 0 stands for the expected error message; a child ended by a signal fails the first
  // half.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(scratch::read(file), input);
  EXPECT_EQ(scratch::names_in(dir.path), std::vector<std::string>{"s.wav"});
}

TEST_F(WavTags, RefusesToGrowPastTheRiffSizeLimit) {
  // A sparse file just under 4 GiB: its chunk sizes fit, the tagged copy would not.
  const std::uint64_t size = 0xFFFFFFF0ull;
  // The data size leaves out the 12-byte file header and the 8-byte chunk header, 20 in all.
  // Tagging would add 58 bytes, giving a RIFF size of 4294967280 + 58 - 8 = 4294967330, which is
  // above the 32-bit maximum of 4294967295.
  scratch::write(file, riff("data" + u32(static_cast<std::uint32_t>(size - 20))));
  fs::resize_file(file, size);
  auto done = write_wav_tags(file.string(), "title", "artist", "comment");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().rfind("write wav failed: ", 0), 0u) << done.error();
  // Compares the size alone, which avoids reading almost 4 GiB back.
  EXPECT_EQ(fs::file_size(file), size);
  EXPECT_EQ(scratch::names_in(dir.path), std::vector<std::string>{"s.wav"});
}

}  // namespace
