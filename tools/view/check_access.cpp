#include <cstdio>
#include <string>

#include "check.h"
#include "check_common.h"
#include "failure/actions.h"
#include "failure/failure_report.h"
#include "failure/messages.h"
#include "history/history_file.h"
#include "input/config_file.h"
#include "scene/rip_scene.h"
#include "screens/caller_screens.h"
#include "textfile/cp437.h"
#include "textfile/host_file.h"
#include "textfile/try_file.h"

namespace keldrix::view {
namespace {

// The host path of a file of the node as a run as `user` finds it (the last component as
// given when there is none), to look at and name it by; as given where that walk fails.
std::string HostPathFor(const SystemUser& user, std::string_view path) {
  std::string native;
  std::string why;
  TrustFor(user, path, false, &native, &why);
  return native.empty() ? std::string(path) : native;
}

// Who the check is for, said once.
std::string UserNamed(const SystemUser& user) { return "the BBS's user " + ShownText(user.Name); }

// The shared directory: keldrix-logon writes Door.Sys and its lock there, keldrix creates
// Keldrix.dat.
void CheckDirectoryAccess(const SystemUser& user, CheckReport& report) {
  std::string missing;
  if (AccessOf(user, ".", true, true, &missing) != UserAccess::kRefused) return;
  AddProblem(report, "this directory",
             UserNamed(user) + " lacks " + ShownText(missing) +
                 " here: keldrix-logon cannot copy Door.Sys nor take its lock, and keldrix "
                 "cannot create its files; give the directory to that user (chown " +
                 ShownText(user.Name) + ")");
}

// KELDRIX.CFG: read, or made by the first run.
void CheckConfigAccess(const SystemUser& user, const NodeConfig& config, CheckReport& report) {
  std::string missing;
  if (config.Unreadable || AccessOf(user, HostPathFor(user, kConfigFileName), true, false,
                                    &missing) != UserAccess::kRefused) {
    return;
  }
  AddProblem(report, "KELDRIX.CFG",
             UserNamed(user) + " cannot read it (" + ShownText(missing) +
                 "): " + EveryRunEnds(kAccessError, kCreateConfig) + " and leaves it as it is");
}

// Keldrix.dat: read and written by every recorded run.
void CheckHistoryAccess(const SystemUser& user, CheckReport& report) {
  std::string missing;
  if (AccessOf(user, HostPathFor(user, kHistoryFileName), true, true, &missing) !=
      UserAccess::kRefused) {
    return;
  }
  std::string ends;
  if (missing == "read and write" || missing.starts_with("search")) {
    ends = EveryRunEnds(kAccessError, kOpenHistoryToAppend);
  } else if (missing == "write") {
    WholeFile history;
    ReadWholeFile(kHistoryFileName, kHistoryBytes, &history);
    ends = history.Length < kHistoryBytes ? EveryRunEnds(kAccessError, kWriteNewRecord)
                                          : EveryRunEnds(kAccessError, WriteRotatedRecord(1));
  } else {
    ends = "every run ends with \"" + std::string(kAccessError) + "\" while reading it";
  }
  AddProblem(report, "Keldrix.dat",
             UserNamed(user) + " cannot " +
                 (missing.starts_with("search") ? "reach" : ShownText(missing)) + " it: " + ends +
                 "; no caller is recorded");
}

// Keldrix.lck: keldrix-logon opens it for reading to take the lock.
void CheckLockAccess(const SystemUser& user, CheckReport& report) {
  std::string missing;
  if (AccessOf(user, kLockFileName, true, false, &missing) != UserAccess::kRefused) return;
  AddProblem(report, std::string(kLockFileName),
             UserNamed(user) + " cannot read it (" + ShownText(missing) +
                 "): keldrix-logon ends with \"cannot lock the directory\" and runs nothing; "
                 "give it to that user (chown " +
                 ShownText(user.Name) + " Keldrix.lck), never remove it");
}

// The scene, and the screens beside it: written by every recorded run.
void CheckSceneAccess(const SystemUser& user, const NodeConfig& config, CheckReport& report) {
  if (!config.HasScenePath || !ScenePathFailure(config.ScenePath).empty()) return;
  const std::string native = HostPathFor(user, config.ScenePath);
  std::string missing;
  const std::string who = UserNamed(user);
  const UserAccess scene = AccessOf(user, native, false, true, &missing);
  if (scene == UserAccess::kRefused) {
    AddProblem(report, ShownText(native),
               who + " cannot write the scene (" + ShownText(missing) +
                   "): " + EveryRunEnds(kAccessError, kOpenScene));
  }
  const std::size_t slash = native.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  const bool screens =
      AccessOf(user, ScreenPath(native, ".ANS"), false, false, &missing) != UserAccess::kMissing ||
      AccessOf(user, ScreenPath(native, ".ASC"), false, false, &missing) != UserAccess::kMissing;
  // The scene beside keldrix's files is in the directory checked above.
  if (directory == "." || (scene != UserAccess::kMissing && !screens) ||
      AccessOf(user, directory, false, true, &missing) != UserAccess::kRefused) {
    return;
  }
  AddProblem(report, ShownText(directory),
             who + " cannot write the scene's directory (" + ShownText(missing) + "): " +
                 (scene == UserAccess::kMissing
                      ? EveryRunEnds(kAccessError, kOpenScene)
                      : std::string("keldrix-logon -t cannot write the screens beside the scene")));
}

// A file of the node as a run as `user` reaches it, by the rule of trusted paths: a directory,
// link or second name that another user may have made is refused, as a file without access is.
// Whether it passed.
bool CheckTrusted(const SystemUser& user, const std::string& where, std::string_view path,
                  bool owned_file, std::string_view then, CheckReport& report) {
  std::string native;
  std::string why;
  if (TrustFor(user, path, owned_file, &native, &why) != UserTrust::kUntrusted) return true;
  AddProblem(report, where,
             "keldrix, run as " + UserNamed(user) + ", refuses it: " + ShownText(why) +
                 ", and only the directories, links and files of that user and of root, and "
                 "files of one name, are trusted, so that no other user can make keldrix write "
                 "or show a file of that user's: " +
                 std::string(then) +
                 "; give what is another user's to that user or to root, or remove what "
                 "another user put there");
  return false;
}

// How every run ends at `action` when the rule refuses its file.
std::string EveryRunRefuses(ActionPlace action) {
  return "every run ends with \"" + std::string(kAccessError) + "\" at " + FailureAddress(action);
}

// Every file of the node by that rule, and the lock that every node takes.
void CheckTrustedPaths(const SystemUser& user, const NodeConfig& config, CheckReport& report) {
  // The directory first: when it fails, so does every file in it.
  if (!CheckTrusted(user, "this directory", ".", false,
                    "every run ends with \"" + std::string(kAccessError) + "\"", report)) {
    return;
  }
  if (!config.Unreadable) {
    CheckTrusted(user, "KELDRIX.CFG", kConfigFileName, true,
                 EveryRunRefuses(kCreateConfig) + " and leaves it as it is", report);
  }
  CheckTrusted(user, std::string(kHistoryFileName), kHistoryFileName, false,
               EveryRunRefuses(kOpenHistoryToAppend), report);
  CheckTrusted(user, std::string(kLockFileName), kLockFileName, false,
               "keldrix-logon refuses to lock the directory and runs nothing", report);
  unsigned mode = 0;
  if (OthersMayOpen(HostPathFor(user, kLockFileName), &mode)) {
    char bits[8];
    std::snprintf(bits, sizeof bits, "%04o", mode);
    AddProblem(report, std::string(kLockFileName),
               std::string("other users may open it (mode ") + bits +
                   "), and so hold it (flock -s) and make every node wait for it and give up: "
                   "chmod 600 Keldrix.lck (keldrix-logon makes it 0600 whenever it takes the "
                   "lock), and never remove it");
  }
  if (config.HasScenePath && ScenePathFailure(config.ScenePath).empty()) {
    CheckTrusted(user, ShownText(HostPathFor(user, config.ScenePath)), config.ScenePath, false,
                 EveryRunRefuses(kOpenScene), report);
  }
}

}  // namespace

Hazard RootNodeUnjudged() {
  return {"this directory",
          "it belongs to root, and the check runs as root with no --user, so whose access to "
          "judge is not known: a BBS that runs keldrix-logon as its own user fails every call "
          "in a directory of root's (\"cannot lock the directory\"); name the BBS's user with "
          "--user NAME, or run the check as that user (sudo -u NAME keldrix-view check)"};
}

void CheckUserAccess(const SystemUser& user, const NodeConfig& config, CheckReport& report) {
  std::string missing;
  if (AccessOf(user, ".", true, true, &missing) == UserAccess::kUnknown) {
    report.Notes.push_back("whether " + UserNamed(user) +
                           " can read and write these files is not checked on this system");
    return;
  }
  if (user.Id == 0) {
    report.Notes.push_back(
        "the BBS's user checked for is root, who may read and write every file: when the BBS "
        "runs keldrix as another user, name that user with --user NAME");
  }
  CheckDirectoryAccess(user, report);
  CheckConfigAccess(user, config, report);
  CheckHistoryAccess(user, report);
  CheckLockAccess(user, report);
  CheckSceneAccess(user, config, report);
  CheckTrustedPaths(user, config, report);
}

}  // namespace keldrix::view
