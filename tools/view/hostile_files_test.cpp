// keldrix-view against files made to hurt it: control bytes for the sysop's terminal, numbers
// past an int, sizes and commands that would draw for minutes, files of any length or kind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "history/caller_record.h"
#include "scene/rip_scene.h"
#include "scene_parse.h"
#include "scene_render.h"
#include "terminal_text.h"
#include "testing/test_util.h"
#include "view_files.h"
#include "view_test_util.h"

namespace keldrix::view {
namespace {

using keldrix::testing::ReadFileBytes;
using keldrix::testing::RunResult;
using keldrix::testing::TempDir;
using keldrix::testing::WriteFileBytes;

// The first byte of `text` that could act on a terminal, or npos.
std::size_t ControlByte(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a byte such as E9 would be negative and count as below 0x20 without
    // this cast.
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    // LF is let through because it ends the lines of the output. Bytes from 0x80 up pass as well,
    // since UTF-8 text is made of them.
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return i;
  }
  return std::string::npos;
}

// The terminal sequence that clears the screen.
const std::string kEsc = "\x1B[2J";

TEST(EscapedNameTest, ControlCharactersAndBrokenUtf8AreEscaped) {
  struct Case {
    std::string Name;
    std::string Shown;
  };
  // Valid UTF-8 and backslashes stay as they are, while a byte that fails is written as \x and two
  // hex digits. A broken sequence is escaped byte by byte: C0 AF is "/" in an overlong form, ED A0
  // 80 would be the surrogate U+D800, and E2 94 lacks its third byte. The name with a NUL is given
  // its length, 5, because a C string would end at the NUL.
  const Case cases[] = {
      {"plain.rip", "plain.rip"},
      {"C:\\SF\\DISPLAY\\KELDRIX.RIP", "C:\\SF\\DISPLAY\\KELDRIX.RIP"},
      {"a" + kEsc + "b", "a\\x1B[2Jb"},
      {"bell\x07tab\tdel\x7F", "bell\\x07tab\\x09del\\x7F"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"K\xC3\xB6ln \xE2\x94\x80 \xF0\x9F\x93\x9E", "K\xC3\xB6ln \xE2\x94\x80 \xF0\x9F\x93\x9E"},
      {"csi\xC2\x9B"
       "2J",
       "csi\\xC2\\x9B2J"},  // U+009B, a control character
      {"latin1 \x9B"
       "2J \xE9",
       "latin1 \\x9B2J \\xE9"},  // bytes that are not UTF-8
      {"cut \xE2\x94", "cut \\xE2\\x94"},
      {"overlong \xC0\xAF \xE0\x80\xAF", "overlong \\xC0\\xAF \\xE0\\x80\\xAF"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shown);
    EXPECT_EQ(EscapedName(c.Name), c.Shown);
  }
}

// What the sysop's terminal is sent, for every place a byte of a file or an argument reaches
// it: never a control byte.
TEST(HostileFilesTest, NoControlByteReachesTheTerminal) {
  TempDir dir;
  // Two commands can be drawn, |* and |c0F. The escape sequence taken as a command and the plain
  // second line cannot, which gives the "drew 2" and "2 not drawn" expected below.
  const std::string scene = "!|*|" + kEsc + "|c0F\r\nplain " + kEsc + "\r\n";
  WriteFileBytes(dir.File("esc.rip"), scene);
  WriteFileBytes(dir.File("name" + kEsc + ".rip"), "!|*\r\n");
  // Nine empty records, then a tenth filled by hand to its field widths: 3 + 4 + 13 = 20 bytes of
  // name, 5 + 15 = 20 of location and 1 + 5 = 6 of speed. A wrong count of padding would shift the
  // later fields.
  std::string history(9 * 46, '\0');
  history += "Esc" + kEsc + std::string(13, ' ') + "Town\x07" + std::string(15, ' ') + "\x1B" +
             std::string(5, ' ');
  WriteFileBytes(dir.File("h" + kEsc + ".dat"), history);
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Out;
    std::string Err;
  };
  const std::string usage =
      "usage: keldrix-view scene SCENE -o PICTURE.png [--fonts DIR]\n"
      "       keldrix-view check [--user NAME] [--strict] [--fonts DIR]\n"
      "       keldrix-view history [--json] [HISTORY]\n"
      "       keldrix-view --help | --version\n";
  // The ESC byte is shown in three ways, depending on where it comes from: as ← in text quoted
  // from a scene, as \x1B in a file name or argument, and as a space in a history field. In the
  // tenth record the bell and the ESC of the speed become spaces at the end of the row and are
  // dropped.
  const Case cases[] = {
      {{"scene", "esc.rip", "-o", "out.png"},
       0,
       "",
       "esc.rip line 1: command |←[2J is not a command this viewer draws; not drawn\n"
       "esc.rip line 2: text that is not a RIPscrip command, \"plain ←[2J\", is written in "
       "the terminal's text window\n"
       "keldrix-view: drew 2 commands of esc.rip (2 not drawn); wrote out.png\n"},
      {{"scene", "name" + kEsc + ".rip", "-o", "o" + kEsc + ".png"},
       0,
       "",
       "keldrix-view: drew 1 commands of name\\x1B[2J.rip; wrote o\\x1B[2J.png\n"},
      {{"scene", "no" + kEsc + ".rip", "-o", "out.png"},
       2,
       "",
       "keldrix-view: cannot read no\\x1B[2J.rip: no such file\n"},
      {{"scene", "esc.rip", "-o", "no" + kEsc + "/out.png"},
       2,
       "",
       "esc.rip line 1: command |←[2J is not a command this viewer draws; not drawn\n"
       "esc.rip line 2: text that is not a RIPscrip command, \"plain ←[2J\", is written in "
       "the terminal's text window\n"
       "keldrix-view: cannot write no\\x1B[2J/out.png: No such file or directory\n"},
      {{kEsc}, 2, "", "keldrix-view: unknown command \\x1B[2J\n" + usage},
      {{"scene", "-" + kEsc}, 2, "", "keldrix-view: unknown option -\\x1B[2J\n" + usage},
      {{"scene", "a", "b" + kEsc},
       2,
       "",
       "keldrix-view: one scene at a time: b\\x1B[2J is one too many\n" + usage},
      {{"history", "-" + kEsc}, 2, "", "keldrix-view: unknown option -\\x1B[2J\n" + usage},
      {{"history", "h" + kEsc + ".dat"},
       0,
       "h\\x1B[2J.dat: 460 bytes\n"
       "Row  Record  Name                  Location              Speed\n"
       "  1      10  Esc [2J               Town\n"
       "  2       9  (empty record)\n  3       8  (empty record)\n  4       7  (empty record)\n"
       "  5       6  (empty record)\n  6       5  (empty record)\n  7       4  (empty record)\n"
       "  8       3  (empty record)\n  9       2  (empty record)\n 10       1  (empty record)\n",
       ""},
  };
  for (const Case& c : cases) {
    // One case has a single argument, so Args[1] must not be read without this test. The trace is
    // escaped too, to keep the raw bytes out of the test's own output.
    SCOPED_TRACE(EscapedName(c.Args[0] + " " + (c.Args.size() > 1 ? c.Args[1] : "")));
    const RunResult run = RunViewArgs(dir.Path(), c.Args);
    EXPECT_EQ(run.ExitStatus, c.Status);
    EXPECT_EQ(run.Stdout, c.Out);
    EXPECT_EQ(run.Stderr, c.Err);
    EXPECT_EQ(ControlByte(run.Stdout), std::string::npos);
    EXPECT_EQ(ControlByte(run.Stderr), std::string::npos);
  }
}

