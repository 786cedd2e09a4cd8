// What the drawing of a scene keeps from one command to the next, and the operations that draw
// on it, shared by the files of the renderer: shapes and fills (scene_shapes.cpp), text in
// both fonts and the text window (scene_text.cpp), buttons (scene_button.cpp) and the commands
// (scene_render.cpp).
#ifndef KELDRIX_TOOLS_VIEW_SCENE_PAINTING_H_
#define KELDRIX_TOOLS_VIEW_SCENE_PAINTING_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts.h"
#include "scene_parse.h"
#include "scene_render.h"

namespace keldrix::view {

// An 8 by 8 fill pattern, a row a byte, its top bit left: a set bit takes the fill colour, a
// clear one colour 0.
using Pattern = std::array<std::uint8_t, 8>;

// The standard fill patterns 0-11.
inline constexpr std::array<Pattern, 12> kFillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 0 empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // 1 solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // 2 lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // 3 light slashes
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},  // 4 thick slashes
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},  // 5 thick backslashes
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},  // 6 light backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // 7 hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // 8 cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // 9 interleaved
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // 10 widely spaced dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // 11 closely spaced dots
}};

// The viewport, in screen coordinates, corners included: drawing is relative to its top left
// and cut at its edges.
struct Viewport {
  int X0 = 0, Y0 = 0, X1 = kScreenWidth - 1, Y1 = kScreenHeight - 1;
};

// The text window, in character cells (80 by 43 on the screen), corners included, and its
// cursor.
struct TextWindow {
  int X0 = 0, Y0 = 0, X1 = 79, Y1 = 42;
  bool Wrap = true;
  int Column = 0, Row = 0;
  int Columns() const { return X1 - X0 + 1; }
  int Rows() const { return Y1 - Y0 + 1; }
};

// The font style: font 0 is the 8 by 8 font, font 1 the stroke font; direction 0 runs right,
// 1 up.
struct TextStyle {
  int Font = 0, Direction = 0, Size = 1;
  int BitmapScale = 1;  // pixels per dot of the 8 by 8 font: the size, 0 drawn as 1
};

// The style of the buttons to come.
struct ButtonStyle {
  int Width = 0;
  int Height = 0;
  int Orientation = 2;
  int Flags = 0;
  int Bevel = 0;
  int LabelColour = 15;
  int ShadowColour = 0;
  int Bright = 15;
  int Dark = 8;
  int Surface = 7;
  int Underline = 15;
  int Corner = 7;
  int Flags2 = 0;
};

// Flood fills: the number of the latest, the pixels each has taken (by its number), and the
// spans still to look at.
struct FillWork {
  std::uint16_t Number = 0;
  std::vector<std::uint16_t> Taken;
  std::vector<std::pair<int, int>> Seeds;
};

struct Painting {
  const SceneFonts& Fonts;
  RenderResult& Result;
  std::vector<std::pair<int, std::string>> Notes{};  // by line, then in the order found
  Viewport View{};
  int Colour = 15;
  bool Xor = false;
  std::uint16_t LinePattern = 0xFFFF;
  int Thickness = 1;
  Pattern FillPattern = kFillPatterns[1];
  int FillColour = 15;
  TextStyle Text{};
  TextWindow Window{};
  ButtonStyle Button{};
  FillWork Fill{};
};

inline std::vector<std::uint8_t>& Pixels(Painting& p) { return p.Result.Picture.Pixels; }

// What is not drawn (scene_render.cpp). Refuse says why a command is not drawn and returns
// false; Numbers and Args split a command's parameters, or say why not and return nothing.
bool Refuse(Painting& p, const RipCommand& c, const std::string& why);
std::optional<std::vector<int>> Numbers(Painting& p, const RipCommand& c,
                                        const std::vector<int>& widths);
std::optional<CommandArgs> Args(Painting& p, const RipCommand& c, const std::vector<int>& widths);

// Shapes (scene_shapes.cpp), in viewport coordinates unless said otherwise.

// A pixel, clipped to the viewport; drawn in the write mode when `may_xor`.
void Plot(Painting& p, int x, int y, int colour, bool may_xor = false);
// A line in the current colour, line style and thickness.
void Line(Painting& p, int x0, int y0, int x1, int y1);
// A stroke of a glyph of the stroke font: a solid line one pixel wide in `colour`.
void StrokeLine(Painting& p, int x0, int y0, int x1, int y1, int colour);
void Rectangle(Painting& p, int x0, int y0, int x1, int y1);
// A bar in the fill style.
void Bar(Painting& p, int x0, int y0, int x1, int y1);
void SolidBox(Painting& p, long long x0, long long y0, long long x1, long long y1, int colour);
// A box in screen coordinates, cut at the screen's edges.
void SolidScreenBox(Painting& p, int x0, int y0, int x1, int y1, int colour);
// Fills the area around (x, y) that pixels of the border colour enclose, in the fill style.
void FloodFill(Painting& p, int x, int y, int border);

// Text (scene_text.cpp).

// A length in font units, scaled to pixels and cut toward zero.
long long Scaled(double units, double scale);
// Pixels per font unit of the stroke font at text size `size`.
double StrokeScale(int size);
// The width of `text` in the stroke font at the current size before it is cut to whole pixels:
// the sum of its characters' widths times the scale.
double UncutStrokeWidth(const Painting& p, std::string_view text);

// Text at (x, y), its top left corner, in the current font; only the strokes are drawn.
void Text(Painting& p, int x, int y, std::string_view text, int colour);
// The width and height of text in the current font and size.
int TextWidth(const Painting& p, std::string_view text);
int TextHeight(const Painting& p);
// A line that is not RIPscrip, written in the text window.
void PlainText(Painting& p, const PlainLine& line);

// The button (scene_button.cpp): the 1U command.
bool DrawButton(Painting& p, const RipCommand& c);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_SCENE_PAINTING_H_
