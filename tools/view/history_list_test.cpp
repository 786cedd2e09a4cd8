/*
 * Checks the listing of caller records in two ways. The first tests call ListHistory on bytes in
 * memory, through Start, and compare whole listings, so that a change of one space in a column
 * fails them. The later ones run the history command in a temporary directory and compare its exit
 * status and what it prints, as text and as JSON. Expected texts for the fixtures lie beside them
 * as .history.txt and .history.json files and must change together with the format.
 */
#include "history_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "testing/test_util.h"
#include "view_test_util.h"

namespace keldrix::view {
namespace {

using keldrix::testing::ReadFileBytes;
using keldrix::testing::RunResult;
using keldrix::testing::StoredRecord;
using keldrix::testing::TempDir;
using keldrix::testing::WriteFileBytes;

// The start of a history file of these bytes, as ReadWholeFile gives it.
WholeFile Start(const std::string& bytes) {
  // Bytes is cut at 460 but Length keeps the full size; the listing needs both to count what
  // follows the tenth record.
  return {.Opened = true, .Bytes = bytes.substr(0, kHistoryBytes), .Length = bytes.size()};
}

// The history files that the real program wrote (make_fixtures.sh), listed.
TEST(ListHistoryTest, ListingsOfTheFixtures) {
  for (const char* name : {"first_run", "steady_state", "special_characters"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(name) + ".dat";
    EXPECT_EQ(ListHistory(file, Start(ReadFileBytes(TestData(file)))),
              ReadFileBytes(TestData(std::string(name) + ".history.txt")));
  }
}

const std::string kHeader = "Row  Record  Name                  Location              Speed\n";

TEST(ListHistoryTest, MarksShortLongAndOddFiles) {
  std::string ten;
  // The helper takes name, speed, location, while a row shows name, location, speed.
  for (int k = 1; k <= 10; ++k) ten += StoredRecord("Caller " + std::to_string(k), "2400", "Town");
  const std::string rows_2_to_10 =
      "  2       9  Caller 9              Town                  2400\n"
      "  3       8  Caller 8              Town                  2400\n"
      "  4       7  Caller 7              Town                  2400\n"
      "  5       6  Caller 6              Town                  2400\n"
      "  6       5  Caller 5              Town                  2400\n"
      "  7       4  Caller 4              Town                  2400\n"
      "  8       3  Caller 3              Town                  2400\n"
      "  9       2  Caller 2              Town                  2400\n"
      " 10       1  Caller 1              Town                  2400\n";
  // Records 11 and a cut-short 12 beyond the tenth: counted, not listed.
  EXPECT_EQ(
      ListHistory("H", Start(ten + StoredRecord("Eleven", "300", "Far") + std::string(10, 'x'))),
      "H: 516 bytes, not 460 (ten records of 46 bytes); its last record is cut short\n" + kHeader +
          "  1      10  Caller 10             Town                  2400\n" + rows_2_to_10 +
          "56 bytes follow the tenth record, never read and never shown\n");
  // Two and a half records: the rest of the ten are not in the file.
  const std::string short_file =
      StoredRecord("Ann", "1200", "Ames") + StoredRecord("Bo", "", "Bath") + std::string(23, '\0');
  // 115 bytes are two records of 46 and 23 zero bytes of a third. Records 4 to 10 start at byte
  // 138 or later, so they are not in the file, while record 3 is both empty and cut short and gets
  // both remarks. Bo has no speed, and the row ends at "Bath" because trailing spaces are dropped.
  EXPECT_EQ(ListHistory("H", Start(short_file)),
            "H: 115 bytes, not 460 (ten records of 46 bytes); its last record is cut short\n" +
                kHeader +
                "  1      10  (empty: not in the file)\n"
                "  2       9  (empty: not in the file)\n"
                "  3       8  (empty: not in the file)\n"
                "  4       7  (empty: not in the file)\n"
                "  5       6  (empty: not in the file)\n"
                "  6       5  (empty: not in the file)\n"
                "  7       4  (empty: not in the file)\n"
                "  8       3  (empty record)  (only 23 of its 46 bytes are in the file; the rest "
                "read as zeros)\n"
                "  9       2  Bo                    Bath\n"
                " 10       1  Ann                   Ames                  1200\n");
}

TEST(ListHistoryTest, FieldsAsTheSceneShowsThem) {
  std::string file(9 * kRecordSize, '\0');
  // Leading spaces of a name stay, a line feed shows as a space, and the bytes 82 and E9 are read
  // as code page 437, which gives é and Θ.
  file += StoredRecord("  Lead", "\x82\xE9", "Line\nFeed");
  const std::string listing = ListHistory("H", Start(file));
  EXPECT_EQ(
      listing.substr(0, listing.find("  2       9")),
      "H: 460 bytes\n" + kHeader + "  1      10    Lead                Line Feed             éΘ\n");
}

// However long the file, its first ten records are listed and the rest only counted.
TEST(HistoryCommandTest, ReadsTheTenRecordsOfAFileOfAnyLength) {
  struct Case {
    const char* What;
    std::uint64_t Length;
    std::string FirstLine;
    std::string LastLine;
  };
  // The files hold only zeros, so a record is either empty or not in the file. Four gigabytes are
  // no multiple of 46: 4294967296 % 46 is 12, hence "cut short".
  const Case cases[] = {
      {"empty", 0, "H.DAT: 0 bytes, not 460 (ten records of 46 bytes)",
       " 10       1  (empty: not in the file)"},
      {"ten records", 460, "H.DAT: 460 bytes", " 10       1  (empty record)"},
      {"a record more", 506, "H.DAT: 506 bytes, not 460 (ten records of 46 bytes)",
       "46 bytes follow the tenth record, never read and never shown"},
      {"four gigabytes", 4ULL << 30,
       "H.DAT: 4294967296 bytes, not 460 (ten records of 46 bytes); its last record is cut short",
       "4294966836 bytes follow the tenth record, never read and never shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    // Written as h.dat and asked for as H.DAT: the name is found whatever its case, and the
    // listing shows it as it was typed.
    WriteFileBytes(dir.File("h.dat"), "");
    // Extends the file with zero bytes, so that the test need not write four gigabytes itself.
    std::filesystem::resize_file(dir.File("h.dat"), c.Length);
    const RunResult run = RunViewArgs(dir.Path(), {"history", "H.DAT"});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stderr, "");
    EXPECT_EQ(run.Stdout.substr(0, run.Stdout.find('\n')), c.FirstLine);
    // Drops the final LF first; otherwise rfind would find that one and the last line would come
    // out empty.
    std::string last = run.Stdout.substr(0, run.Stdout.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_EQ(last, c.LastLine);
  }
}

// The JSON of the history fixtures, for a web page: ten records newest first.
TEST(HistoryCommandTest, JsonOfTheFixtures) {
  for (const char* name : {"first_run", "steady_state", "special_characters"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const RunResult run =
        RunViewArgs(dir.Path(), {"history", "--json", TestData(std::string(name) + ".dat")});
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stderr, "");
    EXPECT_EQ(run.Stdout, ReadFileBytes(TestData(std::string(name) + ".history.json")));
  }
}

// The call log of keldrix-logon -j and the listing go on one web page: both show a caller the
// same way, control bytes and all.
TEST(HistoryCommandTest, TheCallLogShowsACallerAsTheListingDoes) {
  TempDir node;
  WriteFileBytes(node.File("KELDRIX.CFG"), "BBS\r\nKELDRIX.RIP\r\n");
  TempDir bbs;
  // The literals are split after \x07 and \x7F because a hex escape takes in every hex digit that
  // follows, here the "00" and the "f" of "field".
  WriteFileBytes(bbs.File("DOOR.SYS"),
                 "COM1:\r\n24\x07"
                 "00\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n"
                 "Ann\x1B[5mLee\xFF\r\nSpring\x7F"
                 "field \x82t\xE9\r\nx\r\nx\r\nx\r\n50\r\n");
  const RunResult logon = keldrix::testing::RunCommand(
      node.Path(),
      {KELDRIX_LOGON_BINARY, "-j", node.File("calls.jsonl"), bbs.File("DOOR.SYS"), node.Path()});
  ASSERT_EQ(logon.ExitStatus, 0) << logon.Stderr;
  const std::string calls = ReadFileBytes(node.File("calls.jsonl"));
  // The log writes no space after a colon and the listing writes one, so the two searches differ
  // in spacing but not in values.
  EXPECT_NE(calls.find(R"("name":"Ann [5mLee ","location":"Spring field étΘ","speed":"24 00")"),
            std::string::npos)
      << calls;
  // Reads the history that the logon run above left in the same directory, so the order of the two
  // runs matters.
  const RunResult listed = RunViewArgs(node.Path(), {"history", "--json"});
  ASSERT_EQ(listed.ExitStatus, 0) << listed.Stderr;
  EXPECT_NE(listed.Stdout.find(R"("name": "Ann [5mLee ", "location": "Spring field étΘ", )"
                               R"("speed": "24 00")"),
            std::string::npos)
      << listed.Stdout;
}

TEST(HistoryCommandTest, FindsKeldrixDatAsTheProgramDoes) {
  TempDir dir;
  WriteFileBytes(dir.File("KELDRIX.DAT"), ReadFileBytes(TestData("steady_state.dat")));
  RunResult run = RunViewArgs(dir.Path(), {"history"});
  EXPECT_EQ(run.ExitStatus, 0);
  // The expected file begins with "steady_state.dat". That name is cut off and "Keldrix.dat" put
  // in its place, the spelling shown even though the file on disk is KELDRIX.DAT.
  EXPECT_EQ(run.Stdout, "Keldrix.dat" + ReadFileBytes(TestData("steady_state.history.txt"))
                                            .substr(std::string("steady_state.dat").size()));
  EXPECT_EQ(run.Stderr, "");
  std::remove(dir.File("KELDRIX.DAT").c_str());
  run = RunViewArgs(dir.Path(), {"history"});
  EXPECT_NE(run.ExitStatus, 0);
  EXPECT_EQ(run.Stderr,
            "keldrix-view: there is no Keldrix.dat in this directory (no caller recorded yet?)\n");
}

}  // namespace
}  // namespace keldrix::view