TEST(HostileFilesTest, CheckShowsNoControlByteOfTheNodesFiles) {
  TempDir dir;
  WriteFileBytes(dir.File("KELDRIX.CFG"), "BBS\r\nKELDRIX.RIP\r\n");
  WriteFileBytes(dir.File("KELDRIX.RIP"), "!|" + kEsc + "\r\n");
  GiveToNobody("", dir.Path());
  const RunResult run = RunViewArgs(dir.Path(), {"check"});
  // A scene that is not as expected gives status 1; the unreadable files and wrong arguments in
  // the other tests give 2.
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Stdout,
            "KELDRIX.RIP line 1: not part of the scene as keldrix writes it: command |←[2J is "
            "not a command this viewer draws; not drawn\n");
  EXPECT_EQ(ControlByte(run.Stdout), std::string::npos);
  EXPECT_EQ(ControlByte(run.Stderr), std::string::npos);
}

TEST(HostileFilesTest, NumbersPastAnIntAreRefused) {
  struct Case {
    std::string Scene;
    std::vector<std::string> NotDrawn;
  };
  // The last six digits of each command are one base 36 number. ZIK0ZJ is 2147483647, the largest
  // 32-bit int, and is accepted; ZIK0ZK is one more and is refused with its own message. Lower
  // case z is not taken as a digit, so that command fails on its parameters instead.
  const Case cases[] = {
      {"!|1B0000020PW6030F080F080100020407ZIK0ZJ\r\n", {}},
      {"!|1B0000020PW6030F080F080100020407ZIK0ZK\r\n",
       {"line 1: command |1B0000020PW6030F080F080100020407ZIK0ZK holds the number ZIK0ZK, larger "
        "than any a terminal takes (2147483647); not drawn"}},
      {"!|1B0000020PW6030F080F080100020407ZZZZZZ\r\n",
       {"line 1: command |1B0000020PW6030F080F080100020407ZZZZZZ holds the number ZZZZZZ, larger "
        "than any a terminal takes (2147483647); not drawn"}},
      {"!|1B0000020PW6030F080F080100020407zzzzzz\r\n",
       {"line 1: command |1B0000020PW6030F080F080100020407zzzzzz does not have the parameters it "
        "takes; not drawn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scene);
    EXPECT_EQ(RenderScene(c.Scene, Fonts()).NotDrawn, c.NotDrawn);
  }
  EXPECT_EQ(Base36("ZIK0ZJ"), 2147483647);
  EXPECT_EQ(Base36("ZIK0ZK"), std::nullopt);
  // Too large even for 64 bits, so a conversion that checked the range only after adding up all
  // digits would overflow first.
  EXPECT_EQ(Base36("ZZZZZZZZZZZZZZ"), std::nullopt);
}

// The pixels that a scene lights, as a box: {left, top, right, bottom}, or all -1.
std::vector<int> LitBox(const Screen& screen) {
  std::vector<int> box = {-1, -1, -1, -1};
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (screen.At(x, y) == 0) continue;
      // The first lit pixel becomes the whole box. Without this step the -1 would win every later
      // min, and left and top would stay -1.
      if (box[0] < 0) box = {x, y, x, y};
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
  }
  return box;
}

// Sizes past those of a terminal's font table: the stroke font draws them as size 4, the 8 by 8
// font as large as asked, cut at the screen's edge; size 0 is size 1.
TEST(HostileFilesTest, TextSizesOutsideTheTerminalsRangeAreBounded) {
  auto box = [](const std::string& style, const std::string& text = "AB") {
    // 0A is 10 in base 36, so the text starts at pixel (10, 10), the origin that the sums below
    // rely on.
    return LitBox(RenderScene("!|*|c0F|" + style + "|@0A0A" + text + "\r\n", Fonts()).Picture);
  };
  // Sizes 0B (11), 0Z (35) and 00 all draw the stroke font as size 4 does. Size 0A (10) must
  // differ, which shows that 10 is still drawn at its own size.
  EXPECT_EQ(box("Y01000B00"), box("Y01000400"));
  EXPECT_EQ(box("Y01000Z00"), box("Y01000400"));
  EXPECT_EQ(box("Y01000000"), box("Y01000400"));
  EXPECT_NE(box("Y01000A00"), box("Y01000400"));
  const std::vector<int> one = box("Y00000100");
  EXPECT_EQ(box("Y00000000"), one);
  // Scales a distance from the origin 10. Right and bottom edges are scaled as the pixel after the
  // last one, less 1: at size 11 a pixel at 12 covers 32 to 42, where 42 is 10 + (13 - 10) * 11 -
  // 1.
  auto times = [](int pixel, int n) { return 10 + (pixel - 10) * n; };
  EXPECT_EQ(box("Y00000B00"),
            (std::vector<int>{times(one[0], 11), times(one[1], 11), times(one[2] + 1, 11) - 1,
                              times(one[3] + 1, 11) - 1}));
  // ZZ is 1295, so one character is 10360 pixels wide and runs far off the screen. DB is the solid
  // block of code page 437; with no gaps in it, the box must reach from the origin to the last
  // pixel, (639, 349).
  EXPECT_EQ(box("Y0000ZZ00", "\xDB\xDB"), (std::vector<int>{10, 10, 639, 349}));
}

// Scenes as large as keldrix-view draws, each made of the costliest command there is.
TEST(HostileFilesTest, NoSceneDrawsForLong) {
  // Adds whole commands while they fit, keeping 2 bytes for the CR LF, so the scene stays within
  // 4096 bytes.
  auto repeat = [](const std::string& head, const std::string& command) {
    std::string scene = head;
    while (scene.size() + command.size() + 2 <= 4096) scene += command;
    return scene + "\r\n";
  };
  struct Case {
    const char* What;
    std::string Scene;
  };
  // ZZZZ as a corner is (1295, 1295), past the edges of the screen. The flood fills alternate
  // between colours 2 and 3, so that each one finds an area that is not yet in its own colour.
  const Case cases[] = {
      {"8 by 8 text of size 1295", repeat("!|Y0000ZZ00", "|@0000" + std::string(40, 'W'))},
      {"8 by 8 text standing up", repeat("!|Y0001ZZ00", "|@009P" + std::string(40, 'W'))},
      {"8 by 8 text of size 10, long", "!|Y0000A00|@0000" + std::string(4000, 'W') + "\r\n"},
      {"triplex text of size 10", repeat("!|Y0100A00", "|@0000" + std::string(40, 'W'))},
      {"triplex text, long", "!|Y0100A00|@0000" + std::string(4000, 'W') + "\r\n"},
      {"flood fills", repeat("!", "|S0102|F00000F|S0103|F00000F")},
      {"bars", repeat("!|S0B04", "|B0000ZZZZ")},
      {"buttons with wide bevels", repeat("!|1B0000020PW6ZZ0F080F0801ZZ020407000000",
                                          "|1U0000ZZZZ0000<>" + std::string(8, 'W') + "<>")},
      {"button labels of size 1295", repeat("!|Y0000ZZ00", "|1U0000ZZZZ0000<>WWWW<>")},
      {"erases and resets", repeat("!", "|e|*")},
      {"lines", repeat("!|=00000003", "|L0000ZZZZ|LZZ0000ZZ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Guards the cases written out by hand: a scene over the limit would not be one that the
    // program draws.
    ASSERT_LE(c.Scene.size(), 4096u);
    const auto start = std::chrono::steady_clock::now();
    RenderScene(c.Scene, Fonts());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0);
  }
}

// The scene is read no further than the largest it may be; files that are no scene are
// refused with a message.
TEST(HostileFilesTest, ScenesAreReadWithinBounds) {
  TempDir dir;
  // The head is 9 bytes and CR LF 2, so 4096 - 11 letters make exactly 4096 bytes. The file
  // large.rip is a single byte longer.
  const std::string fits = "!|*|@0000" + std::string(4096 - 11, 'x') + "\r\n";
  WriteFileBytes(dir.File("fits.rip"), fits);
  WriteFileBytes(dir.File("large.rip"), fits + "x");
  WriteFileBytes(dir.File("huge.rip"), "");
  ASSERT_EQ(truncate(dir.File("huge.rip").c_str(), 1LL << 32), 0);
  std::filesystem::create_directory(dir.File("dir.rip"));
  // A plain open of a FIFO for reading waits for a writer, and none comes here, so a program that
  // did so would hang this test rather than fail it.
  ASSERT_EQ(mkfifo(dir.File("fifo.rip").c_str(), 0600), 0);
  struct Case {
    std::string Scene;
    int Status;
    std::string Err;
  };
  const std::string not_a_file = "not a regular file\n";
  // Both limits are written out as numbers, so a change to either must be made here as well.
  const std::string rest =
      ", and keldrix writes no scene over 4096 bytes unless its BBS name "
      "is over 2293 bytes\n";
  // /dev/zero never ends, so it has to be refused by its kind and not by its length. DIR.RIP shows
  // that a directory found under another case is refused too.
  const Case cases[] = {
      {"fits.rip", 0, "keldrix-view: drew 2 commands of fits.rip; wrote out.png\n"},
      {"large.rip", 2, "keldrix-view: large.rip is not drawn: it is over 4096 bytes long" + rest},
      {"huge.rip", 2, "keldrix-view: huge.rip is not drawn: it is 4294967296 bytes long" + rest},
      {"/dev/zero", 2, "keldrix-view: cannot read /dev/zero: " + not_a_file},
      {"dir.rip", 2, "keldrix-view: cannot read dir.rip: " + not_a_file},
      {"DIR.RIP", 2, "keldrix-view: cannot read DIR.RIP: " + not_a_file},
      {"fifo.rip", 2, "keldrix-view: cannot read fifo.rip: " + not_a_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scene);
    const RunResult run = RunViewArgs(dir.Path(), {"scene", c.Scene, "-o", "out.png"});
    EXPECT_EQ(run.ExitStatus, c.Status);
    EXPECT_EQ(run.Stderr, c.Err);
  }
  // The history: the same files are refused.
  for (const std::string name : {"/dev/zero", "dir.rip", "fifo.rip"}) {
    SCOPED_TRACE(name);
    const RunResult run = RunViewArgs(dir.Path(), {"history", name});
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Stderr, "keldrix-view: cannot read " + name + ": " + not_a_file);
  }
}

// The bytes of the scene that keldrix writes for `slots` and `bbs_name`, CR LF ends included.
std::size_t SceneSize(const HistorySlots& slots, std::string_view bbs_name) {
  // The lines come without their ends, so 2 bytes are added for each CR LF.
  std::size_t size = 0;
  for (const std::string& line : BuildRipScene(slots, bbs_name)) size += line.size() + 2;
  return size;
}

// The limit on the scenes read holds every scene keldrix writes whose BBS name a title bar can
// show: besides the name, a scene is at most kSceneBesidesBbsName bytes, reached when every
// byte of every field is one that the scene escapes.
TEST(HostileFilesTest, TheLargestSceneKeldrixWritesBesidesItsBbsName) {
  HistorySlots worst;
  for (const std::string escaped : {"\\", "|", "!"}) {
    SCOPED_TRACE(escaped);
    // The same 20-byte field serves for all three, though the speed holds only 6 bytes. The size
    // expected below holds only if the record keeps no more than each field's width.
    const std::string field(kNameWidth, escaped[0]);
    worst.fill(MakeCallerRecord({.CallerName = field, .CallingFrom = field, .Bps = field}));
    EXPECT_EQ(SceneSize(worst, ""), kSceneBesidesBbsName);
  }
  // Fields that need no escapes make a smaller scene, and the BBS name adds its own bytes.
  HistorySlots plain;
  plain.fill(MakeCallerRecord({.CallerName = std::string(kNameWidth, 'x'),
                               .CallingFrom = std::string(kFromWidth, 'x'),
                               .Bps = std::string(kBpsWidth, '9')}));
  // An escape adds one byte to each byte of a field. With widths of 20, 20 and 6, the ten records
  // lose 10 * 46 = 460 bytes when nothing is escaped.
  EXPECT_EQ(SceneSize(plain, ""),
            kSceneBesidesBbsName - 10 * (kNameWidth + kFromWidth + kBpsWidth));
  // The longest name of plain letters that still fits beside the largest records. One more letter
  // takes the scene one byte over the limit, so the name is written once and in full.
  const std::string name(kLargestScene - kSceneBesidesBbsName, 'x');
  EXPECT_EQ(SceneSize(worst, name), kLargestScene);
  EXPECT_EQ(SceneSize(worst, name + "x"), kLargestScene + 1);
}

}  // namespace
}  // namespace keldrix::view
