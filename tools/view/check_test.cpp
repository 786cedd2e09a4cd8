/*
 * Tests the checks of a node's configuration, history, scene and screens, first one by one and
 * then through the check command. Most tests are tables: each case fills a fresh temporary node
 * directory, runs one check there and compares the complete list of findings, in order, with the
 * expected texts. Found and Lines flatten reports and hazards into strings for that comparison, so
 * a changed word, an extra finding or a changed severity fails a case. The command tests also look
 * at the exit status, at what goes to each output stream, and at whether the directory is left as
 * it was.
 */
#include "check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "scene/rip_scene.h"
#include "scene_render.h"
#include "testing/test_util.h"
#include "view_test_util.h"

namespace keldrix::view {
namespace {

#ifdef _WIN32
// Some messages name a tool or a document that differs by system, so the expected texts choose
// between two wordings with this constant.
constexpr bool kOnWindows = true;
#else
constexpr bool kOnWindows = false;
#endif

using keldrix::testing::ReadFileBytes;
using keldrix::testing::RunResult;
using keldrix::testing::ScopedChdir;
using keldrix::testing::Snapshot;
using keldrix::testing::TempDir;
using keldrix::testing::WriteFileBytes;

// Each as "where: what", a note as "note: where: what".
std::vector<std::string> Lines(const std::vector<Hazard>& hazards) {
  std::vector<std::string> lines;
  for (const Hazard& hazard : hazards) {
    // The severity is part of the string, so a hazard that turns from a note into a problem fails
    // the comparison even if its wording stays the same.
    lines.push_back((hazard.Problem ? "" : "note: ") + hazard.Where + ": " + hazard.What);
  }
  return lines;
}

// What a check added to its report, as the check command shows it: each problem as
// "where: what", then each note as "note: ...".
std::vector<std::string> Found(const CheckReport& report) {
  // Problems come before notes here whatever order the checks ran in. A hazard in Problems that is
  // only a note still gets its prefix from Lines, which lets a test put the result of CheckRecord
  // straight into a report.
  std::vector<std::string> lines = Lines(report.Problems);
  for (const std::string& note : report.Notes) lines.push_back("note: " + note);
  return lines;
}

// A node directory that is the current directory while it lives, holding only the files given.
struct NodeDir {
  // The order of these two members matters. In needs the path of Dir when it is built, and it is
  // destroyed first, so the old current directory is restored before Dir goes away.
  TempDir Dir;
  ScopedChdir In{Dir.Path()};
  void Write(const std::string& name, const std::string& bytes) const {
    WriteFileBytes(Dir.File(name), bytes);
  }
  // The first argument is the file's name in the node, the second the name of the test data whose
  // bytes it gets.
  void Fixture(const std::string& name, const std::string& fixture) const {
    Write(name, ReadFileBytes(TestData(fixture)));
  }
};

const std::string kCfg = "KELDRIX.CFG line 1: ";

TEST(CheckConfigFileTest, HazardsOfTheBbsName) {
  struct Case {
    std::string Name;
    std::vector<std::string> Hazards;
  };
  // Byte numbers in the messages count from 1. In the name that starts with "Smile", the five
  // letters are followed by 0x01 at byte 6, 0x02 at byte 7, a space at byte 8 and 0xE9 at byte 9.
  // The long name shows the width sum: 672 pixels that run 172 past the border mean that 500 fit.
  // Names that change what the terminal executes, such as one with a vertical bar, are problems,
  // while names that only look different are notes.
  const Case cases[] = {
      {"The Example BBS", {}},
      {"Joe|Bob BBS",
       {kCfg +
        "the BBS name holds a vertical bar at byte 4, which ends the title there: callers see "
        "\"The Last Ten Callers To Joe\", and \"Bob BBS\" after it is read as RIPscrip "
        "commands"}},
      {"Joe's BBS\\",
       {kCfg +
        "the BBS name ends in a backslash, which takes the vertical bar after it as text: callers "
        "see \"The Last Ten Callers To Joe's BBS|Y00000100\", and the font is not set back to "
        "the 8 by 8 font, so every caller row is drawn in the triplex font"}},
      {"Joe\\\\Ann",
       {"note: " + kCfg +
        "the BBS name holds \"\\\\\" at byte 4, which a terminal reads as an escape: "
        "callers see only \"\\\""}},
      {"Caf\xE9 BBS",
       {"note: " + kCfg +
        "in the BBS name, byte 4 (0xE9) is not printable ASCII: callers see \"Θ\" (the "
        "terminal's code page 437)"}},
      {"Smile\x01\x02 \xE9",
       {"note: " + kCfg +
        "in the BBS name, bytes 6 (0x01), 7 (0x02) and 9 (0xE9) are not printable ASCII: "
        "callers see \"☺\", \"☻\" and \"Θ\" (the terminal's code page 437, or nothing "
        "where the terminal takes a byte as a control code)"}},
      {"Two\nLines",
       {kCfg + "in the BBS name, byte 4 is an LF (0x0A), which ends the scene's line 4 there: "
               "the rest, \"Lines\" and the commands after it, is shown as plain text in the "
               "text window below the scene"}},
      {"The Very Long Name Of A Bulletin Board System",
       {"note: " + kCfg +
        "the BBS name is too long for the title bar: the title \"The Last Ten Callers To "
        "The Very Long Name Of A Bulletin Board System\" is 672 pixels wide and runs 172 "
        "pixels past the bar's right border; the first 27 bytes of the name fit"}},
      {"\xEF\xBB\xBFMy BBS",
       {kCfg + "KELDRIX.CFG begins with a byte-order mark (0xEF 0xBB 0xBF), which Notepad "
               "writes when it saves a file as UTF-8: callers see \"∩╗┐\" before the BBS name "
               "in the title; save it as ANSI, or remove its first three bytes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const NodeDir node;
    node.Write("KELDRIX.CFG", c.Name + "\r\nKELDRIX.RIP\r\n");
    CheckReport report;
    const NodeConfig config = CheckConfigFile(Fonts(), report);
    EXPECT_EQ(Found(report), c.Hazards);
    // The name has to come back byte for byte, even with a byte-order mark or control bytes in it,
    // because the check reports on the name and does not repair it.
    EXPECT_EQ(config.BbsName, c.Name);
    EXPECT_EQ(config.ScenePath, "KELDRIX.RIP");
    EXPECT_TRUE(config.HasScenePath);
  }
}

// Where an independent RIPscrip terminal ends the title for BBS names of 1 to 60 characters
// (terminal_titles.txt, measured by terminal_titles.sh): the check calls a name too long exactly
// when the terminal draws its title over the bar's right border, and the preview ends every
// title within a pixel of the terminal.
TEST(CheckBbsNameTest, TooLongExactlyWhenTheTerminalDrawsPastTheBar) {
  // This text has 69 characters, so substr gives a full prefix for each length from 1 to 60. A
  // shorter text would give the same name for several lengths without failing here.
  const std::string base = "Case Test BBS of the Very Long Name Bulletin Board System and Friends";
  std::istringstream table(ReadFileBytes(TestData("terminal_titles.txt")));
  std::string line;
  int lengths = 0;
  while (std::getline(table, line)) {
    // Empty lines and lines that begin with # carry no measurement and are not counted in lengths.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::size_t length = 0;
    long long terminal_right = 0;
    // The first column is the length of the name, the second the rightmost pixel that the terminal
    // drew for the title.
    fields >> length >> terminal_right;
    const std::string name = base.substr(0, length);
    SCOPED_TRACE(name);
    bool too_long = false;
    // A prefix may have other hazards as well, so the loop looks for this one by the start of its
    // text and keeps the result once it is true.
    for (const Hazard& hazard : CheckBbsName(name, Fonts())) {
      too_long = too_long || hazard.What.starts_with("the BBS name is too long for the title bar");
    }
    EXPECT_EQ(too_long, terminal_right > kTitleRightmost);
    const long long right =
        kTitleLeft + StrokeTextRightEnd(std::string(kTitleStart) + name, Fonts());
    // A measurement short of the last column is a true end of the title, so both ends can be
    // compared to within one pixel. At the last column the picture may have cut the title off, so
    // only a lower bound can be asked of the preview.
    if (terminal_right < kScreenWidth - 1) {
      EXPECT_LE(std::abs(right - terminal_right), 1);
    } else {
      EXPECT_GE(right, kScreenWidth - 1);  // the terminal's picture ends at the screen's edge
    }
    ++lengths;
  }
  // Without this count, an empty or shortened table would let the test pass with few comparisons
  // or none.
  EXPECT_EQ(lengths, 60);
}

// A configuration that keldrix cannot read to line 2 gives no scene path to check, and no file
// at all is checked as the default lines that keldrix would write.
TEST(CheckConfigFileTest, LinesKeldrixCannotRead) {
  // In Config, nullopt means that no file is written, while an empty string means a file of no
  // bytes; the two give different findings. The ScenePath in Given is compared only when
  // HasScenePath is true, so in the other cases its value has no effect.
  struct Case {
    const char* What;
    std::optional<std::string> Config;
    std::vector<std::string> Found;
    NodeConfig Given;
  };
  const Case cases[] = {
      {"no file",
       std::nullopt,
       {"note: there is no KELDRIX.CFG here: this checks the default that keldrix would create, "
        "with the BBS name \"This Spitfire BBS\" and the scene path "
        "\"C:\\SF\\DISPLAY\\KELDRIX.RIP\"; check is meant to run in the directory that holds "
        "keldrix's files (KELDRIX.CFG, Door.Sys and Keldrix.dat)"},
       {"This Spitfire BBS", "C:\\SF\\DISPLAY\\KELDRIX.RIP", true}},
      {"an empty file",
       "",
       {"KELDRIX.CFG: the file has no line 1: every run ends with \"Input past end of file\" at "
        "0003:0011 and callers never see a new scene"},
       {"", "C:\\SF\\DISPLAY\\KELDRIX.RIP", false}},
      {"one line",
       "The Example BBS\r\n",
       {"KELDRIX.CFG: the file has no line 2: every run ends with \"Input past end of file\" at "
        "0003:0012 and callers never see a new scene"},
       {"The Example BBS", "C:\\SF\\DISPLAY\\KELDRIX.RIP", false}},
      {"lines ended by LF alone: one hazard, none of the BBS name",
       "The Example BBS\nKELDRIX.RIP\n999\n",
       {"KELDRIX.CFG: its lines end in LF alone, which keldrix does not take as line ends: it "
        "reads the whole file as line 1, and every run ends with \"Input past end of file\" at "
        "0003:0012, so callers never see a new scene; give it CR LF line ends (" +
        std::string(kOnWindows ? "in PowerShell: (Get-Content -Encoding Oem KELDRIX.CFG) | "
                                 "Set-Content -Encoding Oem KELDRIX.CFG"
                               : "unix2dos KELDRIX.CFG, or sed -i 's/$/\\r/' KELDRIX.CFG") +
        ")"},
       {"The Example BBS\nKELDRIX.RIP\n999\n", "C:\\SF\\DISPLAY\\KELDRIX.RIP", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const NodeDir node;
    if (c.Config) node.Write("KELDRIX.CFG", *c.Config);
    CheckReport report;
    const NodeConfig config = CheckConfigFile(Fonts(), report);
    EXPECT_EQ(Found(report), c.Found);
    EXPECT_EQ(config.BbsName, c.Given.BbsName);
    EXPECT_EQ(config.HasScenePath, c.Given.HasScenePath);
    // A path is compared only if the file gave one; otherwise callers of CheckConfigFile have to
    // go by HasScenePath.
    if (config.HasScenePath) {
      EXPECT_EQ(config.ScenePath, c.Given.ScenePath);
    }
  }
}

TEST(CheckHistoryFileTest, RecordsNewestFirstAndTheFilesLength) {
  struct Case {
    const char* What;
    std::optional<std::string> History;
    std::vector<std::string> Found;
  };
  // Records are stored oldest first and shown newest first, so record 10 is row 1 and record 9 is
  // row 2. A full history has ten records of 46 bytes, 460 in all, and the last case keeps two of
  // them, 92 bytes. In the location "Küln ΓöÇ DE" only byte 6 is named: the accented letters
  // around it are outside ASCII too, but they are not reported.
  const Case cases[] = {
      {"no file", std::nullopt, {"note: there is no Keldrix.dat yet: the next run creates it"}},
      {"the first run: empty records are no hazard", ReadFileBytes(TestData("first_run.dat")), {}},
      {"a full history", ReadFileBytes(TestData("steady_state.dat")), {}},
      {"special characters and a long location",
       ReadFileBytes(TestData("special_characters.dat")),
       {"note: Keldrix.dat record 10 (row 1): the location \"Llanfairpwllgwyngyll\" is 20 "
        "characters "
        "long: from the 17th on, \"gyll\", it is drawn over the \"At\" column",
        "note: Keldrix.dat record 9 (row 2): in the name \"Zo├½ Mⁿller\", bytes 3 (0xC3), 4 (0xAB) "
        "and "
        "7 (0xFC) are not printable ASCII: callers see \"├\", \"½\" and \"ⁿ\" (the terminal's "
        "code page 437)",
        "note: Keldrix.dat record 9 (row 2): in the location \"Küln ΓöÇ DE\", byte 6 (0xE2) is "
        "not printable ASCII: callers see \"Γ\" (the terminal's code page 437)"}},
      {"a history of two records",
       ReadFileBytes(TestData("steady_state.dat")).substr(0, 92),
       {"note: Keldrix.dat is 92 bytes long, not 460"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const NodeDir node;
    // The file is written only if the case has one, since a history that does not exist yet is a
    // finding of its own.
    if (c.History) node.Write("Keldrix.dat", *c.History);
    CheckReport report;
    CheckHistoryFile(report);
    EXPECT_EQ(Found(report), c.Found);
  }
}

TEST(CheckSceneFileTest, ThePathAndTheSceneAtIt) {
  struct Case {
    const char* What;
    std::string Path;   // line 2 of KELDRIX.CFG
    std::string Scene;  // a fixture written as KELDRIX.RIP, or empty for none
    std::vector<std::string> Found;
  };
  // Shared by two cases whose paths differ, so it begins at the line number and each case puts its
  // own path in front.
  const std::string special_rows =
      "line 5: in the text \"Zo├½ Mⁿller\", bytes 3 (0xC3), 4 (0xAB) and 7 (0xFC) are not "
      "printable ASCII: callers see \"├\", \"½\" and \"ⁿ\" (the terminal's code page 437)";
  // No case writes a Keldrix.dat, so the scenes are judged by their path and contents alone and
  // not compared with a history. That is why the fixtures need not match the BBS name given below.
  // A path can be reported and still be followed: "KELDRIX.RIP . " gives a problem for its ending,
  // and the scene found at "KELDRIX.RIP" adds nothing to it.
  const Case cases[] = {
      {"a clean scene", "KELDRIX.RIP", "steady_state.rip", {}},
      {"no scene yet",
       "KELDRIX.RIP",
       "",
       {"note: there is no scene at \"KELDRIX.RIP\" yet: the next recorded run writes it"}},
      {"special characters and a long location",
       "KELDRIX.RIP",
       "special_characters.rip",
       {"note: KELDRIX.RIP " + special_rows,
        "note: KELDRIX.RIP line 10: the location \"Llanfairpwllgwyngyll\" is 20 characters long: "
        "from "
        "the 17th on, \"gyll\", it is drawn over the \"At\" column",
        "note: KELDRIX.RIP line 10: in the text \"Küln ΓöÇ DE\", byte 6 (0xE2) is not "
        "printable ASCII: callers see \"Γ\" (the terminal's code page 437)"}},
      {"a path that begins with a space",
       " KELDRIX.RIP",
       "",
       {"KELDRIX.CFG line 2: the scene path \" KELDRIX.RIP\" begins with a space, which keldrix "
        "keeps: the first name of the path begins with it",
        "note: there is no scene at \" KELDRIX.RIP\" yet: the next recorded run writes it"}},
      {"a path that ends in spaces: the scene is looked for where keldrix writes it",
       "KELDRIX.RIP . ",
       "steady_state.rip",
       {"KELDRIX.CFG line 2: the scene path \"KELDRIX.RIP . \" ends in a space: keldrix drops "
        "the spaces and dots that end each name of a path, as Windows does, and writes the scene "
        "at \"KELDRIX.RIP\""}},
#ifdef _WIN32
      // Windows takes the name " " for no name: keldrix finds no directory there.
      {"a first name made only of a space",
       " /KELDRIX.RIP",
       "special_characters.rip",
       {"KELDRIX.CFG line 2: the scene path \" /KELDRIX.RIP\" begins with a space, which keldrix "
        "keeps: the first name of the path begins with it",
        "KELDRIX.CFG line 2: a directory of the scene path \" /KELDRIX.RIP\" does not exist: "
        "every run ends with \"Path not found\" after recording the caller, and callers never see "
        "a new scene"}},
#else
      {"a first name made only of a space: the scene is looked for in the current directory",
       " /KELDRIX.RIP",
       "special_characters.rip",
       {"KELDRIX.CFG line 2: the scene path \" /KELDRIX.RIP\" begins with a space, which keldrix "
        "keeps: the first name of the path begins with it",
        "note:  /KELDRIX.RIP " + special_rows,
        "note:  /KELDRIX.RIP line 10: the location \"Llanfairpwllgwyngyll\" is 20 characters long: "
        "from the 17th on, \"gyll\", it is drawn over the \"At\" column",
        "note:  /KELDRIX.RIP line 10: in the text \"Küln ΓöÇ DE\", byte 6 (0xE2) is not "
        "printable ASCII: callers see \"Γ\" (the terminal's code page 437)"}},
#endif
      {"spaces and dots ending a directory's name too",
       "DISPLAY. \\KELDRIX.RIP ",
       "",
       {"KELDRIX.CFG line 2: the scene path \"DISPLAY. \\KELDRIX.RIP \" ends in a space: "
        "keldrix drops the spaces and dots that end each name of a path, as Windows does, and "
        "writes the scene at \"DISPLAY\\KELDRIX.RIP\"",
        "KELDRIX.CFG line 2: a directory of the scene path \"DISPLAY. \\KELDRIX.RIP \" does not "
        "exist: every run ends with \"Path not found\" after recording the caller, and callers "
        "never see a new scene"}},
      {"a directory that does not exist",
       "C:\\NOSUCH\\KELDRIX.RIP",
       "",
       {"KELDRIX.CFG line 2: a directory of the scene path \"C:\\NOSUCH\\KELDRIX.RIP\" does not "
        "exist: every run ends with \"Path not found\" after recording the caller, and callers "
        "never see a new scene"}},
      {"an empty path",
       "",
       "",
       {"KELDRIX.CFG line 2: the scene path is empty: every run ends with \"Bad file name or "
        "number\" and callers never see a new scene"}},
      {"a wildcard",
       "SCENE*.RIP",
       "",
       {"KELDRIX.CFG line 2: the scene path holds \"*\" at byte 6: every run ends with \"Bad "
        "file name\" and callers never see a new scene"}},
      {"longer than any platform opens, with no byte a name may not hold",
       std::string(32768, 'a'),
       "",
       {"KELDRIX.CFG line 2: the scene path holds \"\" at byte 32769: every run ends with "
        "\"Bad file name\" and callers never see a new scene"}},
#ifndef _WIN32
      // Not yet on Windows, where opening a directory is refused as a file that may not be
      // read is: check takes it for an unreadable scene (a note), keldrix fails on it all the
      // same.
      {"a directory",
       "FOLDER",
       "",
       {"KELDRIX.CFG line 2: the scene path \"FOLDER\" names a directory or a device, not a "
        "file: every run ends with \"Path/File access error\" after recording the caller, and "
        "callers never see a new scene"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const NodeDir node;
    // The directory is created as "Folder" while the case names "FOLDER", so that case also
    // depends on the lookup ignoring upper and lower case. For the other cases it is just another
    // entry in the node.
    std::filesystem::create_directory(node.Dir.File("Folder"));
    if (!c.Scene.empty()) node.Fixture("KELDRIX.RIP", c.Scene);
    CheckReport report;
    CheckSceneFile({"My BBS", c.Path, true}, Fonts(), report);
    EXPECT_EQ(Found(report), c.Found);
  }
}

// The node's check is the three checks in the order of the files; a configuration without
// line 2 leaves the scene unchecked.
TEST(CheckNodeTest, JoinsTheChecksOfTheThreeFiles) {
  {
    // The inner block ends the life of this node, and with it the change of directory, before the
    // second node is created below.
    const NodeDir node;
    node.Write("KELDRIX.CFG", "Joe|Bob BBS\r\nKELDRIX.RIP . \r\n");
    // The two records kept here cause two findings. The length is a note, and because the scene
    // shows ten callers, it no longer agrees with the history, which is a problem.
    node.Write("Keldrix.dat", ReadFileBytes(TestData("steady_state.dat")).substr(0, 92));
    node.Fixture("KELDRIX.RIP", "steady_state.rip");
    // The expected order follows the checks: BBS name, scene path, scene. The note about the
    // length comes last because Found lists notes after problems.
    EXPECT_EQ(Found(CheckNode(Fonts(), nullptr)),
              (std::vector<std::string>{
                  kCfg + "the BBS name holds a vertical bar at byte 4, which ends the title "
                         "there: callers see \"The Last Ten Callers To Joe\", and \"Bob BBS\" "
                         "after it is read as RIPscrip commands",
                  "KELDRIX.CFG line 2: the scene path \"KELDRIX.RIP . \" ends in a space: "
                  "keldrix drops the spaces and dots that end each name of a path, as Windows "
                  "does, and writes the scene at \"KELDRIX.RIP\"",
                  "KELDRIX.RIP . : the scene does not show the callers that Keldrix.dat holds: "
                  "it is older than the history (a run that recorded a caller failed before it "
                  "was written, or another program wrote it), so callers see an old list; the "
                  "next run that writes it mends it, and a failure report says why it was not "
                  "written",
                  "note: Keldrix.dat is 92 bytes long, not 460"}));
  }
  const NodeDir node;
  node.Write("KELDRIX.CFG", "The Example BBS\r\n");
  EXPECT_EQ(Found(CheckNode(Fonts(), nullptr)),
            (std::vector<std::string>{
                "KELDRIX.CFG: the file has no line 2: every run ends with \"Input past end of "
                "file\" at 0003:0012 and callers never see a new scene",
                "note: there is no Keldrix.dat yet: the next run creates it"}));
}

// The scene and the screens beside it, held to what keldrix and keldrix-logon -t write from the
// history and the BBS name: a full disk leaves them empty or cut short, a run that failed
// before the scene leaves an old one.
TEST(CheckSceneFileTest, EmptyCutShortOrOlderThanTheHistory) {
  const std::string scene = ReadFileBytes(TestData("steady_state.rip"));
  const std::string history = ReadFileBytes(TestData("steady_state.dat"));
  // The history of a first run has other rows than the scene, which is enough to make the scene
  // count as older than the history.
  const std::string rows_of_ten_callers_ago = ReadFileBytes(TestData("first_run.dat"));
  struct Case {
    const char* What;
    std::string Scene;
    std::string History;
    std::string BbsName;
    std::vector<std::string> Found;
  };
  // The end of the message that the cases for an empty and a shortened scene have in common.
  const std::string full_disk =
      "; a write cut short leaves it so (a full disk, say): free space, and the next recorded "
      "run writes it afresh";
  // Each case differs from the first in one respect. The shortened scene is cut after its first
  // line end, so the 42 bytes include the CR LF. In the last case the BBS name changes the title
  // but not the rows that hold the callers, so callers still see the right list and the finding is
  // only a note.
  const Case cases[] = {
      {"the scene of the history", scene, history, "The Example BBS", {}},
      {"empty",
       "",
       history,
       "The Example BBS",
       {"KELDRIX.RIP: the scene is empty: callers see nothing; a write cut short leaves it so (a "
        "full disk, say): free space, and the next recorded run writes it afresh"}},
      {"empty, with no history to compare",
       "",
       "",
       "The Example BBS",
       {"KELDRIX.RIP: the scene is empty: callers see nothing; a write cut short leaves it so (a "
        "full disk, say): free space, and the next recorded run writes it afresh"}},
      {"cut after its first line",
       scene.substr(0, scene.find("\r\n") + 2),
       history,
       "The Example BBS",
       {"KELDRIX.RIP: the scene is cut short: it holds 42 of the " + std::to_string(scene.size()) +
        " bytes that Keldrix.dat gives, so callers see part of it" + full_disk}},
      {"older than the history",
       scene,
       rows_of_ten_callers_ago,
       "The Example BBS",
       {"KELDRIX.RIP: the scene does not show the callers that Keldrix.dat holds: it is older "
        "than the history (a run that recorded a caller failed before it was written, or another "
        "program wrote it), so callers see an old list; the next run that writes it mends it, "
        "and a failure report says why it was not written"}},
      {"the BBS name changed since",
       scene,
       history,
       "The New Name BBS",
       {"note: KELDRIX.RIP: the scene shows the callers of Keldrix.dat, but not as the BBS name "
        "on line 1 of KELDRIX.CFG gives it now: the next recorded run writes it anew"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const NodeDir node;
    // An empty Scene is written as an empty file, as that is what the case is about. An empty
    // History, in contrast, means that no Keldrix.dat is written.
    node.Write("KELDRIX.RIP", c.Scene);
    if (!c.History.empty()) node.Write("Keldrix.dat", c.History);
    CheckReport report;
    CheckSceneFile({c.BbsName, "KELDRIX.RIP", true}, Fonts(), report);
    EXPECT_EQ(Found(report), c.Found);
  }
}

TEST(CheckScreenFilesTest, TheScreensBesideTheScene) {
  const std::string history = ReadFileBytes(TestData("steady_state.dat"));
  // The screens as keldrix-logon -t writes them, taken from a run of it.
  TempDir made;
  WriteFileBytes(made.File("KELDRIX.CFG"), "The Example BBS\r\nKELDRIX.RIP\r\n\r\n");
  // The first 414 bytes are nine records of 46. The run below adds its caller as the tenth, which
  // makes the history full.
  WriteFileBytes(made.File("Keldrix.dat"), history.substr(0, 414));
  // The BBS's drop file, outside the directory: on Windows DOOR.SYS there would be its Door.Sys.
  TempDir bbs;
  WriteFileBytes(bbs.File("DOOR.SYS"),
                 "COM1:\r\n14400\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n"
                 "Rex Long\r\nLlanfairpwllgwyngyll\r\nx\r\nx\r\nx\r\n50\r\n");
  const RunResult logon = keldrix::testing::RunCommand(
      made.Path(), {KELDRIX_LOGON_BINARY, "-t", bbs.File("DOOR.SYS"), made.Path()});
  // The test stops here if the run failed, since the files read next would be absent or unfinished
  // and the cases would fail for the wrong reason.
  ASSERT_EQ(logon.ExitStatus, 0) << logon.Stderr;
  const std::string ansi = ReadFileBytes(made.File("KELDRIX.ANS"));
  const std::string ascii = ReadFileBytes(made.File("KELDRIX.ASC"));
  // This is read after the run, so it includes the caller that the run recorded. Held against the
  // nine records from before, the new screens would seem out of date.
  const std::string after = ReadFileBytes(made.File("Keldrix.dat"));
  struct Case {
    const char* What;
    // As in the other tables, nullopt means no file and an empty string a file of no bytes.
    std::optional<std::string> Ansi, Ascii;
    std::vector<std::string> Found;
  };
  // "Old Name" has the same 8 characters as the name it replaces, so the screen keeps its length
  // and differs only within a row. It is therefore reported as old and not as cut short.
  const Case cases[] = {
      {"none: keldrix-logon runs without -t", std::nullopt, std::nullopt, {}},
      {"both as keldrix-logon writes them", ansi, ascii, {}},
      {"an empty text screen and an old ANSI screen",
       ReadFileBytes(made.File("KELDRIX.ANS")).replace(ansi.find("Rex Long"), 8, "Old Name"),
       "",
       {"KELDRIX.ANS: the ANSI screen does not show the callers that Keldrix.dat holds: it is "
        "older than the history (a run that recorded a caller failed before it was written, or "
        "another program wrote it), so callers see an old list; the next run that writes it "
        "mends it, and a failure report says why it was not written",
        "KELDRIX.ASC: the text screen is empty: callers see nothing; a write cut short leaves it "
        "so (a full disk, say): free space, and the next recorded run writes it afresh"}},
      {"a text screen cut short",
       std::nullopt,
       ascii.substr(0, 100),
       {"KELDRIX.ASC: the text screen is cut short: it holds 100 of the " +
        std::to_string(ascii.size()) +
        " bytes that Keldrix.dat gives, so callers see part of it; a write cut short leaves it "
        "so (a full disk, say): free space, and the next recorded run writes it afresh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const NodeDir node;
    node.Write("Keldrix.dat", after);
    if (c.Ansi) node.Write("KELDRIX.ANS", *c.Ansi);
    if (c.Ascii) node.Write("KELDRIX.ASC", *c.Ascii);
    CheckReport report;
    // No scene is written beside the screens, so the check cannot find that the scene is newer
    // than they are, and a screen with other rows gets the general message about an old list.
    CheckScreenFiles({"The Example BBS", "KELDRIX.RIP", true}, report);
    EXPECT_EQ(Found(report), c.Found);
  }
}

// Every byte that the scene writes as a space (the control bytes and 0xFF) is said to be one.
// A caller's text that forms a BBS package's display code is a problem: the BBS that shows the
// scene as a display file would expand it. Text that only holds the characters is not.
TEST(CheckRecordTest, DisplayCodesOfBbsPackages) {
  struct Case {
    std::string Name;
    std::string Code;  // what is said to be a code, or empty for no problem
  };
  // The code named may be only part of the text: "|07Red Ann" gives "|07", and "@X1FBlue" gives
  // "@X1F" without the letters after it. The cases with an empty code hold the same signs in
  // ordinary use, such as the single @ in "Ann@Home", the percent sign before a space in "100%
  // sure", or the two @ signs in "@ Ann @" with spaces inside them.
  const Case cases[] = {
      {"|07Red Ann", "|07"}, {"Ann|UN", "|UN"},  {"@USER@", "@USER@"}, {"Ann @EXEC:X@", "@EXEC:X@"},
      {"@X1FBlue", "@X1F"},  {"%UN Ann", "%UN"}, {"Ann@Home", ""},     {"100% sure", ""},
      {"a|b", ""},           {"@ Ann @", ""},    {"Ann 50%", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // This list stays empty for a name without a code, so the comparison also proves that such
    // names give no other finding.
    std::vector<std::string> want;
    if (!c.Code.empty()) {
      // Record 10 is the newest of ten, so it takes 10 more recorded calls to push it out of the
      // history, and the message gives that number.
      want.push_back("Keldrix.dat record 10 (row 1): the name \"" + c.Name + "\" holds \"" +
                     c.Code +
                     "\", which a BBS that expands display codes in the files it shows (pipe "
                     "codes, @-codes, %-codes) takes as its own code where it shows the scene: "
                     "later callers see what the code stands for, or what it runs; the record "
                     "leaves the history after 10 more recorded calls, or at once when the "
                     "history is started afresh (" +
                     (kOnWindows ? "README-WINDOWS.txt, \"Starting the history afresh\""
                                 : "docs/logon.md, \"Resetting the history\"") +
                     "); until then show callers the screens that keldrix-logon -t writes, which "
                     "hold no such codes, where the BBS expands them");
    }
    // The hazards go into Problems as they are and the notes stay empty. The expected text has no
    // "note: " in front, so Found also shows that the hazard counts as a problem.
    const CheckReport report = {
        CheckRecord(10,
                    MakeCallerRecord({.CallerName = c.Name, .CallingFrom = "Town", .Bps = "2400"})),
        {}};
    EXPECT_EQ(Found(report), want);
  }
}

TEST(CheckRecordTest, BytesTheSceneWritesAsSpaces) {
  struct Case {
    std::string Name;
    std::vector<std::string> Hazards;
  };
  const std::string where = "Keldrix.dat record 10 (row 1): ";
  // Bytes written as spaces are shown as spaces in the quoted name, so "Del" followed by 0x7F,
  // 0xFF and "X" appears with two blanks. In the name with the tab only byte 4 is reported: 0x82
  // is é in code page 437 and passes without a note. A name of 20 characters touches the next
  // heading, one of 19 does not, and neither does one of 19 letters and a final space.
  const Case cases[] = {
      {"Esc\x1B[2J",
       {"note: " + where +
        "in the name \"Esc [2J\", byte 4 (0x1B) is not printable ASCII: the scene writes "
        "it as a space"}},
      {"Del\x7F\xFFX",
       {"note: " + where +
        "in the name \"Del  X\", bytes 4 (0x7F) and 5 (0xFF) are not printable ASCII: "
        "the scene writes them as spaces"}},
      {"Tab\tCaf\x82",
       {"note: " + where +
        "in the name \"Tab Café\", byte 4 (0x09) is not printable ASCII: the scene writes "
        "it as a space"}},
      {"Twenty Characters Ok",
       {"note: " + where +
        "the name \"Twenty Characters Ok\" is 20 characters long: its last letter "
        "touches \"Calling From\", with no space between"}},
      {"Nineteen Characters", {}},
      {"Nineteen Characters ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(
        Lines(CheckRecord(
            10, MakeCallerRecord({.CallerName = c.Name, .CallingFrom = "Town", .Bps = "2400"}))),
        c.Hazards);
  }
}

// UTF-8 read as code page 437 is named, with the name as it was typed, only when the bytes are
// UTF-8 throughout and hold no control character (a C1 control such as 0xC2 0x9B, CSI, would
// act on the sysop's terminal).
TEST(CheckRecordTest, UnicodeReadAsCodePage437) {
  struct Case {
    std::string Name;
    bool Noted;
  };
  // The first two names are proper UTF-8 and get the hint. The others fail for different reasons:
  // 0x82 alone cannot begin a character, 0xC2 0x9B is a control character, 0xE0 0x80 0x80 is an
  // overlong form, 0xC3 at the end lacks its second byte, and plain ASCII has nothing that could
  // be misread. The literal with 0x9B is split because the digit 2 after it would otherwise be
  // read as part of the hex escape.
  const Case cases[] = {{"Zo\xC3\xAB M\xC3\xBCller", true},
                        {"\xF0\x9F\x98\x80 Smile", true},
                        {"Caf\x82", false},
                        {"Esc\xC2\x9B"
                         "2J",
                         false},
                        {"Over\xE0\x80\x80long", false},
                        {"Half\xC3", false},
                        {"Plain ASCII", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<Hazard> found = CheckRecord(
        10, MakeCallerRecord({.CallerName = c.Name, .CallingFrom = "Town", .Bps = "2400"}));
    // The name is expected here in its original UTF-8 bytes, not in the code page 437 form that
    // the rest of the finding uses.
    const std::string note = "looks like UTF-8 (\"" + c.Name +
                             "\") read as code page 437: when "
                             "the BBS writes its drop file in UTF-8, run keldrix-logon with -u";
    bool noted = false;
    for (const Hazard& hazard : found) {
      // Unusual characters alone must never count as a problem, whether or not the hint about
      // UTF-8 is given.
      EXPECT_FALSE(hazard.Problem) << hazard.What;
      // The hint stands at the end of a longer finding, so only the end is compared.
      noted = noted || hazard.What.ends_with(note);
    }
    EXPECT_EQ(noted, c.Noted);
  }
}

TEST(CheckSceneTest, RowsLeftInTheTriplexFont) {
  // The backslash before the vertical bar makes the command that would set the font back part of
  // the title. All 60 texts are reported in one finding that names the line of the first, as they
  // share one cause.
  EXPECT_EQ(
      Lines(CheckScene("KELDRIX.RIP", ReadFileBytes(TestData("trailing_backslash.rip")), Fonts())),
      (std::vector<std::string>{
          "KELDRIX.RIP line 5: the font is never set back to the 8 by 8 font after the "
          "title: 60 texts of the caller rows from here on are drawn in the triplex font "
          "and run into each other"}));
}

// A scene split by the BBS name: what the terminal reads apart from the scene's own commands.
TEST(CheckSceneTest, CommandsThatAreNotTheScenesOwn) {
  const std::string scene =
      "!|@321YThe Last Ten Callers To Joe|Bob|Y00000100|c0F\r\n"
      "!|@1E2SA\nB|#\r\n";
  EXPECT_EQ(Lines(CheckScene("X.RIP", scene, Fonts())),
            (std::vector<std::string>{
                "X.RIP line 1: not part of the scene as keldrix writes it: command |Bob does "
                "not have the parameters it takes; not drawn",
                "X.RIP line 3: not part of the scene as keldrix writes it: text that is not a "
                "RIPscrip command, \"B|#\", is written in the terminal's text window",
            }));
}

// The nodes of these tests belong to nobody, the BBS's user (GiveToNobody). On Windows whether
// that user may use the files is not checked.
const std::string kCheckedForNobody =
    kOnWindows ? "keldrix-view: whether the BBS's user can read and write these files is not "
                 "checked on this system\n"
               : "keldrix-view: checked for the BBS's user nobody, the owner of this directory "
                 "(--user NAME names another)\n";

// Only exactly one note takes the singular, matching the last line that the command prints.
std::string Notes(int notes) { return std::to_string(notes) + (notes == 1 ? " note" : " notes"); }

TEST(CheckCommandTest, ListsProblemsExitsOneAndChangesNothing) {
  TempDir parent;
  const std::string dir = parent.File("node");
  std::filesystem::create_directory(dir);
  WriteFileBytes(dir + "/keldrix.cfg", "Joe's BBS\\\r\nkeldrix.rip\r\n999\r\n");
  WriteFileBytes(dir + "/KELDRIX.DAT", ReadFileBytes(TestData("steady_state.dat")));
  WriteFileBytes(dir + "/KELDRIX.RIP", ReadFileBytes(TestData("steady_state.rip")));
  GiveToNobody(parent.Path(), dir);
  // The snapshot comes after the change of owner, so that the comparison at the end covers only
  // what the command itself did.
  const auto before = Snapshot(dir);
  const RunResult run = RunViewArgs(dir, {"check"});
  // One problem is enough for exit status 1. Problems go to standard output, while notes and the
  // closing count go to standard error, so a script can read the problems alone.
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Stdout,
            "KELDRIX.CFG line 1: the BBS name ends in a backslash, which takes the vertical bar "
            "after it as text: callers see \"The Last Ten Callers To Joe's BBS|Y00000100\", and "
            "the font is not set back to the 8 by 8 font, so every caller row is drawn in the "
            "triplex font\n");
  // The scene fixture was made for another BBS name, but its rows agree with the history, which is
  // why this is a note and is not counted as a problem.
  EXPECT_EQ(
      run.Stderr,
      kCheckedForNobody +
          "keldrix-view: note: keldrix.rip: the scene shows the callers of Keldrix.dat, but not "
          "as the BBS name on line 1 of KELDRIX.CFG gives it now: the next recorded run writes "
          "it anew\n"
          "keldrix-view: 1 problem found, " +
          Notes(1) + "\n");
  // The check must leave the node as it found it, even where it reports something that the next
  // run would rewrite.
  EXPECT_EQ(Snapshot(dir), before);
}

TEST(CheckCommandTest, CleanNodeExitsZero) {
  TempDir parent;
  const std::string dir = parent.File("node");
  std::filesystem::create_directory(dir);
  // No scene is written, so the only finding is the note about it, and notes alone leave the exit
  // status at 0.
  WriteFileBytes(dir + "/KELDRIX.CFG", "The Example BBS\r\nKELDRIX.RIP\r\n999\r\n");
  WriteFileBytes(dir + "/Keldrix.dat", ReadFileBytes(TestData("steady_state.dat")));
  GiveToNobody(parent.Path(), dir);
  const RunResult run = RunViewArgs(dir, {"check"});
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stdout, "");
  EXPECT_EQ(run.Stderr, kCheckedForNobody +
                            "keldrix-view: note: there is no scene at \"KELDRIX.RIP\" yet: the "
                            "next recorded run writes it\n"
                            "keldrix-view: no problems found, " +
                            Notes(1) + "\n");
  // The notes fail the check only when asked.
  const RunResult strict = RunViewArgs(dir, {"check", "--strict"});
  // The strict run has the same single note and no problem. Only the exit status may change, so
  // the text on standard error has to be identical.
  EXPECT_EQ(strict.ExitStatus, 1);
  EXPECT_EQ(strict.Stderr, run.Stderr);
}

TEST(CheckCommandTest, EmptyDirectoryIsCheckedWithTheDefaultsAndLeftEmpty) {
  TempDir parent;
  const std::string dir = parent.File("node");
  std::filesystem::create_directory(dir);
  GiveToNobody(parent.Path(), dir);
  const RunResult run = RunViewArgs(dir, {"check"});
  // The only problem comes from the default scene path, whose directory does not exist here. The
  // absent configuration and history are the two notes that the last line counts.
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Stdout,
            "KELDRIX.CFG line 2: a directory of the scene path \"C:\\SF\\DISPLAY\\KELDRIX.RIP\" "
            "does not exist: every run ends with \"Path not found\" after recording the caller, "
            "and callers never see a new scene\n");
  EXPECT_EQ(run.Stderr,
            kCheckedForNobody +
                "keldrix-view: note: there is no KELDRIX.CFG here: this checks the default that "
                "keldrix would create, with the BBS name \"This Spitfire BBS\" and the scene path "
                "\"C:\\SF\\DISPLAY\\KELDRIX.RIP\"; check is meant to run in the directory that "
                "holds keldrix's files (KELDRIX.CFG, Door.Sys and Keldrix.dat)\n"
                "keldrix-view: note: there is no Keldrix.dat yet: the next run creates it\n"
                "keldrix-view: 1 problem found, " +
                Notes(2) + "\n");
  // Keldrix itself would create a configuration and a history in an empty directory; the check
  // must describe the defaults without writing either file.
  EXPECT_TRUE(Snapshot(dir).empty());
}

}  // namespace
}  // namespace keldrix::view
