// Fault sweeps of the real program: each file operation of a run fails in turn, with each error
// that operation can meet, or a break signal arrives there. The shim tests/faults/fault.c is
// loaded with LD_PRELOAD and driven by the environment of the run; the program reads neither.
//
// Every run must end with exit status 0, nothing on standard error, and on standard output
// either nothing (a normal end, where the fault cannot matter) or the one failure report that
// the failing action gives for that error, and it must leave every file exactly as the rules
// say a failure at that point leaves it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure_advice.h"
#include "testing/history_model.h"
#include "testing/run_ends.h"
#include "testing/test_util.h"

namespace keldrix {
namespace {

namespace fs = std::filesystem;
using ::keldrix::testing::AsNobody;
using ::keldrix::testing::CopyForNobody;
using ::keldrix::testing::CrLfLines;
using ::keldrix::testing::DropFile;
using ::keldrix::testing::Files;
using ::keldrix::testing::HistoryModel;
using ::keldrix::testing::kCallerBps;
using ::keldrix::testing::kCallerFrom;
using ::keldrix::testing::kCallerName;
using ::keldrix::testing::kCallerRecord;
using ::keldrix::testing::kDefaultConfig;
using ::keldrix::testing::LayOut;
using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::Report;
using ::keldrix::testing::RunCommand;
using ::keldrix::testing::RunKeldrix;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::StoredRecord;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WhyNotAsNobody;
using ::keldrix::testing::WriteFileBytes;

constexpr std::string_view kScene = "out/KELDRIX.RIP";
constexpr long kShortWrite = 10;  // bytes that a short write puts on the disk

// ---------------------------------------------------------------------------------------------
// Directory contents (Files, from src/testing): a missing entry is a missing file.

std::optional<std::string> Get(const Files& files, const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

void Put(Files* files, const std::string& name, const std::optional<std::string>& bytes) {
  if (bytes) {
    (*files)[name] = *bytes;
  } else {
    files->erase(name);
  }
}

std::string Describe(const Files& files) {
  std::ostringstream out;
  for (const auto& [name, bytes] : files)
    out << "  " << name << " (" << bytes.size() << " bytes)\n";
  return out.str();
}

// ---------------------------------------------------------------------------------------------
// The scenarios.

struct Scenario {
  const char* name;
  Files files;   // the directory before the run
  bool skipped;  // the caller is on the skip list
  bool trap;     // no configuration file: the run creates the default
};

const std::string kConfig = CrLfLines({"My BBS", "out\\KELDRIX.RIP", "999"});

std::string TenRecords() {
  std::string file;
  for (int k = 1; k <= 10; ++k) {
    file += StoredRecord("Caller " + std::to_string(k), std::to_string(1200 * k),
                         "Town " + std::to_string(k));
  }
  return file;
}

std::vector<Scenario> Scenarios() {
  const std::string drop = DropFile(kCallerName, kCallerBps, kCallerFrom, "10");
  return {
      {"FirstRun", {{"KELDRIX.CFG", kConfig}, {"Door.Sys", drop}, {"out/", ""}}, false, false},
      {"SteadyState",
       {{"KELDRIX.CFG", kConfig},
        {"Door.Sys", drop},
        {"Keldrix.dat", TenRecords()},
        {"out/", ""},
        {std::string(kScene), "an older scene\r\n"}},
       false,
       false},
      {"SkipListed",
       {{"KELDRIX.CFG", CrLfLines({"My BBS", "out\\KELDRIX.RIP", "999", "10", "20"})},
        {"Door.Sys", drop},
        {"Keldrix.dat", TenRecords()},
        {"out/", ""},
        {std::string(kScene), "an older scene\r\n"}},
       true,
       false},
      {"TrapCreatesDefault",
       {{"Door.Sys", DropFile(kCallerName, kCallerBps, kCallerFrom, "999")}},
       true,
       true},
  };
}

// ---------------------------------------------------------------------------------------------
// The operations of a run, as the shim logs them, and what each one is part of.

struct Op {
  long n = 0;
  std::string op;  // open, stat, fstatat, read, write, lseek, fstat, close, rename, opendir,
                   // readdir, closedir
  long flags = 0;  // open: the flags; read and write: the size asked for
  long result = 0;
  std::string path;
};

std::vector<Op> ParseLog(const std::string& text) {
  std::vector<Op> ops;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Op op;
    fields >> op.n >> op.op >> op.flags >> op.result;
    std::getline(fields >> std::ws, op.path);
    ops.push_back(op);
  }
  return ops;
}

enum class FileId { kConfig, kDrop, kHistory, kScene, kDirectory };

// Whether the operation is the look at the current directory with which every open begins.
bool LooksAtTheDirectory(const Op& op) { return op.op == "fstatat" && op.path == "."; }

FileId Identify(const Op& op) {
  if (op.op == "opendir" || op.op == "readdir" || op.op == "closedir") return FileId::kDirectory;
  if (op.op == "stat") return FileId::kScene;  // only the scene path has directories
  if (op.path == "KELDRIX.CFG") return FileId::kConfig;
  if (op.path == "Door.Sys") return FileId::kDrop;
  if (op.path == "Keldrix.dat") return FileId::kHistory;
  return FileId::kScene;
}

// What a failing operation is part of, with the address the run reports for it.
enum class Part {
  kConfigOpen,        // ReadConfig's open, the one that the trap covers
  kConfigCreate,      // the trap's open of the file for appending
  kConfigTail,        // length, last bytes, position
  kConfigWrite,       // the default lines
  kConfigWriteClose,  // closing after the default lines
  kConfigReopen,      // ReadConfig's open after the trap
  kConfigRead,
  kDropOpen,
  kDropRead,
  kSkipOpen,
  kSkipRead,
  kAppendOpen,
  kAppendLength,
  kAppendWrite,
  kAppendClose,
  kReadOpen,    // of record `record`
  kReadRecord,  // of record `record`
  kWriteOpen,
  kWriteRecord,  // write `record` of the rotation
  kWriteClose,
  kSceneOpen,
  kSceneRoom,  // the room for a whole new scene: the write of its new file
  kSceneWrite,
  kSceneClose,
  kReadOnlyClose,  // the close of a file that was only read
};

struct Place {
  Part part;
  int record = 0;
  bool creating = false;     // the open creates a missing file
  bool written = false;      // something was written since the open
  bool starts_open = false;  // the first call of a new open (not its lookup or creation)
  bool open_check = false;   // the fstat by which an open makes sure it has a regular file
  bool replacing = false;    // part of the scene's replacement, whose failures are not reported
                             // when there is an old scene to write in place instead
  bool checks_directory = false;  // the look at the current directory that begins an open
};

// Walks the fault-free run's operations and names what each one is part of. The scene's
// operations are one open: its replacement (the lookup, the check that the scene may be written,
// the new file written and renamed over it) when the run renamed it into place, else the open
// of the scene to write it in place.
std::vector<Place> Places(const std::vector<Op>& ops) {
  std::vector<Place> places;
  bool replaced = false;
  for (const Op& op : ops) replaced = replaced || op.op == "rename";
  Part open_part = Part::kConfigOpen;
  FileId open_file = FileId::kConfig;
  bool pending = false;  // an open that has failed so far and may go on (lookup, create)
  long open_mode = -1;
  bool trap_ran = false, drop_seen = false, written = false;
  bool check_next = false;  // an open has just succeeded: its check of the file comes next
  int history_opens = 0, rotation_writes = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    FileId file = Identify(op);
    Place place{Part::kReadOnlyClose};
    // The look at the current directory begins the open of the next operation's file; a look at
    // a name (the scene's) is part of its lookup.
    const bool looks = LooksAtTheDirectory(op);
    if (looks && i + 1 < ops.size()) file = Identify(ops[i + 1]);
    if (op.op == "open" || op.op == "stat" || op.op == "fstatat") {
      if (op.op == "stat" || (op.op == "fstatat" && !looks)) file = FileId::kScene;
      // An open goes on after a failed call of the same kind (the lookup, the creation) and
      // after the check of the directories of its path.
      const bool continues = !looks && ((pending && file == open_file &&
                                         (open_mode < 0 || (op.flags & O_ACCMODE) == open_mode)) ||
                                        (file == FileId::kScene && open_file == FileId::kScene));
      open_mode = op.op == "open" ? op.flags & O_ACCMODE : -1;
      if (!continues) {
        written = false;
        open_file = file;
        switch (file) {
          case FileId::kConfig:
            if ((ops[looks ? i + 1 : i].flags & O_ACCMODE) == O_RDWR) {
              open_part = Part::kConfigCreate;
              trap_ran = true;
            } else {
              open_part = drop_seen  ? Part::kSkipOpen
                          : trap_ran ? Part::kConfigReopen
                                     : Part::kConfigOpen;
            }
            break;
          case FileId::kDrop:
            open_part = Part::kDropOpen;
            drop_seen = true;
            break;
          case FileId::kHistory:
            ++history_opens;
            open_part = history_opens == 1    ? Part::kAppendOpen
                        : history_opens <= 11 ? Part::kReadOpen
                                              : Part::kWriteOpen;
            break;
          default:
            open_part = Part::kSceneOpen;
            break;
        }
      }
      pending = op.op != "open" || op.result < 0;
      check_next = op.op == "open" && op.result >= 0;
      place = {open_part, 12 - history_opens, op.op == "open" && (op.flags & O_CREAT) != 0};
      place.starts_open = !continues;
      place.checks_directory = looks;
    } else if (check_next && op.op == "fstat") {
      check_next = false;
      place = {open_part, 12 - history_opens, places.back().creating};
      place.open_check = true;
    } else if (file == FileId::kDirectory) {
      place = {open_part, 12 - history_opens};
    } else {
      check_next = false;
      Part part = Part::kReadOnlyClose;
      const bool is_close = op.op == "close";
      const bool is_write = op.op == "write";
      switch (open_part) {
        case Part::kConfigOpen:
        case Part::kConfigReopen:
          part = is_close ? Part::kReadOnlyClose : Part::kConfigRead;
          break;
        case Part::kConfigCreate:
          part = is_close   ? Part::kConfigWriteClose
                 : is_write ? Part::kConfigWrite
                            : Part::kConfigTail;
          break;
        case Part::kDropOpen:
          part = is_close ? Part::kReadOnlyClose : Part::kDropRead;
          break;
        case Part::kSkipOpen:
          part = is_close ? Part::kReadOnlyClose : Part::kSkipRead;
          break;
        case Part::kAppendOpen:
          part = is_close           ? (written ? Part::kAppendClose : Part::kReadOnlyClose)
                 : op.op == "fstat" ? Part::kAppendLength
                                    : Part::kAppendWrite;
          break;
        case Part::kReadOpen:
          part = is_close ? Part::kReadOnlyClose : Part::kReadRecord;
          break;
        case Part::kWriteOpen:
          part = is_close ? Part::kWriteClose : Part::kWriteRecord;
          break;
        default:
          part = is_close ? Part::kSceneClose : Part::kSceneWrite;
          break;
      }
      place = {part, part == Part::kWriteRecord ? rotation_writes + 1 : 12 - history_opens};
      if (is_write) {
        written = true;
        if (open_part == Part::kWriteOpen) ++rotation_writes;
      }
      place.written = written;
    }
    place.replacing = replaced && open_part == Part::kSceneOpen;
    places.push_back(place);
  }
  return places;
}

std::string Address(int step, int action) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", step, action);
  return text;
}

