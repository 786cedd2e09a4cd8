#include "scene_render.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "scene_painting.h"
#include "textfile/cp437.h"

namespace keldrix::view {

const std::array<std::array<std::uint8_t, 3>, 16> kEgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

bool Refuse(Painting& p, const RipCommand& c, const std::string& why) {
  std::string shown = ShownText(c.Args.substr(0, 40));
  if (c.Args.size() > 40) shown += "...";
  p.Notes.emplace_back(c.Line, "line " + std::to_string(c.Line) + ": command |" +
                                   ShownText(c.Name) + shown + " " + why + "; not drawn");
  return false;
}

std::optional<std::vector<int>> Numbers(Painting& p, const RipCommand& c,
                                        const std::vector<int>& widths) {
  std::string why;
  auto a = SplitArgs(c, widths, false, &why);
  if (!a) {
    Refuse(p, c, why);
    return std::nullopt;
  }
  return a->Numbers;
}

std::optional<CommandArgs> Args(Painting& p, const RipCommand& c, const std::vector<int>& widths) {
  std::string why;
  auto a = SplitArgs(c, widths, true, &why);
  if (!a) Refuse(p, c, why);
  return a;
}

namespace {

// Line styles 0-3: solid, dotted, centre line, dashed; style 4 takes the user pattern.
constexpr std::array<std::uint16_t, 4> kLinePatterns = {0xFFFF, 0xCCCC, 0xF878, 0xF8F8};

// *: the screen cleared, the viewport and the text window the whole screen again.
bool ResetScreen(Painting& p) {
  std::fill(Pixels(p).begin(), Pixels(p).end(), 0);
  p.View = {};
  p.Window = {};
  return true;
}

// w: the text window, in character cells of the 8 by 8 font; the cursor goes to its top left.
bool SetTextWindow(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2, 2, 2, 2, 1, 1});
  if (!a) return false;
  TextWindow w;
  w.X0 = std::min(a->at(0), 79);
  w.Y0 = std::min(a->at(1), 42);
  w.X1 = std::clamp(a->at(2), w.X0, 79);
  w.Y1 = std::clamp(a->at(3), w.Y0, 42);
  w.Wrap = a->at(4) != 0;
  w.Column = w.X0;
  w.Row = w.Y0;
  p.Window = w;
  return true;
}

// v: the viewport.
bool SetViewport(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2, 2, 2, 2});
  if (!a) return false;
  p.View.X0 = std::min(a->at(0), kScreenWidth - 1);
  p.View.Y0 = std::min(a->at(1), kScreenHeight - 1);
  p.View.X1 = std::min(a->at(2), kScreenWidth - 1);
  p.View.Y1 = std::min(a->at(3), kScreenHeight - 1);
  return true;
}

// e: the viewport cleared.
bool EraseViewport(Painting& p) {
  const Viewport& v = p.View;
  for (int y = v.Y0; y <= v.Y1; ++y) {
    if (v.X0 > v.X1) break;
    std::fill_n(Pixels(p).begin() + y * kScreenWidth + v.X0, v.X1 - v.X0 + 1, 0);
  }
  return true;
}

// c: the colour of lines and text.
bool SetColour(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2});
  if (!a) return false;
  p.Colour = a->at(0) & 15;
  return true;
}

// W: the write mode, copy or XOR.
bool SetWriteMode(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2});
  if (!a) return false;
  p.Xor = a->at(0) == 1;
  return true;
}

// =: the line style, its user pattern and the thickness.
bool SetLineStyle(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2, 4, 2});
  if (!a) return false;
  const int style = a->at(0);
  p.LinePattern =
      style == 4 ? static_cast<std::uint16_t>(a->at(1)) : kLinePatterns[style < 4 ? style : 0];
  p.Thickness = a->at(2) >= 3 ? 3 : 1;
  return true;
}

// S: the fill pattern and colour.
bool SetFillStyle(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2, 2});
  if (!a) return false;
  if (a->at(0) >= static_cast<int>(kFillPatterns.size())) {
    return Refuse(p, c, "fill pattern " + std::to_string(a->at(0)) + " is not a standard one");
  }
  p.FillPattern = kFillPatterns[a->at(0)];
  p.FillColour = a->at(1) & 15;
  return true;
}

