// Runs of the real program that replace the scene while others use it: callers on other nodes
// reading it, a disk with no room for a second copy, a directory the BBS's user may not write,
// links, modes and owners the sysop gave it, and what a killed run left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <thread>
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
using ::keldrix::testing::Names;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::Report;
using ::keldrix::testing::RunCommand;
using ::keldrix::testing::RunKeldrix;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WhyNotAsNobody;
using ::keldrix::testing::WriteFileBytes;

constexpr std::string_view kFirstLine = "!|w0000271610|v0000HR9P|*|1K|w0011271610\r\n";
constexpr std::string_view kLastLine = "!|1U6E6OBE781X00<>< ENTER ><>^M|#|#|#\r\n";

// A scene as a reader may take it: all 17 lines, from the first to the last.
bool IsWholeScene(const std::string& bytes) {
  std::size_t line_ends = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2)) {
    ++line_ends;
  }
  return line_ends == 17 && bytes.starts_with(kFirstLine) && bytes.ends_with(kLastLine);
}

void WriteNode(const TempDir& dir, const std::string& scene_path, const std::string& caller) {
  WriteFileBytes(dir.File("KELDRIX.CFG"), CrLfLines({"My BBS", scene_path}));
  WriteFileBytes(dir.File("Door.Sys"), DropFile(caller, "2400", "Springfield", "10"));
}

struct stat StatOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// A caller on another node reads the scene over and over (as the BBS shows it) while the runs
// of a few hundred callers replace it: every read finds the whole of some scene, never an
// empty, partial or missing one.
TEST(SceneReplaceTest, AReaderBesideManyRunsOnlyEverSeesAWholeScene) {
  TempDir dir;
  WriteNode(dir, "LASTTEN.RIP", "First Caller");
  ASSERT_EQ(RunKeldrix(dir.Path()).Stdout, "");
  const std::string scene = dir.File("LASTTEN.RIP");
  ASSERT_TRUE(IsWholeScene(ReadFileBytes(scene)));

  std::atomic<bool> stop{false};
  long reads = 0, missing = 0, short_reads = 0;
  std::thread reader([&] {
    std::string bytes;
    char buffer[4096];
    while (!stop.load()) {
      const int fd = open(scene.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        ++missing;
        continue;
      }
      bytes.clear();
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
      close(fd);
      ++reads;
      if (!IsWholeScene(bytes)) ++short_reads;
    }
  });
#ifdef KELDRIX_EMULATED
  constexpr int kRuns = 60;  // each run starts an emulator
#else
  constexpr int kRuns = 300;
#endif
  int failed_runs = 0;
  for (int run = 1; run <= kRuns; ++run) {
    // Names of changing length, so that scenes of different sizes follow each other.
    WriteFileBytes(dir.File("Door.Sys"),
                   DropFile("Caller " + std::string(run % 13, '#'), "2400", "Here", "10"));
    if (RunKeldrix(dir.Path()).Stdout != "") ++failed_runs;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(failed_runs, 0);
  EXPECT_GT(reads, kRuns) << "the reader hardly ran: the check shows nothing";
  EXPECT_EQ(missing, 0) << "of " << reads << " reads";
  EXPECT_EQ(short_reads, 0) << "of " << reads << " reads";
  EXPECT_EQ(Names(Snapshot(dir.Path())),
            (std::set<std::string>{"Door.Sys", "KELDRIX.CFG", "Keldrix.dat", "LASTTEN.RIP"}));
}

// Runs `script` with /bin/sh in `dir`.
RunResult RunScript(const std::string& dir, const std::string& script) {
  return RunCommand(dir, {"/bin/sh", "-c", script});
}

// The scene the run in `dir` will write, made by the same run in a copy of the directory.
std::string SceneOfTheRunIn(const TempDir& dir, const std::string& scene_name) {
  TempDir copy;
  fs::copy(dir.Path(), copy.Path(),
           fs::copy_options::recursive | fs::copy_options::copy_symlinks |
               fs::copy_options::overwrite_existing);
  EXPECT_EQ(RunKeldrix(copy.Path()).Stdout, "");
  return ReadFileBytes(copy.File(scene_name));
}

// A disk with room for the new scene only once the old one's blocks are given up: the new
// scene, written beside the old one, does not fit; written in place it does, whole, and nothing
// is left beside it.
TEST(SceneReplaceTest, AFullDiskWithNoRoomForASecondCopyStillGetsTheWholeNewScene) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  if (RunScript("/", "unshare -m --propagation private true").ExitStatus != 0) {
    GTEST_SKIP() << "no mount namespace here";
  }
  TempDir dir;
  WriteNode(dir, "LASTTEN.RIP", "First Caller");
  ASSERT_EQ(RunKeldrix(dir.Path()).Stdout, "");
  WriteFileBytes(dir.File("Door.Sys"), DropFile("Second Caller", "9600", "Elsewhere", "10"));
  const std::string want = SceneOfTheRunIn(dir, "LASTTEN.RIP");
  ASSERT_NE(want, ReadFileBytes(dir.File("LASTTEN.RIP")));

  TempDir out;
  const std::string script =
      "set -e\nmkdir mnt\nmount -t tmpfs -o size=64k tmpfs mnt\ncp -a '" + dir.Path() +
      "/.' mnt/\ncd mnt\ncat /dev/zero >fill 2>/dev/null || :\n"
      // Proof that no byte more fits: a new file of one byte cannot be written.
      "if printf x >probe 2>/dev/null; then echo room >'" +
      out.File("full") + "'; else echo full >'" + out.File("full") + "'; fi\nrm -f probe\n'" +
      KeldrixBinary() + "' </dev/null >'" + out.File("stdout") + "' 2>&1\nrm fill\ncp -a . '" +
      out.File("after") + "'\n";
  WriteFileBytes(out.File("inner"), script);
  const RunResult run =
      RunScript(out.Path(), "unshare -m --propagation private sh '" + out.File("inner") + "'");
  ASSERT_EQ(run.ExitStatus, 0) << run.Stdout << run.Stderr;
  ASSERT_EQ(ReadFileBytes(out.File("full")), "full\n");
  EXPECT_EQ(ReadFileBytes(out.File("stdout")), "");
  EXPECT_EQ(ReadFileBytes(out.File("after/LASTTEN.RIP")), want);
  EXPECT_EQ(Names(Snapshot(out.File("after"))),
            (std::set<std::string>{"Door.Sys", "KELDRIX.CFG", "Keldrix.dat", "LASTTEN.RIP"}));
}