// The addresses a failure of this part may carry. A line read may fetch the bytes of later
// lines too, so a read's address is any line of its file.
std::set<std::string> Addresses(const Place& place) {
  auto range = [](int step, int first, int last) {
    std::set<std::string> out;
    for (int a = first; a <= last; ++a) out.insert(Address(step, a));
    return out;
  };
  switch (place.part) {
    case Part::kConfigCreate:
      return {Address(3, 0x22)};
    case Part::kConfigTail:
      return {Address(3, 0x23)};
    case Part::kConfigWrite:
      return {Address(3, 0x24)};
    case Part::kConfigWriteClose:
      return {Address(3, 0x25)};
    case Part::kConfigReopen:
      return {Address(3, 0x03)};
    case Part::kConfigRead:
      return range(3, 0x11, 0x12);
    case Part::kDropOpen:
      return {Address(4, 0x01)};
    case Part::kDropRead:
      return range(4, 0x11, 0x1F);
    case Part::kSkipOpen:
      return {Address(5, 0x01)};
    case Part::kSkipRead:
      return range(5, 0x11, 0x13);
    case Part::kAppendOpen:
      return {Address(6, 0x01)};
    case Part::kAppendLength:
      return {Address(6, 0x02)};
    case Part::kAppendWrite:
      return {Address(6, 0x03)};
    case Part::kAppendClose:
      return {Address(6, 0x04)};
    case Part::kReadOpen:
      return {Address(7, 0x10 * place.record + 1)};
    case Part::kReadRecord:
      return {Address(7, 0x10 * place.record + 2)};
    case Part::kWriteOpen:
      return {Address(7, 0xB0)};
    case Part::kWriteRecord:
      return {Address(7, 0xC0 + place.record)};
    case Part::kWriteClose:
      return {Address(7, 0xD0)};
    case Part::kSceneOpen:
      return {Address(8, 0x02)};
    case Part::kSceneRoom:
      return {Address(8, 0x04)};
    case Part::kSceneWrite: {
      std::set<std::string> out = range(8, 0x11, 0x21);
      out.insert(Address(8, 0x03));  // text held back goes out when the file is closed
      return out;
    }
    case Part::kSceneClose:
      return {Address(8, 0x03)};
    default:
      return {};
  }
}

