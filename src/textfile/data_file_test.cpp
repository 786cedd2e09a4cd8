/*
 * Checks how lines of text are split, skipped, compared and written, using real files in a scratch
 * directory. One table of file contents and expected lines feeds the tests of ReadTextLine,
 * SkipTextLine and TextLineEquals, so the three must agree on where each line ends. Reading
 * consumes the file, so each case opens its own copy. The writing tests close the file and then
 * compare its raw bytes, so that nothing the line reader skips or joins can hide a difference.
 * Limited reads through ReadWholeFile are tested apart from the line calls.
 */
#include "textfile/data_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "failure/run_failure.h"
#include "testing/test_util.h"
#include "textfile/try_file.h"

namespace keldrix {
namespace {

using ::keldrix::testing::Bytes;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WriteFileBytes;

// A text file on disk, opened for reading, closed again when the test ends.
class OpenedText {
 public:
  explicit OpenedText(const std::string& contents) : path_(dir_.File("text.txt")) {
    WriteFileBytes(path_, contents);
    kind_ = TryOpenDataFile(file_, path_, DataOpen::kRead);
  }
  // Runs before the members are destroyed, so the file is closed by the time TempDir removes its
  // directory. The closing call that ignores errors is used because an exception leaving a
  // destructor would end the program.
  ~OpenedText() { CloseDataFileAtOnce(file_); }

  bool Opened() const { return kind_ == FileErrorKind::kNone; }
  DataFile& File() { return file_; }

