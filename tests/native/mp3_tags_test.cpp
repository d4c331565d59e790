/*
 * Tags real MP3 files with write_mp3_tags and checks the result by reading it back through TagLib
 * and by comparing raw bytes. The suite makes one short tone with sox and lame, and every test
 * works on its own copy. view() reduces a file to its tag version, frame counts and texts, which
 * the tests compare with what they wrote. The tools sox, lame and id3v2 must be installed.
 */
#include <gtest/gtest.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <map>

#include "audio_metadata/audio_metadata.hpp"
#include "download_scratch.hpp"

namespace fs = std::filesystem;
using audio_metadata::write_mp3_tags;

namespace {

// What the file's ID3v2 tag holds, read back through the tag library.
struct Id3View {
  int version = 0;  // major version byte of the tag header; 0: no tag
  std::map<std::string, int> counts;
  std::map<std::string, std::string> text;  // frame id (comments: id/lang/desc) -> text
};

Id3View view(const fs::path& file) {
  Id3View v;
  const std::string bytes = scratch::read(file);
  // The byte after the "ID3" mark is the major version: 3 for ID3v2.3, 4 for ID3v2.4. It is read
  // from the raw bytes, so it tells what lies on disk.
  if (bytes.rfind("ID3", 0) == 0) v.version = bytes[3];
  // The false skips reading the audio properties, which these tests do not need.
  TagLib::MPEG::File mp3(file.c_str(), false);
  if (!mp3.hasID3v2Tag()) return v;
  for (auto* frame : mp3.ID3v2Tag()->frameList()) {
    std::string id = frame->frameID().data() ? std::string(frame->frameID().data(), 4) : "";
    // A tag may hold several comments that differ in language or description, so both join the
    // key. An English comment without a description becomes "COMM/eng/".
    if (auto* c = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
      id += "/" + std::string(c->language().data(), c->language().size()) + "/" + c->description().to8Bit(true);
    }
    // `text` keeps only the last frame of an id, so the count is what reveals duplicates.
    ++v.counts[id];
    v.text[id] = frame->toString().to8Bit(true);
  }
  return v;
}

class Mp3Tags : public ::testing::Test {
 protected:
  // Runs once for the suite, so the external encoders are not started again for each test.
  static void SetUpTestSuite() {
    fixtures = new scratch::Dir;
    const auto wav = *fixtures / "tone.wav", mp3 = *fixtures / "tone.mp3";
    ASSERT_TRUE(scratch::run("sox -n -r 44100 -c 1 -b 16 " + wav.string() + " synth 0.3 sine 440"));
    ASSERT_TRUE(scratch::run("lame --quiet -b 64 " + wav.string() + " " + mp3.string()));
  }
  static void TearDownTestSuite() { delete fixtures; }
  static inline scratch::Dir* fixtures = nullptr;

  scratch::Dir dir;
  // Must follow `dir`, which its initializer uses.
  fs::path file = dir / "s.mp3";
  void SetUp() override { fs::copy_file(*fixtures / "tone.mp3", file); }
};

TEST_F(Mp3Tags, FileWithoutTagGainsOneWithTheThreeFrames) {
  const std::string audio = scratch::read(file);
  ASSERT_TRUE(write_mp3_tags(file.string(), "Kick 01", "Drums Vol. 1", "Downloaded from x/sample/42"));
  const Id3View v = view(file);
  EXPECT_EQ(v.version, 4);
  EXPECT_EQ(v.counts, (std::map<std::string, int>{{"TIT2", 1}, {"TPE1", 1}, {"COMM/eng/", 1}}));
  EXPECT_EQ(v.text.at("TIT2"), "Kick 01");
  EXPECT_EQ(v.text.at("TPE1"), "Drums Vol. 1");
  EXPECT_EQ(v.text.at("COMM/eng/"), "Downloaded from x/sample/42");
  // The audio follows the tag untouched.
  const std::string out = scratch::read(file);
  // Compares the tail of the new file with the whole old one, so the length of the tag in front
  // does not matter.
  EXPECT_EQ(out.substr(out.size() - audio.size()), audio);
}

TEST_F(Mp3Tags, Version3TagComesBackAsVersion4KeepingOtherFrames) {
  // The id3v2 tool writes a version 2.3 tag in front and an ID3v1 block at the end; the asserts
  // below confirm this starting state.
  ASSERT_TRUE(scratch::run("id3v2 -t Old -a Someone -A Album " + file.string() + " >/dev/null"));
  ASSERT_TRUE(scratch::run("id3v2 --COMM ':old comment:eng' " + file.string() + " >/dev/null"));
  ASSERT_TRUE(scratch::run("id3v2 --COMM 'other:keep me:deu' " + file.string() + " >/dev/null"));
  ASSERT_EQ(view(file).version, 3);
  // An ID3v1 block is the last 128 bytes of a file and begins with "TAG".
  const std::string id3v1 = scratch::read(file).substr(scratch::read(file).size() - 128);
  ASSERT_EQ(id3v1.substr(0, 3), "TAG");

  // Cyrillic text shows that the frames hold more than Latin-1.
  ASSERT_TRUE(write_mp3_tags(file.string(), "Бас", "Пак", "new comment"));
  const Id3View v = view(file);
  EXPECT_EQ(v.version, 4);
  EXPECT_EQ(v.counts.at("TIT2"), 1);
  EXPECT_EQ(v.text.at("TIT2"), "Бас");
  EXPECT_EQ(v.text.at("TPE1"), "Пак");
  EXPECT_EQ(v.text.at("TALB"), "Album");
  // The old English comment had an empty description, so the new one takes its place, while the
  // German one described as "other" is a separate frame and stays.
  EXPECT_EQ(v.counts.at("COMM/eng/"), 1);
  EXPECT_EQ(v.text.at("COMM/eng/"), "new comment");
  EXPECT_EQ(v.text.at("COMM/deu/other"), "keep me");
  // Other tag types stay too.
  const std::string out = scratch::read(file);
  EXPECT_EQ(out.substr(out.size() - 128), id3v1);
}

TEST_F(Mp3Tags, TaggingTwiceLeavesOneFrameOfEach) {
  ASSERT_TRUE(write_mp3_tags(file.string(), "first", "one", "c1"));
  const auto size_once = fs::file_size(file);
  ASSERT_TRUE(write_mp3_tags(file.string(), "second", "two", "c2"));
  const Id3View v = view(file);
  EXPECT_EQ(v.counts, (std::map<std::string, int>{{"TIT2", 1}, {"TPE1", 1}, {"COMM/eng/", 1}}));
  EXPECT_EQ(v.text.at("TIT2"), "second");
  EXPECT_EQ(v.text.at("TPE1"), "two");
  EXPECT_EQ(v.text.at("COMM/eng/"), "c2");
  // "second" is one byte longer than "first", so the size only holds if the tag takes that byte
  // from its padding.
  EXPECT_EQ(fs::file_size(file), size_once);
}

TEST_F(Mp3Tags, MissingFileIsNotCreated) {
  const fs::path missing = dir / "missing.mp3";
  // Opening must not create the file: a wrong path has to come back as an error with the system's
  // reason.
  auto done = write_mp3_tags(missing.string(), "t", "a", "c");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "id3 write failed: No such file or directory");
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
