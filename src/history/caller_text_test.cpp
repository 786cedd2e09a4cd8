#include "history/caller_text.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_util.h"

namespace keldrix {
namespace {

using ::keldrix::testing::Bytes;
using ::keldrix::testing::Shown;

// Every output shows a caller's field through one of these; a row is one field, as each output
// shows it.
TEST(CallerTextTest, EachOutputShowsAFieldOneWay) {
  struct Case {
    std::string Field;
    std::string Caller;  // CallerText: what every other view starts from
    std::string Scene;
    std::string Screen;
    std::string Utf8;
    std::string Html;
  };
  const std::string kTwentyZeros(20, '\0');
  const std::string kTwentySpaces(20, ' ');
  const Case kCases[] = {
      {"John Doe            ", "John Doe", "John Doe", "John Doe", "John Doe", "John Doe"},
      {"                    ", "", "", "", "", ""},
      {"", "", "", "", "", ""},
      // The fields of an empty record: spaces wherever a caller is shown, never a byte 0.
      {kTwentyZeros, kTwentySpaces, kTwentySpaces, kTwentySpaces, kTwentySpaces, kTwentySpaces},
      {Bytes("ab\0   "), "ab ", "ab ", "ab ", "ab ", "ab "},  // a 0 byte stops the trim
      {Bytes("x  \0"), "x   ", "x   ", "x   ", "x   ", "x   "},
      {Bytes("\x1b\0 "), "  ", "  ", "  ", "  ", "  "},
      {"  Lead  Trail       ", "  Lead  Trail", "  Lead  Trail", "  Lead  Trail", "  Lead  Trail",
       "  Lead  Trail"},
      // RIPscrip's three escaped characters; in the screens the bar begins a display code.
      {"a|b!c\\d", "a|b!c\\d", "a\\|b\\!c\\\\d",
       "a\xB3"
       "b!c\\d",
       "a|b!c\\d", "a|b!c\\d"},
      {"\\\\||!!", "\\\\||!!", "\\\\\\\\\\|\\|\\!\\!", "\\\\\xB3\xB3!!", "\\\\||!!", "\\\\||!!"},
      {"Line\nFeed", "Line Feed", "Line Feed", "Line Feed", "Line Feed", "Line Feed"},
      {"Car\rReturn", "Car Return", "Car Return", "Car Return", "Car Return", "Car Return"},
      // Trimmed first, then the LF becomes a space.
      {"Ends In LF\n         ", "Ends In LF ", "Ends In LF ", "Ends In LF ", "Ends In LF ",
       "Ends In LF "},
      {"\r\n    ", "  ", "  ", "  ", "  ", "  "},
      // Control bytes would act on a caller's terminal: each becomes a space.
      {"tab\there\x7F\xFF", "tab here  ", "tab here  ", "tab here  ", "tab here  ", "tab here  "},
      {"\x1b[2JCleared", " [2JCleared", " [2JCleared", " [2JCleared", " [2JCleared", " [2JCleared"},
      {"\x1b]52;c;ZXZpbA==\x07", " ]52;c;ZXZpbA== ", " ]52;c;ZXZpbA== ", " ]52;c;ZXZpbA== ",
       " ]52;c;ZXZpbA== ", " ]52;c;ZXZpbA== "},
      {"\x01\x08\x0b\x0c\x1a\x1f", "      ", "      ", "      ", "      ", "      "},
      {"Esc\x1B[2Jape", "Esc [2Jape", "Esc [2Jape", "Esc [2Jape", "Esc [2Jape", "Esc [2Jape"},
      {Bytes("Nul\0X"), "Nul X", "Nul X", "Nul X", "Nul X", "Nul X"},
      // Code page 437 letters stay as bytes, and are their glyphs in UTF-8.
      {"Jos\x82 M\x81ller \x80\xfe", "Jos\x82 M\x81ller \x80\xfe", "Jos\x82 M\x81ller \x80\xfe",
       "Jos\x82 M\x81ller \x80\xfe", "Jos\xC3\xA9 M\xC3\xBCller \xC3\x87\xE2\x96\xA0",
       "Jos\xC3\xA9 M\xC3\xBCller \xC3\x87\xE2\x96\xA0"},
      {"Ctl\x01\x1F\x80X", "Ctl  \x80X", "Ctl  \x80X", "Ctl  \x80X", "Ctl  \xC3\x87X",
       "Ctl  \xC3\x87X"},
      // The bytes that begin BBS display codes have stand-ins in the screens alone.
      {"|07@USER@%UN", "|07@USER@%UN", "\\|07@USER@%UN",
       "\xB3"
       "07\xA6USER\xA6\xF6UN",
       "|07@USER@%UN", "|07@USER@%UN"},
      // Markup is escaped where it is written into markup, and only there: the five characters
      // that can begin a tag, a character reference or end a quoted attribute.
      {"<svg onload=alert()>", "<svg onload=alert()>", "<svg onload=alert()>",
       "<svg onload=alert()>", "<svg onload=alert()>", "&lt;svg onload=alert()&gt;"},
      {"\"><img src=x>", "\"><img src=x>", "\"><img src=x>", "\"><img src=x>", "\"><img src=x>",
       "&quot;&gt;&lt;img src=x&gt;"},
      {"Tom & Jerry's &amp;", "Tom & Jerry's &amp;", "Tom & Jerry's &amp;", "Tom & Jerry's &amp;",
       "Tom & Jerry's &amp;", "Tom &amp; Jerry&#39;s &amp;amp;"},
      // A control byte inside a tag is a space like any other; a letter of code page 437 beside
      // markup is its glyph.
      {"<\x1b/title>\x82<", "< /title>\x82<", "< /title>\x82<", "< /title>\x82<",
       "< /title>\xC3\xA9<", "&lt; /title&gt;\xC3\xA9&lt;"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("field \"" + Shown(c.Field) + "\"");
    EXPECT_EQ(CallerText(c.Field), c.Caller);
    EXPECT_EQ(SceneText(c.Field), c.Scene);
    EXPECT_EQ(ScreenText(c.Field), c.Screen);
    EXPECT_EQ(CallerUtf8(c.Field), c.Utf8);
    EXPECT_EQ(CallerHtml(c.Field), c.Html);
  }
  EXPECT_EQ(CallerJson("Ann\x1b[5mLee <b>&\"\\"), R"("Ann [5mLee \u003cb\u003e\u0026\"\\")");
  EXPECT_EQ(CallerJson("Spring\x7F"
                       "field\xFF\x01"),
            R"("Spring field  ")");
}

TEST(CallerTextTest, DisplayCodesOfBbsPackages) {
  struct Case {
    std::string Text;
    std::string Code;
  };
  const Case kCases[] = {
      {"Ann |07Lee", "|07"}, {"|UN", "|UN"},
      {"|7x", ""},           {"|ab", ""},
      {"@USER@", "@USER@"},  {"me @ home @ work", ""},
      {"a@@b", ""},          {"@X1F", "@X1F"},
      {"@x0a!", "@x0a"},     {"@XG1", ""},
      {"100%", ""},          {"%UN here", "%UN"},
      {"%42", "%42"},        {"% UN", ""},
      {"Plain Name", ""},    {"two |07 and @X1F", "|07"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(DisplayCodeIn(c.Text), c.Code);
  }
}

}  // namespace
}  // namespace keldrix