// The file systems a full disk is made on: a small ext4 of 1 KiB blocks, loop-mounted, and a
// tmpfs; each in a mount namespace of its own. Empty Mount when it cannot be had here, and why.
struct SmallDisk {
  const char* Name;
  std::string Mount;  // shell lines that make the file system at ./mnt
  std::string WhyNot;
};

std::vector<SmallDisk> SmallDisks() {
  std::vector<SmallDisk> disks = {
      {"ext4 of 1 KiB blocks",
       "truncate -s 2M img\nmkfs.ext4 -q -F -m 0 -b 1024 img\nmkdir mnt\nmount -o loop img mnt\n",
       ""},
      {"tmpfs", "mkdir mnt\nmount -t tmpfs -o size=128k tmpfs mnt\n", ""},
  };
  const bool root = geteuid() == 0;
  const bool namespaces =
      root &&
      RunCommand("/", {"/bin/sh", "-c", "unshare -m --propagation private true"}).ExitStatus == 0;
  for (SmallDisk& disk : disks) {
    if (!root) {
      disk.WhyNot = "mounting a file system needs root";
    } else if (!namespaces) {
      disk.WhyNot = "no mount namespace here";
    } else {
      // Made once, to see that this machine can.
      TempDir probe;
      const RunResult made = RunCommand(probe.Path(), {"/bin/sh", "-c",
                                                       "unshare -m --propagation private sh -ec '" +
                                                           disk.Mount + "touch mnt/x'"});
      if (made.ExitStatus != 0) disk.WhyNot = "cannot make it here: " + made.Stderr;
    }
  }
  return disks;
}