// ---------------------------------------------------------------------------------------------
// The errors, and which operations can meet them.

struct ErrorKind {
  const char* name;
  int error;  // errno; 0 for the short write
  std::set<std::string> ops;
};

const std::vector<ErrorKind>& ErrorKinds() {
  static const std::vector<ErrorKind> kinds = {
      {"missing file", ENOENT, {"open", "stat", "fstatat", "opendir"}},
      {"missing path", ENOTDIR, {"open", "stat", "fstatat", "opendir"}},
      {"sharing or lock", EBUSY, {"open", "read", "write", "lseek", "fstat"}},
      {"other refusal",
       EACCES,
       {"open", "stat", "fstatat", "opendir", "readdir", "closedir", "read", "write", "lseek",
        "fstat", "close"}},
      {"directory full", ENOSPC, {"open", "write", "close"}},  // open: only one that creates
      {"short write", 0, {"write"}},
      {"too many files", EMFILE, {"open", "opendir"}},
      // An error the program has no message of its own for (kOther): at an open, what the
      // table of refused opens gives; at a read or write, "Path/File access error".
      {"input/output error", EIO, {"open", "read", "write"}},
  };
  return kinds;
}

// What the rules say a run does when this operation meets this error.
struct Outcome {
  enum { kNormal, kTrap, kFailure } end = kNormal;
  std::string message;
  bool at_next_action = false;  // reported by the action after the failing one
};

// The message of a first scene that could not be made: its replacement's failure, as the open
// of the scene reports it (the write of the new file as a write), since a first scene is never
// written in place. Empty for the operations whose failure the replacement rides out.
std::string FirstSceneFailure(const Op& op, const Place& place, const ErrorKind& kind) {
  if (op.op == "close" || op.op == "closedir") return "";  // the answer or the file is there
  const bool new_file = op.path.ends_with(".keldrix.tmp");
  if (new_file && (op.op == "fstat" || op.op == "fstatat")) {
    // The new file's check fails: another run's, as far as it knows, which a first scene waits
    // for and tries again, with a new file of its own.
    return "";
  }
  // The spelling of the directory and of the scene is missing: each is looked for ignoring case,
  // and the directory found.
  if (kind.error == ENOENT &&
      ((op.op == "open" && !new_file) || (op.op == "fstatat" && !place.checks_directory))) {
    return "";
  }
  if (op.op == "write") {
    switch (kind.error) {
      case EBUSY:
        return "Permission denied";
      case EACCES:
      case EIO:
        return "Path/File access error";
      default:
        return "Disk full";
    }
  }
  switch (kind.error) {
    case ENOENT:
      // Made, or listed, its directory is missing; looked at, the file is.
      return new_file || op.op == "opendir" ? "Path not found" : "File not found";
    case ENOTDIR:
      return "Path not found";
    case EBUSY:
      return "Permission denied";
    case EACCES:
      return "Path/File access error";
    default:  // ENOSPC when making the new file, EMFILE
      return "Too many files";
  }
}

Outcome Expect(const Op& op, const Place& place, const ErrorKind& kind, bool old_scene) {
  const Outcome normal{Outcome::kNormal, ""};
  auto fail = [](std::string_view message) {
    return Outcome{Outcome::kFailure, std::string(message)};
  };
  if (place.replacing) {
    if (!old_scene) {
      const std::string message = FirstSceneFailure(op, place, kind);
      return message.empty() ? normal : fail(message);
    }
    // Whatever stops the replacement, the old scene is written in place instead. Only a disk
    // that is full from then on (a short write) fails that way too, at its write.
    if (kind.error == 0) return fail("Disk full");
    return normal;
  }
  const bool history = place.part == Part::kAppendOpen || place.part == Part::kReadOpen ||
                       place.part == Part::kWriteOpen;
  if (op.op == "open" || op.op == "stat" || op.op == "fstatat" || op.op == "opendir" ||
      op.op == "readdir" || op.op == "closedir" || place.open_check) {
    if (op.op == "closedir") return normal;  // the lookup has its answer already
    // A file that is missing in the spelling given is looked for ignoring case, and found.
    if (kind.error == ENOENT && (op.op == "open" || op.op == "stat") && !place.creating) {
      return normal;
    }
    if (place.part == Part::kConfigOpen) return Outcome{Outcome::kTrap, ""};
    if (history && (kind.error == EBUSY || kind.error == EACCES)) {
      // Refused reading and writing, the history opens for writing only: the writes still
      // work, a record read is refused.
      if (place.part != Part::kReadOpen) return normal;
      Outcome refused = fail("Path/File access error");
      refused.at_next_action = true;
      return refused;
    }
    switch (kind.error) {
      case ENOENT:
        // The current directory cannot be looked at: no file can be opened in it.
        if (place.checks_directory && !history) return fail("File not found");
        return fail("Path not found");
      case ENOTDIR:
        return fail("Path not found");
      case EBUSY:
        return fail("Permission denied");
      case EACCES:
        return fail("Path/File access error");
      case EIO:
        // Of the four files only the scene's open gives "Too many files" for it: the message
        // of an opening that fails for any other reason.
        if (op.op == "open" && !history && Identify(op) == FileId::kScene) {
          return fail("Too many files");
        }
        return fail("Path/File access error");
      default:  // ENOSPC when creating, EMFILE
        return fail("Too many files");
    }
  }
  if (op.op == "close" && !place.written) return normal;  // nothing can have been lost
  switch (kind.error) {
    case EBUSY:
      return fail("Permission denied");
    case EACCES:
    case EIO:
      return fail("Path/File access error");
    default:  // ENOSPC, a short write
      return fail("Disk full");
  }
}

// ---------------------------------------------------------------------------------------------
// Runs under the shim.

