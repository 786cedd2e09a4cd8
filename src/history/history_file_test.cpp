/*
 * Checks how caller texts become a 46-byte record and how the history file changes when
 * AppendCaller and then RotateHistory run on it. Expected files and slots are built from numbered
 * sample records, so a record in the wrong place shows as a difference. The file tests work in a
 * temporary current directory, because neither function takes a path. Both use FileNumberOne(), a
 * shared file object that has to be closed before the next case. The last tests make the file
 * read-only and expect a failure at the first write, with its bytes unchanged.
 */
#include "history/history_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "failure/run_failure.h"
#include "history/caller_record.h"
#include "testing/history_model.h"
#include "testing/test_util.h"
#include "textfile/data_file.h"

namespace keldrix {
namespace {

using ::keldrix::testing::Bytes;
using ::keldrix::testing::CrLfLines;
using ::keldrix::testing::DropFile;
using ::keldrix::testing::HistoryModel;
using ::keldrix::testing::PathExists;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::Report;
using ::keldrix::testing::RunKeldrix;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::ScopedChdir;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WriteFileBytes;

std::string BytesOf(const CallerRecord& record) {
  const auto bytes = RecordBytes(record);
  return std::string(bytes.data(), bytes.size());
}

std::string Concat(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& part : parts) out += part;
  return out;
}

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// Records as they sit in the file.
const std::string kEmpty(46, '\0');
// The current caller of the history tests, as the drop file gives it and as its record.
const CallerFields kCallerFields = {
    .CallerName = "Caller Name", .CallingFrom = "Somewhere", .Bps = "28800"};
// Laid out as 20 bytes of name, 20 of location and 6 of speed. Because it is spelt out and not
// made with MakeCallerRecord, an error in that function cannot hide in the expected values.
const std::string kCaller =
    "Caller Name         "
    "Somewhere           "
    "28800 ";

// Stored record k: every byte differs by position and by record, NUL and high bytes included.
std::string Stored(int k) {
  std::string record(46, '\0');
  // Byte i of record k is (k * 46 + i) mod 256, as if the records were cut from one counting
  // sequence. Record 1 runs from 46 to 91; record 5 starts at 230 and wraps to 0 at its byte 26,
  // which puts a NUL inside it.
  for (int i = 0; i < 46; ++i) record[i] = static_cast<char>((k * 46 + i) & 0xff);
  return record;
}

std::string StoredRange(int first, int last) {
  std::string out;
  for (int k = first; k <= last; ++k) out += Stored(k);
  return out;
}

std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

// Each field is cut or space-padded to its own width, with no terminator between fields. The
// content is not interpreted: NUL, CR, LF and byte 26 go into the record as they are.
TEST(MakeCallerRecordTest, FillsEachFieldLeftAlignedCutAndPadded) {
  struct Case {
    const char* Name;
    // The speed stands second here but last in the record, so the texts of a row do not follow the
    // order of its expected bytes.
    std::string CallerName, Bps, CallingFrom;
    std::string Want;
  };
  const Case kCases[] = {
      {"short texts padded with spaces", "Al", "2400", "Here",
       "Al                  Here                2400  "},
      {"texts of exactly the widths", "ABCDEFGHIJKLMNOPQRST", "123456", "abcdefghijklmnopqrst",
       "ABCDEFGHIJKLMNOPQRSTabcdefghijklmnopqrst123456"},
      {"long texts cut at the widths", "ABCDEFGHIJKLMNOPQRSTUVWXY", "1234567",
       "abcdefghijklmnopqrstu", "ABCDEFGHIJKLMNOPQRSTabcdefghijklmnopqrst123456"},
      {"a 5-byte speed and an empty location", "ABCDEFGHIJKLMNOPQRSTUVWXY", "14400", "",
       "ABCDEFGHIJKLMNOPQRST                    14400 "},
      {"empty texts give spaces", "", "", "", std::string(46, ' ')},
      {"bytes kept as they are", Bytes("\0a\xff\x80 b  "), Bytes("\0\0"), "\r\n\x1a\t,\"",
       Bytes("\0a\xff\x80 b              \r\n\x1a\t,\"              \0\0    ")},
      {"own leading and trailing spaces kept", "  x  ", " 96 ", " y ",
       "  x  " + std::string(15, ' ') + " y " + std::string(17, ' ') + " 96   "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(c.Want.size(), 46u);
    EXPECT_EQ(BytesOf(MakeCallerRecord(
                  {.CallerName = c.CallerName, .CallingFrom = c.CallingFrom, .Bps = c.Bps})),
              c.Want);
  }
}

// An exact half goes to the even neighbour: 69 bytes give 2.5 and so record 2, over the tail,
// while 115 bytes give 3.5 and so record 4, past a gap. 438 bytes give 10.52 and so record 11,
// which starts at byte 460 and lies beyond the ten that are read back.
TEST(AppendRecordNumberTest, RoundsHalfToEvenAndStopsAtTenRecords) {
  struct Case {
    std::uint64_t Length;
    std::uint64_t Want;
  };
  // The stop depends on the length and not on the rounded number: 459 still gives 11, while 460
  // gives 0. The largest 64-bit length must give 0 too and not wrap round to a small record
  // number.
  const Case kCases[] = {
      // Whole records: the next record.
      {0, 1},
      {46, 2},
      {138, 4},
      {414, 10},
      // A short tail of 1 to 22 bytes is overwritten.
      {1, 1},
      {22, 1},
      {50, 2},
      {68, 2},
      {436, 10},
      // A tail of exactly 23 bytes: halfway, to the even record number.
      {23, 2},
      {69, 2},
      {115, 4},
      {161, 4},
      {437, 10},
      // A tail of 24 to 45 bytes: the record after it, past a gap.
      {24, 2},
      {45, 2},
      {80, 3},
      {438, 11},
      {450, 11},
      {459, 11},
      // Ten records' worth or more: nothing is written.
      {460, 0},
      {461, 0},
      {500, 0},
      {1u << 20, 0},
      {std::numeric_limits<std::uint64_t>::max(), 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(AppendRecordNumber(c.Length), c.Want) << "length " << c.Length;
  }
}

class HistoryTest : public ::testing::Test {
 protected:
  // Closes the file even when a test stopped early or AppendCaller left it open on a full history.
  // This body runs before chdir_ and dir_ are destroyed.
  ~HistoryTest() override { CloseDataFileAtOnce(FileNumberOne()); }

  std::string History() const { return dir_.File(kHistoryFileName); }

  TempDir dir_;
  ScopedChdir chdir_{dir_.Path()};
};

std::vector<std::string> SlotBytes(const HistorySlots& slots) {
  std::vector<std::string> out;
  for (const CallerRecord& slot : slots) out.push_back(BytesOf(slot));
  return out;
}

// Each row follows one file through both steps. With three records the append makes the caller
// record 4. The rotation then reads ten records, the missing ones as NULs, and writes records 2-10
// back as 1-9 and the caller as record 10, so the caller stands in the file twice, at 3 and at 10.
// With ten records the append adds nothing and the caller is there once.
TEST_F(HistoryTest, AppendsAndRotatesByTheFileItFinds) {
  struct Case {
    const char* Name;
    std::optional<std::string> Before;  // nothing: no history file
    std::string AfterAppend;
    std::vector<std::string> Slots;
    std::string After;
  };
  const std::string tail_500 = "forty bytes past the ten records, kept!!";
  const std::vector<Case> kCases = {
      {"missing",
       std::nullopt,
       kCaller,
       {kCaller, kCaller, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
       Repeat(kEmpty, 9) + kCaller},
      {"empty",
       "",
       kCaller,
       {kCaller, kCaller, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
       Repeat(kEmpty, 9) + kCaller},
      {"one record",
       Stored(1),
       Stored(1) + kCaller,
       {kCaller, Stored(1), kCaller, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
        kEmpty},
       Concat({kCaller, Repeat(kEmpty, 8), kCaller})},
      {"three records",
       StoredRange(1, 3),
       StoredRange(1, 3) + kCaller,
       {kCaller, Stored(1), Stored(2), Stored(3), kCaller, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
        kEmpty},
       Concat({Stored(2), Stored(3), kCaller, Repeat(kEmpty, 6), kCaller})},
      {"nine records",
       StoredRange(1, 9),
       StoredRange(1, 9) + kCaller,
       {kCaller, Stored(1), Stored(2), Stored(3), Stored(4), Stored(5), Stored(6), Stored(7),
        Stored(8), Stored(9), kCaller},
       Concat({StoredRange(2, 9), kCaller, kCaller})},
      {"ten records",
       StoredRange(1, 10),
       StoredRange(1, 10),
       {kCaller, Stored(1), Stored(2), Stored(3), Stored(4), Stored(5), Stored(6), Stored(7),
        Stored(8), Stored(9), Stored(10)},
       StoredRange(2, 10) + kCaller},
      {"500 bytes",
       StoredRange(1, 10) + tail_500,
       StoredRange(1, 10) + tail_500,
       {kCaller, Stored(1), Stored(2), Stored(3), Stored(4), Stored(5), Stored(6), Stored(7),
        Stored(8), Stored(9), Stored(10)},
       Concat({StoredRange(2, 10), kCaller, tail_500})},
      {"50 bytes: the 4-byte tail is overwritten",
       Stored(1) + Stored(2).substr(0, 4),
       Stored(1) + kCaller,
       {kCaller, Stored(1), kCaller, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
        kEmpty},
       Concat({kCaller, Repeat(kEmpty, 8), kCaller})},
      {"69 bytes: halfway to record 2, which is even",
       Stored(1) + Stored(2).substr(0, 23),
       Stored(1) + kCaller,
       {kCaller, Stored(1), kCaller, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
        kEmpty},
       Concat({kCaller, Repeat(kEmpty, 8), kCaller})},
      {"23 bytes: halfway to record 2, past a gap",
       Stored(1).substr(0, 23),
       Concat({Stored(1).substr(0, 23), Zeros(23), kCaller}),
       {kCaller, Stored(1).substr(0, 23) + Zeros(23), kCaller, kEmpty, kEmpty, kEmpty, kEmpty,
        kEmpty, kEmpty, kEmpty, kEmpty},
       Concat({kCaller, Repeat(kEmpty, 8), kCaller})},
      {"80 bytes: record 3 after a 12-byte gap",
       Stored(1) + Stored(2).substr(0, 34),
       Concat({Stored(1), Stored(2).substr(0, 34), Zeros(12), kCaller}),
       {kCaller, Stored(1), Stored(2).substr(0, 34) + Zeros(12), kCaller, kEmpty, kEmpty, kEmpty,
        kEmpty, kEmpty, kEmpty, kEmpty},
       Concat({Stored(2).substr(0, 34), Zeros(12), kCaller, Repeat(kEmpty, 7), kCaller})},
      {"450 bytes: record 11, never read",
       StoredRange(1, 9) + Stored(10).substr(0, 36),
       Concat({StoredRange(1, 9), Stored(10).substr(0, 36), Zeros(10), kCaller}),
       {kCaller, Stored(1), Stored(2), Stored(3), Stored(4), Stored(5), Stored(6), Stored(7),
        Stored(8), Stored(9), Stored(10).substr(0, 36) + Zeros(10)},
       Concat({StoredRange(2, 9), Stored(10).substr(0, 36), Zeros(10), kCaller, kCaller})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    // The model of the history that the fault sweep and the fuzz targets check the program
    // against holds for these cases too.
    const HistoryModel model(c.Before, kCaller);
    EXPECT_EQ(model.Appended, c.AfterAppend) << "model";
    EXPECT_EQ(model.Slots, c.Slots) << "model";
    EXPECT_EQ(model.Rotated(), c.After) << "model";

    // The rows share one directory, so the file of the row before has to go. A row without Before
    // then starts with no file at all, while an empty string makes one of length 0.
    std::remove(History().c_str());
    if (c.Before) WriteFileBytes(History(), *c.Before);

    AppendCaller(kCallerFields);
    EXPECT_EQ(ReadFileBytes(History()), c.AfterAppend);
    // Has to follow AppendCaller: it reads back the record just added to a short file, and closes
    // the file that a full history leaves open.
    const HistorySlots slots = RotateHistory(kCallerFields);

    EXPECT_EQ(SlotBytes(slots), c.Slots);
    EXPECT_EQ(ReadFileBytes(History()), c.After);
    EXPECT_FALSE(FileNumberOne().IsOpen);
  }
}

// Slides the window of ten along by one caller per run. After run 1 the file already has its full
// 460 bytes, nine empty records and the caller, so runs 2 to 11 append nothing and only rotate.
TEST_F(HistoryTest, ElevenRunsKeepTheLastTenCallers) {
  std::vector<std::string> callers;
  for (int run = 1; run <= 11; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string name = "Caller " + std::to_string(run);
    const CallerFields caller = {.CallerName = name, .CallingFrom = "Town", .Bps = "9600"};
    callers.push_back(BytesOf(MakeCallerRecord(caller)));
    AppendCaller(caller);
    const HistorySlots slots = RotateHistory(caller);

    std::string want;
    // Up to run 10 the file starts with 10 - run empty records and holds the callers so far. In
    // run 11 first is 1, so callers[0] has dropped out and callers[1] to callers[10] remain.
    const int first = run <= 10 ? 0 : run - 10;
    for (int i = run; i < 10; ++i) want += kEmpty;
    for (int i = first; i < run; ++i) want += callers[i];
    EXPECT_EQ(ReadFileBytes(History()), want);
    EXPECT_EQ(BytesOf(slots[0]), callers.back());
    if (run == 11) {
      // The slots show the file as it was before the rotation: slot 1 is still the first caller,
      // who is no longer in the file, and slot 10 is the caller of run 10.
      for (int k = 1; k <= 10; ++k) EXPECT_EQ(BytesOf(slots[k]), callers[k - 1]) << "slot " << k;
    }
  }
}

// Marks a file immutable, so that even root cannot open it for writing, until destroyed.
class ImmutableFile {
 public:
  // Setting the flag is not taken as proof that it is enforced: a trial open for reading and
  // writing has to be refused as well.
  explicit ImmutableFile(std::string path) : path_(std::move(path)) {
    set_ = SetFlag(true);
    if (set_) {
      const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC);
      refused_ = fd < 0;
      if (fd >= 0) close(fd);
    }
  }
  ~ImmutableFile() {
    // An immutable file can be neither deleted nor rewritten, so the flag must be off before the
    // directory is removed or the next case writes the file.
    if (set_) SetFlag(false);
  }
  // The flag is set and an open for writing is refused.
  bool Works() const { return set_ && refused_; }

 private:
  // Reads the flags, changes one bit and writes them back, so the file's other attributes stay as
  // they are. Read-only access is enough and is still granted while the flag is set, which
  // clearing it depends on.
  bool SetFlag(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
  }

  std::string path_;
  bool set_ = false;
  bool refused_ = false;
};

// Runs both history steps; returns the failure that ended them, if any.
std::optional<RunFailure> RunHistorySteps() {
  try {
    AppendCaller(kCallerFields);
    RotateHistory(kCallerFields);
  } catch (const RunFailure& failure) {
    CloseDataFileAtOnce(FileNumberOne());
    return failure;
  }
  return std::nullopt;
}

// Runs both history steps on a thread that has lost root's power to override file modes, so
// that a file of mode 0444 is read-only to it as to any user. Empty when that cannot be had.
std::optional<std::optional<RunFailure>> RunHistoryStepsWithoutDacOverride(
    const std::string& path) {
  // The outer optional tells whether the steps ran with the reduced rights; the inner one holds
  // the failure and is empty when both steps succeeded.
  std::optional<std::optional<RunFailure>> result;
  // Capabilities belong to a thread, so the loss ends with this worker, and the test's own thread
  // can still change modes and clean up.
  std::thread worker([&] {
    // Version 3 of the interface takes two data blocks for its 64 capability bits; both bits
    // cleared here lie in the first. Pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (syscall(SYS_capset, &header, data) != 0) return;  // per thread: only this one loses them
    // Checks that the loss took effect: if the read-only file still opens for writing, the result
    // stays empty and the test is skipped.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return;
    }
    result = RunHistorySteps();
  });
  worker.join();
  return result;
}

struct ReadOnlyCase {
  const char* Name;
  std::string Before;
  ActionPlace Where;  // the first write
};

// The two lengths reach the two writers. With three records AppendCaller writes, in step 6. With
// ten it writes nothing, so the first write is the rotation's, in step 7, after its reads have
// succeeded.
std::vector<ReadOnlyCase> ReadOnlyCases() {
  return {
      {"three records: the append's write", StoredRange(1, 3), {6, 0x03}},
      {"ten records: the rotation's first write", StoredRange(1, 10), {7, 0xC1}},
  };
}

void ExpectAccessErrorAt(const std::optional<RunFailure>& failure, ActionPlace where) {
  ASSERT_TRUE(failure.has_value()) << "the history steps did not fail";
  EXPECT_EQ(failure->Message, kAccessError);
  EXPECT_EQ(failure->Where.Step, where.Step);
  EXPECT_EQ(failure->Where.Action, where.Action);
}

// Opening and reading a read-only file must still work, which is why the expected place is a write
// action and not an open.
TEST_F(HistoryTest, AFileOfMode0444FailsAtTheFirstWriteAndStaysUnchanged) {
  for (const ReadOnlyCase& c : ReadOnlyCases()) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(History(), c.Before);
    ASSERT_EQ(chmod(History().c_str(), 0444), 0);
    const auto outcome = RunHistoryStepsWithoutDacOverride(History());
    // Restored before the skip and the comparisons, so that the next case can write the file
    // again.
    ASSERT_EQ(chmod(History().c_str(), 0644), 0);
    if (!outcome) GTEST_SKIP() << "cannot drop CAP_DAC_OVERRIDE on a thread here";
    ExpectAccessErrorAt(*outcome, c.Where);
    EXPECT_EQ(ReadFileBytes(History()), c.Before);
  }
}

TEST_F(HistoryTest, AnImmutableFileFailsAtTheFirstWriteAndStaysUnchanged) {
  for (const ReadOnlyCase& c : ReadOnlyCases()) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(History(), c.Before);
    ImmutableFile immutable(History());
    if (!immutable.Works()) GTEST_SKIP() << "no immutable attribute on this file system";
    ExpectAccessErrorAt(RunHistorySteps(), c.Where);
    EXPECT_EQ(ReadFileBytes(History()), c.Before);
  }
}

// The rotation failure seen from outside: step 7 and action 0xC1 appear in the report as
// 0007:00C1, and the exit status is still 0. scene.rip must be absent, because the run ends before
// the scene is written.
TEST(HistoryRunTest, AReadOnlyHistoryFileEndsTheRunWithTheReport) {
  TempDir dir;
  WriteFileBytes(dir.File("KELDRIX.CFG"), CrLfLines({"BBS", "scene.rip"}));
  WriteFileBytes(dir.File("Door.Sys"), DropFile("Caller Name", "28800", "Somewhere", "10"));
  const std::string history = StoredRange(1, 10);
  WriteFileBytes(dir.File("Keldrix.dat"), history);
  ImmutableFile immutable(dir.File("Keldrix.dat"));
  if (!immutable.Works()) GTEST_SKIP() << "no immutable attribute on this file system";

  const RunResult run = RunKeldrix(dir.Path());

  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stdout, Report("Path/File access error", "0007:00C1"));
  EXPECT_EQ(ReadFileBytes(dir.File("Keldrix.dat")), history);
  EXPECT_FALSE(PathExists(dir.File("scene.rip")));
}

}  // namespace
}  // namespace keldrix
