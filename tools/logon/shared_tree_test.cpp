// keldrix-logon in a board's tree that another local user may change: the BBS's user (nobody
// here) runs it, another unprivileged user of the BBS's group (40002, in group 40010) swaps the
// shared directory, plants links and second names, and tries to hold the lock. Nothing of the
// BBS user's is written or shown to anyone, and no other user can hold every node.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/logon_fixture.h"

namespace keldrix::logon::testing {
namespace {

namespace fs = std::filesystem;
using keldrix::testing::AsNobody;
using keldrix::testing::CopyForNobody;
using keldrix::testing::Files;
using keldrix::testing::Snapshot;
using keldrix::testing::StartChild;
using keldrix::testing::WhyNotAsNobody;

constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 40002;  // another local user, with no entry in /etc/passwd
constexpr gid_t kBbsGroup = 40010;   // the BBS's group: the other user is in it

class SharedTreeTest : public LogonTest {
 protected:
  void SetUp() override {
    const std::string why_not = WhyNotAsNobody();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    logon_ = CopyForNobody(LogonBinary(), bin_.Path());
  }

  // A fresh tree of the board's, in a fresh scratch tree.
  void LayTree() {
    FreshTree();
    chmod(Root().c_str(), 0755);
    // The board's tree, which the BBS's group may write (2775), as the README lays it out.
    Own(Root() + "/board", 02775);
    for (const char* dir : {"keldrix", "node1"}) Own(Board(dir), 02775);
    Give(Board("keldrix/KELDRIX.CFG"), CrLfLines({"My BBS", "LASTTEN.RIP"}), 0664);
    Give(Board("node1/DOOR.SYS"), DropFile("Ann Lee", "2400", "Springfield", "10"), 0664);
    // The BBS user's own files: one only it may read, one its group may read and write.
    Own(Root() + "/home", 0755);
    Give(Root() + "/home/secret.cfg",
         CrLfLines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "SECRET NAME", "SECRET PLACE",
                    "12", "13", "14", "10"}),
         0600);
    Give(Root() + "/home/users.db", "the user database", 0660);
  }

  std::string Board(std::string_view name) const { return Root() + "/board/" + std::string(name); }

  static void Own(const std::string& dir, mode_t mode) {
    fs::create_directories(dir);
    ASSERT_EQ(chown(dir.c_str(), kNobody, kBbsGroup), 0);
    ASSERT_EQ(chmod(dir.c_str(), mode), 0);
  }