void SetUpSanitizerOptions() {
  // The shim comes before the sanitizer runtime, which must be told that this is fine.
  static bool done = false;
  if (done) return;
  done = true;
  std::string options = getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "";
  if (!options.empty()) options += ":";
  setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);
}

struct ShimRun {
  RunResult result;
  Files before;
  Files after;
  std::vector<Op> ops;
  bool fired = false;
};

ShimRun RunUnderShim(const Scenario& scenario, const std::vector<std::string>& fault) {
  SetUpSanitizerOptions();
  TempDir dir;
  TempDir side;  // the log and the marker stay out of the program's directory
  LayOut(dir.Path(), scenario.files);
  ShimRun run;
  run.before = Snapshot(dir.Path());
  std::vector<std::string> env = {"LD_PRELOAD=" KELDRIX_FAULT_SHIM, "FAULT_LOG=" + side.File("log"),
                                  "FAULT_FIRED=" + side.File("fired")};
  env.insert(env.end(), fault.begin(), fault.end());
  run.result = RunKeldrix(dir.Path(), env);
  run.after = Snapshot(dir.Path());
  if (fs::exists(side.File("log"))) run.ops = ParseLog(ReadFileBytes(side.File("log")));
  run.fired = fs::exists(side.File("fired"));
  return run;
}

// The fault-free run: its operations, and the files of a normal end.
struct Baseline {
  std::vector<Op> ops;
  std::vector<Place> places;
  Files after;
};

Baseline Count(const Scenario& scenario) {
  ShimRun run = RunUnderShim(scenario, {});
  Baseline baseline{run.ops, Places(run.ops), run.after};
  EXPECT_EQ(run.result.ExitStatus, 0);
  EXPECT_EQ(run.result.Stdout, "") << "the fault-free run must end normally";
  EXPECT_EQ(run.result.Stderr, "");
  EXPECT_GT(run.ops.size(), 10u) << "the shim counted nothing: is it loaded?";
  // The normal end as the rules have it, so that the sweep compares against a good run.
  HistoryModel history(Get(run.before, "Keldrix.dat"), kCallerRecord);
  Files want = run.before;
  if (scenario.trap) want["KELDRIX.CFG"] = std::string(kDefaultConfig);
  if (!scenario.skipped) {
    want["Keldrix.dat"] = history.Rotated(10);
    want[std::string(kScene)] = Get(run.after, std::string(kScene)).value_or("<none>");
  }
  EXPECT_EQ(run.after, want) << "got:\n" << Describe(run.after) << "want:\n" << Describe(want);
  if (!scenario.skipped) {
    const std::string scene = want[std::string(kScene)];
    EXPECT_TRUE(scene.starts_with("!|w0000271610|v0000HR9P|*|1K|w0011271610\r\n"));
    EXPECT_NE(scene.find("\r\n!|@1E2SAnn Caller|@1E32"), std::string::npos);
    EXPECT_TRUE(scene.ends_with("\r\n!|1U6E6OBE781X00<>< ENTER ><>^M|#|#|#\r\n"));
    // The scene is replaced: its directory opened and looked at, the scene looked up and opened
    // for writing (when there is one) as writing in place would open it, and its new bytes
    // written beside it, checked to be this run's, and renamed over it.
    std::vector<std::string> calls;
    bool scene_begun = false;
    for (const Op& op : run.ops) {
      scene_begun = scene_begun || op.path == "out";
      if (scene_begun && op.op != "readdir" && op.op != "opendir" && op.op != "closedir") {
        calls.push_back(op.op + " " + op.path);
      }
    }
    const std::string tmp = " KELDRIX.RIP.keldrix.tmp";
    std::vector<std::string> want_calls = {"open out", "fstat out", "fstatat KELDRIX.RIP"};
    if (Get(run.before, std::string(kScene))) {
      want_calls.insert(want_calls.end(), {"open KELDRIX.RIP", "close KELDRIX.RIP"});
    }
    want_calls.insert(want_calls.end(),
                      {"open" + tmp, "fstat" + tmp, "fstatat" + tmp, "write" + tmp, "rename" + tmp,
                       "close" + tmp, "close out"});
    EXPECT_EQ(calls, want_calls);
  }
  return baseline;
}

// The files that a failure at `place` leaves, by the rules of what survives a failure.
Files Survivors(const Scenario& scenario, const Baseline& baseline, const Files& before,
                const Place& place, std::size_t part_written, bool wrote_at_failure) {
  HistoryModel history(Get(before, "Keldrix.dat"), kCallerRecord);
  const std::string scene_name(kScene);
  Files want = before;
  const Part p = place.part;
  auto at_or_after = [p](Part first) { return static_cast<int>(p) >= static_cast<int>(first); };
  // The configuration: unchanged, unless the trap was writing its default lines.
  if (scenario.trap) {
    if (p == Part::kConfigCreate) {
      Put(&want, "KELDRIX.CFG", std::nullopt);
    } else if (p == Part::kConfigTail) {
      want["KELDRIX.CFG"] = "";
    } else if (p == Part::kConfigWrite) {
      want["KELDRIX.CFG"] = std::string(kDefaultConfig.substr(0, part_written));
    } else if (p != Part::kConfigOpen) {
      want["KELDRIX.CFG"] = std::string(kDefaultConfig);
    }
  }
  // The history: as before, as the append left it, or rotated up to the failed write.
  if (p == Part::kAppendOpen) {
    // not created, or left as it was
  } else if (p == Part::kAppendLength || p == Part::kAppendWrite) {
    want["Keldrix.dat"] = history.PartlyAppended(p == Part::kAppendWrite ? part_written : 0);
  } else if (p == Part::kWriteRecord) {
    want["Keldrix.dat"] = history.Rotated(place.record - 1, part_written);
  } else if (at_or_after(Part::kWriteClose) && p != Part::kReadOnlyClose) {
    want["Keldrix.dat"] = history.Rotated(10);
  } else if (at_or_after(Part::kAppendClose) && p != Part::kReadOnlyClose) {
    want["Keldrix.dat"] = history.Appended;
  }
  // The scene: as before, or holding what was written before the failure.
  const std::string new_scene = Get(baseline.after, scene_name).value_or("");
  if (p == Part::kSceneWrite) {
    want[scene_name] = new_scene.substr(0, part_written);
  } else if (p == Part::kSceneClose) {
    want[scene_name] = wrote_at_failure ? new_scene : "";
  }
  return want;
}

std::string Label(const Scenario& scenario, const Op& op, const std::string& what) {
  std::ostringstream out;
  out << scenario.name << ": operation " << op.n << " (" << op.op << " " << op.path << ") " << what;
  return out.str();
}

