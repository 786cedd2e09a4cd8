#include "fonts.h"

#include <gtest/gtest.h>

#include <string>

#include "scene_render.h"
#include "testing/test_util.h"
#include "view_test_util.h"

namespace keldrix::view {
namespace {

using keldrix::testing::RunResult;
using keldrix::testing::TempDir;
using keldrix::testing::WriteFileBytes;

std::string Le16(unsigned value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// A stroke font of the Borland format with two glyphs, "A" (advance 10: a line from the origin
// up to (5, 10)) and "B" (advance 20: a line two units below the baseline, from x 0 to 10).
std::string TwoGlyphFont() {
  constexpr unsigned kHeader = 0x40;
  std::string file =
      "PK\x08\x08"
      "BGI Stroked Font V1.1 - test\r\n\x1A";
  file += Le16(kHeader) + "TEST" + Le16(0) + "\x01\x00\x01\x00";
  file.resize(kHeader, '\0');
  const std::string strokes = std::string("\x80\x00", 2) + "\x85\x8A" +
                              std::string("\x00\x00", 2) +  // A
                              "\x80\x7E"
                              "\x8A\xFE" +
                              std::string("\x00\x00", 2);  // B
  file += "+" + Le16(2) + std::string(1, '\0') + "A" + Le16(16 + 2 * 2 + 2) + std::string(1, '\0');
  file += std::string{24, 0, -7} + std::string(5, '\0');
  file += Le16(0) + Le16(6);
  file += std::string{10, 20};
  return file + strokes;
}

std::vector<std::pair<int, int>> Lit(const Screen& screen) {
  std::vector<std::pair<int, int>> lit;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (screen.At(x, y) != 0) lit.emplace_back(x, y);
  return lit;
}

// The 8 by 8 glyphs as the terminals draw them: "!" with its fourth row as narrow as its fifth
// (the graph unit's table has it as wide as the three above), a zero byte and a space blank,
// in the 8 by 8 font and in the triplex font alike: an empty slot of the scene draws nothing
// whether it holds zero bytes or spaces.
TEST(BitmapFontTest, GlyphsAsTheTerminalsDrawThem) {
  const std::string zeros(20, '\0'), spaces(20, ' ');
  const Screen screen =
      RenderScene("!|*|c0F|@0000!" + zeros + spaces + "!|@0010" + zeros + "|@0020" + spaces +
                      "|Y01000100|@0030" + zeros + "|@0040" + spaces + "\r\n",
                  Fonts())
          .Picture;
  const std::uint8_t exclamation[8] = {0x30, 0x78, 0x78, 0x30, 0x30, 0x00, 0x30, 0x00};
  std::vector<std::pair<int, int>> want;
  for (int y = 0; y < 8; ++y) {
    for (int cell : {0, 41}) {
      for (int x = 0; x < 8; ++x) {
        if (((exclamation[y] >> (7 - x)) & 1) != 0) want.emplace_back(8 * cell + x, y);
      }
    }
  }
  EXPECT_EQ(Lit(screen), want);
}

TEST(ChrFontTest, StrokesAdvancesAndHeightsAsTheFileHasThem) {
  SceneFonts fonts = Fonts();
  std::string error;
  ASSERT_TRUE(LoadChrFont(TwoGlyphFont(), fonts.Stroke, error)) << error;
  EXPECT_EQ(fonts.Stroke.CapitalTop, 24);
  EXPECT_EQ(fonts.Stroke.Descender, -7);
  EXPECT_EQ(fonts.Stroke.Glyphs['A'].Width, 10);
  EXPECT_EQ(fonts.Stroke.Glyphs['B'].Width, 20);
  EXPECT_EQ(fonts.Stroke.Glyphs['C'].Width, 0);
  // At size 1 (0.6 pixels a unit, cut toward zero) from (10, 10): the baseline is 18 pixels
  // down (31 units), "A" goes from (10, 28) up to (13, 22), "B" starts 6 pixels on and lies a
  // pixel below the baseline. A stroke is drawn from its upper end down, its error starting at
  // half the longer side: "A" steps left at once, then every second row.
  const Screen screen = RenderScene("!|*|c0F|Y01000100|@0A0AAB\r\n", fonts).Picture;
  const std::vector<std::pair<int, int>> want = {{13, 22}, {12, 23}, {12, 24}, {11, 25}, {11, 26},
                                                 {10, 27}, {10, 28}, {16, 29}, {17, 29}, {18, 29},
                                                 {19, 29}, {20, 29}, {21, 29}, {22, 29}};
  EXPECT_EQ(Lit(screen), want);
}

TEST(ChrFontTest, FilesThatAreNoFontAreRefused) {
  struct Case {
    std::string Bytes;
    std::string Error;
  };
  const std::string font = TwoGlyphFont();
  const Case cases[] = {
      {"", "it is not a stroke font of the Borland format (no header)"},
      {"PK\x08\x08 no end of text", "it is not a stroke font of the Borland format (no header)"},
      {font.substr(0, 0x40) + "-" + font.substr(0x41),
       "it is not a stroke font of the Borland format (no font header)"},
      {font.substr(0, 0x50),
       "it is not a stroke font of the Borland format (its tables are cut "
       "short)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Error);
    StrokeFont stroke;
    std::string error;
    EXPECT_FALSE(LoadChrFont(c.Bytes, stroke, error));
    EXPECT_EQ(error, c.Error);
  }
}

// The Hershey font's .jhf text: a record a glyph from code 32 on, its coordinates letters counted
// from "R" (y downward, the baseline at 9 below "R"), " R" lifting the pen, a record going on in
// the next line; each glyph moved left until its leftmost stroke is at the origin, but the digit
// 1, which is moved 3 units, as far as most digits are.
TEST(HersheyFontTest, GlyphsOfTheJhfTextInTheTerminalsBox) {
  // Codes 32 to 49: a space, "!" (margins -5 and 6, a stroke at 0 and one at 1), 15 glyphs of
  // one point each and "1" (margins -10 and 10, its strokes from -5 to 5).
  std::string jhf = "    1  1JZ\r\n    2  6MXRFRT\r\n RRXSY\r\n";
  for (int code = 34; code < 49; ++code) jhf += "    3  2JZRR\r\n";
  jhf += "    4  6H\\MFMT RW[W[\r\n";
  StrokeFont font;
  std::string error;
  ASSERT_TRUE(LoadHersheyTriplex(jhf, font, error)) << error;
  EXPECT_EQ(font.Glyphs[' '].Width, 16);
  EXPECT_TRUE(font.Glyphs[' '].Paths.empty());
  EXPECT_EQ(font.Glyphs['!'].Width, 7);  // the terminal's advance, whatever the margins
  EXPECT_EQ(font.Glyphs['!'].Paths, (std::vector<std::vector<std::pair<double, double>>>{
                                        {{0, 21}, {0, 7}}, {{0, 3}, {1, 2}}}));
  EXPECT_EQ(font.Glyphs['1'].Width, 21);
  EXPECT_EQ(font.Glyphs['1'].Paths, (std::vector<std::vector<std::pair<double, double>>>{
                                        {{2, 21}, {2, 7}}, {{12, 0}, {12, 0}}}));
  EXPECT_EQ(font.Glyphs['2'].Width, 21);  // past the text's glyphs: an advance, no strokes
  EXPECT_TRUE(font.Glyphs['2'].Paths.empty());

  struct Case {
    std::string Text;
    std::string Error;
  };
  const Case cases[] = {
      {"    1  9MXRF\n", "its glyph 1 is cut short"},
      {"    1  1JZ\n    2", "its glyph 2 is cut short"},
      {"    1  xJZ\n", "its glyph 1 has no count of coordinates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_FALSE(LoadHersheyTriplex(c.Text, font, error));
    EXPECT_EQ(error, c.Error);
  }
}

// --fonts DIR: TRIP.CHR found there in any letter case, as keldrix finds its files.
TEST(ChrFontTest, SceneDrawsWithTheFontsOfADirectory) {
  TempDir dir;
  WriteFileBytes(dir.File("trip.chr"), TwoGlyphFont());
  WriteFileBytes(dir.File("s.rip"), "!|*|c0F|Y01000100|@0A0AAB\r\n");
  RunResult run = RunViewArgs(dir.Path(), {"scene", "s.rip", "-o", "s.png", "--fonts", dir.Path()});
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stderr, "keldrix-view: drew 4 commands of s.rip; wrote s.png\n");
  run = RunViewArgs(dir.Path(), {"scene", "s.rip", "-o", "s.png", "--fonts", dir.File("none")});
  EXPECT_EQ(run.ExitStatus, 2);
  EXPECT_EQ(run.Stderr, "keldrix-view: cannot read the triplex font " + dir.File("none") +
                            "/TRIP.CHR: no such directory\n");
  WriteFileBytes(dir.File("trip.chr"), "not a font");
  run = RunViewArgs(dir.Path(), {"check", "--fonts", "."});
  EXPECT_EQ(run.ExitStatus, 2);
  EXPECT_EQ(run.Stderr,
            "keldrix-view: cannot use the triplex font ./TRIP.CHR: it is not a stroke font of the "
            "Borland format (no header)\n");
}

}  // namespace
}  // namespace keldrix::view
