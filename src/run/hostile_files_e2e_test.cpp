// Runs of the real program against files that are not what they seem: a directory, a FIFO, a
// socket or a device where a file should be, and lines of any length. No run may hang, and none
// may cost memory for what it cannot keep.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_util.h"

namespace keldrix {
namespace {

namespace fs = std::filesystem;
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
using ::keldrix::testing::WriteFileBytes;

// A drop file whose line 1 is `first`.
std::string DropFileWithFirstLine(const std::string& first, std::string_view name,
                                  std::string_view bps, std::string_view from) {
  return first + DropFile(name, bps, from, "10").substr(std::string_view("line 1").size());
}

// The program, given ten seconds at most: a run that hangs fails the test instead of the suite.
RunResult RunBounded(const std::string& dir) {
  return RunCommand(dir, {"/usr/bin/timeout", "10", KeldrixBinary()});
}

enum class Thing { kDirectory, kFifo, kSocket, kLinkToDevice, kLinkToDirectory, kLinkLoop };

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
    case Thing::kLinkLoop:  // the name and a second name that lead to each other
      fs::create_symlink(path + ".loop", path);
      fs::create_symlink(path, path + ".loop");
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
      {Thing::kLinkLoop, "loop of links"},
  };
  const std::string config = CrLfLines({"My BBS", "scene.rip"});
  const std::string drop = DropFile("Ann Caller", "2400", "Springfield", "10");
  for (const Name& name : kNames) {
    for (const auto& [thing, what] : kThings) {
      SCOPED_TRACE(std::string(name.Name) + " is a " + what);
      TempDir dir;
      if (name.Name != std::string("KELDRIX.CFG")) WriteFileBytes(dir.File("KELDRIX.CFG"), config);
      if (name.Name != std::string("Door.Sys")) WriteFileBytes(dir.File("Door.Sys"), drop);
      Make(thing, dir.File(name.Name));
      Files want = Snapshot(dir.Path());
      if (name.HistoryWritten) {
        want["Keldrix.dat"] =
            std::string(9 * 46, '\0') + StoredRecord("Ann Caller", "2400", "Springfield");
      }

      const RunResult run = RunBounded(dir.Path());
      EXPECT_EQ(run.ExitStatus, 0) << "124: the run hung";
      EXPECT_EQ(run.Stdout, Report("Path/File access error", name.Address));
      EXPECT_EQ(run.Stderr, "");
      EXPECT_EQ(Snapshot(dir.Path()), want);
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
// sanitizers' own memory, or an emulator's, would drown the figure: there only the outcome is
// checked.)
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
      {"16 MiB name", config, DropFile(huge, "2400", "Here", "10"), "",
       StoredRecord(huge, "2400", "Here")},
      {"16 MiB location", config, DropFile("Ann", "2400", huge, "10"), "",
       StoredRecord("Ann", "2400", huge)},
      {"16 MiB speed", config, DropFile("Ann", huge, "Here", "10"), "",
       StoredRecord("Ann", huge, "Here")},
      {"16 MiB line 1", config, DropFileWithFirstLine(huge, "Ann", "2400", "Here"), "",
       StoredRecord("Ann", "2400", "Here")},
      {"16 MiB scene path", CrLfLines({"My BBS", huge}), DropFile("Ann", "2400", "Here", "10"),
       Report("Bad file name", "0008:0001"), StoredRecord("Ann", "2400", "Here")},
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
#if !defined(__SANITIZE_ADDRESS__) && !defined(KELDRIX_EMULATED)
    EXPECT_GT(peak_kib, 0);
    EXPECT_LT(peak_kib, 4 * 1024) << "KiB at the peak of the run";
#endif
  }
}

}  // namespace
}  // namespace keldrix