// ---------------------------------------------------------------------------------------------
// The same failures made for real: files that the run may not read or write (as nobody, since
// root is refused nothing), and a file system that takes no new file or no more bytes (a small
// tmpfs in a mount namespace of its own).

// Runs `script` with /bin/sh in `dir`, as RunCommand runs programs: no terminal, standard
// input from /dev/null.
RunResult RunScript(const std::string& dir, const std::string& script) {
  return RunCommand(dir, {"/bin/sh", "-c", script});
}

struct RealCase {
  const char* name;
  Files files;
  std::string setup;    // shell commands run in the directory before the program
  std::string message;  // the report expected
  std::string address;
  Files want;  // the directory afterwards
};

class RealFailureTest : public ::testing::Test {
 protected:
  // Runs the program in a directory laid with `c.files`, after `c.setup`, wrapped by `wrap`
  // (a command that takes the rest as the command to run), and checks the outcome.
  void Check(const RealCase& c, const std::string& wrap, bool in_tmpfs) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir bin;
    TempDir result;
    chmod(dir.Path().c_str(), 0777);
    const std::string binary = CopyForNobody(KELDRIX_BINARY, bin.Path());
    // The directory is laid out in `laid` and copied where the program runs.
    LayOut(result.File("laid"), c.files);
    std::string script = "set -e\n";
    if (in_tmpfs) {
      script += "mkdir mnt\nmount -t tmpfs -o size=64k,nr_inodes=16 tmpfs mnt\ncd mnt\n";
    }
    script += "cp -a '" + result.File("laid") + "/.' .\n" + c.setup + "\n" + wrap + " '" + binary +
              "' >'" + result.File("stdout") + "' 2>'" + result.File("stderr") +
              "' || status=$?\necho ${status:-0} >'" + result.File("status") + "'\n" +
              "rm -rf fill*\nchmod -R u+rwx .\ncp -a . '" + result.File("after") + "'\n";
    if (in_tmpfs) {
      WriteFileBytes(result.File("inner"), script);
      script = "unshare -m --propagation private sh '" + result.File("inner") + "'\n";
    }
    RunResult run = RunScript(dir.Path(), script);
    ASSERT_EQ(run.ExitStatus, 0) << run.Stdout << run.Stderr;
    EXPECT_EQ(ReadFileBytes(result.File("status")), "0\n");
    EXPECT_EQ(ReadFileBytes(result.File("stderr")), "");
    EXPECT_EQ(ReadFileBytes(result.File("stdout")), Report(c.message, c.address));
    Files after = Snapshot(result.File("after"));
    after.erase("mnt/");
    EXPECT_EQ(after, c.want) << "got:\n" << Describe(after) << "want:\n" << Describe(c.want);
  }
};

Files WithFiles(Files files, const Files& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

const Files kBase = {{"KELDRIX.CFG", kConfig},
                     {"Door.Sys", DropFile(kCallerName, kCallerBps, kCallerFrom, "10")},
                     {"out/", ""}};

TEST_F(RealFailureTest, FilesThatNobodyMayReadOrWrite) {
  const std::string why_not = WhyNotAsNobody();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  std::string nobody;
  for (const std::string& word : AsNobody({})) nobody += (nobody.empty() ? "" : " ") + word;
  const HistoryModel steady(TenRecords(), kCallerRecord);
  const std::vector<RealCase> cases = {
      // Each file that the run may not read: the same reports as for a directory, a FIFO or a
      // device of that name (HostileFileTest).
      {"unreadable configuration", kBase, "chmod 000 KELDRIX.CFG && chmod 666 Door.Sys",
       "Path/File access error", "0003:0022", kBase},
      {"unreadable drop file", kBase,
       "chmod 666 KELDRIX.CFG && chmod 000 Door.Sys && chmod 777 out", "Path/File access error",
       "0004:0001", kBase},
      {"unreadable history", WithFiles(kBase, {{"Keldrix.dat", TenRecords()}}),
       "chmod 666 KELDRIX.CFG Door.Sys && chmod 000 Keldrix.dat", "Path/File access error",
       "0006:0001", WithFiles(kBase, {{"Keldrix.dat", TenRecords()}})},
      {"unwritable scene file",
       WithFiles(kBase, {{"Keldrix.dat", TenRecords()}, {"out/KELDRIX.RIP", "old\r\n"}}),
       "chmod 666 KELDRIX.CFG Door.Sys Keldrix.dat && chmod 777 out && chmod 000 out/KELDRIX.RIP",
       "Path/File access error", "0008:0002",
       WithFiles(kBase, {{"Keldrix.dat", steady.Rotated(10)}, {"out/KELDRIX.RIP", "old\r\n"}})},
      {"read-only scene file",
       WithFiles(kBase, {{"Keldrix.dat", TenRecords()}, {"out/KELDRIX.RIP", "old\r\n"}}),
       "chmod 666 KELDRIX.CFG Door.Sys Keldrix.dat && chmod 777 out && chmod 444 out/KELDRIX.RIP",
       "Path/File access error", "0008:0002",
       WithFiles(kBase, {{"Keldrix.dat", steady.Rotated(10)}, {"out/KELDRIX.RIP", "old\r\n"}})},
      {"scene directory that takes no new file", WithFiles(kBase, {{"Keldrix.dat", TenRecords()}}),
       "chmod 666 KELDRIX.CFG Door.Sys Keldrix.dat && chmod 555 out", "Path/File access error",
       "0008:0002", WithFiles(kBase, {{"Keldrix.dat", steady.Rotated(10)}})},
  };
  for (const RealCase& c : cases) Check(c, nobody, false);
}

TEST_F(RealFailureTest, AFileSystemThatTakesNoNewFileOrNoMoreBytes) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  if (RunScript("/", "unshare -m --propagation private true").ExitStatus != 0) {
    GTEST_SKIP() << "no mount namespace here";
  }
  // Files are made until the file system has no inode left, or bytes written until it is full.
  const std::string no_inodes = "i=0; while touch fill$i 2>/dev/null; do i=$((i+1)); done";
  const std::string no_bytes = "cat /dev/zero >fill 2>/dev/null || :";
  const HistoryModel steady(TenRecords(), kCallerRecord);
  const std::vector<RealCase> cases = {
      {"no inode for the history", kBase, no_inodes, "Too many files", "0006:0001", kBase},
      {"no inode for the scene", WithFiles(kBase, {{"Keldrix.dat", TenRecords()}}), no_inodes,
       "Too many files", "0008:0002", WithFiles(kBase, {{"Keldrix.dat", steady.Rotated(10)}})},
      {"no room for the first record", kBase, no_bytes, "Disk full", "0006:0003",
       WithFiles(kBase, {{"Keldrix.dat", ""}})},
  };
  for (const RealCase& c : cases) Check(c, "", true);
}

