// The files keldrix-view reads, read as keldrix finds its files (through the platform's
// FileOpen) and never more of them than it needs.
#ifndef KELDRIX_TOOLS_VIEW_VIEW_FILES_H_
#define KELDRIX_TOOLS_VIEW_VIEW_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace keldrix::view {

// keldrix writes at most 1,803 bytes of scene besides the BBS name (883 of fixed text, and ten
// rows of fields whose every byte may be escaped): a scene over 4,096 bytes is one of a BBS name
// of over 2,293 bytes, which no title bar shows, or not one of keldrix.
inline constexpr std::size_t kLargestScene = 4096;
inline constexpr std::size_t kSceneBesidesBbsName = 1803;

// Why a file cannot be read, as the end of a sentence: "it does not exist".
std::string FileKindText(FileErrorKind kind);

struct SceneFile {
  FileErrorKind Kind = FileErrorKind::kNone;  // of the open, or of the read when Opened
  bool Opened = false;
  std::string Bytes;         // at most kLargestScene + 1 of them
  std::uint64_t Length = 0;  // of the whole file
  bool TooLarge() const { return Kind == FileErrorKind::kNone && Length > kLargestScene; }
};

// Reads the scene at `path`, which may be written as line 2 of KELDRIX.CFG holds it.
SceneFile ReadSceneFile(std::string_view path);

// Why a scene of `length` bytes (SceneFile::Length) is not drawn, as the end of a sentence.
std::string TooLargeText(std::uint64_t length);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_VIEW_FILES_H_