// Y: the font, the direction and the size.
bool SetFontStyle(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2, 2, 2, 2});
  if (!a) return false;
  if (a->at(0) > 1) {
    return Refuse(p, c,
                  "font " + std::to_string(a->at(0)) +
                      " is not drawn; its text is drawn in the triplex font");
  }
  p.Text.Font = a->at(0);
  p.Text.Direction = a->at(1) == 1 ? 1 : 0;
  // The 8 by 8 font takes any size (0 draws as 1), the stroke font 1 to 10.
  p.Text.Size = a->at(2);
  p.Text.BitmapScale = std::max(1, p.Text.Size);
  return true;
}

// R, L and B: a rectangle, a line or a filled bar between two corners.
bool DrawShape(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2, 2, 2, 2});
  if (!a) return false;
  const int x0 = a->at(0), y0 = a->at(1), x1 = a->at(2), y1 = a->at(3);
  if (c.Name == "L") {
    Line(p, x0, y0, x1, y1);
  } else if (c.Name == "R") {
    Rectangle(p, x0, y0, x1, y1);
  } else {
    Bar(p, x0, y0, x1, y1);
  }
  return true;
}

// F: a flood fill to a border colour.
bool DrawFloodFill(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2, 2, 2});
  if (!a) return false;
  FloodFill(p, a->at(0), a->at(1), a->at(2) & 15);
  return true;
}

// @: text at a point in the current colour.
bool DrawText(Painting& p, const RipCommand& c) {
  auto a = Args(p, c, {2, 2});
  if (!a) return false;
  Text(p, a->Numbers[0], a->Numbers[1], a->Text, p.Colour);
  return true;
}

// 1B: the style of the buttons to come; colours are taken as the 16 of the palette.
bool SetButtonStyle(Painting& p, const RipCommand& c) {
  auto a = Numbers(p, c, {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 6});
  if (!a) return false;
  const std::vector<int>& v = *a;
  p.Button = {v[0],      v[1],      v[2],      v[3],       v[4],       v[5] & 15, v[6] & 15,
              v[7] & 15, v[8] & 15, v[9] & 15, v[12] & 15, v[13] & 15, v[11]};
  return true;
}

// One command; false when it is not drawn, after saying why.
bool Draw(Painting& p, const RipCommand& c) {
  const std::string& n = c.Name;
  if (n == "*") return ResetScreen(p);
  if (n == "1K" || n == "#") return true;  // mouse fields and the end mark draw nothing
  if (n == "w") return SetTextWindow(p, c);
  if (n == "v") return SetViewport(p, c);
  if (n == "e") return EraseViewport(p);
  if (n == "c") return SetColour(p, c);
  if (n == "W") return SetWriteMode(p, c);
  if (n == "=") return SetLineStyle(p, c);
  if (n == "S") return SetFillStyle(p, c);
  if (n == "Y") return SetFontStyle(p, c);
  if (n == "R" || n == "L" || n == "B") return DrawShape(p, c);
  if (n == "F") return DrawFloodFill(p, c);
  if (n == "@") return DrawText(p, c);
  if (n == "1B") return SetButtonStyle(p, c);
  if (n == "1U") return DrawButton(p, c);
  return Refuse(p, c, "is not a command this viewer draws");
}

// Commands and plain lines in the order of the file, then the notes by line.
void PaintScene(Painting& p, const ParsedScene& scene) {
  std::size_t next_plain = 0;
  auto plain_before = [&](int line) {
    for (; next_plain < scene.Plain.size() && scene.Plain[next_plain].Line < line; ++next_plain) {
      PlainText(p, scene.Plain[next_plain]);
    }
  };
  for (const RipCommand& command : scene.Commands) {
    plain_before(command.Line);
    if (Draw(p, command)) ++p.Result.CommandsDrawn;
  }
  plain_before(std::numeric_limits<int>::max());
  std::stable_sort(p.Notes.begin(), p.Notes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& note : p.Notes) p.Result.NotDrawn.push_back(std::move(note.second));
}

}  // namespace

RenderResult RenderScene(std::string_view scene_bytes, const SceneFonts& fonts) {
  return RenderScene(ParseScene(scene_bytes), fonts);
}

RenderResult RenderScene(const ParsedScene& scene, const SceneFonts& fonts) {
  RenderResult result;
  Painting painting{.Fonts = fonts, .Result = result};
  PaintScene(painting, scene);
  return result;
}

}  // namespace keldrix::view
