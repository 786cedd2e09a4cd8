// Runs of the real program against files that are not what they seem: a directory, a FIFO, a
// socket or a device where a file should be, and lines of any length. No run may hang, and none
// may cost memory for what it cannot keep.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/test_util.h"

namespace keldrix {
namespace {

namespace fs = std::filesystem;
using ::keldrix::testing::CrLfLines;
using ::keldrix::testing::KeldrixBinary;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::Report;
using ::keldrix::testing::RunCommand;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WriteFileBytes;

// Every entry of a directory by name: the bytes of a regular file, or what else it is.
std::map<std::string, std::string> Entries(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      entries[name] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
    } else if (entry.is_regular_file()) {
      entries[name] = ReadFileBytes(entry.path().string());
    } else {
      entries[name] = "<not a regular file>";
    }
  }
  return entries;
}

std::string DropFileOf(const std::string& name, const std::string& from, const std::string& bps,
                       const std::string& first = "line 1") {
  std::vector<std::string> lines(52);
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = "line " + std::to_string(i + 1);
  lines[0] = first;
  lines[1] = bps;
  lines[9] = name;
  lines[10] = from;
  lines[14] = "10";
  return CrLfLines(lines);
}

// The program, given ten seconds at most: a run that hangs fails the test instead of the suite.
RunResult RunBounded(const std::string& dir) {
  return RunCommand(dir, {"/usr/bin/timeout", "10", KeldrixBinary()});
}

enum class Thing { kDirectory, kFifo, kSocket, kLinkToDevice, kLinkToDirectory };

void Make(Thing thing, const std::string& path) {
  switch (thing) {
    case Thing::kDirectory:
      fs::create_directory(path);
      break;
    case Thing::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      break;
    case Thing::kSocket: {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      path.copy(address.sun_path, path.size());
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
      break;
    }
    case Thing::kLinkToDevice:
      fs::create_symlink("/dev/zero", path);
      break;
    case Thing::kLinkToDirectory:
      fs::create_symlink("/", path);
      break;
  }
}

// Anything that is not a regular file is refused as an unreadable regular file of that name
// is (RealFailureTest.FilesThatNobodyMayReadOrWrite runs those): the same report, and the same
// files afterwards. The configuration trap runs for KELDRIX.CFG and fails to append.
TEST(HostileFileTest, WhatIsNotARegularFileIsRefusedLikeAnUnreadableFile) {
  struct Name {
    const char* Name;
    const char* Address;
    bool HistoryWritten;  // the run got as far as the scene
  };
  const Name kNames[] = {
      {"KELDRIX.CFG", "0003:0022", false},
      {"Door.Sys", "0004:0001", false},
      {"Keldrix.dat", "0006:0001", false},
      {"scene.rip", "0008:0002", true},
  };
  const std::pair<Thing, const char*> kThings[] = {
      {Thing::kDirectory, "directory"},
      {Thing::kFifo, "FIFO"},
      {Thing::kSocket, "socket"},
      {Thing::kLinkToDevice, "link to /dev/zero"},
      {Thing::kLinkToDirectory, "link to a directory"},
  };
  const std::string config = CrLfLines({"My BBS", "scene.rip"});
  const std::string drop = DropFileOf("Ann Caller", "Springfield", "2400");
  for (const Name& name : kNames) {
    for (const auto& [thing, what] : kThings) {
      SCOPED_TRACE(std::string(name.Name) + " is a " + what);
      TempDir dir;
      if (name.Name != std::string("KELDRIX.CFG")) WriteFileBytes(dir.File("KELDRIX.CFG"), config);
      if (name.Name != std::string("Door.Sys")) WriteFileBytes(dir.File("Door.Sys"), drop);
      Make(thing, dir.File(name.Name));
      std::map<std::string, std::string> want = Entries(dir.Path());
      if (name.HistoryWritten) {
        want["Keldrix.dat"] =
            std::string(9 * 46, '\0') + "Ann Caller          Springfield         2400  ";
      }

      const RunResult run = RunBounded(dir.Path());
      EXPECT_EQ(run.ExitStatus, 0) << "124: the run hung";
      EXPECT_EQ(run.Stdout, Report("Path/File access error", name.Address));
      EXPECT_EQ(run.Stderr, "");
      EXPECT_EQ(Entries(dir.Path()), want);
    }
  }
}

// Runs the program like RunBounded and gives its peak resident memory in KiB, as measured by
// /usr/bin/time (a child of the test would count the test's own pages from before its exec).
RunResult RunMeasured(const std::string& dir, long* peak_kib) {
  TempDir side;
  const RunResult run = RunCommand(dir, {"/usr/bin/time", "-f", "%M", "-o", side.File("peak"),
                                         "/usr/bin/timeout", "10", KeldrixBinary()});
  *peak_kib = std::stol("0" + ReadFileBytes(side.File("peak")));
  return run;
}

// A line of any length in the drop file costs no memory beyond what a record keeps of it, and
// a scene path longer than any platform opens is refused without being kept whole. (The
// sanitizers' own memory would drown the figure: there only the outcome is checked.)
TEST(HostileFileTest, LinesOfAnyLengthCostNoMemory) {
  const std::string huge(16 << 20, 'x');
  struct Case {
    const char* What;
    std::string Config;
    std::string Drop;
    std::string Report;  // empty for a recorded caller
    std::string Record;  // record 10 of the history afterwards
  };
  const std::string config = CrLfLines({"My BBS", "scene.rip"});
  const Case kCases[] = {
      {"16 MiB name", config, DropFileOf(huge, "Here", "2400"), "",
       std::string(20, 'x') + "Here                2400  "},
      {"16 MiB location", config, DropFileOf("Ann", huge, "2400"), "",
       "Ann                 " + std::string(20, 'x') + "2400  "},
      {"16 MiB speed", config, DropFileOf("Ann", "Here", huge), "",
       "Ann                 Here                xxxxxx"},
      {"16 MiB line 1", config, DropFileOf("Ann", "Here", "2400", huge), "",
       "Ann                 Here                2400  "},
      {"16 MiB scene path", CrLfLines({"My BBS", huge}), DropFileOf("Ann", "Here", "2400"),
       Report("Bad file name", "0008:0001"), "Ann                 Here                2400  "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    WriteFileBytes(dir.File("KELDRIX.CFG"), c.Config);
    WriteFileBytes(dir.File("Door.Sys"), c.Drop);
    long peak_kib = 0;
    const RunResult run = RunMeasured(dir.Path(), &peak_kib);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stdout, c.Report);
    EXPECT_EQ(ReadFileBytes(dir.File("Keldrix.dat")).substr(9 * 46), c.Record);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_GT(peak_kib, 0);
    EXPECT_LT(peak_kib, 4 * 1024) << "KiB at the peak of the run";
#endif
  }
}

}  // namespace
}  // namespace keldrix