 private:
  // Must stay ahead of path_, which the constructor builds from it; members are initialized in the
  // order of their declaration.
  TempDir dir_;
  std::string path_;
  DataFile file_;
  FileErrorKind kind_ = FileErrorKind::kOther;
};

// The message of the RunFailure that `read` throws, or nothing when it throws none.
template <typename Read>
std::optional<std::string> FailureOf(Read read) {
  // Only RunFailure is turned into a value; another exception passes through and fails the test
  // that called.
  try {
    read();
  } catch (const RunFailure& failure) {
    return failure.Message;
  }
  return std::nullopt;
}

struct LineCase {
  const char* Name;
  // A std::string rather than a C string, because contents may hold NUL bytes; such cases are
  // built with Bytes, which keeps them.
  std::string Contents;
  std::vector<std::string> Lines;  // every line the file yields, in order
};

std::vector<LineCase> LineCases() {
  // For "a\n\r\r\nb" the LF stays in the line and so does the CR right after it. That CR uses up
  // the exception, so the second CR ends the line and takes the LF along: "a\n\r", then "b".
  // Literals are split after \x1a where the next letter, such as c, would otherwise be read as a
  // further hex digit.
  std::vector<LineCase> cases = {
      {"cr lf lines", "first\r\nsecond\r\n", {"first", "second"}},
      {"cr lf empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"nul bytes skipped", Bytes("\0a\0b\0\r\n\0c\0"), {"ab", "c"}},
      {"only nul bytes", Bytes("\0\0\0"), {""}},
      {"nul after the last cr lf", Bytes("a\r\n\0"), {"a", ""}},
      {"lf inside a line", "a\nb\r\nc\r\n", {"a\nb", "c"}},
      {"lf at the start of a line", "\nab\r\n", {"\nab"}},
      {"cr after a lone lf stays", "a\n\rb\r\nc\r\n", {"a\n\rb", "c"}},
      {"lf cr lf all in the line", "a\n\r\nb\r\n", {"a\n\r\nb"}},
      {"second cr after lf cr ends", "a\n\r\r\nb", {"a\n\r", "b"}},
      {"lf only file is one line", "one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},
      {"cr alone ends a line", "a\rb\rc", {"a", "b", "c"}},
      {"cr cr", "a\r\rb\r\n", {"a", "", "b"}},
      {"cr cr lf", "a\r\r\nb", {"a", "", "b"}},
      {"only cr cr", "\r\r", {"", ""}},
      {"cr after a cr lf ends a line", "\r\n\rx", {"", "", "x"}},
      {"lf cr lf cr", "\n\r\n\r", {"\n\r\n\r"}},
      {"byte 26 ends the file",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"byte 26 first",
       "\x1a"
       "abc\r\ndef\r\n",
       {}},
      {"byte 26 after cr lf", "a\r\n\x1a\r\nb\r\n", {"a"}},
      {"byte 26 between cr and lf", "a\r\x1a\nb", {"a"}},
      {"nul then byte 26",
       Bytes("a\r\n\0\x1a"
             "b"),
       {"a", ""}},
      {"last line without cr lf", "a\r\nlast", {"a", "last"}},
      {"last line ends in cr", "a\r\nlast\r", {"a", "last"}},
      {"empty file", "", {}},
      {"spaces tabs quotes commas kept",
       "  \t\"Keld, Rix\" ,\t \r\n,\"\",\r\n'x' \t",
       {"  \t\"Keld, Rix\" ,\t ", ",\"\",", "'x' \t"}},
      {"high bytes kept", "\xff\x80\x7f\x1b\x01\r\n", {"\xff\x80\x7f\x1b\x01"}},
  };
  // Line ends and the end of the file where a read-ahead buffer is likely to be cut.
  for (std::size_t size : {511u, 512u, 1023u, 1024u, 4095u, 4096u, 8191u, 8192u, 65535u, 65536u}) {
    // One byte short, so that the next byte added is the last one of a buffer of `size` bytes.
    // With 65536, the size of DataFile's buffer, a full read ends at index 65535 and the byte
    // after that needs another Refill.
    std::string line(size - 1, 'x');
    // At 65536 the CR ends one chunk and the LF begins the next. ScanLine has to refill before it
    // returns, or the LF would turn up at the start of the line "y".
    cases.push_back({"cr at the end of a buffer, lf after it", line + "\r\ny", {line, "y"}});
    // Here the memory of the LF must outlast the refill, or the CR would end the line.
    cases.push_back({"lf, then cr at the start of a buffer", line + "\n\r\ny", {line + "\n\r\ny"}});
    cases.push_back({"byte 26 at a buffer boundary",
                     line + "\r\x1a"
                            "z",
                     {line}});
    // Exactly `size` bytes: after a full chunk the end shows only when the next read gives
    // nothing.
    cases.push_back({"file ends at a buffer boundary", line + "z", {line + "z"}});
    cases.push_back({"file ends after cr lf at a buffer boundary", line + "\r\n", {line}});
  }
  return cases;
}

TEST(ReadTextLineTest, YieldsTheLinesThenFailsPastTheEnd) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.Name);
    OpenedText text(c.Contents);
    ASSERT_TRUE(text.Opened());
    for (std::size_t i = 0; i < c.Lines.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      // A line follows, so the file has not ended; asking twice consumes nothing.
      EXPECT_FALSE(AtEndOfFile(text.File()));
      EXPECT_FALSE(AtEndOfFile(text.File()));
      EXPECT_EQ(ReadTextLine(text.File()), c.Lines[i]);
    }
    EXPECT_TRUE(AtEndOfFile(text.File()));
    EXPECT_TRUE(AtEndOfFile(text.File()));
    // At the end the call raises instead of returning an empty line, which would look like a real
    // one.
    EXPECT_EQ(FailureOf([&] { ReadTextLine(text.File()); }), std::string(kInputPastEnd));
  }
}

TEST(ReadTextLineTest, SkipTextLineConsumesTheSameLines) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.Name);
    // Skipping each line but the last, then reading the last, shows where each skip stopped.
    OpenedText text(c.Contents);
    ASSERT_TRUE(text.Opened());
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for a file
    // without lines.
    for (std::size_t i = 0; i + 1 < c.Lines.size(); ++i) SkipTextLine(text.File());
    if (!c.Lines.empty()) {
      EXPECT_EQ(ReadTextLine(text.File()), c.Lines.back());
    }
    EXPECT_EQ(FailureOf([&] { SkipTextLine(text.File()); }), std::string(kInputPastEnd));
  }
}

