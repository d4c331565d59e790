/*
 * Checks write_flac_tags on real FLAC files, with sox, flac and metaflac making the input and
 * judging the result, so these tools must be installed. One short tone is encoded for the whole
 * suite, and each test starts with its own copy in a fresh folder. Tags are read back with
 * metaflac instead of the library under test.
 */
#include <gtest/gtest.h>

#include "audio_metadata/audio_metadata.hpp"
#include "download_scratch.hpp"

namespace fs = std::filesystem;
using audio_metadata::write_flac_tags;

namespace {

class FlacTags : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixtures = new scratch::Dir;
    const auto wav = *fixtures / "tone.wav";
    // A silent success still gives a present, empty string, so this tests the exit status and not
    // the output.
    ASSERT_TRUE(scratch::run("sox -n -r 44100 -c 1 -b 16 " + wav.string() + " synth 0.3 sine 440"));
    ASSERT_TRUE(scratch::run("flac --totally-silent -o " + (*fixtures / "tone.flac").string() + " " + wav.string()));
  }
  static void TearDownTestSuite() { delete fixtures; }
  static inline scratch::Dir* fixtures = nullptr;

  scratch::Dir dir;
  fs::path file = dir / "s.flac";
  void SetUp() override { fs::copy_file(*fixtures / "tone.flac", file); }

  // The Vorbis comments as metaflac lists them, one NAME=value a line.
  std::string tags() { return scratch::run("metaflac --export-tags-to=- " + file.string()).value_or("<failed>"); }
};

TEST_F(FlacTags, SetsEachFieldToExactlyOneValueAndKeepsOthers) {
  // Field names ignore case, so TITLE=one and title=two are two values of one field, and both must
  // give way to the single new title.
  ASSERT_TRUE(scratch::run("metaflac --remove-all-tags --set-tag=TITLE=one --set-tag=title=two --set-tag=GENRE=Techno "
                           "--set-tag=ARTIST=old --set-tag=COMMENT=old " + file.string()));
  ASSERT_TRUE(write_flac_tags(file.string(), "Бас 120", "Pack", "Downloaded from x/sample/7"));
  EXPECT_EQ(tags(), "GENRE=Techno\nTITLE=Бас 120\nARTIST=Pack\nCOMMENT=Downloaded from x/sample/7\n");
  // The audio is untouched.
  EXPECT_TRUE(scratch::run("flac --totally-silent -t " + file.string()));
}

TEST_F(FlacTags, FileWithoutCommentBlockGainsOne) {
  // Without --dont-use-padding the removed blocks would turn into padding. Removing them outright
  // leaves no reserved space for the new comment block, so the file has to grow.
  ASSERT_TRUE(scratch::run("metaflac --remove --block-type=VORBIS_COMMENT,PADDING --dont-use-padding " + file.string()));
  ASSERT_TRUE(write_flac_tags(file.string(), "t", "a", "c"));
  EXPECT_EQ(tags(), "TITLE=t\nARTIST=a\nCOMMENT=c\n");
  EXPECT_TRUE(scratch::run("flac --totally-silent -t " + file.string()));
}

TEST_F(FlacTags, UnreadableFilesGiveTheReadErrorAndStayUnchanged) {
  scratch::write(dir / "fake.flac", "not a flac stream at all");
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir / "missing.flac", "libFLAC read failed: FLAC__METADATA_CHAIN_STATUS_ERROR_OPENING_FILE"},
      {dir / "fake.flac", "libFLAC read failed: FLAC__METADATA_CHAIN_STATUS_NOT_A_FLAC_FILE"},
  };
  for (const auto& c : cases) {
    auto done = write_flac_tags(c.path.string(), "t", "a", "c");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), c.error);
  }
  // A failed open must not create the file as a side effect.
  EXPECT_FALSE(fs::exists(dir / "missing.flac"));
  EXPECT_EQ(scratch::read(dir / "fake.flac"), "not a flac stream at all");
}

}  // namespace