// For each room a full disk leaves (nothing, then one block or page more at a time, up to room
// for the whole scene twice), a run writes the whole new scene, or ends with "Disk full" at
// 0008:0004 and leaves the old scene whole: never an empty or cut scene, nor anything beside it.
// A first scene is whole or absent. On each file system both ends are met.
TEST(SceneReplaceTest, AFullDiskLeavesTheOldSceneWholeAndMakesAFirstSceneWholeOrNotAtAll) {
  struct Case {
    const char* What;
    std::string OldScene;  // "" for a first scene
  };
  const Case kCases[] = {
      {"a first scene", ""},
      {"an old scene smaller than the new one", std::string(58, 'x') + "\r\n"},
      {"an old scene larger than the new one", std::string(3000, 'x') + "\r\n"},
  };
  int disks_used = 0;
  for (const SmallDisk& disk : SmallDisks()) {
    SCOPED_TRACE(disk.Name);
    if (!disk.WhyNot.empty()) {
      std::cout << "[  SKIPPED ] " << disk.Name << ": " << disk.WhyNot << "\n";
      continue;
    }
    ++disks_used;
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.What);
      TempDir laid;
      WriteNode(laid, "LASTTEN.RIP", "Second Caller");
      std::string history;
      for (int k = 1; k <= 10; ++k) history += std::string(45, 'a' + k) + "\n";
      WriteFileBytes(laid.File("Keldrix.dat"), history);
      if (!c.OldScene.empty()) WriteFileBytes(laid.File("LASTTEN.RIP"), c.OldScene);
      const std::string new_scene = SceneOfTheRunIn(laid, "LASTTEN.RIP");
      ASSERT_TRUE(IsWholeScene(new_scene));
      // Each room in turn: the disk filled by files until one more takes nothing (ext4 gives no
      // one file all of it, and frees what it held in reserve once written out), then the first
      // cut by that many blocks or pages.
      TempDir out;
      constexpr int kSteps = 8;
      const std::string step = disk.Name[0] == 'e' ? "1024" : "4096";
      const std::string script =
          "set -e\ncd '" + out.Path() + "'\nfor k in $(seq 0 " + std::to_string(kSteps - 1) +
          "); do\n" + disk.Mount + "cp -a '" + laid.Path() + "/.' mnt/\n" +
          "for pass in 1 2; do i=0; while :; do\n"
          "  dd if=/dev/zero of=mnt/fill$pass.$i bs=1024 2>/dev/null || :\n"
          "  [ -s mnt/fill$pass.$i ] || break; i=$((i + 1)); done; sync; done\n"
          "truncate -s -$((k * " +
          step + ")) mnt/fill1.0\nsync\n" + "(cd mnt && exec '" + KeldrixBinary() +
          "' </dev/null >../stdout.$k 2>&1)\n" +
          "rm mnt/fill*\nmkdir after.$k\ncp -a mnt/. after.$k/\numount mnt\n"
          "rm -rf mnt img\ndone\n";
      WriteFileBytes(out.File("script"), script);
      const RunResult run = RunCommand(
          out.Path(),
          {"/bin/sh", "-c", "unshare -m --propagation private sh '" + out.File("script") + "'"});
      ASSERT_EQ(run.ExitStatus, 0) << run.Stdout << run.Stderr;
      int whole = 0;
      int refused = 0;
      for (int k = 0; k < kSteps; ++k) {
        SCOPED_TRACE("room for " + std::to_string(k) + " blocks");
        const std::string said = ReadFileBytes(out.File("stdout." + std::to_string(k)));
        Files after = Snapshot(out.File("after." + std::to_string(k)));
        after.erase("lost+found/");
        const auto scene = after.find("LASTTEN.RIP");
        if (said.empty()) {
          ++whole;
          ASSERT_NE(scene, after.end());
          EXPECT_EQ(scene->second, new_scene);
        } else {
          ++refused;
          EXPECT_EQ(said, Report("Disk full", "0008:0004"));
          if (c.OldScene.empty()) {
            EXPECT_FALSE(after.contains("LASTTEN.RIP")) << "a first scene is whole or not made";
          } else {
            ASSERT_NE(scene, after.end());
            EXPECT_EQ(scene->second, c.OldScene);
          }
        }
        for (const auto& [name, bytes] : after) {
          EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " left beside the scene";
        }
      }
      EXPECT_GT(whole, 0) << "no room ever made for the scene: the test shows nothing";
      // Where the old scene's blocks hold the new one, the disk never runs out for it.
      const std::size_t block = std::stoul(step);
      const auto blocks = [block](std::size_t bytes) { return (bytes + block - 1) / block; };
      if (blocks(new_scene.size()) > blocks(c.OldScene.size())) {
        EXPECT_GT(refused, 0) << "the disk never ran out: the test shows nothing";
      } else {
        EXPECT_EQ(refused, 0) << "the old scene's room was not used";
      }
    }
  }
  if (disks_used == 0) GTEST_SKIP() << "no small file system can be made here";
}

// What the replacement keeps of the old scene, and when the scene is written in place instead,
// run by root or by nobody as a case needs. In each case the run ends normally or with the
// report of today, the scene is the new one or the old one, and nothing but the scene and its
// link (when there is one) is there afterwards.
struct KeepCase {
  const char* What;
  bool AsNobody;                                // run as nobody rather than root
  std::string ScenePath;                        // line 2 of KELDRIX.CFG
  std::function<void(const TempDir&)> Prepare;  // after the first run wrote the scene
  std::string Wrap;                             // a shell prefix of the run, "" for none
  std::string Report;                           // "" for a normal end
  bool NewScene;                                // the scene is the new one afterwards
  bool Replaced;                                // the scene's file is a new one (renamed)
  std::function<void(const TempDir&)> Check;    // more to check afterwards
};

