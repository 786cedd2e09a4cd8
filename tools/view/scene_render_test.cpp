#include "scene_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "png_file.h"
#include "testing/test_util.h"
#include "view_test_util.h"

namespace keldrix::view {
namespace {

using keldrix::testing::ReadFileBytes;
using keldrix::testing::RunResult;
using keldrix::testing::SceneFixture;
using keldrix::testing::TempDir;

// Where the first differing pixel is, or "" when the two pictures are equal.
std::string FirstDifference(const RgbImage& got, const RgbImage& want) {
  // The loop below indexes both pictures with got's size and turns an index into a position with
  // got's width, so unequal sizes have to return here.
  if (got.Width != want.Width || got.Height != want.Height) {
    return "size " + std::to_string(got.Width) + "x" + std::to_string(got.Height) + " instead of " +
           std::to_string(want.Width) + "x" + std::to_string(want.Height);
  }
  std::size_t differing = 0;
  std::string first;
  // Each pixel takes three bytes, red, green and blue, so i stays on the red byte.
  for (std::size_t i = 0; i < got.Rgb.size(); i += 3) {
    if (got.Rgb[i] == want.Rgb[i] && got.Rgb[i + 1] == want.Rgb[i + 1] &&
        got.Rgb[i + 2] == want.Rgb[i + 2]) {
      continue;
    }
    // The old value of the counter is 0 at the first difference only. Later differences are
    // counted but leave the stored position alone.
    if (differing++ == 0) {
      // With a width of 640, byte 1926 belongs to pixel 642, which is reported as (2, 1).
      const std::size_t pixel = i / 3;
      first =
          "(" + std::to_string(pixel % got.Width) + ", " + std::to_string(pixel / got.Width) + ")";
    }
  }
  if (differing == 0) return "";
  return std::to_string(differing) + " pixels differ, the first at " + first;
}

// The scenes of the fixtures, written by the real program (make_fixtures.sh), drawn and
// compared pixel for pixel with the committed pictures.
TEST(RenderSceneTest, FixtureScenesMatchTheirGoldenPictures) {
  struct Case {
    std::string Name;
    int Commands;  // the escaped bar of a trailing backslash joins two commands into one
  };
  // The counts are exact, so a change in how commands are split or counted fails here even if the
  // picture stays the same.
  const Case cases[] = {{"first_run", 89},
                        {"steady_state", 89},
                        {"special_characters", 89},
                        {"long_bbs_name", 89},
                        {"trailing_backslash", 88}};
  for (const auto& [name, commands] : cases) {
    SCOPED_TRACE(name);
    const RenderResult result = RenderScene(ReadFileBytes(TestData(name + ".rip")), Fonts());
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(result.NotDrawn.empty()) << result.NotDrawn.front();
    EXPECT_EQ(result.CommandsDrawn, commands);
    RgbImage golden;
    std::string error;
    // A golden picture that can't be read ends the whole test, and the scenes after it are not
    // tried.
    ASSERT_TRUE(ReadPng(TestData(name + ".png"), golden, error)) << error;
    EXPECT_EQ(FirstDifference(ScreenToRgb(result.Picture), golden), "");
  }
}

// An empty record's slots hold zero bytes, or spaces where the scene is written with spaces for
// them: the pictures are the same, in the 8 by 8 font and, where a BBS name's backslash leaves
// every row in the triplex font, in that font too.
TEST(RenderSceneTest, SpacesForZeroBytesDrawTheSamePicture) {
  for (const std::string name : {"first_run", "trailing_backslash"}) {
    SCOPED_TRACE(name);
    std::string scene = ReadFileBytes(TestData(name + ".rip"));
    const RgbImage zeros = ScreenToRgb(RenderScene(scene, Fonts()).Picture);
    std::replace(scene.begin(), scene.end(), '\0', ' ');
    EXPECT_EQ(FirstDifference(ScreenToRgb(RenderScene(scene, Fonts()).Picture), zeros), "");
  }
}

// How many pixels differ.
std::size_t DifferingPixels(const RgbImage& got, const RgbImage& want) {
  std::size_t differing = 0;
  // Stops at the end of the shorter picture, and pixels beyond it are not counted. Callers have to
  // compare the sizes themselves.
  for (std::size_t i = 0; i + 2 < got.Rgb.size() && i + 2 < want.Rgb.size(); i += 3) {
    // The comparison is true or false, so a pixel adds 1 however many of its three channels
    // differ.
    differing += got.Rgb[i] != want.Rgb[i] || got.Rgb[i + 1] != want.Rgb[i + 1] ||
                 got.Rgb[i + 2] != want.Rgb[i + 2];
  }
  return differing;
}

// The scene fixtures against two independent RIPscrip terminals' pictures of them, as
// docs/testing.md's table has them: RIPtermJS's to the pixel but for the Hershey vertical bar
// (trailing_backslash, field_texts); SyncTERM's where the terminals agree, which leaves the 8 by
// 8 ENTER label's row, an LF inside a line (field_texts) and a triplex label's hot key
// (trailing_backslash). The pictures are kept beside the source tree, in
// shared/terminal-renders.
TEST(RenderSceneTest, FixtureScenesAreDrawnAsTheTerminalsDrawThem) {
  const std::filesystem::path renders = KELDRIX_TERMINAL_RENDERS;
  if (!std::filesystem::is_directory(renders)) GTEST_SKIP() << "no folder " << renders;
  struct Case {
    std::string Scene;    // the scene's bytes
    std::string Picture;  // the terminals' pictures: Picture.riptermjs.png, Picture.syncterm.png
    std::size_t RiptermJs, SyncTerm;
  };
  const Case cases[] = {
      {ReadFileBytes(TestData("first_run.rip")), "first_run", 0, 144},
      {ReadFileBytes(TestData("steady_state.rip")), "steady_state", 0, 144},
      {ReadFileBytes(TestData("special_characters.rip")), "special_characters", 0, 144},
      {ReadFileBytes(TestData("long_bbs_name.rip")), "long_bbs_name", 0, 144},
      {ReadFileBytes(TestData("trailing_backslash.rip")), "trailing_backslash", 7, 385},
      {SceneFixture("all_empty.rip"), "fx_all_empty", 0, 144},
      {SceneFixture("field_texts.rip"), "fx_field_texts", 20, 24573},
      {SceneFixture("first_run.rip"), "fx_first_run", 0, 144},
      {SceneFixture("steady_state.rip"), "fx_steady_state", 0, 144},
      {SceneFixture("three_records.rip"), "fx_three_records", 0, 144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Picture);
    const RgbImage mine = ScreenToRgb(RenderScene(c.Scene, Fonts()).Picture);
    for (const auto& [terminal, most] :
         {std::pair{"riptermjs", c.RiptermJs}, std::pair{"syncterm", c.SyncTerm}}) {
      RgbImage theirs;
      std::string error;
      ASSERT_TRUE(
          ReadPng((renders / (c.Picture + "." + terminal + ".png")).string(), theirs, error))
          << error;
      ASSERT_EQ(theirs.Width, mine.Width);
      ASSERT_EQ(theirs.Height, mine.Height);
      EXPECT_LE(DifferingPixels(mine, theirs), most) << terminal;
    }
  }
}

// Pixels whose colour follows from the commands alone, whatever the fonts look like.
TEST(RenderSceneTest, PanelTitleBarAndButtonHaveTheirColours) {
  const Screen screen = RenderScene(ReadFileBytes(TestData("steady_state.rip")), Fonts()).Picture;
  struct Probe {
    int X, Y, Colour;
    const char* What;
  };
  // The probes work in neighbouring pairs, so an edge shifted by one pixel is noticed: x 25 is
  // dark, 26 black, 27 and 28 bevel. The dots pair up too: (44, 72) is red and (44, 74) black
  // while (46, 74) is red, which a pattern without the two-pixel offset would fail.
  const Probe probes[] = {
      {5, 5, 0, "outside the panel: cleared by the reset"},
      {35, 150, 1, "the panel's blue surface"},
      {30, 150, 8, "the panel's sunken edge, left: dark"},
      {619, 150, 15, "the panel's sunken edge, right: bright, a pixel inside the corner given"},
      {30, 60, 7, "the sunken edge's top left corner: the corner colour"},
      {28, 150, 15, "the panel's bevel, left: bright"},
      {100, 58, 15, "the panel's bevel, top: bright"},
      {100, 207, 8, "the panel's bevel, bottom: dark"},
      {622, 150, 8, "the panel's bevel, right: dark"},
      {622, 57, 7, "the bevel's top right corner: the corner colour"},
      {27, 57, 7, "the bevel's top left corner: the corner colour too"},
      {26, 150, 0, "the recess: black just outside the bevel"},
      {25, 150, 8, "the recess: dark outside the black, left"},
      {624, 150, 15, "the recess: bright outside the black, right"},
      {40, 80, 12, "the title bar's left border"},
      {610, 80, 12, "the title bar's right border"},
      {300, 70, 12, "the title bar's top border"},
      {44, 72, 4, "a red dot of the close-dot pattern in the title bar"},
      {45, 72, 0, "the black between the dots"},
      {44, 73, 0, "the black row between rows of dots"},
      {600, 88, 4, "a dot near the bar's far corner: the fill reached it"},
      {300, 245, 7, "the ENTER button's light grey surface, above its label"},
      {230, 250, 8, "the ENTER button's sunken edge"},
      {233, 250, 8, "the chisel groove, dark line, 3 pixels in"},
      {234, 250, 15, "the chisel groove, bright line"},
      {300, 242, 8, "the chisel groove, top: 2 pixels down"},
      {300, 243, 15, "the chisel groove's bright line, top"},
      {300, 257, 15, "the chisel groove, bottom: bright"},
      {44, 74, 0, "the close dots: none above the last dot's column on the next row of dots"},
      {46, 74, 4, "the close dots: every second row of dots set off by two pixels"},
      {300, 238, 15, "the ENTER button's bevel, top"},
  };
  for (const Probe& probe : probes) {
    // At does no range check: (35, 150) reads element 150 * 640 + 35 = 96035. Probes must
    // therefore stay within 640 by 350.
    EXPECT_EQ(screen.At(probe.X, probe.Y), probe.Colour)
        << probe.What << " at (" << probe.X << ", " << probe.Y << ")";
  }
}

// The 8 by 8 text: "Bps" of row 1 at (550, 100) in light cyan, nothing drawn below row 10.
TEST(RenderSceneTest, BitmapTextStaysInItsCells) {
  const Screen screen = RenderScene(ReadFileBytes(TestData("steady_state.rip")), Fonts()).Picture;
  int cyan = 0;
  for (int y = 100; y < 108; ++y)
    for (int x = 550; x < 574; ++x) cyan += screen.At(x, y) == 11;
  // Three cells of 8 by 8 hold 192 pixels. Asking for more than 20 shows that text is there
  // without fixing the exact shapes of the letters.
  EXPECT_GT(cyan, 20);
  // Row 99 lies directly above the cells, so text drawn one pixel too high is caught here.
  for (int x = 550; x < 574; ++x) EXPECT_NE(screen.At(x, 99), 11) << x;
  // Below the last row (y 190-197) the panel is plain blue down to the sunken edge.
  for (int y = 198; y < 204; ++y)
    for (int x = 31; x < 619; ++x) ASSERT_EQ(screen.At(x, y), 1) << x << "," << y;
}

TEST(RenderSceneTest, SaysWhichCommandsItDoesNotDraw) {
  // The first line holds four commands, of which Z and R are refused. With c, @ and the closing #
  // that leaves the three counted as drawn.
  const RenderResult result =
      RenderScene("!|c0E|Z0011|R14zz0000|@1E2SText\r\nplain words\r\n!|#\r\n", Fonts());
  EXPECT_EQ(result.CommandsDrawn, 3);
  // The entries are indexed below, so a wrong number of them has to stop the test here.
  ASSERT_EQ(result.NotDrawn.size(), 3u);
  EXPECT_EQ(result.NotDrawn[0],
            "line 1: command |Z0011 is not a command this viewer draws; not drawn");
  EXPECT_EQ(result.NotDrawn[1],
            "line 1: command |R14zz0000 does not have the parameters it takes; not drawn");
  EXPECT_EQ(result.NotDrawn[2],
            "line 2: text that is not a RIPscrip command, \"plain words\", is written in the "
            "terminal's text window");
}

TEST(SceneCommandTest, WritesThePictureAndSaysSo) {
  TempDir dir;
  const RunResult run =
      RunViewArgs(dir.Path(), {"scene", TestData("first_run.rip"), "-o", "out.png"});
  EXPECT_EQ(run.ExitStatus, 0);
  // The report goes to standard error, and standard output stays empty.
  EXPECT_EQ(run.Stdout, "");
  EXPECT_EQ(run.Stderr,
            "keldrix-view: drew 89 commands of " + TestData("first_run.rip") + "; wrote out.png\n");
  // Compares the PNG files byte for byte, not just their pixels, so a change in how the PNG is
  // encoded also fails here.
  EXPECT_EQ(ReadFileBytes(dir.File("out.png")), ReadFileBytes(TestData("first_run.png")));
}

// The scene path as line 2 of KELDRIX.CFG holds it: MS-DOS form, any letter case, resolved as
// keldrix resolves it.
TEST(SceneCommandTest, TakesTheScenePathAsTheConfigurationHoldsIt) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("Display"));
  // The name on disk is in mixed case and matches neither spelling asked for below, so the file is
  // found only if case is ignored.
  keldrix::testing::WriteFileBytes(dir.File("Display/LastTen.rip"),
                                   ReadFileBytes(TestData("first_run.rip")));
  std::string absolute = "C:" + dir.Path() + "\\DISPLAY\\LASTTEN.RIP";
  // The temporary directory comes with forward slashes. A directory /tmp/ab becomes
  // C:\tmp\ab\DISPLAY\LASTTEN.RIP.
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  for (const std::string& path : {std::string("DISPLAY\\lastten.RIP"), absolute}) {
    SCOPED_TRACE(path);
    const RunResult run = RunViewArgs(dir.Path(), {"scene", path, "-o", "out.png"});
    EXPECT_EQ(run.ExitStatus, 0);
    // The report repeats the path as it was given, not the name found on disk.
    EXPECT_EQ(run.Stderr, "keldrix-view: drew 89 commands of " + path + "; wrote out.png\n");
    EXPECT_EQ(ReadFileBytes(dir.File("out.png")), ReadFileBytes(TestData("first_run.png")));
  }
}

