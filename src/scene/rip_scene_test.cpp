#include "scene/rip_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "history/caller_record.h"
#include "run/run_failure.h"
#include "testing/test_util.h"

namespace keldrix {
namespace {

using ::keldrix::testing::Bytes;
using ::keldrix::testing::Names;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::SceneFixture;
using ::keldrix::testing::ScopedChdir;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WriteFileBytes;

// Shows bytes readably: printable ASCII as is, everything else as \xNN.
std::string Shown(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Compares the file at `path` with the fixture `name`, reporting the first byte that differs.
void ExpectSceneFile(const std::string& path, const std::string& name) {
  const std::string expected = SceneFixture(name);
  ASSERT_FALSE(expected.empty()) << name;
  const std::string actual = ReadFileBytes(path);
  if (actual == expected) return;
  const std::size_t at =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin();
  const std::size_t from = at < 40 ? 0 : at - 40;
  ADD_FAILURE() << path << " differs from " << name << " at offset " << at << " (file "
                << actual.size() << " bytes, fixture " << expected.size()
                << " bytes)\n  file:    " << Shown(actual.substr(from, 80))
                << "\n  fixture: " << Shown(expected.substr(from, 80));
}

// Slots whose every field is spaces: every value of the scene is empty.
HistorySlots BlankSlots() {
  HistorySlots slots;
  slots.fill(MakeCallerRecord("", "", ""));
  return slots;
}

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

TEST(SceneTextTest, TrimsTrailingSpacesTurnsLineEndsIntoSpacesAndEscapes) {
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
      {"tab\there\x7F\xFF", "tab\there\x7F\xFF"},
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

// Every entry under `root`, relative to it; directories end in '/'.
std::set<std::string> Tree(const std::string& root) { return Names(Snapshot(root)); }

TEST(WriteRipSceneTest, ScenePathIsResolvedOrRefused) {
  struct Case {
    std::vector<std::string> before;  // made first: "x/" a directory, "x" a file holding "old"
    std::string path;          // '@' stands for the scratch directory written with backslashes,
                               // '%' for the scratch directory as it is
    std::string written;       // the file that then holds the scene, or "" on a failure
    std::string_view message;  // the failure, or "" when the scene is written
  };
  const Case kCases[] = {
      // An existing file is found through any spelling and written in place.
      {{"sub/", "sub/scene.rip"}, "C:@\\SUB\\SCENE.RIP", "sub/scene.rip", ""},
      {{"sub/"}, "sub\\New.Rip", "sub/New.Rip", ""},
      {{}, "@\\abs.rip", "abs.rip", ""},
      {{"sub/"}, "d:sub\\drv.rip", "sub/drv.rip", ""},
      {{"sub/"}, "sub/native.rip", "sub/native.rip", ""},
      {{}, "%/native.rip", "native.rip", ""},
      {{"sub/", "sub/deep/"}, "sub/deep\\mixed.rip", "sub/deep/mixed.rip", ""},
      {{"Display/", "Display/Deep/"}, "dISPLAY\\DEEP\\Keldrix.Rip", "Display/Deep/Keldrix.Rip", ""},
      // Without an exact match the first match in byte order is taken.
      {{"abc/", "ABC/"}, "Abc\\x.rip", "ABC/x.rip", ""},
      {{"abc/", "ABC/"}, "abc\\x.rip", "abc/x.rip", ""},
      {{"SCENE.RIP", "scene.rip"}, "Scene.Rip", "SCENE.RIP", ""},
      {{"SCENE.RIP", "scene.rip"}, "scene.rip", "scene.rip", ""},

      {{}, "", "", kBadFileNameOrNumber},
      {{}, "a*b.rip", "", kBadFileName},
      {{}, "a?.rip", "", kBadFileName},
      {{}, "a<b", "", kBadFileName},
      {{}, "a>b", "", kBadFileName},
      {{}, "a|b", "", kBadFileName},
      {{}, "a\"b", "", kBadFileName},
      {{},
       "a\x01"
       "b",
       "",
       kBadFileName},
      {{}, "a\x1f", "", kBadFileName},
      {{"sub/"}, "sub\\x\ty.rip", "", kBadFileName},
      {{}, "nodir\\x.rip", "", kPathNotFound},
      {{"sub/"}, "C:SUB\\NODIR\\x.rip", "", kPathNotFound},
      {{}, "%", "", kAccessError},
      {{"sub/"}, "SUB", "", kAccessError},
      {{}, "/dev/full", "", kDiskFull},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("path \"" + Shown(c.path) + "\"");
    TempDir dir;
    for (const std::string& entry : c.before) {
      if (entry.ends_with('/')) {
        std::filesystem::create_directory(dir.File(entry));
      } else {
        WriteFileBytes(dir.File(entry), "old");
      }
    }
    std::string path;
    for (char ch : c.path) {
      if (ch == '@') {
        std::string backslashed = dir.Path();
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        path += backslashed;
      } else if (ch == '%') {
        path += dir.Path();
      } else {
        path += ch;
      }
    }
    std::set<std::string> expected_tree = Tree(dir.Path());
    if (!c.written.empty()) expected_tree.insert(c.written);

    ScopedChdir in_dir(dir.Path());
    try {
      WriteRipScene(BlankSlots(), "", path);
      EXPECT_EQ(c.message, "") << "no failure";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.Message, c.message);
    }
    EXPECT_EQ(Tree(dir.Path()), expected_tree);
    if (!c.written.empty()) ExpectSceneFile(dir.File(c.written), "all_empty.rip");
    for (const std::string& entry : c.before) {
      if (!entry.ends_with('/') && entry != c.written) {
        EXPECT_EQ(ReadFileBytes(dir.File(entry)), "old") << entry;
      }
    }
  }
}

}  // namespace
}  // namespace keldrix
