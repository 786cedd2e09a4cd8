/*
 * Builds the scratch tree that a logon test runs in and checks what the run leaves behind. The
 * constructor lays a first tree, and the path helpers, the drop file writer, the runner and the
 * record reader work on whichever tree is current. Free functions check the log line on standard
 * error and prepare an environment that stops a run midway. For such a held run the order is
 * HoldAt, start, WaitUntilStopped, then ResumeHeld.
 */
#include "testing/logon_fixture.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace keldrix::logon::testing {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsLocalTime(std::string_view text) {
  // In the pattern d stands for a digit and + for either sign; other characters must match
  // exactly. Its 25 characters are the length ExpectLogLine cuts off.
  constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd+dd:dd";
  if (text.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    if (kForm[i] == 'd' && !IsDigit(text[i])) return false;
    if (kForm[i] == '+' && text[i] != '+' && text[i] != '-') return false;
    if (kForm[i] != 'd' && kForm[i] != '+' && kForm[i] != text[i]) return false;
  }
  return true;
}

LogonTest::LogonTest() { FreshTree(); }

void LogonTest::FreshTree() {
  // Paths taken from Root(), Shared() or Node() before this call still name the former tree, so
  // ask for them again afterwards.
  tree_ = std::make_unique<TempDir>();
  std::filesystem::create_directories(Node());
  std::filesystem::create_directories(Shared());
  WriteFileBytes(Shared("KELDRIX.CFG"), kConfig);
  WriteDrop("Ann Lee", "2400", "Springfield", "10");
}

std::string LogonTest::Shared(std::string_view name) const {
  return tree_->File(kSharedDir) + (name.empty() ? "" : "/" + std::string(name));
}

std::string LogonTest::Node(std::string_view name) const {
  return tree_->File(kNodeDir) + (name.empty() ? "" : "/" + std::string(name));
}

void LogonTest::WriteDrop(std::string_view name, std::string_view bps, std::string_view from,
                          std::string_view level) {
  WriteFileBytes(tree_->File(kDropPath), DropFile(name, bps, from, level));
}

RunResult LogonTest::Logon(const std::vector<std::string>& options, const EnvChanges& env,
                           std::string_view drop, std::string_view dir) {
  std::vector<std::string> arguments = options;
  arguments.emplace_back(drop);
  arguments.emplace_back(dir);
  return RunCompanion(arguments, Root(), env);
}

std::string LogonTest::Record(int k) const {
  const std::string history = ReadFileBytes(Shared("Keldrix.dat"));
  // Records are 46 bytes and k counts from 1: record 3 starts at byte 92 and needs a file of at
  // least 138 bytes. A shorter file gives a text naming k, so a failed comparison shows which
  // record was absent.
  const std::size_t offset = static_cast<std::size_t>(k - 1) * 46;
  if (history.size() < offset + 46) return "(no record " + std::to_string(k) + ")";
  return history.substr(offset, 46);
}

std::vector<std::string> LogonTest::Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectLogLine(const RunResult& run, std::string_view dir, std::string_view drop,
                   std::string_view outcome) {
  const std::string line_end = OnWindows() ? "\r\n" : "\n";
  const std::string rest = " keldrix-logon: \"" + std::string(dir) + "\" \"" + std::string(drop) +
                           "\": " + std::string(outcome) + line_end;
  // Stops here on short output, since substr(25) throws on a string of under 25 characters.
  ASSERT_GT(run.Stderr.size(), 25u) << run.Stderr;
  EXPECT_TRUE(IsLocalTime(std::string_view(run.Stderr).substr(0, 25))) << run.Stderr;
  // Equality, not a search, so a second line or any stray output fails too.
  EXPECT_EQ(run.Stderr.substr(25), rest);
}

EnvChanges UnderFaultShim(const EnvChanges& more) {
  const char* options = std::getenv("ASAN_OPTIONS");
  // Keeps the caller's sanitizer options: "a=1" becomes "a=1:verify_asan_link_order=0", while an
  // unset or empty value adds no leading colon.
  EnvChanges env = {"LD_PRELOAD=" + FaultShim(),
                    "ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") +
                        (options != nullptr && *options != '\0' ? ":" : "") +
                        "verify_asan_link_order=0"};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

EnvChanges HoldAt(std::string_view path_part, const std::string& fired) {
  return UnderFaultShim({"FAULT_ONLY=" + std::string(path_part), "FAULT_NTH=1", "FAULT_SIGNAL=19",
                         "FAULT_FIRED=" + fired});
}

void ResumeHeld(RunningChild& run) {
#ifndef _WIN32
  SignalChild(run, SIGCONT);
#else
  (void)run;
#endif
}

bool WaitUntilStopped(RunningChild& run, const std::string& fired) {
  const std::string stat = "/proc/" + std::to_string(run.Process) + "/stat";
  return WaitUntil(
      [&] {
        // The file alone is not enough, as the process may still be running just after creating
        // it.
        if (!PathExists(fired)) return false;
        std::ifstream in(stat);
        std::string text;
        std::getline(in, text);
        // The program name stands in parentheses and may itself hold spaces or a ')', so the
        // search is for the last one. The state letter follows after one space, as in "7 (sh) T",
        // and T means stopped.
        const std::size_t paren = text.rfind(')');
        return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'T';
      },
      std::chrono::seconds(20));
}

}  // namespace keldrix::logon::testing