TEST(SceneCommandTest, UsageErrorsAndUnreadableFiles) {
  TempDir dir;
  struct Case {
    std::vector<std::string> Args;
    std::string Err;
  };
  const std::string usage =
      "usage: keldrix-view scene SCENE -o PICTURE.png [--fonts DIR]\n"
      "       keldrix-view check [--user NAME] [--strict] [--fonts DIR]\n"
      "       keldrix-view history [--json] [HISTORY]\n"
      "       keldrix-view --help | --version\n";
  const Case cases[] = {
      {{}, "keldrix-view: name a command\n" + usage},
      {{"scene"}, "keldrix-view: name the scene file to draw\n" + usage},
      {{"scene", "x.rip"}, "keldrix-view: name the picture to write with -o PICTURE.png\n" + usage},
      {{"scene", "x.rip", "-o"},
       "keldrix-view: -o needs the name of the picture to write\n" + usage},
      {{"draw"}, "keldrix-view: unknown command draw\n" + usage},
      {{"scene", "missing.rip", "-o", "a.png"},
       "keldrix-view: cannot read missing.rip: no such file\n"},
      {{"scene", TestData("first_run.rip"), "-o", "no/such/dir.png"},
       "keldrix-view: cannot write no/such/dir.png: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Err);
    const RunResult run = RunViewArgs(dir.Path(), c.Args);
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Stderr, c.Err);
  }
}

