// Paths that other local users may change: the BBS's user (nobody here) runs the program, another
// unprivileged user of the BBS's group plants links, directories, look-alike names, hard links
// and files of its own where it may write. Only directories and links of the running user or of
// root are gone through, only a file of one name is written, and KELDRIX.CFG must be theirs; a
// path that fails the rule is refused as an unreadable file is, before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_util.h"

namespace keldrix {
namespace {

namespace fs = std::filesystem;
using ::keldrix::testing::AsNobody;
using ::keldrix::testing::CopyForNobody;
using ::keldrix::testing::CrLfLines;
using ::keldrix::testing::DropFile;
using ::keldrix::testing::Files;
using ::keldrix::testing::KeldrixBinary;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::Report;
using ::keldrix::testing::RunCommand;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::StoredRecord;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WhyNotAsNobody;
using ::keldrix::testing::WriteFileBytes;

constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 40002;  // another local user, with no entry in /etc/passwd
constexpr gid_t kBbsGroup = 40010;   // the BBS's group: the other user is in it

const std::string kConfig = CrLfLines({"My BBS", "LASTTEN.RIP"});
const std::string kDrop = DropFile("Ann Caller", "2400", "Springfield", "10");

// Who makes a link.
enum class Planter { kRoot, kRunningUser, kOtherUser };

// Makes the link `name` -> `target` in `dir` as `planter` would.
void Plant(Planter planter, const std::string& dir, const std::string& target,
           const std::string& name) {
  if (planter == Planter::kRoot) {
    fs::create_symlink(target, dir + "/" + name);
    return;
  }
  const uid_t uid = planter == Planter::kRunningUser ? kNobody : kOtherUser;
  const std::string id = std::to_string(uid);
  const RunResult run =
      RunCommand(dir, {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                       "--groups=" + std::to_string(kBbsGroup), "/bin/ln", "-s", target, name});
  ASSERT_EQ(run.ExitStatus, 0) << "the link could not be planted: " << run.Stderr;
  struct stat status;
  ASSERT_EQ(lstat((dir + "/" + name).c_str(), &status), 0);
  ASSERT_EQ(status.st_uid, uid);
}

class TrustedLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why_not = WhyNotAsNobody();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    binary_ = CopyForNobody(KeldrixBinary(), bin_.Path());
    chmod(top_.Path().c_str(), 0755);
    // The BBS user's own files, which no caller's run may touch.
    fs::create_directory(Home());
    WriteFileBytes(Home() + "/users.db", "the user database");
    WriteFileBytes(Home() + "/msgs.db", "the message base");
    ASSERT_EQ(chown(Home().c_str(), kNobody, kNobody), 0);
    for (const char* name : {"users.db", "msgs.db"}) {
      ASSERT_EQ(chown((Home() + "/" + name).c_str(), kNobody, kNobody), 0);
    }
    // The node's directory: the BBS user's, writable by its group (2775).
    fs::create_directory(Node());
  }

  std::string Home() const { return top_.File("home"); }
  std::string Node() const { return top_.File("node"); }
  std::string Node(std::string_view name) const { return Node() + "/" + std::string(name); }

  // Gives the node's directory and its files to `owner` and the BBS's group, mode 2775.
  void HandOverNode(uid_t owner) {
    for (const auto& entry : fs::directory_iterator(Node())) {
      lchown(entry.path().c_str(), entry.is_symlink() ? -1 : owner, kBbsGroup);
      if (!entry.is_symlink()) chmod(entry.path().c_str(), 0664);
    }
    ASSERT_EQ(chown(Node().c_str(), owner, kBbsGroup), 0);
    chmod(Node().c_str(), 02775);
  }

  RunResult RunAsTheBbsUser() {
    std::vector<std::string> argv = AsNobody({binary_});
    return RunCommand(Node(), argv);
  }

  // Runs `script` with /bin/sh in `dir` as the other user, a member of the BBS's group.
  void AsTheOtherUser(const std::string& dir, const std::string& script) {
    const std::string id = std::to_string(kOtherUser);
    const RunResult run = RunCommand(
        dir, {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
              "--groups=" + std::to_string(kBbsGroup), "/bin/sh", "-c", "umask 002 && " + script});
    ASSERT_EQ(run.ExitStatus, 0) << script << ": " << run.Stderr;
  }

