// What the tests of keldrix-logon share: a scratch tree with a node directory and a shared
// directory (both names hold a space), the files a BBS and a sysop put there, and the check of
// the log line.
#ifndef KELDRIX_TOOLS_LOGON_TESTING_LOGON_FIXTURE_H_
#define KELDRIX_TOOLS_LOGON_TESTING_LOGON_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/logon_runner.h"
#include "testing/test_util.h"

namespace keldrix::logon::testing {

using keldrix::testing::Bytes;
using keldrix::testing::CrLfLines;
using keldrix::testing::DropFile;
using keldrix::testing::KeldrixBinary;
using keldrix::testing::PathExists;
using keldrix::testing::ReadFileBytes;
using keldrix::testing::StoredRecord;
using keldrix::testing::TempDir;
using keldrix::testing::WriteFileBytes;

// The paths as the tests give them, relative to the scratch tree where every run starts.
inline constexpr std::string_view kNodeDir = "node 1";
inline constexpr std::string_view kDropPath = "node 1/DOOR.SYS";
inline constexpr std::string_view kSharedDir = "shared dir";

// A configuration: the BBS name, the scene beside the other files, the skip list {"255"}.
inline const std::string kConfig = CrLfLines({"Test BBS", "KELDRIX.RIP", "255"});

class LogonTest : public ::testing::Test {
 protected:
  LogonTest();

  // Replaces the scratch tree by a new one holding only the common files.
  void FreshTree();

  std::string Root() const { return tree_->Path(); }
  std::string Shared(std::string_view name = {}) const;  // a path in the shared directory
  std::string Node(std::string_view name = {}) const;    // a path in the node directory

  // Writes the BBS's drop file (52 lines, CR LF) for a caller.
  void WriteDrop(std::string_view name, std::string_view bps, std::string_view from,
                 std::string_view level);

  // Runs keldrix-logon in the scratch tree with `options` before DROPFILE and DIRECTORY.
  RunResult Logon(const std::vector<std::string>& options = {}, const EnvChanges& env = {},
                  std::string_view drop = kDropPath, std::string_view dir = kSharedDir);

  // Record k (1 to 10) of the shared Keldrix.dat.
  std::string Record(int k) const;

  // The names in a directory, sorted.
  static std::vector<std::string> Names(const std::string& directory);

 private:
  std::unique_ptr<TempDir> tree_;
};

// "2026-12-23T19:49:09+01:00": the local time in ISO 8601 with its offset, as a log line begins.
bool IsLocalTime(std::string_view text);

// Checks that `run` wrote exactly one log line for DIRECTORY `dir` and DROPFILE `drop`:
// "<local time> keldrix-logon: "<dir>" "<drop>": <outcome>" and the system's line end.
void ExpectLogLine(const RunResult& run, std::string_view dir, std::string_view drop,
                   std::string_view outcome);

// The environment of a run under the fault library: LD_PRELOAD, and the sanitizer told that the
// library comes before its runtime; then `more`.
EnvChanges UnderFaultShim(const EnvChanges& more);

// The environment that stops a run (SIGSTOP) at its first operation on a path holding
// `path_part`, through the fault library, and creates `fired` when it does. Resume it with
// SIGCONT.
EnvChanges HoldAt(std::string_view path_part, const std::string& fired);

// Starts keldrix-logon with `arguments`, held at its first operation on a path holding
// `path_part`; returns once it has stopped there. Skips the test where the fault library cannot
// enter the program.
#define START_HELD(run, path_part, arguments)                                             \
  do {                                                                                    \
    if (FaultShim().empty()) GTEST_SKIP() << "the fault library cannot enter this build"; \
    StartLogon((run), (arguments), Root(), HoldAt((path_part), Root() + "/held"));        \
    ASSERT_TRUE(WaitUntilStopped(*(run), Root() + "/held"));                              \
  } while (false)

// Whether `run` came to a stop after creating `fired`, within 20 seconds.
bool WaitUntilStopped(RunningChild& run, const std::string& fired);

// Lets a held run go on (SIGCONT).
void ResumeHeld(RunningChild& run);

// Polls `condition` every 5 ms for up to `limit`; whether it came to hold.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds kPoll(5);
  for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += kPoll) {
    if (condition()) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return condition();
}

}  // namespace keldrix::logon::testing

#endif  // KELDRIX_TOOLS_LOGON_TESTING_LOGON_FIXTURE_H_
