// check as it serves the BBS's user: files a run as root leaves behind, a configuration that
// user cannot read, and a node that keldrix-logon -u keeps. The predictions are held to what
// the real programs do when run as that user (nobody here).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "check.h"
#include "testing/test_util.h"
#include "view_test_util.h"

namespace keldrix::view {
namespace {

using keldrix::testing::AsNobody;
using keldrix::testing::CopyForNobody;
using keldrix::testing::KeldrixBinary;
using keldrix::testing::ReadFileBytes;
using keldrix::testing::RunCommand;
using keldrix::testing::RunResult;
using keldrix::testing::ScopedChdir;
using keldrix::testing::TempDir;
using keldrix::testing::WhyNotAsNobody;
using keldrix::testing::WriteFileBytes;

const std::string kConfig = "The Example BBS\r\nKELDRIX.RIP\r\n999\r\n";

std::string DropFile(const std::string& name, const std::string& from) {
  return "COM1:\r\n2400\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n" + name + "\r\n" + from +
         "\r\nx\r\nx\r\nx\r\n10\r\n";
}

// The user nobody, the BBS's user of these tests.
SystemUser Nobody() {
  SystemUser user;
  EXPECT_TRUE(FindUser("nobody", &user));
  return user;
}

void Own(const std::string& path, const SystemUser& user, mode_t mode) {
  ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(user.Id), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

class CheckAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why_not = WhyNotAsNobody();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    chmod(parent_.Path().c_str(), 0755);
    std::filesystem::create_directory(Node());
    std::filesystem::create_directory(Node() + "/drop");
  }
  std::string Node() const { return parent_.File("node"); }
  std::string Node(const std::string& name) const { return Node() + "/" + name; }