// A write past the file-size limit (ulimit -f) fails as on a full disk, instead of the signal
// SIGXFSZ killing the run half-way: a first scene, which would pass the limit, is not made at
// all, and an old scene, which the new one would take past it, stays whole.
TEST_F(RealFailureTest, AWritePastTheFileSizeLimitIsDiskFull) {
  const Files files = WithFiles(kBase, {{"Keldrix.dat", TenRecords()}});
  TempDir free_run;
  LayOut(free_run.Path(), files);
  ASSERT_EQ(RunKeldrix(free_run.Path()).Stdout, "");
  const std::string scene = ReadFileBytes(free_run.File(std::string(kScene)));
  ASSERT_GT(scene.size(), 512u);
  const HistoryModel steady(TenRecords(), kCallerRecord);
  const std::string old_scene = "an older scene\r\n";
  const RealCase cases[] = {
      {"a first scene, file-size limit of 512 bytes", files, "", "Disk full", "0008:0004",
       WithFiles(kBase, {{"Keldrix.dat", steady.Rotated(10)}})},
      {"an old scene, file-size limit of 512 bytes",
       WithFiles(files, {{std::string(kScene), old_scene}}), "", "Disk full", "0008:0004",
       WithFiles(kBase, {{"Keldrix.dat", steady.Rotated(10)}, {std::string(kScene), old_scene}})},
  };
  for (const RealCase& c : cases) Check(c, "sh -c 'ulimit -f 1 && exec \"$0\"'", false);
}

// ---------------------------------------------------------------------------------------------
// The sweeps.

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class FaultSweepTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweepTest, EveryOperationFailsWithEveryErrorItCanMeet) {
  const Scenario& scenario = GetParam();
  const Baseline baseline = Count(scenario);
  ASSERT_FALSE(HasFailure());
  int runs = 0;
  for (std::size_t i = 0; i < baseline.ops.size(); ++i) {
    const Op& op = baseline.ops[i];
    const Place& place = baseline.places[i];
    for (const ErrorKind& kind : ErrorKinds()) {
      if (!kind.ops.contains(op.op)) continue;
      if (kind.error == ENOSPC && op.op == "open" && !place.creating) continue;
      const std::string label = Label(scenario, op, std::string("fails: ") + kind.name);
      SCOPED_TRACE(label);
      std::vector<std::string> fault = {"FAULT_NTH=" + std::to_string(op.n)};
      fault.push_back(kind.error != 0 ? "FAULT_ERRNO=" + std::to_string(kind.error)
                                      : "FAULT_SHORT=" + std::to_string(kShortWrite));
      ShimRun run = RunUnderShim(scenario, fault);
      ++runs;
      ASSERT_TRUE(run.fired) << "the fault did not fire";
      ASSERT_GE(run.ops.size(), static_cast<std::size_t>(op.n));
      ASSERT_EQ(run.ops[i].op + " " + run.ops[i].path, op.op + " " + op.path)
          << "the run took another way before the fault";
      EXPECT_EQ(run.result.ExitStatus, 0);
      EXPECT_EQ(run.result.Signal, 0);
      EXPECT_EQ(run.result.Stderr, "");

      const bool old_scene = Get(scenario.files, std::string(kScene)).has_value();
      const Outcome want = Expect(op, place, kind, old_scene);
      Files want_files = baseline.after;
      if (want.end == Outcome::kTrap && !scenario.trap) {
        want_files["KELDRIX.CFG"] = run.before.at("KELDRIX.CFG") + std::string(kDefaultConfig);
      }
      if (want.end != Outcome::kFailure) {
        EXPECT_EQ(run.result.Stdout, "") << "expected a normal end";
      } else {
        Place reported = place;
        if (want.at_next_action) reported.part = Part::kReadRecord;
        if (place.replacing) {
          // A first scene's replacement reports its own failure, at the write for the new file's
          // write; an old scene is written in place, and reports what that meets.
          reported.part = old_scene          ? Part::kSceneWrite
                          : op.op == "write" ? Part::kSceneRoom
                                             : Part::kSceneOpen;
        }
        const std::set<std::string> addresses = Addresses(reported);
        const std::string prefix =
            Report(want.message, "").substr(0, Report(want.message, "").size() - 2);
        std::string address;
        if (run.result.Stdout.starts_with(prefix) && run.result.Stdout.ends_with("\r\n")) {
          address =
              run.result.Stdout.substr(prefix.size(), run.result.Stdout.size() - prefix.size() - 2);
        }
        EXPECT_TRUE(addresses.contains(address))
            << "want the report of \"" << want.message << "\" at one of "
            << ::testing::PrintToString(addresses) << ", got:\n"
            << ::testing::PrintToString(run.result.Stdout);
        // The sysop is told what to do about every failure a run can report.
        EXPECT_TRUE(AdviceFor(want.message, address).has_value())
            << "no advice for \"" << want.message << "\" at " << address;
        // What was written before the failure: a short write puts some bytes out, except into
        // the replacement, which is removed. The old scene written in place has its room first,
        // and nothing is written over it, so it stays whole; a first scene is not made.
        std::size_t part_written = 0;
        if (kind.error == 0 && op.op == "write" && !place.replacing) {
          part_written = std::min<std::size_t>(kShortWrite, op.flags);
        }
        Place failed = place;
        if (place.replacing) failed.part = Part::kSceneOpen;
        want_files = Survivors(scenario, baseline, run.before, failed, part_written, place.written);
        if (place.open_check && place.creating && !place.replacing &&
            !want_files.contains(op.path)) {
          want_files[op.path] = "";  // the open made the file before its check failed
        }
      }
      EXPECT_EQ(run.after, want_files) << "got:\n"
                                       << Describe(run.after) << "want:\n"
                                       << Describe(want_files);
      if (HasFailure()) return;  // the first wrong run tells the story; the rest repeat it
    }
  }
  EXPECT_GT(runs, 20);
}

