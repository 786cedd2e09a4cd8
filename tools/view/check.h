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

namespace keldrix::view {

struct Hazard {
  std::string Where;  // the file and its line or record
  std::string What;   // what is wrong and what the caller sees
};

struct CheckReport {
  std::vector<Hazard> Hazards;
  std::vector<std::string> Notes;  // facts worth knowing that harm no caller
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
};

// Each check reads one file of the node directory that is the current directory, found as the
// program finds it, and adds what it finds to `report`.
NodeConfig CheckConfigFile(const SceneFonts& fonts, CheckReport& report);  // KELDRIX.CFG
void CheckHistoryFile(CheckReport& report);                                // Keldrix.dat
void CheckSceneFile(const std::string& scene_path, const SceneFonts& fonts,
                    CheckReport& report);  // the scene at `scene_path`, line 2 of KELDRIX.CFG

// The three checks, one after the other; the scene's only when KELDRIX.CFG has a line 2.
CheckReport CheckNode(const SceneFonts& fonts);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_CHECK_H_
