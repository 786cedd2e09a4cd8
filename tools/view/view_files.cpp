#include "view_files.h"

namespace keldrix::view {

bool SceneTooLarge(const WholeFile& scene) { return scene.Length > kLargestScene; }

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
