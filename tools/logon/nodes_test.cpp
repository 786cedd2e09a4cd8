// Several nodes at once: the lock lets one keldrix at a time run in the shared directory, every
// caller is recorded once and in the order the nodes took the lock, and a companion that is
// killed or told to end leaves a whole history.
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
constexpr int kRounds = 3;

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

TEST_F(LogonTest, EightNodesAtOnceRecordEveryCallerOnceInLockOrder) {
  const std::string order_file = Root() + "/order.txt";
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
                 {"-p", StandInBinary(), "node " + std::to_string(node) + "/DOOR.SYS",
                  std::string(kSharedDir)},
                 Root(), StandIn("order:" + order_file));
    }
    for (int node = 1; node <= kNodes; ++node) {
      const RunResult run = FinishChild(&runs[node - 1]);
      EXPECT_EQ(run.ExitStatus, 0);
      ExpectLogLine(run, kSharedDir, "node " + std::to_string(node) + "/DOOR.SYS", "recorded");
    }
    // The order in which the runs held the lock, and the history, newest last.
    const std::vector<std::string> order = SplitLines(ReadFileBytes(order_file));
    ASSERT_EQ(order.size(), static_cast<std::size_t>(round * kNodes));
    std::vector<std::string> this_round(order.end() - kNodes, order.end());
    std::sort(this_round.begin(), this_round.end());
    for (int node = 1; node <= kNodes; ++node) {
      EXPECT_EQ(this_round[node - 1], CallerName(round, node));  // each caller once
    }
    for (int k = 10; k >= 1; --k) {
      const std::size_t back = static_cast<std::size_t>(10 - k);
      if (back < order.size()) {
        const std::string name = order[order.size() - 1 - back];
        const std::string node = name.substr(name.rfind(' ') + 1);
        EXPECT_EQ(Record(k), StoredRecord(name, "2400", "Node " + node)) << "record " << k;
      } else {
        EXPECT_EQ(Record(k), std::string(46, '\0')) << "record " << k;
      }
    }
    EXPECT_EQ(ReadFileBytes(Shared("Keldrix.dat")).size(), 460u);
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
  }
}

#ifndef _WIN32
// Runs held on the way: before keldrix starts (the stand-in waits, holding the lock it passes
// on to keldrix), or inside keldrix, which reads a configuration whose first line never ends (a
// sparse terabyte of zero bytes, which the line reader skips one by one).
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

TEST_F(HeldKeldrixTest, AKilledCompanionLeavesTheLockWithKeldrixAndAWholeHistory) {
  RunningChild first;
  StartLogon(&first, {"-p", StandInBinary(), std::string(kDropPath), std::string(kSharedDir)},
             Root(), StandIn("hold:" + Root()));
  ASSERT_TRUE(WaitUntil([&] { return PathExists(Root() + "/started"); }, kWaitLimit));
  KillChild(first);
  WaitUntilEnded(first);
  // The process that becomes keldrix still runs, and holds the lock it inherited: no other
  // node may start.
  EXPECT_TRUE(LockIsHeld());
  RunResult refused = Logon({"-w", "0", "-p", KeldrixBinary()});
  EXPECT_EQ(refused.ExitStatus, 1);
  ExpectLogLine(refused, kSharedDir, kDropPath,
                "the directory is in use by another node (waited 0 s)");
  // Seven more nodes wait for it, then each runs in turn once it has run.
  std::vector<RunningChild> runs(7);
  for (int node = 2; node <= 8; ++node) {
    const std::string dir = "node " + std::to_string(node);
    fs::create_directories(Root() + "/" + dir);
    WriteFileBytes(Root() + "/" + dir + "/DOOR.SYS",
                   DropFile("Caller " + std::to_string(node), "2400", "Town", "10"));
    StartLogon(&runs[node - 2], {"-p", KeldrixBinary(), dir + "/DOOR.SYS", std::string(kSharedDir)},
               Root());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(PathExists(Shared("Keldrix.dat")));  // none has run
  WriteFileBytes(Root() + "/go", "");
  for (RunningChild& run : runs) EXPECT_EQ(FinishChild(&run).ExitStatus, 0);
  EXPECT_EQ(FinishChild(&first).Signal, SIGKILL);  // its keldrix has ended too
  EXPECT_FALSE(LockIsHeld());
  std::vector<std::string> records;
  for (int k = 4; k <= 10; ++k) records.push_back(Record(k));
  std::sort(records.begin(), records.end());
  for (int node = 2; node <= 8; ++node) {
    EXPECT_EQ(records[node - 2], StoredRecord("Caller " + std::to_string(node), "2400", "Town"));
  }
  EXPECT_EQ(Record(3), StoredRecord("Ann Lee", "2400", "Springfield"));
  EXPECT_EQ(Record(2), std::string(46, '\0'));
  EXPECT_EQ(Record(1), std::string(46, '\0'));
  EXPECT_EQ(ReadFileBytes(Shared("Keldrix.dat")).size(), 460u);
}

TEST_F(HeldKeldrixTest, AHangUpOrACtrlCIsPassedOnToKeldrix) {
  struct Case {
    int Signal;
    std::string Outcome;
  };
  const Case cases[] = {
      {SIGTERM, "ended by a hang-up passed on to keldrix"},
      {SIGHUP, "ended by a hang-up passed on to keldrix"},
      {SIGINT, "keldrix was interrupted (*Break*)"},
  };
  const std::string history = std::string(9 * 46, '\0') + StoredRecord("Old", "2400", "Town");
  WriteFileBytes(Shared("Keldrix.dat"), history);
  WriteEndlessConfig();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Signal);
    RunningChild run;
    StartLogon(&run, {"-p", KeldrixBinary(), std::string(kDropPath), std::string(kSharedDir)},
               Root());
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

TEST_F(HeldKeldrixTest, AHangUpWhileWaitingForTheLockRunsNothing) {
  DirectoryLock held;
  FileErrorKind error = FileErrorKind::kNone;
  ASSERT_EQ(TakeDirectoryLock(Shared("Keldrix.lck"), 0, &held, &error), LockResult::kTaken);
  RunningChild run;
  StartLogon(&run, {"-p", KeldrixBinary(), std::string(kDropPath), std::string(kSharedDir)},
             Root());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SignalChild(run, SIGHUP);
  const RunResult ended = FinishChild(&run);
  ReleaseDirectoryLock(&held);
  EXPECT_EQ(ended.ExitStatus, 1);
  ExpectLogLine(ended, kSharedDir, kDropPath, "hang-up before keldrix ran");
  EXPECT_EQ(Names(Shared()), (std::vector<std::string>{"KELDRIX.CFG", "Keldrix.lck"}));
}
#else
TEST_F(LogonTest, AKilledCompanionLeavesTheLockWithKeldrixAndAWholeHistory) {
  GTEST_SKIP() << "on Windows the lock ends with the companion's process";
}
TEST_F(LogonTest, AHangUpOrACtrlCIsPassedOnToKeldrix) {
  GTEST_SKIP() << "wine cannot send the console's close or shutdown events";
}
#endif

}  // namespace
}  // namespace keldrix::logon::testing