// A break signal at each operation: the run goes on to the end of the action it is in, then
// ends; "*Break*" is written for SIGINT, nothing for SIGTERM, SIGHUP and SIGQUIT. The signal comes
// just before the operation, or (for the calls that can block) cuts it short with EINTR.
TEST_P(FaultSweepTest, ABreakAtEveryOperationEndsTheRunAtTheNextAction) {
  const Scenario& scenario = GetParam();
  const Baseline baseline = Count(scenario);
  ASSERT_FALSE(HasFailure());
  const std::string scene_name(kScene);
  HistoryModel history(Get(scenario.files, "Keldrix.dat"), kCallerRecord);
  std::set<std::optional<std::string>> histories = {history.Before, history.Appended,
                                                    history.Rotated(10)};
  if (!history.Before) histories.insert("");  // created, nothing written yet
  for (std::size_t i = 0; i < baseline.ops.size(); ++i) {
    const Op& op = baseline.ops[i];
    // The run may go on only while no other file is opened: up to the next new open.
    std::size_t last = i + 1;
    while (last < baseline.ops.size() && !baseline.places[last].starts_open) ++last;
    // SIGTERM, SIGHUP and SIGQUIT end a run alike: they take turns, to keep the sweep short.
    const bool can_block = op.op == "open" || op.op == "read" || op.op == "write";
    constexpr int kEnders[] = {SIGTERM, SIGHUP, SIGQUIT};
    for (int variant = 0; variant < (can_block ? 3 : 2); ++variant) {
      const int signal = variant == 1 ? kEnders[i % 3] : SIGINT;
      const bool cut_short = variant == 2;
      SCOPED_TRACE(Label(scenario, op,
                         "meets signal " + std::to_string(signal) + (cut_short ? " (EINTR)" : "")));
      std::vector<std::string> fault = {"FAULT_NTH=" + std::to_string(op.n),
                                        "FAULT_SIGNAL=" + std::to_string(signal)};
      if (cut_short) fault.push_back("FAULT_EINTR=1");
      ShimRun run = RunUnderShim(scenario, fault);
      ASSERT_TRUE(run.fired) << "the signal was not sent";
      // A write cut short is made again: the repeated call stands for the one that failed.
      if (cut_short && run.ops.size() > i + 1 && run.ops[i + 1].op == op.op &&
          run.ops[i + 1].path == op.path) {
        run.ops.erase(run.ops.begin() + static_cast<std::ptrdiff_t>(i));
      }
      EXPECT_EQ(run.result.ExitStatus, 0);
      EXPECT_EQ(run.result.Signal, 0);
      EXPECT_EQ(run.result.Stderr, "");
      // The operations: those of the fault-free run up to somewhere before the next open,
      // then at most the close of the file that was open.
      std::size_t same = 0;
      while (same < run.ops.size() && same < baseline.ops.size() &&
             run.ops[same].op + run.ops[same].path ==
                 baseline.ops[same].op + baseline.ops[same].path) {
        ++same;
      }
      EXPECT_GE(same, i + 1);
      EXPECT_LE(same, last) << "the run opened another file after the break";
      EXPECT_LE(run.ops.size(), same + 1);
      if (same < run.ops.size()) {
        EXPECT_EQ(run.ops[same].op, "close");
      }
      const bool completed = same == baseline.ops.size();
      if (completed) {
        // The break came in the last action, which had nothing more to do.
        const std::set<std::string> ends =
            signal == SIGINT ? std::set<std::string>{"", "*Break*"} : std::set<std::string>{""};
        EXPECT_TRUE(ends.contains(run.result.Stdout)) << run.result.Stdout;
        EXPECT_EQ(run.after, baseline.after);
        continue;
      }
      EXPECT_EQ(run.result.Stdout, signal == SIGINT ? "*Break*" : "");
      // Every file as far as the run got, and the history never half rotated.
      EXPECT_TRUE(histories.contains(Get(run.after, "Keldrix.dat")))
          << "history of " << Get(run.after, "Keldrix.dat").value_or("<none>").size()
          << " bytes: " << ::testing::PrintToString(Get(run.after, "Keldrix.dat"));
      const std::optional<std::string> scene = Get(run.after, scene_name);
      const std::string new_scene = Get(baseline.after, scene_name).value_or("");
      if (scene != Get(run.before, scene_name)) {
        EXPECT_TRUE(scene && new_scene.starts_with(*scene))
            << "scene: " << ::testing::PrintToString(scene);
      }
      const std::optional<std::string> config = Get(run.after, "KELDRIX.CFG");
      if (scenario.trap) {
        EXPECT_TRUE(!config || config == "" || config == kDefaultConfig)
            << ::testing::PrintToString(config);
      } else {
        EXPECT_EQ(config, Get(run.before, "KELDRIX.CFG"));
      }
      Files rest = run.after;
      Files rest_before = run.before;
      for (const char* name : {"Keldrix.dat", "KELDRIX.CFG", "out/KELDRIX.RIP"}) {
        rest.erase(name);
        rest_before.erase(name);
      }
      EXPECT_EQ(rest, rest_before) << "no other file is made or changed";
      if (HasFailure()) return;
    }
  }
}

// A run killed (SIGKILL, which nothing can catch) at each operation on the scene's new file
// leaves the old scene whole, and at most the new file beside it; the next run takes that over
// and leaves only the new scene.
TEST(KilledRunTest, TheNextRunTakesOverWhatAKilledRunLeftBesideTheScene) {
  const Scenario scenario = Scenarios()[1];  // steady state, with an older scene
  ASSERT_STREQ(scenario.name, "SteadyState");
  const Baseline baseline = Count(scenario);
  ASSERT_FALSE(HasFailure());
  const std::string scene_name(kScene);
  const std::string temporary = scene_name + ".keldrix.tmp";
  int killed_with_new_file = 0;
  for (const Op& op : baseline.ops) {
    if (op.path != "KELDRIX.RIP.keldrix.tmp") continue;  // opened by its name in out/
    SCOPED_TRACE("killed at operation " + std::to_string(op.n) + " (" + op.op + ")");
    TempDir dir;
    LayOut(dir.Path(), scenario.files);
    const RunResult killed = RunKeldrix(
        dir.Path(), {"LD_PRELOAD=" KELDRIX_FAULT_SHIM, "FAULT_NTH=" + std::to_string(op.n),
                     "FAULT_SIGNAL=" + std::to_string(SIGKILL)});
    EXPECT_EQ(killed.Signal, SIGKILL);
    Files after = Snapshot(dir.Path());
    const std::string old_scene = *Get(scenario.files, scene_name);
    const std::string new_scene = *Get(baseline.after, scene_name);
    // Killed at the close, the rename has been made.
    EXPECT_EQ(Get(after, scene_name), op.op == "close" ? new_scene : old_scene);
    if (after.contains(temporary)) ++killed_with_new_file;

    // The next run does what it would do with nothing beside the scene.
    TempDir clean;
    Files without = after;
    without.erase(temporary);
    LayOut(clean.Path(), without);
    ASSERT_EQ(RunKeldrix(clean.Path()).Stdout, "");
    const RunResult next = RunKeldrix(dir.Path());
    EXPECT_EQ(next.Stdout, "");
    EXPECT_EQ(Snapshot(dir.Path()), Snapshot(clean.Path())) << "something left beside the scene";
  }
  EXPECT_GE(killed_with_new_file, 3) << "the kills left no new file: the test shows nothing";
}

