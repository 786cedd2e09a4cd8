// The two fonts of the scene: the 8 by 8 bitmap font (the BGI default font, as Free Pascal's graph
// unit holds it) and the triplex stroke font (a Hershey font). Both are built in: the build
// makes their tables from the files of Debian packages (make_font_tables.cmake).
#ifndef KELDRIX_TOOLS_VIEW_FONTS_H_
#define KELDRIX_TOOLS_VIEW_FONTS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keldrix::view {

// 256 glyphs of 8 rows, one per byte of code page 437; the top bit of a row is its left pixel.
struct BitmapFont {
  std::array<std::array<std::uint8_t, 8>, 256> Glyphs{};
};

// The built-in 8 by 8 font, the terminals' own: code 0 blank, the others the glyphs of code page
// 437.
BitmapFont DefaultBitmapFont();

// A stroke glyph in the units of the terminal's triplex font: polylines with x from the glyph's
// origin and y upward from the baseline, and the advance.
struct StrokeGlyph {
  int Width = 0;  // the advance
  std::vector<std::vector<std::pair<double, double>>> Paths;
};

// The triplex font as a terminal draws it: 256 glyphs by code page 437, and the heights of the
// capitals' top and of the descenders' bottom (below the baseline: negative).
struct StrokeFont {
  std::array<StrokeGlyph, 256> Glyphs;
  int CapitalTop = 24;
  int Descender = -7;
};

// The advances of the terminal's triplex font, codes 32 to 254, in font units; other codes
// have none.
int TriplexAdvance(unsigned char code);

// Reads a Hershey font from the text of its .jhf file (its glyphs are codes 32 to 126) and
// places each glyph as the terminal's triplex font places its own: its leftmost stroke at the
// origin (the digit 1 two units right of it), its advance the terminal's. Codes that the
// Hershey font lacks advance without strokes. Returns false and sets `error` when the text is
// no such font.
bool LoadHersheyTriplex(std::string_view jhf, StrokeFont& font, std::string& error);

// Loads a stroke font in the Borland format (a .CHR file; see keldrix-view(1)), as terminals
// draw it: its own strokes, advances and heights.
bool LoadChrFont(std::string_view bytes, StrokeFont& font, std::string& error);

// The fonts built in, or, when `fonts_dir` is given, the
// triplex font of a terminal's installation from its TRIP.CHR file, found as keldrix finds its
// files.
struct SceneFonts {
  BitmapFont Bitmap;
  StrokeFont Stroke;
};
bool LoadSceneFonts(SceneFonts& fonts, std::string& error, const std::string& fonts_dir = "");

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_FONTS_H_
