// The picture calls of a build without libpng (Windows): the scene command says it is not there.
#include "png_file.h"

namespace keldrix::view {

NoPictures PicturesUnavailable() {
  return {
      "scene is not in the Windows build of keldrix-view, which cannot write PNG pictures: "
      "draw the scene with keldrix-view on Linux",
      "      Not in the Windows build, which cannot write PNG pictures: draw the scene with\n"
      "      keldrix-view on Linux.\n"};
}

bool WritePng(const std::string&, const Screen&, std::string& error) {
  error = PicturesUnavailable().Message;
  return false;
}

}  // namespace keldrix::view
