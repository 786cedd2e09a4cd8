// The RIPscrip scene of the last ten callers: 17 lines, the current caller on top.
#ifndef KELDRIX_SCENE_RIP_SCENE_H_
#define KELDRIX_SCENE_RIP_SCENE_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "history/caller_record.h"
#include "input/config_file.h"

namespace keldrix {

inline constexpr std::size_t kSceneLines = 17;

// The slot that each caller row shows, top to bottom: the current caller, then the stored
// records from the most recent (10) down to record 2. Slot 1, the record the rotation drops,
// is never shown.
inline constexpr std::array<std::size_t, 10> kRowSlots = {0, 10, 9, 8, 7, 6, 5, 4, 3, 2};

// The title's fixed start; the BBS name follows it.
inline constexpr std::string_view kTitleStart = "The Last Ten Callers To ";

// The lines of a scene, each without its CR LF.
using RipSceneLines = std::array<std::string, kSceneLines>;

// The 17 lines of the scene for `slots` and `bbs_name`; the same inputs always give the same
// lines.
RipSceneLines BuildRipScene(const HistorySlots& slots, std::string_view bbs_name);

// Where `scene_path` first holds a byte that no MS-DOS name may hold: a wildcard (* ?), one of
// < > | " or a control byte; npos when it holds none.
std::size_t ForbiddenPathByte(std::string_view scene_path);

// The failure that `scene_path` meets before any file is opened ("Bad file name or number" when
// empty, "Bad file name" for a ForbiddenPathByte or a path longer than any platform opens), or "".
std::string_view ScenePathFailure(std::string_view scene_path);

// Checks the configured scene path, then writes the lines of BuildRipScene afresh at it.
void WriteRipScene(const HistorySlots& slots, const ConfigLines& config);

}  // namespace keldrix

#endif  // KELDRIX_SCENE_RIP_SCENE_H_
