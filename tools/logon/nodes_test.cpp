// Several nodes at once: the lock lets one run at a time work in the shared directory, every
// caller is recorded once, every run's line reaches the one log file whole, and a companion that
// is killed or told to end leaves a whole history.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/lock.h"
#include "testing/logon_fixture.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keldrix::logon::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kNodes = 8;
constexpr int kRounds = 25;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string CallerName(int round, int node) {
  return "Round " + std::to_string(round) + " Node " + std::to_string(node);
}

constexpr std::chrono::seconds kWaitLimit(20);

TEST_F(LogonTest, EightNodesAtOnceRecordEveryCallerOnceAndLogEveryRunWhole) {
  const std::string log = Root() + "/keldrix.log";
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<RunningChild> runs(kNodes);
    for (int node = 1; node <= kNodes; ++node) {
      const std::string dir = "node " + std::to_string(node);
      fs::create_directories(Root() + "/" + dir);
      WriteFileBytes(
          Root() + "/" + dir + "/DOOR.SYS",
          DropFile(CallerName(round, node), "2400", "Node " + std::to_string(node), "10"));
    }
    for (int node = 1; node <= kNodes; ++node) {
      StartLogon(&runs[node - 1],
                 {"-l", log, "node " + std::to_string(node) + "/DOOR.SYS", std::string(kSharedDir)},
                 Root());
    }
    for (int node = 1; node <= kNodes; ++node) {
      const RunResult run = FinishChild(&runs[node - 1]);
      EXPECT_EQ(run.ExitStatus, 0);
      EXPECT_EQ(run.Stdout + run.Stderr, "");
    }
    // Records 3 to 10 are this round's eight callers, each once; 1 and 2 the round before's.
    std::vector<std::string> records;
    for (int k = 3; k <= 10; ++k) records.push_back(Record(k));
    std::sort(records.begin(), records.end());
    std::vector<std::string> callers;
    for (int node = 1; node <= kNodes; ++node) {
      callers.push_back(
          StoredRecord(CallerName(round, node), "2400", "Node " + std::to_string(node)));
    }
    std::sort(callers.begin(), callers.end());
    EXPECT_EQ(records, callers);
    EXPECT_EQ(ReadFileBytes(Shared("Keldrix.dat")).size(), 460u);
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
  }
  // One whole line for every run, none torn or interleaved.
  const std::vector<std::string> lines = SplitLines(ReadFileBytes(log));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kRounds * kNodes));
  std::vector<std::string> ends;
  for (const std::string& line : lines) {
    const std::size_t rest = line.find(" keldrix-logon: ");
    ASSERT_EQ(rest, 25u) << line;
    ends.push_back(line.substr(rest));
  }
  std::sort(ends.begin(), ends.end());
  for (int node = 1; node <= kNodes; ++node) {
    const std::string end = " keldrix-logon: \"shared dir\" \"node " + std::to_string(node) +
                            "/DOOR.SYS\": recorded" + (OnWindows() ? "\r" : "");
    EXPECT_EQ(std::count(ends.begin(), ends.end(), end), kRounds) << end;
  }
}

#ifndef _WIN32
// Runs held on the way: stopped at their first look at KELDRIX.CFG (the fault library), or
// inside the steps, which read a configuration whose first line never ends (a sparse terabyte
// of zero bytes, which the line reader skips one by one).
class HeldKeldrixTest : public LogonTest {
 protected:
  bool LockIsHeld() {
    DirectoryLock lock;
    FileErrorKind error = FileErrorKind::kNone;
    const LockResult result = TakeDirectoryLock(Shared("Keldrix.lck"), 0, &lock, &error);
    ReleaseDirectoryLock(&lock);
    return result == LockResult::kBusy;
  }
  void WriteEndlessConfig() {
    const int fd = open(Shared("KELDRIX.CFG").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, off_t{1} << 40), 0);
    close(fd);
  }
  // Whether some process has the shared KELDRIX.CFG open.
  bool SomeoneReadsTheConfig() {
    const fs::path config = fs::absolute(Shared("KELDRIX.CFG"));
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
      std::error_code gone;
      for (const auto& fd : fs::directory_iterator(process.path() / "fd", gone)) {
        std::error_code unreadable;
        if (fs::read_symlink(fd.path(), unreadable) == config) return true;
      }
    }
    return false;
  }
};

