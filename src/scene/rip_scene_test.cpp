/*
 * Checks the bytes that WriteRipScene leaves on disk. Each test fills the history slots by hand,
 * as no rotation runs here, writes the scene into a temporary directory of its own and hands the
 * file to ExpectSceneFile with the name of the scene it should equal. Slot 0 is the current caller
 * and slots 1 to 10 are the stored records, so StoredRecords is copied in one place further on.
 * Byte counts and searches back up some of the comparisons.
 */
#include "scene/rip_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "history/caller_record.h"
#include "testing/test_util.h"

namespace keldrix {
namespace {

using ::keldrix::testing::BlankSlots;
using ::keldrix::testing::Bytes;
using ::keldrix::testing::ExpectSceneFile;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::Shown;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WriteFileBytes;

const CallerRecord kJohn =
    MakeCallerRecord({.CallerName = "John Doe", .CallingFrom = "Springfield", .Bps = "2400"});

// Stored records R1 (oldest) to R10 (most recent).
std::vector<CallerRecord> StoredRecords() {
  // Each text differs from the others, so a record shown in the wrong row changes the scene.
  // Element i belongs in slot i + 1: Ann Able in slot 1, Jo Jones in slot 10.
  return {MakeCallerRecord({.CallerName = "Ann Able", .CallingFrom = "Albany", .Bps = "300"}),
          MakeCallerRecord({.CallerName = "Bob Baker", .CallingFrom = "Boston", .Bps = "1200"}),
          MakeCallerRecord({.CallerName = "Cy Chase", .CallingFrom = "Chicago", .Bps = "2400"}),
          MakeCallerRecord({.CallerName = "Di Dunn", .CallingFrom = "Denver", .Bps = "4800"}),
          MakeCallerRecord({.CallerName = "Ed Evans", .CallingFrom = "El Paso", .Bps = "9600"}),
          MakeCallerRecord({.CallerName = "Flo Fox", .CallingFrom = "Fresno", .Bps = "14400"}),
          MakeCallerRecord({.CallerName = "Gus Grant", .CallingFrom = "Gary", .Bps = "19200"}),
          MakeCallerRecord({.CallerName = "Hal Hart", .CallingFrom = "Houston", .Bps = "28800"}),
          MakeCallerRecord({.CallerName = "Ida Irwin", .CallingFrom = "Irvine", .Bps = "33600"}),
          MakeCallerRecord({.CallerName = "Jo Jones", .CallingFrom = "Juneau", .Bps = "57600"})};
}

// The lines of a file that ends in CR LF, without their CR LF.
std::vector<std::string> CrLfSplit(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only the pair CR LF ends a line; a lone LF, such as the one in the long BBS name, stays inside
  // it. For "a\r\nb\r\n", start goes 0, 3, 6 and ends at the size.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "bytes after the last CR LF";
  return lines;
}

TEST(WriteRipSceneTest, FirstRunShowsTheCallerAboveNineEmptyRecords) {
  TempDir dir;
  HistorySlots slots{};  // every slot the empty record
  slots[0] = kJohn;
  slots[1] = kJohn;
  WriteRipScene(slots, {.BbsName = "This Spitfire BBS", .ScenePath = dir.File("scene.rip")});
  // These are the 883 bytes of the scene without texts, plus 17 for the BBS name, 23 for John's
  // three texts and 9 * 46 for the empty records, whose zero bytes are written out. John counts
  // once, as slot 1 has no row.
  EXPECT_EQ(ReadFileBytes(dir.File("scene.rip")).size(), 1337u);
  ExpectSceneFile(dir.File("scene.rip"), "first_run.rip");
}

TEST(WriteRipSceneTest, EmptyValuesAndEmptyBbsNameGiveTheFixedLinesOnly) {
  TempDir dir;
  WriteRipScene(BlankSlots(), {.BbsName = "", .ScenePath = dir.File("scene.rip")});
  EXPECT_EQ(ReadFileBytes(dir.File("scene.rip")).size(), 883u);
  ExpectSceneFile(dir.File("scene.rip"), "all_empty.rip");
}

TEST(WriteRipSceneTest, SteadyStateShowsCallerThenTenDownToTwo) {
  TempDir dir;
  HistorySlots slots{};
  slots[0] =
      MakeCallerRecord({.CallerName = "Zed Zane", .CallingFrom = "Zanesville", .Bps = "38400"});
  const std::vector<CallerRecord> stored = StoredRecords();
  std::copy(stored.begin(), stored.end(), slots.begin() + 1);
  WriteRipScene(slots, {.BbsName = "This Spitfire BBS", .ScenePath = dir.File("scene.rip")});
  ExpectSceneFile(dir.File("scene.rip"), "steady_state.rip");
  const std::string scene = ReadFileBytes(dir.File("scene.rip"));
  EXPECT_EQ(scene.find("Ann Able"), std::string::npos);  // R1 is dropped
  EXPECT_EQ(scene.find("Albany"), std::string::npos);
}

TEST(WriteRipSceneTest, ThreeStoredRecordsShowTheCallerInRowsOneAndEight) {
  TempDir dir;
  HistorySlots slots{};
  const std::vector<CallerRecord> stored = StoredRecords();
  slots[0] = kJohn;
  std::copy(stored.begin(), stored.begin() + 3, slots.begin() + 1);
  // Slot 4 is the eighth entry of kRowSlots. Rows two to seven show the empty slots 10 to 5, and
  // rows nine and ten show Cy Chase and Bob Baker.
  slots[4] = kJohn;
  WriteRipScene(slots, {.BbsName = "This Spitfire BBS", .ScenePath = dir.File("scene.rip")});
  ExpectSceneFile(dir.File("scene.rip"), "three_records.rip");
}

TEST(WriteRipSceneTest, FieldTextsAreEscapedTrimmedAndCutAndBbsNameIsWrittenAsIs) {
  TempDir dir;
  HistorySlots slots{};
  slots[0] =
      MakeCallerRecord({.CallerName = "Pipe|Bang!Back\\", .CallingFrom = "", .Bps = "115200"});
  slots[1] =
      MakeCallerRecord({.CallerName = "Never Shown", .CallingFrom = "Nowhere", .Bps = "300"});
  slots[2] = MakeCallerRecord({});
  slots[3] = MakeCallerRecord({});
  slots[4] = MakeCallerRecord(
      {.CallerName = "Name Twenty Bytes Ok", .CallingFrom = "Place Twenty Bytes!!", .Bps = "9600"});
  slots[5] = MakeCallerRecord(
      {.CallerName = "Line\nFeed", .CallingFrom = "Carriage\rReturn", .Bps = "2400"});
  slots[6] =
      MakeCallerRecord({.CallerName = "Ends In LF\n", .CallingFrom = "C:\\DOS\\", .Bps = "\r\n"});
  // Cut after 20 bytes, this name ends on its blank, while the one in slot 8 ends exactly at
  // "Columbus".
  slots[7] = MakeCallerRecord(
      {.CallerName = "Abcdefghijklmnopqrs tuvwx", .CallingFrom = "\\\\Server\\Share", .Bps = "|!"});
  slots[8] = MakeCallerRecord(
      {.CallerName = "Christopher Columbus Jr", .CallingFrom = "Genoa|Italy", .Bps = "1200"});
  slots[9] =
      MakeCallerRecord({.CallerName = "  Lead Trail   ", .CallingFrom = "   ", .Bps = "1200  "});
  slots[10] = MakeCallerRecord({.CallerName = "Slot Ten", .CallingFrom = "Tenby", .Bps = "19200"});
  std::string bbs_name = "  Bar | Bang ! Back \\ and LF \n ";
  // The 31 bytes so far, 266 of x and three blanks make 300; trimming or cutting the name would
  // shorten the title line.
  bbs_name += std::string(300 - bbs_name.size() - 3, 'x') + "   ";
  ASSERT_EQ(bbs_name.size(), 300u);

  WriteRipScene(slots, {.BbsName = bbs_name, .ScenePath = dir.File("scene.rip")});
  ExpectSceneFile(dir.File("scene.rip"), "field_texts.rip");
  const std::vector<std::string> lines = CrLfSplit(ReadFileBytes(dir.File("scene.rip")));
  // A CR LF let through from the Bps of slot 6 would add a line here. The check is fatal because
  // lines[3] is read next.
  ASSERT_EQ(lines.size(), 17u);
  // 7 bytes of commands, 24 of kTitleStart, the 300 of the name and 14 of closing commands.
  EXPECT_EQ(lines[3].size(), 345u);
}

TEST(WriteRipSceneTest, ReplacesALongerExistingFileWhole) {
  TempDir dir;
  // Longer than the 1337 bytes of the new scene, so any old bytes left behind it would show.
  WriteFileBytes(dir.File("scene.rip"), std::string(5000, 'x'));
  HistorySlots slots{};
  slots[0] = kJohn;
  slots[1] = kJohn;
  WriteRipScene(slots, {.BbsName = "This Spitfire BBS", .ScenePath = dir.File("scene.rip")});
  ExpectSceneFile(dir.File("scene.rip"), "first_run.rip");
}

}  // namespace
}  // namespace keldrix
