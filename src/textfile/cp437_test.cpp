/*
 * Checks the code page 437 conversions in both directions: single bytes by a round trip,
 * characters without a byte by the -1 they give, and whole strings through a table of UTF-8
 * inputs. In the malformed cases the number of '?' also pins how many bytes DecodeUtf8 takes at a
 * time.
 */
#include "textfile/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace keldrix {
namespace {

TEST(Cp437Test, EveryByteAbove127ComesBackFromItsCharacter) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<unsigned char>(byte))), byte) << byte;
  }
  for (int byte = 0; byte < 0x80; ++byte) EXPECT_EQ(UnicodeToCp437(byte), byte);
}

TEST(Cp437Test, PicturesOfControlBytesAndOtherCharactersHaveNoByte) {
  // U+2302 and U+20AC lie between entries of the sorted table, while U+263A and U+1F600 lie past
  // its last one, so both ways the search can miss are covered.
  for (char32_t code : {U'\u263A', U'\u2665', U'\u2302', U'\u20AC', U'\u00C0', U'\U0001F600'}) {
    EXPECT_EQ(UnicodeToCp437(code), -1) << static_cast<unsigned>(code);
  }
}

TEST(Cp437Test, Utf8BecomesCodePage437) {
  struct Case {
    const char* What;
    std::string Utf8;
    std::string Cp437;
  };
  // A hex escape swallows every hex digit after it, so literals are split before characters such
  // as '5' or 'b'.
  const Case cases[] = {
      {"ASCII stays", "Ann Lee, Oslo", "Ann Lee, Oslo"},
      {"letters", "Jos\xC3\xA9 M\xC3\xBCller \xC3\x85se",
       "Jos\x82 M\x81ller \x8F"
       "se"},
      {"lines and signs", "\xE2\x95\x90\xE2\x96\x88 \xCF\x80 \xC2\xBD", "\xCD\xDB \xE3 \xAB"},
      {"a character CP437 lacks",
       "\xE2\x82\xAC"
       "5 \xC3\x80",
       "?5 ?"},
      {"four-byte character",
       "a\xF0\x9F\x98\x80"
       "b",
       "a?b"},
      {"stray continuation bytes",
       "a\x80\xBF"
       "b",
       "a??b"},
      {"bytes UTF-8 never uses", "\xC0\xC1\xF5\xFF", "????"},
      {"overlong two and three bytes", "\xC0\xAF\xE0\x80\xAF", "?????"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"cut short by ASCII",
       "\xC3"
       "A\xE2\x95"
       "B",
       "?A?B"},
      {"cut short at the end", "ab\xE2\x95", "ab?"},
      {"control bytes stay", "\x01\x1B\x7F", "\x01\x1B\x7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.Utf8), c.Cp437) << c.What;
}

}  // namespace
}  // namespace keldrix