  // Makes the directory `path` the BBS user's, in the BBS's group, with `mode`.
  void BbsDirectory(const std::string& path, mode_t mode = 02775) {
    fs::create_directories(path);
    ASSERT_EQ(chown(path.c_str(), kNobody, kBbsGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  // Writes the file `path` as the BBS user's, in the BBS's group, with `mode`.
  void BbsFile(const std::string& path, std::string_view bytes, mode_t mode = 0664) {
    WriteFileBytes(path, bytes);
    ASSERT_EQ(chown(path.c_str(), kNobody, kBbsGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  TempDir bin_;
  TempDir top_;
  std::string binary_;
};

// A link planted by the other user at each of the three names: refused with the report of a
// file the run may not read, and nothing written or created, there or where the link leads.
TEST_F(TrustedLinksTest, LinksPlantedByAnotherUserAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* Name;
    const char* Target;
    const char* Address;
    bool Recorded;  // the run got as far as the scene, with the history rotated
  };
  const Case kCases[] = {
      {"KELDRIX.CFG", "../home/.forward", "0003:0022", false},  // to a file that does not exist
      {"Keldrix.dat", "../home/msgs.db", "0006:0001", false},
      {"LASTTEN.RIP", "../home/users.db", "0008:0002", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Node());
    fs::create_directory(Node());
    if (c.Name != std::string("KELDRIX.CFG")) WriteFileBytes(Node() + "/KELDRIX.CFG", kConfig);
    WriteFileBytes(Node() + "/Door.Sys", kDrop);
    HandOverNode(kNobody);
    Plant(Planter::kOtherUser, Node(), c.Target, c.Name);
    const Files home_before = Snapshot(Home());
    Files node_want = Snapshot(Node());
    if (c.Recorded) {
      node_want["Keldrix.dat"] =
          std::string(9 * 46, '\0') + StoredRecord("Ann Caller", "2400", "Springfield");
    }

    const RunResult run = RunAsTheBbsUser();
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stdout, Report("Path/File access error", c.Address));
    EXPECT_EQ(run.Stderr, "");
    EXPECT_EQ(Snapshot(Home()), home_before);
    EXPECT_EQ(Snapshot(Node()), node_want);
  }
}

// Links the sysop made on purpose, at all three names, into the BBS user's own directory: those
// of the running user and of root (the directory's owner, or root) are followed. The links stay
// links; the files they lead to get the history and the scene.
TEST_F(TrustedLinksTest, LinksOfTheRunningUserRootOrTheDirectorysOwnerAreFollowed) {
  struct Case {
    const char* What;
    Planter Who;
    uid_t NodeOwner;
  };
  const Case kCases[] = {
      {"links of the running user", Planter::kRunningUser, kNobody},
      {"links of root", Planter::kRoot, kNobody},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(Node());
    fs::create_directory(Node());
    for (const char* name : {"config.txt", "history.dat", "scene.rip"}) {
      fs::remove(Home() + "/" + name);
    }
    WriteFileBytes(Home() + "/config.txt", kConfig);
    ASSERT_EQ(chown((Home() + "/config.txt").c_str(), kNobody, kNobody), 0);
    WriteFileBytes(Node() + "/Door.Sys", kDrop);
    HandOverNode(c.NodeOwner);
    chmod(Node().c_str(), c.NodeOwner == kNobody ? 02775 : 02777);
    // The history and the scene do not exist yet: they are made where the links lead.
    Plant(c.Who, Node(), "../home/config.txt", "KELDRIX.CFG");
    Plant(c.Who, Node(), "../home/history.dat", "Keldrix.dat");
    Plant(c.Who, Node(), "../home/scene.rip", "LASTTEN.RIP");

    const RunResult run = RunAsTheBbsUser();
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stdout, "");
    EXPECT_EQ(run.Stderr, "");
    const Files node = Snapshot(Node());
    EXPECT_EQ(node.at("KELDRIX.CFG"), "<link to ../home/config.txt>");
    EXPECT_EQ(node.at("Keldrix.dat"), "<link to ../home/history.dat>");
    EXPECT_EQ(node.at("LASTTEN.RIP"), "<link to ../home/scene.rip>");
    EXPECT_EQ(ReadFileBytes(Home() + "/history.dat"),
              std::string(9 * 46, '\0') + StoredRecord("Ann Caller", "2400", "Springfield"));
    const std::string scene = ReadFileBytes(Home() + "/scene.rip");
    EXPECT_TRUE(scene.starts_with("!|w0000271610|v0000HR9P|*|1K|w0011271610\r\n"));
    EXPECT_NE(scene.find("|@1E2SAnn Caller|"), std::string::npos);
    EXPECT_EQ(Snapshot(Home()).size(), 5u) << "nothing else made beside the files";
  }
}

// The node directory, or a directory of the scene path, that the other user controls: replaced
// by one of its own, a KELDRIX.CFG of its own, a second name of a file of the BBS user's at the
// scene's name. Each is refused with the report of a file the run may not open, at the address
// of that open, and no file of the BBS user's is written.
TEST_F(TrustedLinksTest, APathThatAnotherUserControlsIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* What;
    std::string Config;  // KELDRIX.CFG of the node
    std::string Attack;  // what the other user does, in the top directory
    const char* Address;
    bool Recorded;  // the run got as far as the scene, with the history rotated
  };
  const Case kCases[] = {
      {"a directory of the scene path replaced by one of the other user's",
       CrLfLines({"My BBS", "../display/rip/LASTTEN.RIP"}),
       "mv display/rip display/rip.old && mkdir display/rip && "
       "ln -s ../../home/users.db display/rip/LASTTEN.RIP",
       "0008:0002", true},
      {"a second name of a file of the BBS user's at the scene's name",
       CrLfLines({"My BBS", "../display/rip/LASTTEN.RIP"}),
       "rm display/rip/LASTTEN.RIP && ln home/msgs.db display/rip/LASTTEN.RIP", "0008:0002", true},
      {"a KELDRIX.CFG of the other user's that names a file of the BBS user's",
       CrLfLines({"My BBS", "../display/rip/LASTTEN.RIP"}),
       "rm node/KELDRIX.CFG && printf 'My BBS\\r\\n../home/users.db\\r\\n' >node/KELDRIX.CFG",
       "0003:0022", false},
      {"the node directory replaced by one of the other user's, with its links",
       CrLfLines({"My BBS", "LASTTEN.RIP"}),
       "mv node node.old && mkdir node && chmod 2777 node && cp node.old/Door.Sys node/ && "
       "ln -s ../home/users.db node/KELDRIX.CFG && ln -s ../home/msgs.db node/Keldrix.dat",
       "0003:0022", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    for (const char* dir : {"node", "node.old", "display"}) fs::remove_all(top_.File(dir));
    BbsDirectory(top_.Path(), 02775);  // the board's tree, which the group may write
    BbsDirectory(Node());
    BbsFile(Node("KELDRIX.CFG"), c.Config);
    BbsFile(Node("Door.Sys"), kDrop);
    BbsDirectory(top_.File("display"));
    BbsDirectory(top_.File("display/rip"));
    BbsFile(top_.File("display/rip/LASTTEN.RIP"), "the old scene\r\n");
    chmod(Home().c_str(), 0755);
    // A file of the BBS user's that its group may read and write: one the kernel lets the other
    // user give a second name to.
    ASSERT_EQ(chown((Home() + "/msgs.db").c_str(), kNobody, kBbsGroup), 0);
    chmod((Home() + "/msgs.db").c_str(), 0660);
    AsTheOtherUser(top_.Path(), c.Attack);
    const Files home_before = Snapshot(Home());
    const Files display_before = Snapshot(top_.File("display"));
    Files node_want = Snapshot(Node());
    if (c.Recorded) {
      node_want["Keldrix.dat"] =
          std::string(9 * 46, '\0') + StoredRecord("Ann Caller", "2400", "Springfield");
    }

    const RunResult run = RunAsTheBbsUser();
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stdout, Report("Path/File access error", c.Address));
    EXPECT_EQ(run.Stderr, "");
    EXPECT_EQ(Snapshot(Home()), home_before);
    EXPECT_EQ(Snapshot(top_.File("display")), display_before);
    EXPECT_EQ(Snapshot(Node()), node_want);
  }
}

// A look-alike of a directory of the scene path, made by the other user in a sticky directory
// that anyone may write (line 2 spells Display; the BBS user's is display, and the other user's
// DISPLAY comes first in byte order): it is never taken. The BBS user's directory is, and with
// none of its own the path is not found.
TEST_F(TrustedLinksTest, ALookAlikeOfAnotherUsersIsNeverTaken) {
  struct Case {
    const char* What;
    bool BbsDirectoryThere;
    std::string Report;  // "" for a normal end
  };
  const Case kCases[] = {
      {"beside the BBS user's own directory", true, ""},
      {"with no directory of the BBS user's", false, Report("Path not found", "0008:0002")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    fs::remove_all(top_.File("pub"));
    fs::create_directory(top_.File("pub"));
    chmod(top_.File("pub").c_str(), 01777);
    if (c.BbsDirectoryThere) BbsDirectory(top_.File("pub/display"), 0755);
    BbsDirectory(Node());
    BbsFile(Node("KELDRIX.CFG"), CrLfLines({"My BBS", "../pub/Display/LASTTEN.RIP"}));
    BbsFile(Node("Door.Sys"), kDrop);
    chmod(Home().c_str(), 0755);
    AsTheOtherUser(top_.File("pub"),
                   "mkdir DISPLAY && ln -s ../../home/users.db DISPLAY/LASTTEN.RIP");
    const Files home_before = Snapshot(Home());

    const RunResult run = RunAsTheBbsUser();
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stdout, c.Report);
    EXPECT_EQ(run.Stderr, "");
    EXPECT_EQ(Snapshot(Home()), home_before);
    EXPECT_EQ(Snapshot(top_.File("pub/DISPLAY")),
              (Files{{"LASTTEN.RIP", "<link to ../../home/users.db>"}}));
    EXPECT_EQ(ReadFileBytes(Node("Keldrix.dat")).substr(9 * 46),
              StoredRecord("Ann Caller", "2400", "Springfield"));
    if (c.BbsDirectoryThere) {
      EXPECT_NE(ReadFileBytes(top_.File("pub/display/LASTTEN.RIP")).find("|@1E2SAnn Caller|"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace keldrix