// A POSIX access list as Linux stores it: version 2, then entries of tag, permissions and id:
// the owner rw, nobody rw, the group r, the mask rw, others r.
std::string AccessList() {
  std::string list;
  auto add32 = [&list](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) list += static_cast<char>(value >> (8 * i));
  };
  auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    list += static_cast<char>(tag & 0xFF);
    list += static_cast<char>(tag >> 8);
    list += static_cast<char>(perm);
    list += '\0';
    add32(id);
  };
  add32(2);
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 6, 65534);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 6, 0xFFFFFFFF);
  entry(0x20, 4, 0xFFFFFFFF);
  return list;
}

TEST(SceneReplaceTest, TheReplacementKeepsWhatWritingInPlaceKept) {
  const std::string kAcl = AccessList();
  const std::string why_not = WhyNotAsNobody();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  TempDir bin;
  const std::string binary = CopyForNobody(KeldrixBinary(), bin.Path());
  const std::string scene = "display/LASTTEN.RIP";
  auto mode_of = [](const TempDir& dir, const std::string& name) {
    return StatOf(dir.File(name)).st_mode & 07777;
  };
  const std::vector<KeepCase> cases = {
      {"a plain scene", false, "display\\LASTTEN.RIP", [](const TempDir&) {}, "", "", true, true,
       [](const TempDir&) {}},
      {"a 0644 scene under umask 077", false, "display\\LASTTEN.RIP",
       [&](const TempDir& dir) { chmod(dir.File(scene).c_str(), 0644); }, "umask 077;", "", true,
       true, [&](const TempDir& dir) { EXPECT_EQ(mode_of(dir, scene), 0644u); }},
      {"a scene of nobody's, mode 0640, written by root", false, "display\\LASTTEN.RIP",
       [&](const TempDir& dir) {
         ASSERT_EQ(chown(dir.File(scene).c_str(), 65534, 65534), 0);
         chmod(dir.File(scene).c_str(), 0640);
       },
       "umask 000;", "", true, true,
       [&](const TempDir& dir) {
         const struct stat status = StatOf(dir.File(scene));
         EXPECT_EQ(status.st_uid, 65534u);
         EXPECT_EQ(status.st_gid, 65534u);
         EXPECT_EQ(status.st_mode & 07777, 0640u);
       }},
      {"a scene reached through a link", false, "LINKED.RIP",
       [&](const TempDir& dir) {
         fs::rename(dir.File("LINKED.RIP"), dir.File(scene));
         fs::create_symlink(scene, dir.File("LINKED.RIP"));
       },
       "", "", true, true,
       [&](const TempDir& dir) {
         EXPECT_EQ(Snapshot(dir.Path())["LINKED.RIP"], "<link to " + scene + ">");
       }},
      // Its other name may be any file of the BBS user's: neither replaced nor written.
      {"a scene with a second name", false, "display\\LASTTEN.RIP",
       [&](const TempDir& dir) {
         ASSERT_EQ(link(dir.File(scene).c_str(), dir.File("display/OTHER.RIP").c_str()), 0);
       },
       "", Report("Path/File access error", "0008:0002"), false, false,
       [&](const TempDir& dir) {
         EXPECT_EQ(ReadFileBytes(dir.File("display/OTHER.RIP")), ReadFileBytes(dir.File(scene)));
         EXPECT_EQ(StatOf(dir.File(scene)).st_nlink, 2u);
       }},
      {"a scene with an access list", false, "display\\LASTTEN.RIP",
       [&](const TempDir& dir) {
         ASSERT_EQ(setxattr(dir.File(scene).c_str(), "system.posix_acl_access", kAcl.data(),
                            kAcl.size(), 0),
                   0)
             << "no access lists on this file system";
       },
       "", "", true, false,
       [&](const TempDir& dir) {
         std::string acl(kAcl.size() + 16, '\0');
         const ssize_t size =
             getxattr(dir.File(scene).c_str(), "system.posix_acl_access", acl.data(), acl.size());
         ASSERT_GE(size, 0);
         acl.resize(static_cast<std::size_t>(size));
         EXPECT_EQ(acl, kAcl);
       }},
      {"the new file of a killed run", false, "display\\LASTTEN.RIP",
       [&](const TempDir& dir) {
         WriteFileBytes(dir.File(scene + ".keldrix.tmp"), "!|w0000271610|v00");
       },
       "", "", true, true, [](const TempDir&) {}},
      {"a writable scene in a directory that nobody may write", true, "display\\LASTTEN.RIP",
       [&](const TempDir& dir) {
         chmod(dir.File("display").c_str(), 0755);
         chmod(dir.File(scene).c_str(), 0666);
       },
       "", "", true, false,
       [&](const TempDir& dir) {
         EXPECT_EQ(mode_of(dir, scene), 0666u);
         EXPECT_EQ(StatOf(dir.File(scene)).st_uid, 0u);
       }},
      {"a read-only scene in a directory that nobody may write to", true, "display\\LASTTEN.RIP",
       [&](const TempDir& dir) {
         chmod(dir.File("display").c_str(), 0777);
         chmod(dir.File(scene).c_str(), 0444);
       },
       "", Report("Path/File access error", "0008:0002"), false, false,
       [&](const TempDir& dir) { EXPECT_EQ(mode_of(dir, scene), 0444u); }},
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    fs::create_directory(dir.File("display"));
    WriteNode(dir, c.ScenePath, "First Caller");
    ASSERT_EQ(RunKeldrix(dir.Path()).Stdout, "");
    WriteFileBytes(dir.File("Door.Sys"), DropFile("Second Caller", "9600", "Elsewhere", "10"));
    for (const char* name : {"KELDRIX.CFG", "Door.Sys", "Keldrix.dat"}) {
      chmod(dir.File(name).c_str(), 0666);
    }
    const std::string scene_file = c.ScenePath == "LINKED.RIP" ? "LINKED.RIP" : scene;
    c.Prepare(dir);
    const std::string old_scene = ReadFileBytes(dir.File(scene));
    const std::string new_scene = SceneOfTheRunIn(dir, scene_file);
    ASSERT_NE(old_scene, new_scene);
    const ino_t old_file = StatOf(dir.File(scene)).st_ino;
    Files before = Snapshot(dir.Path());
    before.erase(scene + ".keldrix.tmp");

    std::string run_line = c.Wrap + " exec";
    for (const std::string& word : c.AsNobody ? AsNobody({binary}) : std::vector{binary}) {
      run_line += " '" + word + "'";
    }
    const RunResult run = RunScript(dir.Path(), run_line + " </dev/null");
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stdout, c.Report);
    EXPECT_EQ(run.Stderr, "");
    EXPECT_EQ(ReadFileBytes(dir.File(scene)), c.NewScene ? new_scene : old_scene);
    EXPECT_EQ(StatOf(dir.File(scene)).st_ino != old_file, c.Replaced);
    Files after = Snapshot(dir.Path());
    after.erase("Keldrix.dat");
    after.erase(scene);
    before.erase("Keldrix.dat");
    before.erase(scene);
    before.erase("display/OTHER.RIP");  // the second name: checked by its case
    after.erase("display/OTHER.RIP");
    EXPECT_EQ(after, before) << "nothing else is made or left behind";
    c.Check(dir);
  }
}