  static void Give(const std::string& path, std::string_view bytes, mode_t mode) {
    WriteFileBytes(path, bytes);
    ASSERT_EQ(chown(path.c_str(), kNobody, kBbsGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  // Runs `script` with /bin/sh in `dir` as the other user; its exit status.
  int AsTheOtherUser(const std::string& dir, const std::string& script) {
    const std::string id = std::to_string(kOtherUser);
    return keldrix::testing::RunCommand(dir, {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                              "--groups=" + std::to_string(kBbsGroup), "/bin/sh",
                                              "-c", "umask 002 && " + script})
        .ExitStatus;
  }

  // keldrix-logon as the BBS's user, in the board's tree, with the umask of a shared tree.
  RunResult LogonAsTheBbsUser(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "umask 002 && exec \"$@\"", "sh"};
    for (const std::string& word : AsNobody({logon_})) argv.push_back(word);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    RunningChild running;
    StartChild(&running, argv[0], {argv.begin() + 1, argv.end()}, Root() + "/board");
    return FinishChild(&running);
  }

  TempDir bin_;
  std::string logon_;
};

// The shared directory swapped for one of the other user's (its parent is the group's to write),
// a DOOR.SYS that is a link to a file only the BBS's user may read, a log file that is a second
// name of one of its files: each is refused, with its outcome, and no byte of the BBS user's
// files is written or reaches the history, the log line or the call log.
TEST_F(SharedTreeTest, WhatAnotherUserChangesInTheTreeIsRefusedAndNothingLeaks) {
  struct Case {
    const char* What;
    std::string Attack;  // run in board/
    int Status;
    std::string Outcome;
  };
  const std::string untrusted =
      "another user's directory, link or file is on its way, or it has another name";
  const Case kCases[] = {
      {"the shared directory swapped for one of the other user's",
       "mv keldrix keldrix.old && mkdir keldrix && chmod 2777 keldrix && "
       "printf 'My BBS\\r\\n../../home/users.db\\r\\n' >keldrix/KELDRIX.CFG",
       1, "cannot enter the directory: " + untrusted},
      {"DOOR.SYS a link to a file that only the BBS's user may read",
       "rm node1/DOOR.SYS && ln -s ../../home/secret.cfg node1/DOOR.SYS", 1,
       "cannot read the drop file: " + untrusted},
      {"the log file a second name of a file of the BBS user's",
       "ln ../home/users.db keldrix/keldrix.log", 0,
       "recorded; the log file \"keldrix/keldrix.log\" cannot be opened: " + untrusted},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    LayTree();
    ASSERT_EQ(AsTheOtherUser(Root() + "/board", c.Attack), 0);
    const Files home_before = Snapshot(Root() + "/home");
    const RunResult run = LogonAsTheBbsUser(
        {"-l", "keldrix/keldrix.log", "-j", "calls.jsonl", "node1/DOOR.SYS", "keldrix"});
    EXPECT_EQ(run.ExitStatus, c.Status) << run.Stderr;
    EXPECT_EQ(Snapshot(Root() + "/home"), home_before);
    // The line goes to the log file where it can be opened, else to the standard error.
    const std::string log_file = Board("keldrix/keldrix.log");
    const std::string log = run.Stderr + (PathExists(log_file) ? ReadFileBytes(log_file) : "");
    EXPECT_NE(log.find(" keldrix-logon: \"keldrix\" \"node1/DOOR.SYS\": " + c.Outcome),
              std::string::npos)
        << log;
    const std::string calls = ReadFileBytes(Board("calls.jsonl"));
    for (const std::string& output : {log, calls}) {
      EXPECT_EQ(output.find("SECRET"), std::string::npos) << output;
    }
    if (fs::exists(Board("keldrix/Keldrix.dat"))) {
      EXPECT_EQ(ReadFileBytes(Board("keldrix/Keldrix.dat")).find("SECRET"), std::string::npos);
    }
  }
}

// A KELDRIX.CFG that the other user put in the group's directory is refused as keldrix refuses
// it, also where the call is skipped by -s and only the screens are written: they are never made
// beside a scene path of that user's choosing.
TEST_F(SharedTreeTest, AKeldrixCfgOfAnotherUsersNamesNoPlaceForTheScreens) {
  LayTree();
  ASSERT_EQ(AsTheOtherUser(Board("keldrix"),
                           "rm KELDRIX.CFG && printf 'My BBS\\r\\n../../home/LASTTEN.RIP\\r\\n' "
                           ">KELDRIX.CFG"),
            0);
  const Files home_before = Snapshot(Root() + "/home");
  const RunResult run = LogonAsTheBbsUser({"-t", "-s", "10", "node1/DOOR.SYS", "keldrix"});
  EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
  EXPECT_NE(run.Stderr.find(": skipped: security level \"10\" is at least -s 10\n"),
            std::string::npos)
      << run.Stderr;
  EXPECT_EQ(Snapshot(Root() + "/home"), home_before);
}

// The lock file is the BBS user's alone (0600), whatever the umask, and one left readable by
// others is made so: the other user cannot open it, and so cannot hold it (flock -s) to make
// every node wait and give up.
TEST_F(SharedTreeTest, NoOtherUserCanOpenTheLockFileToHoldIt) {
  for (const bool left_readable : {false, true}) {
    SCOPED_TRACE(left_readable ? "a lock file left readable by others" : "a new lock file");
    LayTree();
    const std::string lock = Board("keldrix/Keldrix.lck");
    if (left_readable) Give(lock, "", 0644);
    const RunResult run = LogonAsTheBbsUser({"node1/DOOR.SYS", "keldrix"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
    struct stat status;
    ASSERT_EQ(stat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_NE(AsTheOtherUser(Board("keldrix"), "exec 3<Keldrix.lck"), 0)
        << "the other user could open the lock file";
  }
}

// A display directory of root's whose files were given to the BBS's user: the scene cannot be
// replaced there (no new file can be made beside it), so it is written in place, and the -t
// screens with it. Where a screen does not exist yet it cannot be made there either, and the run
// says so.
TEST_F(SharedTreeTest, TheScreensAreWrittenInPlaceWhereTheSceneIs) {
  struct Case {
    const char* What;
    bool ScreensThere;
    int Status;
  };
  const Case kCases[] = {
      {"the scene and both screens given to the BBS's user", true, 0},
      {"only the scene given to the BBS's user", false, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    LayTree();
    fs::create_directories(Root() + "/display");
    chmod((Root() + "/display").c_str(), 0755);
    Give(Board("keldrix/KELDRIX.CFG"), CrLfLines({"My BBS", "../../display/LASTTEN.RIP"}), 0664);
    std::vector<std::string> files = {"LASTTEN.RIP"};
    if (c.ScreensThere) files.insert(files.end(), {"LASTTEN.ANS", "LASTTEN.ASC"});
    for (const std::string& name : files) Give(Root() + "/display/" + name, "old\r\n", 0644);
    const RunResult run = LogonAsTheBbsUser({"-t", "node1/DOOR.SYS", "keldrix"});
    EXPECT_EQ(run.ExitStatus, c.Status) << run.Stderr;
    const std::string display = Board("keldrix/../../display");
    const std::string outcome = c.ScreensThere
                                    ? "recorded; screens \"" + display + "/LASTTEN.ANS\" and \"" +
                                          display + "/LASTTEN.ASC\" written"
                                    : "recorded, but the screens were not written: cannot write "
                                      "\"../../display/LASTTEN.ANS\": access refused";
    EXPECT_NE(run.Stderr.find(": " + outcome + "\n"), std::string::npos) << run.Stderr;
    EXPECT_NE(ReadFileBytes(Root() + "/display/LASTTEN.RIP").find("|@1E2SAnn Lee|"),
              std::string::npos);
    if (c.ScreensThere) {
      EXPECT_NE(ReadFileBytes(Root() + "/display/LASTTEN.ASC").find("Ann Lee"), std::string::npos);
      EXPECT_NE(ReadFileBytes(Root() + "/display/LASTTEN.ANS").find("Ann Lee"), std::string::npos);
    } else {
      EXPECT_FALSE(PathExists(Root() + "/display/LASTTEN.ANS"));
    }
  }
}

}  // namespace
}  // namespace keldrix::logon::testing
