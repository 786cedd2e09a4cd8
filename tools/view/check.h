// What would look wrong on a caller's screen: read from a node directory's configuration,
// history and scene without changing any of them.
#ifndef KELDRIX_TOOLS_VIEW_CHECK_H_
#define KELDRIX_TOOLS_VIEW_CHECK_H_

#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "history/caller_record.h"
#include "platform/files.h"
#include "platform/user_access.h"

namespace keldrix::view {

// What check finds in one file. A problem harms callers or the history: a run that fails, a
// scene that shows nothing or the wrong callers, RIPscrip commands or a font gone astray. The
// rest are notes: worth knowing, but the scene is what keldrix means it to be (glyphs of code
// page 437, a name that touches the next column, a title past the bar's border).
struct Hazard {
  std::string Where;  // the file and its line or record
  std::string What;   // what is wrong and what the caller sees
  bool Problem = true;
};

struct CheckReport {
  std::vector<Hazard> Problems;
  std::vector<std::string> Notes;  // "where: what" of the notes of the files, and facts
};

// The title's text starts at (110, 70); its right end stays inside the title bar, whose border
// is at x 610.
inline constexpr int kTitleLeft = 110;
inline constexpr int kTitleTop = 70;
inline constexpr int kTitleRightmost = 609;
// A caller's name starts at x 50: 20 characters of 8 pixels reach "Calling From" at x 210.
inline constexpr int kNameLeft = 50;
// A location starts at x 320; "At" starts at x 450, 16 characters of 8 pixels further on.
inline constexpr int kLocationLeft = 320;
inline constexpr std::size_t kLocationFits = 16;

// The BBS name, line 1 of the configuration.
std::vector<Hazard> CheckBbsName(std::string_view bbs_name, const SceneFonts& fonts);

// Record `number` (1 to 10) of the history.
std::vector<Hazard> CheckRecord(std::size_t number, const CallerRecord& record);

// A scene file called `name`.
std::vector<Hazard> CheckScene(std::string_view name, std::string_view scene,
                               const SceneFonts& fonts);

// The scene path as keldrix writes to it: the spaces and dots that end each name of the path
// dropped, as Windows does ("." and ".." stay).
std::string WrittenPath(std::string_view scene_path);

// Spaces at the start or the end of the scene path, line 2 of the configuration.
std::vector<Hazard> CheckScenePathEnds(std::string_view scene_path);

// The lines of KELDRIX.CFG that the other checks are given: the defaults that keldrix would
// write when there is no file, and whether line 2 was read at all.
struct NodeConfig {
  std::string BbsName;
  std::string ScenePath;
  bool HasScenePath = true;
  bool Unreadable = false;  // KELDRIX.CFG is there but cannot be read
};

// Each check reads one file of the node directory that is the current directory, found as the
// program finds it, and adds what it finds to `report`.
NodeConfig CheckConfigFile(const SceneFonts& fonts, CheckReport& report);  // KELDRIX.CFG
void CheckHistoryFile(CheckReport& report);                                // Keldrix.dat
// The scene at line 2 of `config`: its path, its texts, and whether it is the scene that
// keldrix writes from Keldrix.dat and the BBS name now (empty, cut short or older than the
// history is a problem).
void CheckSceneFile(const NodeConfig& config, const SceneFonts& fonts, CheckReport& report);
// The ANSI and text screens that keldrix-logon -t writes beside the scene, when they are there:
// the same for them.
void CheckScreenFiles(const NodeConfig& config, CheckReport& report);

// Whether `user`, the user the BBS runs keldrix as, can read and write the directory and each
// of keldrix's files there and the scene, and what a run then does when it cannot.
void CheckUserAccess(const SystemUser& user, const NodeConfig& config, CheckReport& report);

// The problem of a directory that belongs to root, checked by root with no --user: whether the
// BBS's user can use it is not known, and no such node is ever given the all-clear.
Hazard RootNodeUnjudged();

// The checks, one after the other; the scene's and the screens' only when KELDRIX.CFG has a
// line 2, the user's access only when `user` is given.
CheckReport CheckNode(const SceneFonts& fonts, const SystemUser* user);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_CHECK_H_
