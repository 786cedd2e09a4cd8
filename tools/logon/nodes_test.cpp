// Several nodes at once: the lock lets one run at a time work in the shared directory, every
// caller is recorded once, every run's line reaches the one log file whole, and a companion that
// is killed or told to end leaves a whole history.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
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

// The records of this round's eight callers, each once, sorted.
std::vector<std::string> RoundsCallers(int round) {
  std::vector<std::string> callers;
  for (int node = 1; node <= kNodes; ++node) {
    callers.push_back(
        StoredRecord(CallerName(round, node), "2400", "Node " + std::to_string(node)));
  }
  std::sort(callers.begin(), callers.end());
  return callers;
}

// Records 3 to 10 of `history`, sorted.
std::vector<std::string> LastEightRecords(const std::string& history) {
  std::vector<std::string> records;
  for (std::size_t k = 3; k <= 10; ++k) records.push_back(history.substr((k - 1) * 46, 46));
  std::sort(records.begin(), records.end());
  return records;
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
    EXPECT_EQ(LastEightRecords(ReadFileBytes(Shared("Keldrix.dat"))), RoundsCallers(round));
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

// What a cleanup does to the lock file, or another process meanwhile.
enum class LockMishap { kRemoved, kRenamed, kReplaced };

void Befall(LockMishap mishap, const std::string& lock) {
  std::error_code ignored;
  switch (mishap) {
    case LockMishap::kRemoved:
      fs::remove(lock, ignored);
      break;
    case LockMishap::kRenamed:
      fs::rename(lock, lock + ".old", ignored);
      break;
    case LockMishap::kReplaced: {
      const std::string made = lock + ".new";
      const int fd = open(made.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) close(fd);
      fs::rename(made, lock, ignored);
      break;
    }
  }
}

class LockMishapTest : public HeldKeldrixTest {
 protected:
  // Ten old callers, so that each run only rotates the history, an old scene, and a second
  // node's drop file.
  void LayOutTwoNodes() {
    FreshTree();
    WriteFileBytes(Shared("KELDRIX.RIP"), "an old scene\r\n");
    std::string history;
    for (int k = 1; k <= 10; ++k) {
      history += StoredRecord("Old " + std::to_string(k), "2400", "Town");
    }
    WriteFileBytes(Shared("Keldrix.dat"), history);
    WriteDrop("Node One Caller", "2400", "One Town", "10");
    fs::create_directories(Root() + "/node 2");
    WriteFileBytes(Root() + "/node 2/DOOR.SYS",
                   DropFile("Node Two Caller", "2400", "Two Town", "10"));
  }
  std::vector<std::string> Arguments(int node) const {
    const std::string n = std::to_string(node);
    return {"-j", Root() + "/calls " + n, "node " + n + "/DOOR.SYS", std::string(kSharedDir)};
  }
  // Records 9 and 10 hold the two callers, each once, the eight old ones before them; each node's
  // log and call log say it recorded its own caller.
  std::string WhatWentWrong(const RunResult& one, const RunResult& two) {
    std::string wrong;
    for (int k = 1; k <= 8; ++k) {
      if (Record(k) != StoredRecord("Old " + std::to_string(k + 2), "2400", "Town")) {
        wrong +=
            "record " + std::to_string(k) + " is not old caller " + std::to_string(k + 2) + "; ";
      }
    }
    std::vector<std::string> last = {Record(9), Record(10)};
    std::sort(last.begin(), last.end());
    if (last != std::vector<std::string>{StoredRecord("Node One Caller", "2400", "One Town"),
                                         StoredRecord("Node Two Caller", "2400", "Two Town")}) {
      wrong += "records 9 and 10 are not the two callers, once each; ";
    }
    for (int node = 1; node <= 2; ++node) {
      const RunResult& run = node == 1 ? one : two;
      const std::string name = node == 1 ? "Node One Caller" : "Node Two Caller";
      if (run.ExitStatus != 0 || !run.Stderr.ends_with(": recorded\n")) {
        wrong += "node " + std::to_string(node) + ": " + run.Stderr;
      }
      const std::string calls = ReadFileBytes(Root() + "/calls " + std::to_string(node));
      if (calls.find("\"name\":\"" + name + "\"") == std::string::npos) {
        wrong += "node " + std::to_string(node) + "'s call log: " + calls;
      }
    }
    if (PathExists(Shared("Door.Sys"))) wrong += "a Door.Sys is left; ";
    return wrong;
  }
};

// Node one is stopped at each operation of its run in turn; meanwhile its lock file is removed,
// renamed or replaced, and node two runs from start to end. Whatever the moment, both callers are
// recorded, once each, and each node records its own, except at the one moment that remains:
// stopped at the rotation's write itself, after its last look at the lock, node one writes over
// the rotation that node two made meanwhile.
TEST_F(LockMishapTest, ALockFileRemovedRenamedOrReplacedAtAnyStepLetsNoTwoRunsMeet) {
  if (FaultShim().empty()) GTEST_SKIP() << "the fault library cannot enter this build";
  LayOutTwoNodes();
  TempDir side;
  const RunResult counted =
      RunCompanion(Arguments(1), Root(), UnderFaultShim({"FAULT_LOG=" + side.File("log")}));
  ASSERT_EQ(counted.ExitStatus, 0) << counted.Stderr;
  std::vector<std::string> ops;
  {
    std::istringstream in(ReadFileBytes(side.File("log")));
    for (std::string line; std::getline(in, line);) ops.push_back(line);
  }
  ASSERT_GT(ops.size(), 50u);
  std::set<std::string> windows;  // the operations at which a mishap lost a caller
  int after_the_lock = 0;
  for (std::size_t n = 1; n <= ops.size(); ++n) {
    std::istringstream fields(ops[n - 1]);
    long number = 0;
    std::string op, flags, result, path;
    fields >> number >> op >> flags >> result;
    std::getline(fields >> std::ws, path);
    const std::string what = op + " " + flags + " " + path;
    for (const LockMishap mishap :
         {LockMishap::kRemoved, LockMishap::kRenamed, LockMishap::kReplaced}) {
      SCOPED_TRACE("node one stopped at operation " + std::to_string(n) + " (" + what + ")");
      LayOutTwoNodes();
      const std::string fired = Root() + "/held";
      RunningChild one;
      StartLogon(&one, Arguments(1), Root(),
                 UnderFaultShim({"FAULT_NTH=" + std::to_string(n), "FAULT_SIGNAL=19",
                                 "FAULT_FIRED=" + fired}));
      ASSERT_TRUE(WaitUntilStopped(one, fired));
      if (LockIsHeld()) ++after_the_lock;
      Befall(mishap, Shared("Keldrix.lck"));
      const RunResult two = RunCompanion(Arguments(2), Root());
      ResumeHeld(one);
      const RunResult one_ended = FinishChild(&one);
      const std::string wrong = WhatWentWrong(one_ended, two);
      if (wrong.empty()) continue;
      windows.insert(what);
      if (what != "write 460 Keldrix.dat") ADD_FAILURE() << wrong << two.Stderr;
    }
  }
  EXPECT_GT(after_the_lock, 30) << "node one was hardly ever stopped holding its lock";
  EXPECT_EQ(windows, (std::set<std::string>{"write 460 Keldrix.dat"}));
}

// Eight nodes at a time, round after round, while another process removes, renames or replaces
// the lock file every 0 to 10 ms: every caller is recorded once, none is lost or doubled, and
// every node records its own caller. It runs with no other test beside it: a machine busy enough
// to stop a run for milliseconds between its last look at the lock and its write can lose a
// caller there, as docs/logon.md says.
TEST_F(LockMishapTest, EightNodesBesideALockFileThatKeepsGoingMissingLoseNoCaller) {
  constexpr int kMishapRounds = 110;
  std::atomic<bool> done{false};
  std::thread mishaps([&] {
    std::mt19937 random(30);
    while (!done) {
      Befall(static_cast<LockMishap>(random() % 3), Shared("Keldrix.lck"));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 10001));
    }
  });
  std::string history;
  for (int k = 1; k <= 10; ++k) history += StoredRecord("Old " + std::to_string(k), "2400", "Town");
  WriteFileBytes(Shared("Keldrix.dat"), history);
  for (int round = 1; round <= kMishapRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<RunningChild> runs(kNodes);
    for (int node = 1; node <= kNodes; ++node) {
      const std::string dir = Root() + "/node " + std::to_string(node);
      fs::create_directories(dir);
      WriteFileBytes(dir + "/DOOR.SYS", DropFile(CallerName(round, node), "2400",
                                                 "Node " + std::to_string(node), "10"));
      fs::remove(dir + "/calls");
      StartLogon(&runs[node - 1],
                 {"-w", "-1", "-j", dir + "/calls", "node " + std::to_string(node) + "/DOOR.SYS",
                  std::string(kSharedDir)},
                 Root());
    }
    for (int node = 1; node <= kNodes; ++node) {
      const RunResult run = FinishChild(&runs[node - 1]);
      EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
      const std::string calls = ReadFileBytes(Root() + "/node " + std::to_string(node) + "/calls");
      EXPECT_NE(calls.find("\"name\":\"" + CallerName(round, node) + "\""), std::string::npos)
          << calls;
    }
    // Records 3 to 10 are this round's eight callers, each once.
    EXPECT_EQ(LastEightRecords(ReadFileBytes(Shared("Keldrix.dat"))), RoundsCallers(round));
  }
  done = true;
  mishaps.join();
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
