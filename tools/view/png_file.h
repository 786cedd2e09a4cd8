// PNG files of the screen: written with a 16-colour palette, read back as RGB.
#ifndef KELDRIX_TOOLS_VIEW_PNG_FILE_H_
#define KELDRIX_TOOLS_VIEW_PNG_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "scene_render.h"

namespace keldrix::view {

// In a build that cannot write pictures (the Windows build, which has no libpng), the scene
// command's message and the lines of the help that say so; both nullptr where it can.
struct NoPictures {
  const char* Message = nullptr;
  const char* HelpLines = nullptr;
};
NoPictures PicturesUnavailable();

// Writes the screen as a 4-bit palette PNG in the EGA palette; the same screen always gives
// the same bytes. Returns false and sets `error` on failure.
bool WritePng(const std::string& path, const Screen& screen, std::string& error);

struct RgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Rgb;  // three bytes a pixel, row by row
};

// Reads any PNG as 8-bit RGB.
bool ReadPng(const std::string& path, RgbImage& image, std::string& error);

RgbImage ScreenToRgb(const Screen& screen);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_PNG_FILE_H_
