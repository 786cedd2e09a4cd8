// Drawing a RIPscrip scene on the 640 by 350 screen of a terminal in its 16-colour EGA
// palette.
#ifndef KELDRIX_TOOLS_VIEW_SCENE_RENDER_H_
#define KELDRIX_TOOLS_VIEW_SCENE_RENDER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "scene_parse.h"

namespace keldrix::view {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;

// The default palette: {red, green, blue} of colours 0 to 15.
extern const std::array<std::array<std::uint8_t, 3>, 16> kEgaPalette;

// One colour number (0-15) per pixel, row by row from the top left.
struct Screen {
  std::vector<std::uint8_t> Pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight, 0);
  std::uint8_t At(int x, int y) const { return Pixels[y * kScreenWidth + x]; }
};

// What the drawing left out: one plain sentence each, with the line of the file.
struct RenderResult {
  Screen Picture;
  int CommandsDrawn = 0;
  std::vector<std::string> NotDrawn;
};

RenderResult RenderScene(std::string_view scene_bytes, const SceneFonts& fonts);
// The same, for a scene already parsed.
RenderResult RenderScene(const ParsedScene& scene, const SceneFonts& fonts);

// The width in pixels of `text` in the stroke font at size 1, as the title is drawn: the sum of
// the characters' advances.
int StrokeTextWidth(std::string_view text, const SceneFonts& fonts);

// Where the strokes of `text` in the stroke font at size 1 end on the right, in pixels from the
// text's start (its last lit column), or -1 when it lights none.
long long StrokeTextRightEnd(std::string_view text, const SceneFonts& fonts);

// The same, for one character drawn at `origin`; and its advance at size 1.
long long StrokeCharRightEnd(unsigned char c, long long origin, const SceneFonts& fonts);
int StrokeAdvance(unsigned char c, const SceneFonts& fonts);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_SCENE_RENDER_H_