// The scene's open in place is reached only when the replacement cannot be made, so the sweep
// never fails it: an input/output error in the replacement's new file sends the run there, and
// a second one at that open is reported as any opening that fails for a reason of its own.
TEST(SceneInPlaceTest, AnInputOutputErrorAtTheOpenInPlaceIsTooManyFiles) {
  const Scenario scenario = Scenarios()[1];  // steady state, with an older scene
  ASSERT_STREQ(scenario.name, "SteadyState");
  const Baseline baseline = Count(scenario);
  ASSERT_FALSE(HasFailure());
  const std::string scene_name(kScene);
  // The scene's directory is held open, and its files opened in it by their names alone.
  const std::string name = scene_name.substr(scene_name.rfind('/') + 1);
  long new_file = 0;
  for (const Op& op : baseline.ops) {
    if (op.op == "open" && op.path.ends_with(name + ".keldrix.tmp")) new_file = op.n;
  }
  ASSERT_GT(new_file, 0);
  const std::string io = "FAULT_ERRNO=" + std::to_string(EIO);
  const ShimRun fallen_back = RunUnderShim(scenario, {"FAULT_NTH=" + std::to_string(new_file), io});
  ASSERT_EQ(fallen_back.result.Stdout, "") << "the scene is written in place instead";
  long in_place = 0;
  for (const Op& op : fallen_back.ops) {
    if (in_place == 0 && op.n > new_file && op.op == "open" &&
        (op.path == scene_name || op.path == name)) {
      in_place = op.n;
    }
  }
  ASSERT_GT(in_place, 0) << "no open in place after the new file failed";
  const ShimRun run = RunUnderShim(scenario, {"FAULT_NTH=" + std::to_string(new_file),
                                              "FAULT_ALSO=" + std::to_string(in_place), io});
  EXPECT_EQ(run.result.Stdout, Report("Too many files", "0008:0002"));
  Files want = baseline.after;
  want[scene_name] = *Get(scenario.files, scene_name);  // a failed open leaves the scene as it was
  EXPECT_EQ(run.after, want) << "got:\n" << Describe(run.after) << "want:\n" << Describe(want);
}

// An existing KELDRIX.CFG that cannot be opened for reading gets the default lines at its end,
// or over the first byte 26 among its last 128 bytes, an editor's end-of-file mark.
TEST(DefaultLinesTest, AByte26IsWrittenOverOnlyAmongTheLast128Bytes) {
  const std::string lines = "My BBS\r\nout\\KELDRIX.RIP\r\n";
  struct Case {
    const char* What;
    std::size_t After;  // bytes after the byte 26
    bool WrittenOver;
  };
  const Case cases[] = {
      {"the last byte", 0, true},
      {"the first of the last 128 bytes", 127, true},
      {"just before the last 128 bytes", 128, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string config = lines + std::string(40, 'x') + '\x1a' + std::string(c.After, 'y');
    Scenario scenario = Scenarios()[0];  // a first run
    scenario.files["KELDRIX.CFG"] = config;
    const Baseline baseline = Count(scenario);
    ASSERT_FALSE(HasFailure());
    long config_open = 0;
    for (const Op& op : baseline.ops) {
      if (config_open == 0 && op.op == "open" && op.path == "KELDRIX.CFG") config_open = op.n;
    }
    ASSERT_GT(config_open, 0);
    const ShimRun run = RunUnderShim(scenario, {"FAULT_NTH=" + std::to_string(config_open),
                                                "FAULT_ERRNO=" + std::to_string(EACCES)});
    EXPECT_EQ(run.result.Stdout, "");
    std::string want = config;
    if (c.WrittenOver) {
      const std::size_t at = config.find('\x1a');
      want.replace(at, std::min(kDefaultConfig.size(), want.size() - at), kDefaultConfig);
    } else {
      want += kDefaultConfig;
    }
    EXPECT_EQ(run.after.at("KELDRIX.CFG"), want);
  }
}

// A run killed (SIGKILL) at any operation leaves the history as it was, as the append left it,
// or rotated whole: never old records and new ones mixed, nor a caller twice and another lost.
TEST(KilledRunTest, AKillAtAnyMomentLeavesTheOldHistoryOrTheNewOne) {
  for (const Scenario& scenario : Scenarios()) {
    if (scenario.skipped) continue;
    SCOPED_TRACE(scenario.name);
    const Baseline baseline = Count(scenario);
    ASSERT_FALSE(HasFailure());
    const HistoryModel history(Get(scenario.files, "Keldrix.dat"), kCallerRecord);
    std::set<std::optional<std::string>> whole = {history.Before, history.Appended,
                                                  history.Rotated(10)};
    if (!history.Before) whole.insert("");  // created, nothing written yet
    int rotation_kills = 0;
    for (std::size_t i = 0; i < baseline.ops.size(); ++i) {
      const Op& op = baseline.ops[i];
      SCOPED_TRACE("killed at operation " + std::to_string(op.n) + " (" + op.op + " " + op.path +
                   ")");
      TempDir dir;
      LayOut(dir.Path(), scenario.files);
      const RunResult killed = RunKeldrix(
          dir.Path(), {"LD_PRELOAD=" KELDRIX_FAULT_SHIM, "FAULT_NTH=" + std::to_string(op.n),
                       "FAULT_SIGNAL=" + std::to_string(SIGKILL)});
      EXPECT_EQ(killed.Signal, SIGKILL);
      const std::optional<std::string> after = Get(Snapshot(dir.Path()), "Keldrix.dat");
      EXPECT_TRUE(whole.contains(after)) << "history of " << after.value_or("<none>").size()
                                         << " bytes: " << ::testing::PrintToString(after);
      if (baseline.places[i].part == Part::kWriteRecord) ++rotation_kills;
      if (HasFailure()) return;
    }
    EXPECT_GE(rotation_kills, 1) << "no kill came at the rotation's writes";
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweepTest, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace keldrix
