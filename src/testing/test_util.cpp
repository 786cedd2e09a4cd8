// The test helpers. Making a scratch directory and running the program are POSIX here; on
// Windows test_util_windows.cpp does them.
#include "testing/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keldrix::testing {

#ifndef _WIN32
// mkdtemp replaces the six X's in the string itself, so `pattern` must be writable and holds the
// real name only after the call. The directory it makes is open to its owner alone, which
// CopyForNobody has to widen.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "keldrix-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  path_ = pattern;
}
#endif

// The overload with an error code keeps a file that cannot be removed from throwing out of a
// destructor.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// The old directory is stored before the body changes it. The current directory belongs to the
// whole process, so other threads see the change too. Declared after a TempDir, this object is
// destroyed first, and the process leaves the directory before it is removed.
ScopedChdir::ScopedChdir(const std::string& dir) : old_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ScopedChdir::~ScopedChdir() { std::filesystem::current_path(old_); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream out;
  // An empty file makes this insertion set the fail bit of `out`, which does not matter, as str()
  // still gives the empty string.
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check covers both steps: when the file cannot be opened, the stream has already failed and
  // the write does nothing.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// The link itself is looked at, not its target, so a dangling link exists. An error other than
// absence also counts as existing, since the type is then not `not_found`.
bool PathExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() !=
         std::filesystem::file_type::not_found;
}

void LayOut(const std::string& dir, const Files& files) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) ADD_FAILURE() << "cannot make " << dir << ": " << error.message();
  // The map's order puts "sub/" before "sub/file", so a directory is made before its entries are
  // written. A file in a directory that has no entry of its own fails, unless that directory is
  // already there.
  for (const auto& [name, bytes] : files) {
    if (name.ends_with('/')) {
      std::filesystem::create_directories(dir + "/" + name, error);
      if (error) ADD_FAILURE() << "cannot make " << dir << "/" << name << ": " << error.message();
    } else {
      WriteFileBytes(dir + "/" + name, bytes);
    }
  }
}

std::string SceneFixture(std::string_view name) {
  return ReadFileBytes(std::string(KELDRIX_SOURCE_DIR) + "/tests/fixtures/scene/" +
                       std::string(name));
}

void ExpectSceneFile(const std::string& path, std::string_view name) {
  // KELDRIX_UPDATE_FIXTURES=1 writes what the program wrote as the fixture: look at the diff.
  if (const char* update = std::getenv("KELDRIX_UPDATE_FIXTURES"); update && *update == '1') {
    WriteFileBytes(std::string(KELDRIX_SOURCE_DIR) + "/tests/fixtures/scene/" + std::string(name),
                   ReadFileBytes(path));
  }
  const std::string expected = SceneFixture(name);
  // An empty fixture ends the check here, so the program's output is never compared with nothing.
  ASSERT_FALSE(expected.empty()) << name;
  const std::string actual = ReadFileBytes(path);
  if (actual == expected) return;
  // The search stops at the end of the shorter text: when one file is the start of the other, `at`
  // is the shorter one's size.
  const std::size_t at =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin();
  // Shows up to 40 bytes before the difference: at 100 the excerpt starts at 60, at 10 it starts
  // at 0. `from` never passes the end of either text, so substr cannot throw.
  const std::size_t from = at < 40 ? 0 : at - 40;
  ADD_FAILURE() << path << " differs from " << name << " at offset " << at << " (file "
                << actual.size() << " bytes, fixture " << expected.size()
                << " bytes)\n  file:    " << Shown(actual.substr(from, 80))
                << "\n  fixture: " << Shown(expected.substr(from, 80));
}

#ifndef _WIN32
std::string KeldrixBinary() { return KELDRIX_BINARY; }

std::string NativePath(std::string path) { return path; }

// `argv` must hold at least the program; the rest are its arguments.
RunResult RunCommand(const std::string& dir, const std::vector<std::string>& argv,
                     const EnvChanges& env) {
  return RunChild(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), dir, env);
}

RunResult RunKeldrix(const std::string& dir, const EnvChanges& env) {
  return RunCommand(dir, {KeldrixBinary()}, env);
}

namespace {

std::string Setpriv() {
  for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace

// An empty answer means that AsNobody can be used. The order counts: the trial run needs a setpriv
// that was found, and it catches a switch that is refused even to root.
std::string WhyNotAsNobody() {
  if (geteuid() != 0) return "switching to nobody needs root";
  if (Setpriv().empty()) return "setpriv is not installed";
  const RunResult run = RunCommand("/", AsNobody({"/bin/true"}));
  if (run.ExitStatus != 0) return "setpriv cannot switch to nobody: " + run.Stderr;
  return "";
}

// Clearing the groups matters because root's supplementary groups would otherwise stay and could
// still open files to the run.
std::vector<std::string> AsNobody(const std::vector<std::string>& argv) {
  std::vector<std::string> as_nobody = {Setpriv(), "--reuid=nobody", "--regid=nogroup",
                                        "--clear-groups"};
  as_nobody.insert(as_nobody.end(), argv.begin(), argv.end());
  return as_nobody;
}

std::string CopyForNobody(const std::string& binary, const std::string& dir) {
  const std::string copy = dir + "/" + std::filesystem::path(binary).filename().string();
  // Others must be able to enter the directory, or nobody could not reach the copy.
  chmod(dir.c_str(), 0755);
  // A program for another processor is a script that runs it under the emulator,
  //   exec "EMULATOR" "ARG"... "PROGRAM" "$@"
  // and the program it names is copied too, the copy of the script naming the copy.
  const std::string script = ReadFileBytes(binary);
  constexpr std::string_view kEmulated = "#!/bin/sh\nexec ";
  constexpr std::string_view kArguments = " \"$@\"\n";
  if (script.starts_with(kEmulated) && script.ends_with(kArguments)) {
    // In `exec "/q" "/b/p" "$@"` after the first line, `end` is 26, just past the quote that
    // closes /b/p. The search backwards finds the space and quote at 19, so `start` is 21 and the
    // program is the 4 characters from there.
    const std::size_t end = script.size() - kArguments.size();  // after the program's quote
    const std::size_t start = script.rfind(" \"", end - 1) + 2;
    const std::string program = script.substr(start, end - 1 - start);
    const std::string program_copy = copy + ".program";
    std::filesystem::copy_file(program, program_copy);
    chmod(program_copy.c_str(), 0755);
    // The tail starts at the closing quote, so the copied name stays quoted and the arguments are
    // still passed on.
    WriteFileBytes(copy, script.substr(0, start) + program_copy + script.substr(end - 1));
  } else {
    std::filesystem::copy_file(binary, copy);
  }
  // A script written anew has no execute permission, and a copied binary has only what its source
  // had.
  chmod(copy.c_str(), 0755);
  return copy;
}
#endif  // _WIN32

std::string Report(std::string_view message, std::string_view address) {
  return "\r\n" + std::string(message) + " in line 0 of module KELDRIX  at address " +
         std::string(address) + "\r\n";
}

// Drops the CR LF at each end of the report, 2 + 2 = 4 bytes.
std::string ReportRow(std::string_view message, std::string_view address) {
  const std::string report = Report(message, address);
  return report.substr(2, report.size() - 4);
}

HistorySlots BlankSlots() {
  HistorySlots slots;
  slots.fill(MakeCallerRecord({}));
  return slots;
}

void WriteDoorSys(const TempDir& dir) {
  WriteFileBytes(dir.File("Door.Sys"), DropFile("John Smith", "28800", "Springfield", "10"));
}

}  // namespace keldrix::testing