  TempDir parent_;
};

// What a run as root leaves in a directory of the BBS's user: check names each file that user
// cannot use, and what the run then does.
TEST_F(CheckAccessTest, FilesThatTheBbsUserCannotUse) {
  const SystemUser nobody = Nobody();
  const SystemUser root{"root", 0, {0}};
  const std::string lacks_write_history =
      "Keldrix.dat: the BBS's user nobody cannot write it: every run ends with \"Path/File "
      "access error\" at 0007:00C1 (Keldrix.dat cannot be written by the user the BBS runs as: "
      "give it to that user or make it writable (a run as root leaves it root's)); no caller is "
      "recorded";
  struct Case {
    const char* What;
    mode_t Directory, Config, History, Lock, Scene;  // 0 for no such file; owned by root
    bool DirectoryOfNobody;
    std::vector<std::string> Found;
  };
  const Case cases[] = {
      {"the files of a run as root",
       0755,
       0644,
       0644,
       0640,
       0644,
       true,
       {lacks_write_history,
        "Keldrix.lck: the BBS's user nobody cannot read it (read): keldrix-logon ends with "
        "\"cannot lock the directory\" and runs nothing; give it to that user (chown nobody "
        "Keldrix.lck), never remove it",
        "KELDRIX.RIP: the BBS's user nobody cannot write the scene (write): every run ends with "
        "\"Path/File access error\" at 0008:0002 (the scene file at the path of line 2 of "
        "KELDRIX.CFG cannot be written by the user the BBS runs as, or the path names a "
        "directory or device: give the file and its directory to that user, or correct line "
        "2)",
        "Keldrix.lck: other users may open it (mode 0640), and so hold it (flock -s) and make "
        "every node wait for it and give up: chmod 600 Keldrix.lck (keldrix-logon makes it 0600 "
        "whenever it takes the lock), and never remove it"}},
      {"a configuration only root reads, and a history shorter than ten records",
       0755,
       0600,
       0644,
       0,
       0,
       true,
       {"KELDRIX.CFG: the BBS's user nobody cannot read it (read): every run ends with "
        "\"Path/File access error\" at 0003:0022 (KELDRIX.CFG can be neither read nor written by "
        "the user the BBS runs as, and is left as it is: let that user read it (a KELDRIX.CFG "
        "made by root or another user is the usual cause), or for a new one write the shared "
        "directory) and leaves it as it is",
        "Keldrix.dat: the BBS's user nobody cannot write it: every run ends with \"Path/File "
        "access error\" at 0006:0003 (Keldrix.dat cannot be written by the user the BBS runs as: "
        "give it to that user or make it writable (a run as root leaves it root's)); no caller "
        "is recorded"}},
      {"a directory of root's",
       0755,
       0644,
       0,
       0,
       0,
       false,
       {"this directory: the BBS's user nobody lacks write here: keldrix-logon cannot copy "
        "Door.Sys nor take its lock, and keldrix cannot create its files; give the directory to "
        "that user (chown nobody)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all(Node());
    std::filesystem::create_directory(Node());
    Own(Node(), c.DirectoryOfNobody ? nobody : root, c.Directory);
    const std::pair<const char*, mode_t> files[] = {{"KELDRIX.CFG", c.Config},
                                                    {"Keldrix.dat", c.History},
                                                    {"Keldrix.lck", c.Lock},
                                                    {"KELDRIX.RIP", c.Scene}};
    for (const auto& [name, mode] : files) {
      if (mode == 0) continue;
      WriteFileBytes(Node(name), std::string(name) == "Keldrix.dat" && c.Lock == 0
                                     ? std::string(92, 'x')
                                     : std::string(460, 'x'));
      Own(Node(name), root, mode);
    }
    const ScopedChdir in(Node());
    CheckReport report;
    CheckUserAccess(nobody, {"The Example BBS", "KELDRIX.RIP", true}, report);
    std::vector<std::string> found;
    for (const Hazard& problem : report.Problems)
      found.push_back(problem.Where + ": " + problem.What);
    for (const std::string& note : report.Notes) found.push_back("note: " + note);
    EXPECT_EQ(found, c.Found);

    // The same files, all the BBS user's: nothing to say.
    for (const auto& [name, mode] : files) {
      if (mode != 0) Own(Node(name), nobody, std::string(name) == "Keldrix.lck" ? 0600 : 0644);
    }
    Own(Node(), nobody, 0755);
    CheckReport mended;
    CheckUserAccess(nobody, {"The Example BBS", "KELDRIX.RIP", true}, mended);
    EXPECT_TRUE(mended.Problems.empty()) << mended.Problems[0].What;
  }
}

// A test run as root in the BBS's directory, as the manual's examples invite: check, run as
// root, names the BBS's user (the directory's owner) and each file; the programs run as that
// user then fail just as it says, and the node runs again once the files are the user's.
TEST_F(CheckAccessTest, ANodePreparedByARunAsRoot) {
  const SystemUser nobody = Nobody();
  WriteFileBytes(Node("KELDRIX.CFG"), kConfig);
  WriteFileBytes(Node("drop/DOOR.SYS"), DropFile("Rex Long", "Tacoma"));
  chmod(Node("drop/DOOR.SYS").c_str(), 0644);
  const TempDir bin;
  const std::string logon = CopyForNobody(KELDRIX_LOGON_BINARY, bin.Path());
  const std::vector<std::string> run_logon = {logon, Node("drop/DOOR.SYS"), Node()};
  umask(022);
  // A run as root in root's directory, which is then given to the BBS's user alone.
  ASSERT_EQ(RunCommand(Node(), run_logon).ExitStatus, 0);
  Own(Node(), nobody, 0755);

  const RunResult check = RunViewArgs(Node(), {"check"});
  EXPECT_EQ(check.ExitStatus, 1);
  EXPECT_EQ(
      check.Stdout,
      "Keldrix.dat: the BBS's user nobody cannot write it: every run ends with \"Path/File "
      "access error\" at 0007:00C1 (Keldrix.dat cannot be written by the user the BBS runs "
      "as: give it to that user or make it writable (a run as root leaves it root's)); no "
      "caller is recorded\n"
      "Keldrix.lck: the BBS's user nobody cannot read it (read): keldrix-logon ends with "
      "\"cannot lock the directory\" and runs nothing; give it to that user (chown nobody "
      "Keldrix.lck), never remove it\n"
      "KELDRIX.RIP: the BBS's user nobody cannot write the scene (write): every run ends with "
      "\"Path/File access error\" at 0008:0002 (the scene file at the path of line 2 "
      "of KELDRIX.CFG cannot be written by the user the BBS runs as, or the path names "
      "a directory or device: give the file and its directory to that user, or correct "
      "line 2)\n");
  EXPECT_TRUE(check.Stderr.starts_with(
      "keldrix-view: checked for the BBS's user nobody, the owner of this directory (--user NAME "
      "names another)\n"))
      << check.Stderr;
  EXPECT_TRUE(check.Stderr.ends_with("keldrix-view: 3 problems found\n")) << check.Stderr;

  // As the BBS's user: the lock first, then, with the lock given to that user, the history.
  RunResult run = RunCommand(Node(), AsNobody(run_logon));
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_NE(run.Stderr.find(": cannot lock the directory: Keldrix.lck: access refused\n"),
            std::string::npos)
      << run.Stderr;
  Own(Node("Keldrix.lck"), nobody, 0600);
  run = RunCommand(Node(), AsNobody(run_logon));
  EXPECT_EQ(run.ExitStatus, 3);
  EXPECT_NE(run.Stderr.find(": keldrix failed: Path/File access error at 0007:00C1: Keldrix.dat "
                            "cannot be written by the user the BBS runs as"),
            std::string::npos)
      << run.Stderr;

  // Given to the BBS's user, the node passes the check and records callers again.
  for (const char* name : {"Keldrix.dat", "KELDRIX.RIP"}) {
    if (std::filesystem::exists(Node(name))) Own(Node(name), nobody, 0644);
  }
  EXPECT_EQ(RunViewArgs(Node(), {"check"}).ExitStatus, 0);
  EXPECT_EQ(RunCommand(Node(), AsNobody(run_logon)).ExitStatus, 0);
  // For root, the BBS user's directory is another user's: keldrix run as root refuses it, and
  // check for root says so.
  const RunResult as_root = RunViewArgs(Node(), {"check", "--user", "root"});
  EXPECT_EQ(as_root.ExitStatus, 1);
  EXPECT_EQ(as_root.Stdout,
            "this directory: keldrix, run as the BBS's user root, refuses it: this directory "
            "belongs to nobody, and only the directories, links and files of that user and of "
            "root, and files of one name, are trusted, so that no other user can make keldrix "
            "write or show a file of that user's: every run ends with \"Path/File access "
            "error\"; give what is another user's to that user or to root, or remove what "
            "another user put there\n");
  EXPECT_EQ(RunCommand(Node(), run_logon).ExitStatus, 1) << "run as root, as check foretold";
}

// What another user of the BBS's group (40002) can change in a 2775 tree, and a loop of links:
// check, for the BBS's user, names each as keldrix then refuses it.
TEST_F(CheckAccessTest, WhatAnotherUserPlantedAndLinkLoopsAreProblems) {
  const SystemUser nobody = Nobody();
  constexpr gid_t kGroup = 40010;
  const auto own = [&](const std::string& path, mode_t mode) {
    ASSERT_EQ(lchown(path.c_str(), static_cast<uid_t>(nobody.Id), kGroup), 0);
    if (!std::filesystem::is_symlink(path)) {
      ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
  };
  own(Node(), 02775);
  std::filesystem::create_directory(Node("display"));
  own(Node("display"), 02775);
  WriteFileBytes(Node("KELDRIX.CFG"), "BBS\r\ndisplay/LASTTEN.RIP\r\n");
  own(Node("KELDRIX.CFG"), 0664);
  WriteFileBytes(Node("Keldrix.dat"), std::string(460, 'x'));
  own(Node("Keldrix.dat"), 0664);
  WriteFileBytes(Node("display/LASTTEN.RIP"), "the scene");
  own(Node("display/LASTTEN.RIP"), 0664);
  WriteFileBytes(Node("Keldrix.lck"), "");
  own(Node("Keldrix.lck"), 0600);
  const auto check = [&](std::string scene_path = "display/LASTTEN.RIP") {
    const ScopedChdir in(Node());
    CheckReport report;
    CheckUserAccess(nobody, {"BBS", scene_path, true}, report);
    std::vector<std::string> found;
    for (const Hazard& problem : report.Problems)
      found.push_back(problem.Where + ": " + problem.What);
    return found;
  };
  ASSERT_EQ(check(), std::vector<std::string>{}) << "the board as laid out passes";
  const auto as_other = [&](const std::string& script) {
    return RunCommand(Node(), {"/usr/bin/setpriv", "--reuid=40002", "--regid=40002",
                               "--groups=40010", "/bin/sh", "-c", "umask 002 && " + script})
        .ExitStatus;
  };
  const std::string trusted =
      ", and only the directories, links and files of that user and of root, and files of one "
      "name, are trusted, so that no other user can make keldrix write or show a file of that "
      "user's: every run ends with \"Path/File access error\" at ";
  const std::string remedy =
      "; give what is another user's to that user or to root, or remove what another user put "
      "there";
  // A look-alike of the scene's directory, which keldrix passes by as it finds the BBS user's
  // own: no problem.
  ASSERT_EQ(as_other("mkdir Display"), 0);
  EXPECT_EQ(check("DISPLAY\\LASTTEN.RIP"), std::vector<std::string>{});
  std::filesystem::remove(Node("Display"));
  // A second name of the history, which the group may read and write.
  ASSERT_EQ(as_other("ln Keldrix.dat display/copy"), 0);
  EXPECT_EQ(check(), (std::vector<std::string>{
                         "Keldrix.dat: keldrix, run as the BBS's user nobody, refuses it: it has 2 "
                         "names" +
                         trusted + "0006:0001" + remedy}));
  std::filesystem::remove(Node("display/copy"));
  // The scene's directory replaced by one of the other user's, with a link in it.
  ASSERT_EQ(as_other("mv display display.old && mkdir display && "
                     "ln -s ../Keldrix.dat display/LASTTEN.RIP"),
            0);
  const std::string scene = "display/LASTTEN.RIP";
  EXPECT_EQ(check(),
            (std::vector<std::string>{scene +
                                      ": keldrix, run as the BBS's user nobody, refuses it: the "
                                      "directory display belongs to #40002" +
                                      trusted + "0008:0002" + remedy}));
  std::filesystem::remove_all(Node("display"));
  std::filesystem::rename(Node("display.old"), Node("display"));
  // A loop of links at the scene, made by the BBS's user itself.
  std::filesystem::remove(Node("display/LASTTEN.RIP"));
  std::filesystem::create_symlink("loop", Node("display/LASTTEN.RIP"));
  std::filesystem::create_symlink("LASTTEN.RIP", Node("display/loop"));
  own(Node("display/LASTTEN.RIP"), 0);
  own(Node("display/loop"), 0);
  EXPECT_EQ(
      check(),
      (std::vector<std::string>{scene +
                                ": keldrix, run as the BBS's user nobody, refuses it: its links go "
                                "round in a loop" +
                                trusted + "0008:0002" + remedy}));
  // A lock file that others may open.
  own(Node("Keldrix.lck"), 0644);
  const std::vector<std::string> found = check();
  EXPECT_NE(std::find(found.begin(), found.end(),
                      "Keldrix.lck: other users may open it (mode 0644), and so hold it (flock -s) "
                      "and make every node wait for it and give up: chmod 600 Keldrix.lck "
                      "(keldrix-logon makes it 0600 whenever it takes the lock), and never remove "
                      "it"),
            found.end())
      << ::testing::PrintToString(found);
}

// A directory that root made and never gave to the BBS's user, the commonest mistake: check as
// root with no --user cannot judge anyone's access, and never gives the all-clear; as the BBS's
// user (sudo -u bbs keldrix-view check) it checks for that user, and names what fails.
TEST_F(CheckAccessTest, ADirectoryOfRootsIsNeverGivenTheAllClear) {
  WriteFileBytes(Node("KELDRIX.CFG"), kConfig);
  RunResult check = RunViewArgs(Node(), {"check"});
  EXPECT_EQ(check.ExitStatus, 1);
  EXPECT_EQ(check.Stdout,
            "this directory: it belongs to root, and the check runs as root with no --user, so "
            "whose access to judge is not known: a BBS that runs keldrix-logon as its own user "
            "fails every call in a directory of root's (\"cannot lock the directory\"); name the "
            "BBS's user with --user NAME, or run the check as that user (sudo -u NAME "
            "keldrix-view check)\n");
  EXPECT_TRUE(
      check.Stderr.starts_with("keldrix-view: whose access to check is not known: name "
                               "the BBS's user with --user NAME\n"))
      << check.Stderr;

  const TempDir bin;
  const std::string view = CopyForNobody(KELDRIX_VIEW_BINARY, bin.Path());
  check = RunCommand(Node(), AsNobody({view, "check"}));
  EXPECT_EQ(check.ExitStatus, 1);
  EXPECT_EQ(check.Stdout,
            "this directory: the BBS's user nobody lacks write here: keldrix-logon cannot copy "
            "Door.Sys nor take its lock, and keldrix cannot create its files; give the directory "
            "to that user (chown nobody)\n");
  EXPECT_TRUE(check.Stderr.starts_with(
      "keldrix-view: checked for the BBS's user nobody, who runs this check (this directory "
      "belongs to root; --user NAME names another)\n"))
      << check.Stderr;
  // What check foretold: the BBS's user cannot lock the directory.
  WriteFileBytes(Node("drop/DOOR.SYS"), DropFile("Rex Long", "Tacoma"));
  chmod(Node("drop/DOOR.SYS").c_str(), 0644);
  const std::string logon = CopyForNobody(KELDRIX_LOGON_BINARY, bin.Path());
  const RunResult run = RunCommand(Node(), AsNobody({logon, Node("drop/DOOR.SYS"), Node()}));
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_NE(run.Stderr.find(": cannot lock the directory: Keldrix.lck: access refused\n"),
            std::string::npos)
      << run.Stderr;
}

// A KELDRIX.CFG that the user running keldrix cannot read: check, run as that user, foretells
// the very failure that keldrix reports, and that the file stays as it is.
TEST_F(CheckAccessTest, AnUnreadableConfigurationIsForetoldAsKeldrixFails) {
  Own(Node(), Nobody(), 0755);
  WriteFileBytes(Node("KELDRIX.CFG"), kConfig);
  chmod(Node("KELDRIX.CFG").c_str(), 0600);  // root's
  WriteFileBytes(Node("Door.Sys"), DropFile("Rex Long", "Tacoma"));
  chmod(Node("Door.Sys").c_str(), 0644);
  const TempDir bin;
  const std::string keldrix = CopyForNobody(KeldrixBinary(), bin.Path());
  const std::string view = CopyForNobody(KELDRIX_VIEW_BINARY, bin.Path());

  const RunResult check = RunCommand(Node(), AsNobody({view, "check"}));
  const RunResult run = RunCommand(Node(), AsNobody({keldrix}));
  EXPECT_EQ(run.Stdout, keldrix::testing::Report("Path/File access error", "0003:0022"));
  EXPECT_EQ(ReadFileBytes(Node("KELDRIX.CFG")), kConfig);
  EXPECT_EQ(check.ExitStatus, 1);
  EXPECT_EQ(check.Stdout,
            "KELDRIX.CFG: the file cannot be read (access refused): every run ends with "
            "\"Path/File access error\" at 0003:0022 (KELDRIX.CFG can be neither read nor "
            "written by the user the BBS runs as, and is left as it is: let that user read it (a "
            "KELDRIX.CFG made by root or another user is the usual cause), or for a new one write "
            "the shared directory), leaves it as it is and records no caller\n");
}

// Names typed in UTF-8 on a board that writes its drop file in UTF-8: keldrix-logon -u makes
// them code page 437, which is right, and check passes; without -u check suggests it, and
// still passes, as the scene is what keldrix means it to be.
TEST_F(CheckAccessTest, UnicodeNamesAfterMinusUPassAndWithoutItSuggestIt) {
  WriteFileBytes(Node("KELDRIX.CFG"), kConfig);
  WriteFileBytes(Node("drop/DOOR.SYS"), DropFile("Zo\xC3\xAB M\xC3\xBCller", "K\xC3\xB6ln"));
  GiveToNobody("", Node());  // the BBS's user's node, run as that user
  const TempDir bin;
  const std::vector<std::string> run_logon = {CopyForNobody(KELDRIX_LOGON_BINARY, bin.Path()), "-u",
                                              Node("drop/DOOR.SYS"), Node()};
  ASSERT_EQ(RunCommand(Node(), AsNobody(run_logon)).ExitStatus, 0);
  // Correctly converted names are no note at all: with --strict too, the node passes.
  RunResult check = RunViewArgs(Node(), {"check", "--strict"});
  EXPECT_EQ(check.ExitStatus, 0) << check.Stdout << check.Stderr;
  EXPECT_EQ(check.Stdout, "");
  EXPECT_EQ(check.Stderr.find("with -u"), std::string::npos) << check.Stderr;

  std::vector<std::string> without_u = run_logon;
  without_u.erase(without_u.begin() + 1);
  ASSERT_EQ(RunCommand(Node(), AsNobody(without_u)).ExitStatus, 0);
  check = RunViewArgs(Node(), {"check"});
  EXPECT_EQ(check.ExitStatus, 0) << check.Stdout;
  EXPECT_EQ(check.Stdout, "");
  EXPECT_NE(check.Stderr.find("keldrix-view: note: Keldrix.dat record 10 (row 1): the name "
                              "\"Zo├½ M├╝ller\" looks like UTF-8 (\"Zo\xC3\xAB M\xC3\xBCller\") "
                              "read as code page 437: when the BBS writes its drop file in "
                              "UTF-8, run keldrix-logon with -u\n"),
            std::string::npos)
      << check.Stderr;
  EXPECT_EQ(RunViewArgs(Node(), {"check", "--strict"}).ExitStatus, 1);
}

}  // namespace
}  // namespace keldrix::view
