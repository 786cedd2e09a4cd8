// Helpers shared by the tests: scratch directories, whole files, and runs of the real binary.
// The fixtures that need no GoogleTest (directory snapshots, the files the program reads) are in
// fixtures.h, the history file by its rules in history_model.h.
//
// What a test expects is written out in the test, not taken from the program, wherever taking
// it from the program would leave the test unable to fail:
//  - failure reports: runs of the program give Report() the message and the address as the
//    caller sees them ("Path not found", "0008:0002"). Tests of a single step may name the
//    program's message constants (kAccessError...): they check which failure is raised, and
//    the runs check its words.
//  - records: StoredRecord builds their bytes and HistoryModel appends and rotates them on its
//    own, never through MakeCallerRecord, AppendCaller or RotateHistory.
//  - scenes: files written by hand (SceneFixture).
//  - the default configuration is the one exception: most tests take it from the program
//    (kDefaultConfig), and the test of the screen without a configuration file spells its
//    bytes out.
// Keep it that way.
#ifndef KELDRIX_TESTING_TEST_UTIL_H_
#define KELDRIX_TESTING_TEST_UTIL_H_

#include <string>
#include <string_view>
#include <vector>

#include "history/caller_record.h"
#include "input/config_file.h"
#include "testing/child_process.h"
#include "testing/fixtures.h"

namespace keldrix::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Makes `dir` the current directory until destroyed.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string old_;
};

std::string ReadFileBytes(const std::string& path);  // fails the test when unreadable
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool PathExists(const std::string& path);

// Makes `dir` and lays out `files` in it (see Files): "NAME/" entries as directories, the
// others as files with their bytes.
void LayOut(const std::string& dir, const Files& files);

// A scene fixture, tests/fixtures/scene/NAME: written by hand line by line at first, and since
// then by the program (ExpectSceneFile).
std::string SceneFixture(std::string_view name);

// Compares the file at `path` with the scene fixture `name`, reporting the first byte that
// differs; with KELDRIX_UPDATE_FIXTURES=1 in the environment it first writes the file as the
// fixture.
void ExpectSceneFile(const std::string& path, std::string_view name);

// A std::string from a literal that may hold NUL bytes: Bytes("a\0b") has three bytes.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// The configuration file that the program creates when there is none: 51 bytes, taken from the
// program (the test of the screen with no configuration file spells the bytes out on its own).
inline const std::string kDefaultConfig = DefaultConfigBytes();

// Runs the built program in `dir` as testing/child_process.h runs programs: standard input
// from the null device, standard output and error captured, no terminal. `env` changes its
// environment ("NAME=value").
RunResult RunKeldrix(const std::string& dir, const EnvChanges& env = {});

// Runs `argv` (argv[0] a path) the way RunKeldrix runs the program.
RunResult RunCommand(const std::string& dir, const std::vector<std::string>& argv,
                     const EnvChanges& env = {});

// The path of the built program.
std::string KeldrixBinary();

// A path the build gives, with '/', as the platform spells it: '\\' on Windows.
std::string NativePath(std::string path);

#ifndef _WIN32
// Runs as the user nobody, for files a run may not read or write (root is refused nothing).
// Why such runs cannot be made here (not root, no setpriv, or setpriv cannot switch), or ""
// when they can.
std::string WhyNotAsNobody();

// `argv` run as nobody by setpriv.
std::vector<std::string> AsNobody(const std::vector<std::string>& argv);

// Copies the program at `binary` into `dir`, made mode 0755 with the copy, where nobody may
// run it, and gives the copy's path.
std::string CopyForNobody(const std::string& binary, const std::string& dir);
#endif

// The failure report for a message and its address "SSSS:AAAA".
std::string Report(std::string_view message, std::string_view address);

// The report as it shows on one row of the screen: without its leading and trailing CR LF.
std::string ReportRow(std::string_view message, std::string_view address);

// Slots whose every field is spaces: every value of the scene is empty.
HistorySlots BlankSlots();

// The Door.Sys of the screen tests in `dir`: John Smith at 28800 bps from Springfield.
void WriteDoorSys(const TempDir& dir);

#ifdef _WIN32
// Whether the tests run under wine rather than Windows.
bool UnderWine();

// Holds the existing file `path` open for `ms` milliseconds, as a virus scanner or another node
// may: sharing nothing, or with `share_all` sharing reading, writing and deleting. Returns once it
// is held; the hold ends on its own.
void HoldOpen(const std::string& path, int ms, bool share_all = false);
#endif

}  // namespace keldrix::testing

#endif  // KELDRIX_TESTING_TEST_UTIL_H_
