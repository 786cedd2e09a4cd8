// Files that another program holds while keldrix-logon works, as a virus scanner or another
// node showing a screen holds them on Windows: a moment's hold is waited for.
#include <gtest/gtest.h>

#include "testing/logon_fixture.h"

namespace keldrix::logon::testing {
namespace {

using keldrix::testing::HoldOpen;

TEST_F(LogonTest, FilesHeldForAMomentWithoutSharingAreWaitedFor) {
  const RunResult first = Logon({"-t", "-p", KeldrixBinary()});  // the screens to hold
  ASSERT_EQ(first.ExitStatus, 0);
  struct Case {
    std::string held;
    int ms;
    bool share_all;
  };
  const Case kCases[] = {
      {Shared("KELDRIX.ANS"), 1000, false},  // another node shows the screens
      {Shared("KELDRIX.ASC"), 1000, false}, {Node("DOOR.SYS"), 1000, false},  // the BBS's drop file
      {Shared("Door.Sys"), 1000, false},  // a leftover copy that the new one replaces
      {Shared("Door.Sys"), 5000, true},   // a leftover copy that a reader keeps open throughout
      {Shared("Keldrix.lck"), 1000, false},
  };
  int callers = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.held + (c.share_all ? ", shared" : ""));
    // Only the rename of Windows 10 with POSIX semantics replaces a file that a reader holds;
    // wine lacks it and refuses the rename, as Windows before 10 does.
    if (c.share_all && keldrix::testing::UnderWine()) continue;
    if (c.held == Shared("Door.Sys")) WriteFileBytes(c.held, "left behind");
    const std::string name = "Caller " + std::to_string(++callers);
    WriteDrop(name, "2400", "Springfield", "10");
    HoldOpen(c.held, c.ms, c.share_all);
    const RunResult run = Logon({"-t", "-p", KeldrixBinary()});
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
    EXPECT_EQ(Record(10), StoredRecord(name, "2400", "Springfield"));
    EXPECT_NE(ReadFileBytes(Shared("KELDRIX.ASC")).find(name), std::string::npos);
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
  }
}

}  // namespace
}  // namespace keldrix::logon::testing