// A new file that another run is writing (it holds the lock) is not touched: this run writes
// the scene in place, and the other run's file is left to it.
TEST(SceneReplaceTest, TheNewFileOfARunStillWritingIsLeftAlone) {
  TempDir dir;
  WriteNode(dir, "LASTTEN.RIP", "First Caller");
  ASSERT_EQ(RunKeldrix(dir.Path()).Stdout, "");
  WriteFileBytes(dir.File("Door.Sys"), DropFile("Second Caller", "9600", "Elsewhere", "10"));
  const std::string want = SceneOfTheRunIn(dir, "LASTTEN.RIP");
  const std::string other = dir.File("LASTTEN.RIP.keldrix.tmp");
  WriteFileBytes(other, "another run's scene, half written");
  const int fd = open(other.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const ino_t old_file = StatOf(dir.File("LASTTEN.RIP")).st_ino;
  EXPECT_EQ(RunKeldrix(dir.Path()).Stdout, "");
  close(fd);
  EXPECT_EQ(ReadFileBytes(dir.File("LASTTEN.RIP")), want);
  EXPECT_EQ(StatOf(dir.File("LASTTEN.RIP")).st_ino, old_file) << "written in place";
  EXPECT_EQ(ReadFileBytes(other), "another run's scene, half written");
}

}  // namespace
}  // namespace keldrix