TEST(SceneCommandTest, HelpNamesEveryCommand) {
  TempDir dir;
  const RunResult run = RunViewArgs(dir.Path(), {"--help"});
  EXPECT_EQ(run.ExitStatus, 0);
  // Each string includes its indent and line end, so an option added to a command's help line has
  // to be added here too.
  for (const char* line : {"  keldrix-view scene SCENE -o PICTURE.png [--fonts DIR]\n",
                           "  keldrix-view check [--user NAME] [--strict] [--fonts DIR]\n",
                           "  keldrix-view history [--json] [HISTORY]\n"}) {
    EXPECT_NE(run.Stdout.find(line), std::string::npos) << line;
  }
}

// One version for all the programs: keldrix-view's is keldrix's.
TEST(SceneCommandTest, VersionIsThatOfKeldrix) {
  TempDir dir;
  const RunResult view = RunViewArgs(dir.Path(), {"--version"});
  const RunResult keldrix =
      keldrix::testing::RunCommand(dir.Path(), {keldrix::testing::KeldrixBinary(), "--version"});
  EXPECT_EQ(view.ExitStatus, 0);
  EXPECT_EQ(view.Stderr, "");
  // "keldrix " is 8 characters long. Checking it first ensures that substr(8) below starts within
  // the string and yields only the version and what follows it.
  ASSERT_EQ(keldrix.Stdout.substr(0, 8), "keldrix ");
  EXPECT_EQ(view.Stdout, "keldrix-view " + keldrix.Stdout.substr(8));
}

}  // namespace
}  // namespace keldrix::view
