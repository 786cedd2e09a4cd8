// The files keldrix-view reads, read as keldrix finds its files (through the platform's
// FileOpen) and never more of them than it needs.
#ifndef KELDRIX_TOOLS_VIEW_VIEW_FILES_H_
#define KELDRIX_TOOLS_VIEW_VIEW_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "textfile/try_file.h"

namespace keldrix::view {

// keldrix writes at most 1,803 bytes of scene besides the BBS name (883 of fixed text, and ten
// rows of fields whose every byte may be escaped): a scene over 4,096 bytes is one of a BBS name
// of over 2,293 bytes, which no title bar shows, or not one of keldrix.
inline constexpr std::size_t kLargestScene = 4096;
inline constexpr std::size_t kSceneBesidesBbsName = 1803;

// How much of a scene is read: one byte past the largest that is drawn or checked.
inline constexpr std::size_t kSceneReadLimit = kLargestScene + 1;

// True when `scene`, read whole with kSceneReadLimit, is larger than any scene that is drawn.
bool SceneTooLarge(const WholeFile& scene);

// Why a scene of `length` bytes (WholeFile::Length) is not drawn, as the end of a sentence.
std::string TooLargeText(std::uint64_t length);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_VIEW_FILES_H_