TEST(ReadTextLineTest, TextLineEqualsMatchesTheExpectedLine) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.Name);
    OpenedText text(c.Contents);
    ASSERT_TRUE(text.Opened());
    for (std::size_t i = 0; i < c.Lines.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      EXPECT_TRUE(TextLineEquals(text.File(), c.Lines[i]));
    }
    // Even the empty text is no match at the end of the file: the failure is raised before
    // anything is compared.
    EXPECT_EQ(FailureOf([&] { TextLineEquals(text.File(), ""); }), std::string(kInputPastEnd));
  }
}

TEST(ReadTextLineTest, TextLineEqualsRejectsNearMissesAndStillConsumesTheLine) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.Name);
    for (std::size_t i = 0; i < c.Lines.size(); ++i) {
      const std::string& line = c.Lines[i];
      // Both begin with the whole line, so no run of bytes differs; only the final check of the
      // matched length can reject them.
      std::vector<std::string> misses = {line + "x", line + '\0'};
      if (!line.empty()) {
        std::string changed = line;
        // Flipping the lowest bit always changes the byte and keeps the length, so only comparing
        // the bytes can tell.
        changed.back() = static_cast<char>(changed.back() ^ 1);
        misses.push_back(changed);
        misses.push_back(line.substr(0, line.size() - 1));
      }
      for (const std::string& miss : misses) {
        SCOPED_TRACE("line " + std::to_string(i + 1) + " against " + std::to_string(miss.size()) +
                     " bytes");
        // Opened anew for each miss, since a comparison that fails has still used up its line.
        OpenedText text(c.Contents);
        ASSERT_TRUE(text.Opened());
        for (std::size_t j = 0; j < i; ++j) SkipTextLine(text.File());
        EXPECT_FALSE(TextLineEquals(text.File(), miss));
        // The whole line was read, matching or not.
        for (std::size_t j = i + 1; j < c.Lines.size(); ++j) {
          EXPECT_EQ(ReadTextLine(text.File()), c.Lines[j]);
        }
        EXPECT_TRUE(AtEndOfFile(text.File()));
      }
    }
  }
}

TEST(ReadTextLineTest, AHundredMegabyteLineIsReadWhole) {
  // 104857600 bytes, which is 1600 full buffers, so the line is put together over many refills.
  constexpr std::size_t kSize = 100u * 1024 * 1024;
  std::string contents(kSize, 'm');
  contents.front() = '<';
  contents.back() = '>';
  contents += "\r\nnext";
  OpenedText text(contents);
  // Lets go of the large block before the line is read, so that two copies need not be in memory;
  // clear() would usually keep it.
  contents = std::string();
  ASSERT_TRUE(text.Opened());
  std::string line = ReadTextLine(text.File());
  // Compares sizes, so a failure does not print the whole line, and stops the test before the
  // indexing below could go out of range.
  ASSERT_EQ(line.size(), kSize);
  EXPECT_EQ(line.front(), '<');
  EXPECT_EQ(line[kSize / 2], 'm');
  EXPECT_EQ(line.back(), '>');
  line = std::string();
  EXPECT_EQ(ReadTextLine(text.File()), "next");
  EXPECT_TRUE(AtEndOfFile(text.File()));
}