TEST_F(HeldKeldrixTest, AKilledRunLetsGoOfTheLockAndLeavesAWholeHistory) {
  const std::vector<std::string> arguments = {std::string(kDropPath), std::string(kSharedDir)};
  RunningChild first;
  START_HELD(&first, "KELDRIX.CFG", arguments);
  // Held inside the run, with the lock: no other node may start.
  EXPECT_TRUE(LockIsHeld());
  RunResult refused = Logon({"-w", "0"});
  EXPECT_EQ(refused.ExitStatus, 1);
  ExpectLogLine(refused, kSharedDir, kDropPath,
                "the directory is in use by another node (waited 0 s)");
  // Seven more nodes wait for it; killed, it lets go, and each runs in turn.
  std::vector<RunningChild> runs(7);
  for (int node = 2; node <= 8; ++node) {
    const std::string dir = "node " + std::to_string(node);
    fs::create_directories(Root() + "/" + dir);
    WriteFileBytes(Root() + "/" + dir + "/DOOR.SYS",
                   DropFile("Caller " + std::to_string(node), "2400", "Town", "10"));
    StartLogon(&runs[node - 2], {dir + "/DOOR.SYS", std::string(kSharedDir)}, Root());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(PathExists(Shared("Keldrix.dat")));  // none has run
  KillChild(first);
  EXPECT_EQ(FinishChild(&first).Signal, SIGKILL);
  for (RunningChild& run : runs) EXPECT_EQ(FinishChild(&run).ExitStatus, 0);
  EXPECT_FALSE(LockIsHeld());
  std::vector<std::string> records;
  for (int k = 4; k <= 10; ++k) records.push_back(Record(k));
  std::sort(records.begin(), records.end());
  for (int node = 2; node <= 8; ++node) {
    EXPECT_EQ(records[node - 2], StoredRecord("Caller " + std::to_string(node), "2400", "Town"));
  }
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(Record(k), std::string(46, '\0'));
  EXPECT_EQ(ReadFileBytes(Shared("Keldrix.dat")).size(), 460u);
  // The killed run's copy was replaced by the next run's, and removed with it.
  EXPECT_FALSE(PathExists(Shared("Door.Sys")));
}

TEST_F(HeldKeldrixTest, AHangUpOrACtrlCEndsTheRunAtItsNextAction) {
  struct Case {
    int Signal;
    std::string Outcome;
  };
  const Case cases[] = {
      {SIGTERM, "hang-up while keldrix ran"},
      {SIGHUP, "hang-up while keldrix ran"},
      {SIGINT, "interrupted while keldrix ran"},
  };
  const std::string history = std::string(9 * 46, '\0') + StoredRecord("Old", "2400", "Town");
  WriteFileBytes(Shared("Keldrix.dat"), history);
  WriteEndlessConfig();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Signal);
    RunningChild run;
    StartLogon(&run, {std::string(kDropPath), std::string(kSharedDir)}, Root());
    ASSERT_TRUE(WaitUntil([&] { return SomeoneReadsTheConfig(); }, kWaitLimit));
    SignalChild(run, c.Signal);
    const RunResult ended = FinishChild(&run);
    EXPECT_EQ(ended.ExitStatus, 3);
    ExpectLogLine(ended, kSharedDir, kDropPath, c.Outcome);
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
    EXPECT_FALSE(LockIsHeld());
    EXPECT_EQ(ReadFileBytes(Shared("Keldrix.dat")), history);
  }
}

TEST_F(HeldKeldrixTest, ANodeWhoseLockFileIsDeletedAndMadeAnewWaitsForItsNewHolder) {
  DirectoryLock old_lock;
  FileErrorKind error = FileErrorKind::kNone;
  ASSERT_EQ(TakeDirectoryLock(Shared("Keldrix.lck"), 0, &old_lock, &error), LockResult::kTaken);
  RunningChild run;
  StartLogon(&run, {std::string(kDropPath), std::string(kSharedDir)}, Root());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it waits on the old file
  // A sysop deletes the "stale" lock file, and another node makes and locks a new one.
  fs::remove(Shared("Keldrix.lck"));
  DirectoryLock new_lock;
  ASSERT_EQ(TakeDirectoryLock(Shared("Keldrix.lck"), 0, &new_lock, &error), LockResult::kTaken);
  ReleaseDirectoryLock(&old_lock);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(PathExists(Shared("Keldrix.dat")));  // it does not run beside the new holder
  ReleaseDirectoryLock(&new_lock);
  const RunResult ended = FinishChild(&run);
  EXPECT_EQ(ended.ExitStatus, 0);
  ExpectLogLine(ended, kSharedDir, kDropPath, "recorded");
  EXPECT_EQ(Record(10), StoredRecord("Ann Lee", "2400", "Springfield"));
}

TEST_F(HeldKeldrixTest, AHangUpWhileWaitingForTheLockRunsNothing) {
  DirectoryLock held;
  FileErrorKind error = FileErrorKind::kNone;
  ASSERT_EQ(TakeDirectoryLock(Shared("Keldrix.lck"), 0, &held, &error), LockResult::kTaken);
  RunningChild run;
  StartLogon(&run, {std::string(kDropPath), std::string(kSharedDir)}, Root());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SignalChild(run, SIGHUP);
  const RunResult ended = FinishChild(&run);
  ReleaseDirectoryLock(&held);
  EXPECT_EQ(ended.ExitStatus, 1);
  ExpectLogLine(ended, kSharedDir, kDropPath, "hang-up before keldrix ran");
  EXPECT_EQ(Names(Shared()), (std::vector<std::string>{"KELDRIX.CFG", "Keldrix.lck"}));
}
#else
TEST_F(LogonTest, AHangUpOrACtrlCEndsTheRunAtItsNextAction) {
  GTEST_SKIP() << "wine cannot send the console's close, logoff or shutdown events";
}
#endif

}  // namespace
}  // namespace keldrix::logon::testing
