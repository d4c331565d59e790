/*
 * Table-driven checks of three string functions: sanitize_filename, check_file_name and
 * utf8_lossy. The first and last are compared with an exact expected string, while the name check
 * is tested for acceptance or refusal and for how its error begins. Inputs use byte escapes where
 * the exact bytes matter, and some literals are split so that a following letter such as b is not
 * read as another hex digit.
 */
#include <gtest/gtest.h>

#include "download_manager/download_manager.hpp"
#include "download_manager/file_names.hpp"
#include "shell/utf8.hpp"

namespace {

struct NameCase {
  const char* given;
  const char* expected;
};

TEST(SanitizeFilename, ReplacesTheNineCharactersAndTrimsUnicodeWhitespace) {
  // A name of dots passes through unchanged and a blank one becomes empty; refusing those results
  // is left to check_file_name below.
  const NameCase cases[] = {
      {"My Loop: take 1/2.wav", "My Loop_ take 1_2.wav"},
      {"a\\b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {"\t\tkick.wav\t", "kick.wav"},
      {"\xC2\xA0" "snare.wav" "\xC2\xA0", "snare.wav"},              // U+00A0
      {"\xE3\x80\x80" "hat.wav" "\xE3\x80\x80", "hat.wav"},          // U+3000
      {" \xE2\x80\xA8 \xC2\x85pad.wav\xE2\x80\xAF", "pad.wav"},      // U+2028, U+0085, U+202F
      {"two  words\xC2\xA0here.wav", "two  words\xC2\xA0here.wav"},  // inner blanks stay
      {"Бас: 120 bpm.wav", "Бас_ 120 bpm.wav"},
      {"ctrl\x01.wav", "ctrl\x01.wav"},
      {"\xE2\x80\x8B" "zwsp.wav", "\xE2\x80\x8B" "zwsp.wav"},  // U+200B is not White_Space
      {"  /  ", "_"},
      {" \t\xE3\x80\x80 ", ""},
      {"", ""},
      {"..", ".."},
      {"\xFF" "raw\xFE.wav ", "\xFF" "raw\xFE.wav"},  // bytes that are not UTF-8 stay
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_manager::sanitize_filename(c.given), c.expected) << "given: " << c.given;
  }
}

TEST(FileNameCheck, RefusesNamesThatDoNotNameAFileOfTheirOwn) {
  // The explicit length 7 keeps the NUL inside the string; without it the name would end after
  // "a".
  const std::string refused[] = {"", ".", "..", std::string("a\0b.wav", 7)};
  for (const auto& name : refused) {
    auto checked = download_manager::check_file_name(name);
    ASSERT_FALSE(checked) << name;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(checked.error().rfind("invalid file name: ", 0), 0u) << checked.error();
  }
  for (const std::string name : {"...", ".hidden", "a..b"}) {
    EXPECT_TRUE(download_manager::check_file_name(name)) << name;
  }
}

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  // E2 82 is a valid start of a longer sequence and becomes one U+FFFD, but A0 may not follow ED,
  // so ED A0 80 becomes three.
  const NameCase cases[] = {
      {"plain", "plain"},
      {"Сэмпл", "Сэмпл"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                    // cut-short 3-byte sequence: one U+FFFD
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(shell::utf8_lossy(c.given), c.expected) << c.given;
}

}  // namespace