// The companion tools read a file's first bytes and learn its length without reading the rest.
TEST(ReadWholeFileTest, ReadsAtMostTheLimitAndTellsTheLength) {
  struct Case {
    std::size_t Size;
    std::size_t Limit;
    std::size_t Read;
  };
  const Case cases[] = {
      {0, 460, 0},           {100, 460, 100},
      {460, 460, 460},       {461, 460, 460},
      {20000, 460, 460},     {20000, 8192, 8192},
      {20000, 8193, 8193},   {20000, 0, 0},
      {20000, 30000, 20000}, {70000, static_cast<std::size_t>(-1), 70000},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Size) + " bytes, limit " + std::to_string(c.Limit));
    std::string contents(c.Size, 'x');
    // A repeating alphabet makes misplaced bytes visible: offset 8192 holds 'c' (8192 % 26 is 2),
    // not the 'a' of the file's start.
    for (std::size_t i = 0; i < c.Size; ++i) contents[i] = static_cast<char>('a' + i % 26);
    WriteFileBytes(dir.File("file"), contents);
    WholeFile whole;
    // The file was written as "file", so where file names are case-sensitive this passes only if
    // the lookup ignores case.
    EXPECT_EQ(ReadWholeFile(dir.File("FILE"), c.Limit, &whole), FileErrorKind::kNone);
    EXPECT_TRUE(whole.Opened);
    EXPECT_EQ(whole.Bytes, contents.substr(0, c.Read));
    // The length is that of the file, not of the bytes read: 20000 even with a limit of 0.
    EXPECT_EQ(whole.Length, c.Size);
  }
  WholeFile none;
  EXPECT_EQ(ReadWholeFile(dir.File("none"), 10, &none), FileErrorKind::kMissingFile);
  EXPECT_FALSE(none.Opened);
  EXPECT_EQ(none.Bytes, "");
  EXPECT_EQ(none.Length, 0u);
  // A directory opens on POSIX and fails at the read: what was opened is told apart.
}

class WriteTextLineTest : public ::testing::Test {
 protected:
  // Writes `lines` afresh into the file, closes it, and returns what is on disk.
  std::string WriteFresh(const std::vector<std::vector<std::string_view>>& lines) {
    DataFile file;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
    // this function returns a string.
    EXPECT_EQ(TryOpenDataFile(file, path_, DataOpen::kFresh), FileErrorKind::kNone);
    for (const auto& pieces : lines) {
      // WriteTextLine takes an initializer_list; hand each line over as one or more pieces.
      switch (pieces.size()) {
        case 0:
          WriteTextLine(file, {});
          break;
        case 1:
          WriteTextLine(file, {pieces[0]});
          break;
        case 3:
          WriteTextLine(file, {pieces[0], pieces[1], pieces[2]});
          break;
        default:
          // Two pieces, or more than three, fail the test instead of being silently left out.
          ADD_FAILURE() << "no call shape for " << pieces.size() << " pieces";
      }
    }
    // Short text is still held in the buffer until this close writes it out, so it must come
    // before the file is read back.
    CloseDataFile(file);
    EXPECT_FALSE(file.IsOpen);
    return ReadFileBytes(path_);
  }

  TempDir dir_;
  std::string path_ = dir_.File("out.txt");
};

TEST_F(WriteTextLineTest, WritesPiecesThenCrLfAndNothingAfterTheLastLine) {
  const std::string with_nul = Bytes("c\0d");
  // No pieces and one empty piece give the same result, a bare CR LF.
  EXPECT_EQ(WriteFresh({{"ab", with_nul, "e"}, {}, {""}, {" last ,\t"}}),
            Bytes("abc\0de\r\n\r\n\r\n last ,\t\r\n"));
}

TEST_F(WriteTextLineTest, FreshEmptiesAnOldFile) {
  WriteFileBytes(path_, "an old file that is much longer than what is written now\r\n");
  EXPECT_EQ(WriteFresh({{"new"}}), "new\r\n");
  // With no lines there is nothing to flush; opening the file is what empties it.
  EXPECT_EQ(WriteFresh({}), "");
}

TEST_F(WriteTextLineTest, LongLinesAreNeitherBrokenNorCut) {
  // Longer than the 65536-byte buffer, so the piece is written directly. The held-back "(" must go
  // out first, and the ")\r\n" before the second long piece, or the order on disk would be wrong.
  std::string long_piece(200000, 'w');
  // NUL and byte 26 mean something only to the line reader; the writer must pass both through
  // unchanged.
  long_piece[70000] = '\0';
  long_piece[130000] = '\x1a';
  const std::string expected = "(" + long_piece + ")\r\n" + long_piece + "\r\n";
  EXPECT_EQ(WriteFresh({{"(", long_piece, ")"}, {long_piece}}), expected);
}

}  // namespace
}  // namespace keldrix
