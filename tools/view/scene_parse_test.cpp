/*
 * Checks the scene parser on scenes and arguments held in memory: how lines split into commands
 * and plain text, how base-36 numbers decode, and how a command's arguments are cut by width.
 */
#include "scene_parse.h"

#include <gtest/gtest.h>

namespace keldrix::view {
namespace {

// Writes each command as "line name [args]", so one comparison covers all three fields and the
// brackets show empty arguments or stray spaces.
std::vector<std::string> Commands(const ParsedScene& scene) {
  std::vector<std::string> out;
  for (const RipCommand& c : scene.Commands) {
    out.push_back(std::to_string(c.Line) + " " + c.Name + " [" + c.Args + "]");
  }
  return out;
}

TEST(ParseSceneTest, CommandsEscapesAndLineEnds) {
  struct Case {
    const char* What;
    std::string Scene;
    std::vector<std::string> Commands;
    std::vector<std::string> Plain;  // "line text"
  };
  const Case cases[] = {
      {"commands, levels and escapes",
       "!|c0F|1K|@1E2SPipe\\|Bang\\!Back\\\\|#\r\n",
       {"1 c [0F]", "1 1K []", "1 @ [1E2SPipe|Bang!Back\\]", "1 # []"},
       {}},
      {"a backslash before any other byte stays", "!|@1E2SC:\\DOS\r\n", {"1 @ [1E2SC:\\DOS]"}, {}},
      {"a trailing backslash in a text takes the bar after it",
       "!|@321YName\\|Y00000100|c0F\r\n",
       {"1 @ [321YName|Y00000100]", "1 c [0F]"},
       {}},
      {"a backslash at the end of a line joins the next",
       "!|@1E2SOne \\\r\nTwo|c0A\r\n",
       {"1 @ [1E2SOne Two]", "2 c [0A]"},
       {}},
      {"CR alone and LF alone end lines; other lines are plain text",
       "!|c01\r!|c02\nplain\n\n!|c03",
       {"1 c [01]", "2 c [02]", "5 c [03]"},
       {"3 plain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const ParsedScene scene = ParseScene(c.Scene);
    EXPECT_EQ(Commands(scene), c.Commands);
    std::vector<std::string> plain;
    for (const PlainLine& p : scene.Plain) plain.push_back(std::to_string(p.Line) + " " + p.Text);
    EXPECT_EQ(plain, c.Plain);
  }
}

// For example, "0PW6" is 25 * 1296 + 32 * 36 + 6 = 33558. Lower case is refused.
TEST(Base36Test, DigitsAndLetters) {
  EXPECT_EQ(Base36("2S"), 100);
  EXPECT_EQ(Base36("HR"), 639);
  EXPECT_EQ(Base36("9P"), 349);
  EXPECT_EQ(Base36("0PW6"), 33558);
  EXPECT_EQ(Base36("0QOU"), 34590);
  EXPECT_EQ(Base36("ZZ"), 1295);
  EXPECT_EQ(Base36(""), std::nullopt);
  EXPECT_EQ(Base36("2s"), std::nullopt);
  EXPECT_EQ(Base36("2-"), std::nullopt);
}

TEST(SplitArgsTest, FixedWidthsThenText) {
  RipCommand button{1, "1U", "0U1OH85P1U00<><>"};
  // The widths add up to 12 characters: "0U" is 30, "1O" 60, "H8" 620, "5P" 205, "1U" 66, then two
  // single zeros. What follows is the text.
  auto args = SplitArgs(button, {2, 2, 2, 2, 2, 1, 1}, true);
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(args->Numbers, (std::vector<int>{30, 60, 620, 205, 66, 0, 0}));
  EXPECT_EQ(args->Text, "<><>");
  EXPECT_FALSE(SplitArgs({1, "R", "141YGY"}, {2, 2, 2, 2}, false).has_value());  // too short
  EXPECT_FALSE(SplitArgs({1, "c", "0c"}, {2}, false).has_value());               // not base 36
}

}  // namespace
}  // namespace keldrix::view
