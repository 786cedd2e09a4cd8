// Links at the program's own names in a directory that other local users may write: the BBS's
// user (nobody here) runs the program, another unprivileged user of the BBS's group plants links
// to the first user's files. Only links of the running user, of root or of the directory's owner
// are followed; any other is refused as an unreadable file is, before anything is written.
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
// of the running user, of root, and of the other user in a directory that is the other user's,
// are followed. The links stay links; the files they lead to get the history and the scene.
TEST_F(TrustedLinksTest, LinksOfTheRunningUserRootOrTheDirectorysOwnerAreFollowed) {
  struct Case {
    const char* What;
    Planter Who;
    uid_t NodeOwner;
  };
  const Case kCases[] = {
      {"links of the running user", Planter::kRunningUser, kNobody},
      {"links of root", Planter::kRoot, kNobody},
      {"links of the directory's owner", Planter::kOtherUser, kOtherUser},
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

}  // namespace
}  // namespace keldrix
