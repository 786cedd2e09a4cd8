// The RIPscrip scene of the last ten callers: 17 lines, the current caller on top.
#ifndef KELDRIX_SCENE_RIP_SCENE_H_
#define KELDRIX_SCENE_RIP_SCENE_H_

#include <string>
#include <string_view>

#include "history/caller_record.h"

namespace keldrix {

// A field as the scene shows it: trailing spaces removed, CR and LF turned into spaces, and a
// backslash put before every backslash, vertical bar and exclamation mark.
std::string SceneText(std::string_view field);

// Writes the scene afresh at `scene_path`.
void WriteRipScene(const HistorySlots& slots, const std::string& bbs_name,
                   const std::string& scene_path);

}  // namespace keldrix

#endif  // KELDRIX_SCENE_RIP_SCENE_H_
