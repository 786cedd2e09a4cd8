#include "view_files.h"

namespace keldrix::view {

std::string FileKindText(FileErrorKind kind) {
  switch (kind) {
    case FileErrorKind::kMissingFile:
      return "it does not exist";
    case FileErrorKind::kMissingPath:
      return "a directory on its path does not exist";
    case FileErrorKind::kLocked:
      return "it is locked";
    case FileErrorKind::kRefused:
      return "access is refused";
    case FileErrorKind::kNotAFile:
      return "it is a directory, a device or a FIFO, not a file";
    case FileErrorKind::kBadName:
      return "the name cannot be a file name";
    case FileErrorKind::kTooManyFiles:
      return "too many files are open";
    default:
      return "it cannot be read";
  }
}

bool SceneTooLarge(const WholeFile& scene) {
  return scene.Kind == FileErrorKind::kNone && scene.Length > kLargestScene;
}

std::string TooLargeText(std::uint64_t length) {
  // Only a byte past the limit is read: a file that says no more of its length (a device) is
  // over the limit and no more is known.
  const std::string size = length > kLargestScene + 1
                               ? std::to_string(length) + " bytes long"
                               : "over " + std::to_string(kLargestScene) + " bytes long";
  return "it is " + size + ", and keldrix writes no scene over " + std::to_string(kLargestScene) +
         " bytes unless its BBS name is over " +
         std::to_string(kLargestScene - kSceneBesidesBbsName) + " bytes";
}

}  // namespace keldrix::view
