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

const CallerRecord kJohn = MakeCallerRecord("John Doe", "2400", "Springfield");

// Stored records R1 (oldest) to R10 (most recent).
std::vector<CallerRecord> StoredRecords() {
  return {MakeCallerRecord("Ann Able", "300", "Albany"),
          MakeCallerRecord("Bob Baker", "1200", "Boston"),
          MakeCallerRecord("Cy Chase", "2400", "Chicago"),
          MakeCallerRecord("Di Dunn", "4800", "Denver"),
          MakeCallerRecord("Ed Evans", "9600", "El Paso"),
          MakeCallerRecord("Flo Fox", "14400", "Fresno"),
          MakeCallerRecord("Gus Grant", "19200", "Gary"),
          MakeCallerRecord("Hal Hart", "28800", "Houston"),
          MakeCallerRecord("Ida Irwin", "33600", "Irvine"),
          MakeCallerRecord("Jo Jones", "57600", "Juneau")};
}

// The lines of a file that ends in CR LF, without their CR LF.
std::vector<std::string> CrLfSplit(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "bytes after the last CR LF";
  return lines;
}

TEST(SceneTextTest, TrimsTrailingSpacesTurnsControlBytesIntoSpacesAndEscapes) {
  struct Case {
    std::string field;
    std::string text;
  };
  const Case kCases[] = {
      {"John Doe            ", "John Doe"},
      {"                    ", ""},
      {"", ""},
      {Bytes("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"),
       Bytes("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0")},
      {Bytes("ab\0   "), Bytes("ab\0")},  // a 0 byte stops the trim
      {Bytes("x  \0"), Bytes("x  \0")},   // nothing after the 0 byte to trim
      {"  Lead  Trail       ", "  Lead  Trail"},
      {"a|b!c\\d", "a\\|b\\!c\\\\d"},
      {"\\\\||!!", "\\\\\\\\\\|\\|\\!\\!"},
      {"Line\nFeed", "Line Feed"},
      {"Car\rReturn", "Car Return"},
      {"Ends In LF\n         ", "Ends In LF "},  // trimmed first, then the LF becomes a space
      {"\r\n    ", "  "},
      // Control bytes would act on an ANSI caller's terminal: each becomes a space. Code page
      // 437 letters stay.
      {"tab\there\x7F\xFF", "tab here  "},
      {"\x1b[2JCleared", " [2JCleared"},
      {"\x1b]52;c;ZXZpbA==\x07", " ]52;c;ZXZpbA== "},
      {"\x01\x08\x0b\x0c\x1a\x1f", "      "},
      {"Jos\x82 M\x81ller \x80\xfe", "Jos\x82 M\x81ller \x80\xfe"},
      {Bytes("\x1b\0 "), Bytes(" \0")},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(SceneText(c.field), c.text) << "field \"" << Shown(c.field) << "\"";
  }
}

TEST(WriteRipSceneTest, FirstRunShowsTheCallerAboveNineEmptyRecords) {
  TempDir dir;
  HistorySlots slots{};  // every slot the empty record
  slots[0] = kJohn;
  slots[1] = kJohn;
  WriteRipScene(slots, "This Spitfire BBS", dir.File("scene.rip"));
  EXPECT_EQ(ReadFileBytes(dir.File("scene.rip")).size(), 1337u);
  ExpectSceneFile(dir.File("scene.rip"), "first_run.rip");
}

TEST(WriteRipSceneTest, EmptyValuesAndEmptyBbsNameGiveTheFixedLinesOnly) {
  TempDir dir;
  WriteRipScene(BlankSlots(), "", dir.File("scene.rip"));
  EXPECT_EQ(ReadFileBytes(dir.File("scene.rip")).size(), 883u);
  ExpectSceneFile(dir.File("scene.rip"), "all_empty.rip");
}

TEST(WriteRipSceneTest, SteadyStateShowsCallerThenTenDownToTwo) {
  TempDir dir;
  HistorySlots slots{};
  slots[0] = MakeCallerRecord("Zed Zane", "38400", "Zanesville");
  const std::vector<CallerRecord> stored = StoredRecords();
  std::copy(stored.begin(), stored.end(), slots.begin() + 1);
  WriteRipScene(slots, "This Spitfire BBS", dir.File("scene.rip"));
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
  slots[4] = kJohn;
  WriteRipScene(slots, "This Spitfire BBS", dir.File("scene.rip"));
  ExpectSceneFile(dir.File("scene.rip"), "three_records.rip");
}

TEST(WriteRipSceneTest, FieldTextsAreEscapedTrimmedAndCutAndBbsNameIsWrittenAsIs) {
  TempDir dir;
  HistorySlots slots{};
  slots[0] = MakeCallerRecord("Pipe|Bang!Back\\", "115200", "");
  slots[1] = MakeCallerRecord("Never Shown", "300", "Nowhere");
  slots[2] = MakeCallerRecord("", "", "");
  slots[3] = MakeCallerRecord("", "", "");
  slots[4] = MakeCallerRecord("Name Twenty Bytes Ok", "9600", "Place Twenty Bytes!!");
  slots[5] = MakeCallerRecord("Line\nFeed", "2400", "Carriage\rReturn");
  slots[6] = MakeCallerRecord("Ends In LF\n", "\r\n", "C:\\DOS\\");
  slots[7] = MakeCallerRecord("Abcdefghijklmnopqrs tuvwx", "|!", "\\\\Server\\Share");
  slots[8] = MakeCallerRecord("Christopher Columbus Jr", "1200", "Genoa|Italy");
  slots[9] = MakeCallerRecord("  Lead Trail   ", "1200  ", "   ");
  slots[10] = MakeCallerRecord("Slot Ten", "19200", "Tenby");
  std::string bbs_name = "  Bar | Bang ! Back \\ and LF \n ";
  bbs_name += std::string(300 - bbs_name.size() - 3, 'x') + "   ";
  ASSERT_EQ(bbs_name.size(), 300u);

  WriteRipScene(slots, bbs_name, dir.File("scene.rip"));
  ExpectSceneFile(dir.File("scene.rip"), "field_texts.rip");
  const std::vector<std::string> lines = CrLfSplit(ReadFileBytes(dir.File("scene.rip")));
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[3].size(), 345u);
}

TEST(WriteRipSceneTest, ReplacesALongerExistingFileWhole) {
  TempDir dir;
  WriteFileBytes(dir.File("scene.rip"), std::string(5000, 'x'));
  HistorySlots slots{};
  slots[0] = kJohn;
  slots[1] = kJohn;
  WriteRipScene(slots, "This Spitfire BBS", dir.File("scene.rip"));
  ExpectSceneFile(dir.File("scene.rip"), "first_run.rip");
}

}  // namespace
}  // namespace keldrix
