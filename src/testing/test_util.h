// Helpers shared by the tests: scratch directories, whole files, and runs of the real binary.
#ifndef KELDRIX_TESTING_TEST_UTIL_H_
#define KELDRIX_TESTING_TEST_UTIL_H_

#include <string>
#include <string_view>
#include <vector>

#include "input/config_file.h"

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

// A std::string from a literal that may hold NUL bytes: Bytes("a\0b") has three bytes.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// The configuration file that the program creates when there is none: 51 bytes, taken from the
// program (one test spells the bytes out on its own).
inline const std::string kDefaultConfig = DefaultConfigBytes();

// A 46-byte history record as the program stores it, made here independently: name, location
// and speed, each left-aligned in its field (20, 20, 6 bytes), cut at the width, padded with
// spaces. The arguments come in the program's order: CallerName, Bps, CallingFrom.
std::string StoredRecord(std::string_view name, std::string_view bps, std::string_view from);

// Lines joined with CR LF after each.
std::string CrLfLines(const std::vector<std::string>& lines);

// A 52-line drop file with the given name, speed, location and security level on lines 10, 2,
// 11 and 15, "line N" on the others, each line ended by CR LF.
std::string DropFile(std::string_view name, std::string_view bps, std::string_view from,
                     std::string_view level);

struct RunResult {
  int ExitStatus = -1;  // the exit status, or -1 when the process did not exit normally
  int Signal = 0;       // the signal that ended it, if any
  std::string Stdout;
  std::string Stderr;
};

// Runs the built program in `dir` with standard input from /dev/null, standard output and error
// captured, and no controlling terminal. `env` entries ("NAME=value") are added to its
// environment.
RunResult RunKeldrix(const std::string& dir, const std::vector<std::string>& env = {});

// Runs `argv` (argv[0] a path) the way RunKeldrix runs the program. POSIX only.
RunResult RunCommand(const std::string& dir, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env = {});

// The path of the built program.
std::string KeldrixBinary();

// The failure report for a message and its address "SSSS:AAAA".
std::string Report(std::string_view message, std::string_view address);

}  // namespace keldrix::testing

#endif  // KELDRIX_TESTING_TEST_UTIL_H_
