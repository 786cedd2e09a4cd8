// The two fonts of the scene: the 8 by 8 bitmap font (a Linux console font in PSF form) and the
// triplex stroke font (a Hershey font).
#ifndef KELDRIX_TOOLS_VIEW_FONTS_H_
#define KELDRIX_TOOLS_VIEW_FONTS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct hershey_font;

namespace keldrix::view {

// 256 glyphs of 8 rows, one per byte of code page 437; the top bit of a row is its left pixel.
struct BitmapFont {
  std::array<std::array<std::uint8_t, 8>, 256> Glyphs{};
};

// Loads an 8-pixel-high PSF font (version 1 or 2, plain or gzip-compressed) and arranges its
// glyphs by code page 437 through the font's Unicode table. A character that the font lacks
// is drawn as a hollow box. Returns false and sets `error` when the file cannot be used.
bool LoadBitmapFont(const std::string& path, BitmapFont& font, std::string& error);

// A stroke glyph: polylines in font units, x from the glyph's left edge, y upward from the
// baseline.
struct StrokeGlyph {
  int Width = 0;  // the advance
  std::vector<std::vector<std::pair<int, int>>> Paths;
};

struct StrokeFont {
  std::array<StrokeGlyph, 256> Glyphs;
};

// Loads a Hershey font in .jhf form through libhersheyfont.
bool LoadStrokeFont(const std::string& path, StrokeFont& font, std::string& error);

// The fonts compiled in: the paths that the build found.
struct SceneFonts {
  BitmapFont Bitmap;
  StrokeFont Stroke;
};
bool LoadSceneFonts(SceneFonts& fonts, std::string& error);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_FONTS_H_
