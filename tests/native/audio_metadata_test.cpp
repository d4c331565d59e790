/*
 * Drives the tag writer through real files in scratch folders and judges it by the bytes left on
 * disk, the error text and the log lines. The extension picks the writer, so the first test pins
 * how it is cut from a path; later ones cover skipped formats, files without write permission and
 * several threads on one file. The dispatch tests share a fixture that hooks a text stream into
 * the library's own logger for the length of a test. The rights test also needs the sox and flac
 * command line tools to make its inputs.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>
#include <vector>

#include "audio_metadata/audio_metadata.hpp"
#include "download_scratch.hpp"
#include "shell/settings.hpp"

namespace fs = std::filesystem;

namespace {

// A leading dot marks a hidden name and not an extension, so ".wav" gives nothing, while "..mp3"
// has its last dot at index 1 and gives "mp3". A trailing slash is dropped before the search.
// Lower-casing reaches beyond ASCII, and an extension that is not valid UTF-8 counts as none.
TEST(AudioExtension, LowerCasedPartAfterTheLastDot) {
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {
      {"/music/Kick.MP3", "mp3"},   {"Pad.Flac", "flac"},        {"a.tar.GZ", "gz"},
      {"/music/.mp3", ""},          {".wav", ""},                {"name.", ""},
      {"noext", ""},                {"/dir.d/noext", ""},        {"..mp3", "mp3"},
      {"/x/take.wav/", "wav"},      {"bad.\xFF\xFE", ""},        {"Loop.ÄÖ", "äö"},
      {"", ""},                     {"/x/..", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_metadata::file_extension(c.path), c.extension) << c.path;
}

// The expected text is built from the compiled site address, so the test holds for whatever site
// the build is configured with.
TEST(AudioComment, PointsAtTheSamplePage) {
  EXPECT_EQ(audio_metadata::sample_comment("42"),
            "Downloaded from " + std::string(shell::compiled_settings().site_url) + "/sample/42");
}

class AudioDispatch : public ::testing::Test {
 protected:
  scratch::Dir dir;
  // The sink added in SetUp writes into this stream by reference, so it has to be detached before
  // the fixture is destroyed.
  std::ostringstream lines;

  void SetUp() override {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    // Logger name, level and text, with no time stamp, so that whole lines can be compared.
    sink->set_pattern("%n|%l|%v");
    audio_metadata::logger()->sinks().push_back(sink);
  }
  // The logger outlives the test. A sink left in it would write into a destroyed stream at the
  // next log call.
  void TearDown() override { audio_metadata::logger()->sinks().clear(); }
};

TEST_F(AudioDispatch, SkippedFormatsStayByteForByteAndAreLogged) {
  // The explicit length of 12 keeps the NUL bytes of the size field; taken as a plain C string the
  // text would end right after \x04. The size 4 covers just the word WAVE, so the file has no
  // chunks.
  const std::string wav = std::string("RIFF\x04\x00\x00\x00WAVE", 12);
  const struct {
    const char* name;
    std::string line;  // after the logger's name and level
  } cases[] = {
      {"loop.ogg", "[audio_metadata] OGG tag write not fully implemented (the Ogg library in use can only decode), "
                   "skipping: {path}"},
      {"Loop.OGG", "[audio_metadata] OGG tag write not fully implemented (the Ogg library in use can only decode), "
                   "skipping: {path}"},
      {".wav", "[audio_metadata] skipping unsupported format: "},
      {"take.", "[audio_metadata] skipping unsupported format: "},
      {"noext", "[audio_metadata] skipping unsupported format: "},
      {"x.wave", "[audio_metadata] skipping unsupported format: wave"},
      {"x.AIFF", "[audio_metadata] skipping unsupported format: aiff"},
      {"x.m4a", "[audio_metadata] skipping unsupported format: m4a"},
  };
  for (const auto& c : cases) {
    // Drops the line of the case before, so the comparison below sees the output of one call.
    lines.str("");
    const fs::path file = dir / c.name;
    scratch::write(file, wav);
    // A format that is skipped still counts as success; the log line is the sole sign that no tag
    // was written.
    ASSERT_TRUE(audio_metadata::write_audio_metadata(file.string(), "t", "a", "1")) << c.name;
    EXPECT_EQ(scratch::read(file), wav) << c.name;
    std::string expected = c.line;
    // The scratch path is known only at run time, so it takes the place of the 6 characters of
    // "{path}" here.
    if (auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, file.string());
    EXPECT_EQ(lines.str(), "app_lib::audio_metadata|info|" + expected + "\n") << c.name;
  }
}

TEST_F(AudioDispatch, ExtensionCaseDoesNotMatter) {
  const std::string wav = std::string("RIFF\x04\x00\x00\x00WAVE", 12);
  scratch::write(dir / "LOUD.WAV", wav);
  ASSERT_TRUE(audio_metadata::write_audio_metadata((dir / "LOUD.WAV").string(), "Title", "Pack", "42"));
  const std::string out = scratch::read(dir / "LOUD.WAV");
  // The tag text is stored as plain bytes, so a search of the raw file finds it.
  EXPECT_NE(out.find("Title"), std::string::npos);
  EXPECT_NE(out.find(audio_metadata::sample_comment("42")), std::string::npos);

  scratch::write(dir / "Up.Mp3", "not really audio");
  ASSERT_TRUE(audio_metadata::write_audio_metadata((dir / "Up.Mp3").string(), "t", "a", "1"));
  // The MP3 writer does not ask whether the content is audio: it puts an ID3 tag in front, whose
  // version byte 4 follows the three letters.
  EXPECT_EQ(scratch::read(dir / "Up.Mp3").substr(0, 4), std::string("ID3\x04", 4));

  // The FLAC writer is the one that answers for a mixed-case extension.
  scratch::write(dir / "Pad.Flac", "not a flac stream");
  auto flac = audio_metadata::write_audio_metadata((dir / "Pad.Flac").string(), "t", "a", "1");
  ASSERT_FALSE(flac);
  EXPECT_EQ(flac.error(), "libFLAC read failed: FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE");
  // The three writers reached here log nothing, not even the failing one: its error travels in the
  // return value alone.
  EXPECT_EQ(lines.str(), "");
}

// The file is read-only, its folder is not: writing a copy beside it and
// renaming it over the file would need only the folder's rights.
TEST(TagWriteRights, AFileTheUserMayNotWriteStaysAsItWas) {
  scratch::Dir fixtures;
  const fs::path wav = fixtures / "tone.wav", flac = fixtures / "tone.flac";
  // A tenth of a second of tone, encoded by the real tool, gives a stream that libFLAC can parse,
  // so the FLAC case below gets past reading and fails at the write.
  ASSERT_TRUE(scratch::run("sox -n -r 44100 -c 1 -b 16 " + wav.string() + " synth 0.1 sine 440"));
  ASSERT_TRUE(scratch::run("flac --totally-silent -o " + flac.string() + " " + wav.string()));
  // Longer than the FLAC padding, so libFLAC would write a whole new file.
  const std::string title(20000, 't');
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"s.wav", std::string("RIFF\x04\x00\x00\x00WAVEdata\x00\x00\x00\x00", 20), "write wav failed: Permission denied"},
      {"s.mp3", "not really audio", "id3 write failed: Permission denied"},
      {"s.flac", scratch::read(flac), "libFLAC write failed: FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE"},
  };
  for (const auto& c : cases) {
    scratch::Dir dir;
    // The child may run as another user. With the folder open to everyone, the mode of the file
    // itself is the one thing that can stop the write.
    fs::permissions(dir.path, fs::perms::all);
    const fs::path file = dir / c.name;
    scratch::write(file, c.bytes);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Giving up root cannot be undone, so it happens in a child process. The child answers by exit
    // code: 0 for the expected error, 1 for any other result, 2 when the change of user failed.
    const pid_t child = ::fork();
    // The group changes before the user, since after setuid the process has no right left to
    // change it. _exit ends the child without running the exit handlers it shares with the test
    // program.
    if (child == 0) {
      // Root may write anything: the writer runs as an ordinary user.
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
      auto done = audio_metadata::write_audio_metadata(file.string(), title, "a", "1");
      ::_exit(!done && done.error() == c.error ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    EXPECT_EQ(scratch::read(file), c.bytes) << c.name;
    // No half-made copy may stay beside the file either.
    EXPECT_EQ(scratch::names_in(dir.path), std::vector<std::string>{c.name});
  }
}

// Six threads with 20 rounds each make 120 rewrites of one file. Each must replace the tag block
// of the one before, whichever thread wrote it.
TEST(TagWritesOnOneFile, ConcurrentCallsLeaveAWellFormedFile) {
  scratch::Dir dir;
  const fs::path file = dir / "s.wav";
  // 24 bytes: a 12-byte RIFF header, an 8-byte chunk header and 4 bytes of sound.
  scratch::write(file, std::string("RIFF\x04\x00\x00\x00WAVEdata\x04\x00\x00\x00" "abcd", 24));
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round)
        EXPECT_TRUE(audio_metadata::write_audio_metadata(file.string(), "title" + std::to_string(i), "a", "1"));
    });
  }
  for (auto& t : threads) t.join();
  const std::string out = scratch::read(file);
  // The sound chunk keeps its place at offset 12, and the tag block follows at 24. The search from
  // 25 on shows that there is just one block, not one per write.
  EXPECT_EQ(out.substr(12, 12), std::string("data\x04\x00\x00\x00" "abcd", 12));
  EXPECT_EQ(out.find("LIST", 24), 24u);
  EXPECT_EQ(out.find("LIST", 25), std::string::npos);
  EXPECT_EQ(scratch::names_in(dir.path), std::vector<std::string>{"s.wav"});
}

}  // namespace
