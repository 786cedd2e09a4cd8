// A whole run in a scratch directory whose input files come from the fuzz input, checked
// against what a run may do: status 0, at most the one failure report on standard output, the
// drop file never changed, the configuration changed only by the default lines, the history
// rotated by the rules or untouched, and the scene the only other file written, 17 CR LF lines
// whenever the BBS name holds no CR or LF.
// Input: a flags line ("c" in it: no configuration file, "h": no history file), then the
// configuration, the drop file and the history, with a marker line "--8<--" between parts.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "input/config_file.h"
#include "run/run_program.h"
#include "testing/fixtures.h"
#include "testing/history_model.h"

using namespace keldrix;
using namespace keldrix::fuzz;
using keldrix::testing::Files;
using keldrix::testing::HistoryModel;
using keldrix::testing::Snapshot;
using keldrix::testing::StoredRecord;

namespace {

const std::string kDefault = DefaultConfigBytes();

// A scene path that stays inside the scratch directory: relative, with no "..". A drive letter
// is dropped as the program drops it: only a letter and a colon are one.
bool Confined(std::string_view path) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && path[1] == ':' && letter(path[0])) path.remove_prefix(2);
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsReport(const std::string& out, std::string* message, int* step) {
  static const char* kMessages[] = {"File not found",
                                    "Input past end of file",
                                    "Path not found",
                                    "Path/File access error",
                                    "Permission denied",
                                    "Too many files",
                                    "Disk full",
                                    "Bad file name",
                                    "Bad file name or number"};
  for (const char* m : kMessages) {
    const std::string head = std::string("\r\n") + m + " in line 0 of module KELDRIX  at address ";
    if (out.size() != head.size() + 11 || !out.starts_with(head) || !out.ends_with("\r\n")) {
      continue;
    }
    const std::string address = out.substr(head.size(), 9);
    for (std::size_t i = 0; i < 9; ++i) {
      const char c = address[i];
      if (i == 4 ? c != ':' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    *message = m;
    *step = std::stoi(address.substr(0, 4), nullptr, 16);
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string scratch = ScratchDir();
  const std::vector<std::string> parts = SplitInput(data, size, 4);
  const bool no_config = parts[0].find('c') != std::string::npos;
  const bool no_history = parts[0].find('h') != std::string::npos;
  const std::string& config = parts[1];
  const std::string& drop = parts[2];
  const std::string& history = parts[3];

  const ModelLines config_lines = SplitLines(no_config ? kDefault : config);
  const ModelLines drop_lines = SplitLines(drop);
  if (config_lines.lines.size() >= 2 && !Confined(config_lines.lines[1])) return 0;

  ClearDir();
  if (!no_config) WriteWhole("KELDRIX.CFG", config);
  WriteWhole("Door.Sys", drop);
  if (!no_history) WriteWhole("Keldrix.dat", history);
  const Files before = Snapshot(".");

  // Standard output goes to a file beside the scratch directory for the run.
  const std::string out_path = scratch + ".out";
  const int saved = dup(1);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK(saved >= 0 && out >= 0);
  dup2(out, 1);
  close(out);
  const int status = RunProgram();
  dup2(saved, 1);
  close(saved);
  std::string stdout_bytes;
  FUZZ_CHECK(ReadWhole(out_path, &stdout_bytes));
  FUZZ_CHECK(status == 0);

  const Files after = Snapshot(".");
  Files want = before;
  if (no_config) want["KELDRIX.CFG"] = std::string(kDefault);

  std::string message;
  int step = 0;
  const bool failed = IsReport(stdout_bytes, &message, &step);
  FUZZ_CHECK(failed || stdout_bytes.empty());
  const std::vector<std::string>& cl = config_lines.lines;
  const std::vector<std::string>& dl = drop_lines.lines;
  if (cl.size() < 2 || dl.size() < 15) {
    FUZZ_CHECK(failed && message == "Input past end of file" && step == (cl.size() < 2 ? 3 : 4));
    FUZZ_CHECK(after == want);
    return 0;
  }
  bool listed = false;
  for (std::size_t k = 2; k < cl.size(); ++k) listed = listed || cl[k] == dl[14];
  if (listed) {
    FUZZ_CHECK(!failed && after == want);
    return 0;
  }
  // Recorded: the history is rotated; then the scene is written, or its step fails.
  const std::string caller = StoredRecord(dl[9], dl[1], dl[10]);
  const HistoryModel model(no_history ? std::nullopt : std::optional<std::string>(history), caller);
  want["Keldrix.dat"] = model.Rotated();
  const std::string& bbs = cl[0];
  if (failed) {
    FUZZ_CHECK(step == 8);
    if (cl[1].empty()) FUZZ_CHECK(message == "Bad file name or number");
    bool forbidden = false;
    for (char c : cl[1]) {
      forbidden = forbidden || static_cast<unsigned char>(c) < 0x20 ||
                  std::string_view("*?<>|\"").find(c) != std::string_view::npos;
    }
    if (forbidden) FUZZ_CHECK(message == "Bad file name");
    // Nothing but the history and at most the scene file has changed, and nothing is removed.
    std::size_t changed = 0;
    for (const auto& [name, bytes] : after) {
      auto it = want.find(name);
      if (it == want.end() || it->second != bytes) ++changed;
    }
    for (const auto& [name, bytes] : want) FUZZ_CHECK(after.contains(name));
    FUZZ_CHECK(changed <= 1);
    return 0;
  }
  // A normal end: exactly one file differs from the rules' history and the files before, and
  // it is the scene.
  std::string scene;
  std::size_t changed = 0;
  for (const auto& [name, bytes] : after) {
    auto it = want.find(name);
    if (it != want.end() && it->second == bytes) continue;
    ++changed;
    scene = bytes;
  }
  for (const auto& [name, bytes] : want) FUZZ_CHECK(after.contains(name));
  FUZZ_CHECK(changed == 1);
  FUZZ_CHECK(scene.starts_with("!|w0000271610|v0000HR9P|*|1K|w0011271610\r\n"));
  FUZZ_CHECK(scene.find("\r\n!|@321YThe Last Ten Callers To " + bbs + "|Y00000100|c0F\r\n") !=
             std::string::npos);
  if (bbs.find_first_of("\r\n") == std::string::npos) {
    FUZZ_CHECK(HasCrLfLines(scene, 17));
  }
  return 0;
}
