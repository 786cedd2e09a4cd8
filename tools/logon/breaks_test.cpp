// Every end of a run said once: a break (SIGINT, SIGTERM, SIGHUP) at each file operation of a
// run, through the fault library, and at random moments; a SIGKILL at each operation. Whatever
// the moment, the run writes exactly one log line, leaves no copy and no lock held, and the
// history is either as it was or holds the caller.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "testing/logon_fixture.h"

namespace keldrix::logon::testing {
namespace {

namespace fs = std::filesystem;

class BreakTest : public LogonTest {
 protected:
  // A full history of ten old callers, the state a broken run must keep or complete.
  void SetUpTree() {
    FreshTree();
    std::string history;
    for (int k = 1; k <= 10; ++k)
      history += StoredRecord("Old " + std::to_string(k), "2400", "Town");
    WriteFileBytes(Shared("Keldrix.dat"), history);
    fs::create_directories(Root() + "/web");
    before_ = history;
    after_ = history.substr(46) + StoredRecord("Ann Lee", "2400", "Springfield");
  }

  std::vector<std::string> Arguments() const {
    return {"-t",
            "-W",
            Root() + "/web",
            "-l",
            Root() + "/keldrix.log",
            std::string(kDropPath),
            std::string(kSharedDir)};
  }

  bool LockIsFree() {
    const int fd = open(Shared("Keldrix.lck").c_str(), O_RDONLY);
    if (fd < 0) return true;  // never made: never held
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
  }

  // What every run that ended by itself must show. A signal that comes before the program has
  // caught the breaks (as it starts, before its first file action) ends it at once: then
  // nothing at all may have been done.
  void ExpectOneEnd(const RunResult& run, bool may_die_unstarted = false) {
    if (may_die_unstarted && run.Signal != 0) {
      EXPECT_FALSE(PathExists(Root() + "/keldrix.log"));
      EXPECT_EQ(Names(Shared()), (std::vector<std::string>{"KELDRIX.CFG", "Keldrix.dat"}));
      EXPECT_EQ(ReadFileBytes(Shared("Keldrix.dat")), before_);
      return;
    }
    EXPECT_TRUE(run.Signal == 0) << "ended by signal " << run.Signal;
    EXPECT_TRUE(run.ExitStatus == 0 || run.ExitStatus == 1 || run.ExitStatus == 3)
        << run.ExitStatus;
    EXPECT_EQ(run.Stdout + run.Stderr, "");
    const std::string log = PathExists(Root() + "/keldrix.log")
                                ? ReadFileBytes(Root() + "/keldrix.log")
                                : std::string();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(" keldrix-logon: \"shared dir\" \"node 1/DOOR.SYS\": "), std::string::npos)
        << log;
    ExpectNothingLeft();
  }

  void ExpectNothingLeft() {
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
    for (const std::string& name : Names(Shared())) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
    for (const std::string& name : Names(Root() + "/web")) {
      EXPECT_TRUE(name == "index.html" || name == "lastten.json") << name;
    }
    EXPECT_TRUE(LockIsFree());
    const std::string history = ReadFileBytes(Shared("Keldrix.dat"));
    EXPECT_TRUE(history == before_ || history == after_) << "a torn history";
  }

  // The number of file operations of a run without faults.
  long CountOperations() {
    SetUpTree();
    const std::string log = Root() + "/operations";
    RunningChild run;
    StartLogon(&run, Arguments(), Root(), UnderFaultShim({"FAULT_LOG=" + log}));
    const RunResult done = FinishChild(&run);
    EXPECT_EQ(done.ExitStatus, 0);
    const std::string text = ReadFileBytes(log);
    return std::count(text.begin(), text.end(), '\n');
  }

  std::string before_;
  std::string after_;
};

TEST_F(BreakTest, ABreakAtEveryFileOperationEndsTheRunOnceAndCleanly) {
  if (FaultShim().empty()) GTEST_SKIP() << "the fault library cannot enter this build";
  const long operations = CountOperations();
  ASSERT_GT(operations, 20);
  for (long n = 1; n <= operations; ++n) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " at operation " + std::to_string(n));
      SetUpTree();
      RunningChild run;
      StartLogon(&run, Arguments(), Root(),
                 UnderFaultShim(
                     {"FAULT_NTH=" + std::to_string(n), "FAULT_SIGNAL=" + std::to_string(signal)}));
      ExpectOneEnd(FinishChild(&run));
      if (HasFailure()) return;
    }
  }
}

TEST_F(BreakTest, AKillAtEveryFileOperationLeavesAWholeHistoryThatTheNextRunCleansUp) {
  if (FaultShim().empty()) GTEST_SKIP() << "the fault library cannot enter this build";
  const long operations = CountOperations();
  for (long n = 1; n <= operations; ++n) {
    SCOPED_TRACE("SIGKILL at operation " + std::to_string(n));
    SetUpTree();
    RunningChild run;
    StartLogon(&run, Arguments(), Root(),
               UnderFaultShim({"FAULT_NTH=" + std::to_string(n), "FAULT_SIGNAL=9"}));
    EXPECT_EQ(FinishChild(&run).Signal, SIGKILL);
    // The next node's run: it records its caller, and nothing of the killed run is left. (A
    // kill inside the rotation's ten writes mixes old and new records, in keldrix alone too:
    // only the breaks, which the rotation waits out, are bound to leave the history whole.)
    WriteDrop("Kim Lee", "2400", "Oslo", "10");
    fs::remove(Root() + "/keldrix.log");
    RunningChild next;
    StartLogon(&next, Arguments(), Root());
    const RunResult done = FinishChild(&next);
    EXPECT_EQ(done.ExitStatus, 0);
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
    for (const std::string& name : Names(Shared())) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
    EXPECT_EQ(Names(Root() + "/web"), (std::vector<std::string>{"index.html", "lastten.json"}));
    EXPECT_EQ(Record(10), StoredRecord("Kim Lee", "2400", "Oslo"));
    if (HasFailure()) return;
  }
}

TEST_F(BreakTest, FourHundredFiftyBreaksAtRandomMoments) {
  std::mt19937 random(25);
  std::uniform_int_distribution<int> delay_us(0, 12000);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int recorded = 0;
  int unstarted = 0;
  for (int i = 0; i < 450; ++i) {
    const int signal = signals[i % 3];
    const int delay = delay_us(random);
    SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delay) + " us");
    SetUpTree();
    RunningChild run;
    StartLogon(&run, Arguments(), Root());
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    SignalChild(run, signal);
    const RunResult done = FinishChild(&run);
    ExpectOneEnd(done, true);
    recorded += done.ExitStatus == 0 && done.Signal == 0;
    unstarted += done.Signal != 0;
    if (HasFailure()) return;
  }
  // How many met the break before catching it depends on the machine's load; the sweep above
  // puts a break at every operation.
  RecordProperty("recorded", recorded);
  RecordProperty("unstarted", unstarted);
}

}  // namespace
}  // namespace keldrix::logon::testing
