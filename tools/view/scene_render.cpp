#include "scene_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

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

namespace {

using Pattern = std::array<std::uint8_t, 8>;

// The standard fill patterns 0-11; a set bit takes the fill colour, a clear one colour 0.
constexpr std::array<Pattern, 12> kFillPatterns = {{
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
    {0x88, 0x00, 0x88, 0x00, 0x88, 0x00, 0x88, 0x00},  // 11 closely spaced dots
}};

// Line styles 0-3: solid, dotted, centre line, dashed; style 4 takes the user pattern.
constexpr std::array<std::uint16_t, 4> kLinePatterns = {0xFFFF, 0xCCCC, 0xF878, 0xF8F8};

// The stroke font at size 1: font units to pixels, and the height above the baseline that the
// top of a text stands at (in font units).
constexpr double kStrokeScale = 0.6;
constexpr int kStrokeTop = 25;

// Button flags.
constexpr int kFlagClipboard = 1;
constexpr int kFlagChisel = 8;
constexpr int kFlagRecess = 16;
constexpr int kFlagDropShadow = 32;
constexpr int kFlagIcon = 128;
constexpr int kFlagBevel = 512;
constexpr int kFlagUnderlineHotKey = 2048;
constexpr int kFlagSunken = 32768;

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
};

class Painter {
 public:
  Painter(const SceneFonts& fonts, RenderResult& result) : fonts_(fonts), result_(result) {}

  void Run(const ParsedScene& scene) {
    for (const RipCommand& command : scene.Commands) {
      if (Draw(command)) ++result_.CommandsDrawn;
    }
    for (const PlainLine& line : scene.Plain) {
      std::string shown = ShownText(line.Text);
      if (line.Text.size() > 60) shown = ShownText(line.Text.substr(0, 60)) + "...";
      notes_.emplace_back(line.Line, "line " + std::to_string(line.Line) +
                                         ": text that is not a RIPscrip command, \"" + shown +
                                         "\", goes to the terminal's text window; it is not drawn");
    }
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& note : notes_) result_.NotDrawn.push_back(std::move(note.second));
  }

  int TextWidth(std::string_view text, int font, int size) const {
    if (font == 0) return static_cast<int>(text.size()) * 8 * size;
    int units = 0;
    for (char c : text) units += fonts_.Stroke.Glyphs[static_cast<unsigned char>(c)].Width;
    return static_cast<int>(std::lround(units * kStrokeScale * size));
  }

 private:
  // Returns false when the command is not drawn, after saying why.
  bool Draw(const RipCommand& c) {
    const std::string& n = c.Name;
    if (n == "*") {
      std::fill(Pixels().begin(), Pixels().end(), 0);
      view_x0_ = 0, view_y0_ = 0, view_x1_ = kScreenWidth - 1, view_y1_ = kScreenHeight - 1;
      return true;
    }
    if (n == "1K" || n == "#") return true;  // mouse fields and the end mark draw nothing
    if (n == "w") return Numbers(c, {2, 2, 2, 2, 1, 1}).has_value();
    if (n == "v") {
      auto a = Numbers(c, {2, 2, 2, 2});
      if (!a) return false;
      view_x0_ = std::min(a->at(0), kScreenWidth - 1);
      view_y0_ = std::min(a->at(1), kScreenHeight - 1);
      view_x1_ = std::min(a->at(2), kScreenWidth - 1);
      view_y1_ = std::min(a->at(3), kScreenHeight - 1);
      return true;
    }
    if (n == "e") {
      for (int y = view_y0_; y <= view_y1_; ++y)
        for (int x = view_x0_; x <= view_x1_; ++x) Pixels()[y * kScreenWidth + x] = 0;
      return true;
    }
    if (n == "c") {
      auto a = Numbers(c, {2});
      if (!a) return false;
      colour_ = a->at(0) & 15;
      return true;
    }
    if (n == "W") {
      auto a = Numbers(c, {2});
      if (!a) return false;
      xor_ = a->at(0) == 1;
      return true;
    }
    if (n == "=") {
      auto a = Numbers(c, {2, 4, 2});
      if (!a) return false;
      const int style = a->at(0);
      line_pattern_ =
          style == 4 ? static_cast<std::uint16_t>(a->at(1)) : kLinePatterns[style < 4 ? style : 0];
      thickness_ = a->at(2) >= 3 ? 3 : 1;
      return true;
    }
    if (n == "S") {
      auto a = Numbers(c, {2, 2});
      if (!a) return false;
      if (a->at(0) >= static_cast<int>(kFillPatterns.size())) {
        return Refuse(c, "fill pattern " + std::to_string(a->at(0)) + " is not a standard one");
      }
      fill_pattern_ = kFillPatterns[a->at(0)];
      fill_colour_ = a->at(1) & 15;
      return true;
    }
    if (n == "Y") {
      auto a = Numbers(c, {2, 2, 2, 2});
      if (!a) return false;
      if (a->at(0) > 1) {
        return Refuse(c, "font " + std::to_string(a->at(0)) +
                             " is not drawn; its text is drawn in the triplex font");
      }
      font_ = a->at(0);
      direction_ = a->at(1) == 1 ? 1 : 0;
      size_ = std::max(1, a->at(2));
      return true;
    }
    if (n == "R" || n == "L" || n == "B") {
      auto a = Numbers(c, {2, 2, 2, 2});
      if (!a) return false;
      const int x0 = a->at(0), y0 = a->at(1), x1 = a->at(2), y1 = a->at(3);
      if (n == "L") {
        Line(x0, y0, x1, y1);
      } else if (n == "R") {
        Rectangle(x0, y0, x1, y1);
      } else {
        Bar(x0, y0, x1, y1);
      }
      return true;
    }
    if (n == "F") {
      auto a = Numbers(c, {2, 2, 2});
      if (!a) return false;
      FloodFill(a->at(0), a->at(1), a->at(2) & 15);
      return true;
    }
    if (n == "@") {
      auto a = SplitArgs(c, {2, 2}, true);
      if (!a) return Malformed(c);
      Text(a->Numbers[0], a->Numbers[1], a->Text, colour_);
      return true;
    }
    if (n == "1B") {
      auto a = Numbers(c, {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 6});
      if (!a) return false;
      const std::vector<int>& v = *a;
      style_ = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[12], v[13]};
      return true;
    }
    if (n == "1U") return Button(c);
    return Refuse(c, "is not a command this viewer draws");
  }

  std::optional<std::vector<int>> Numbers(const RipCommand& c, const std::vector<int>& widths) {
    auto a = SplitArgs(c, widths, false);
    if (!a) {
      Malformed(c);
      return std::nullopt;
    }
    return a->Numbers;
  }

  bool Malformed(const RipCommand& c) { return Refuse(c, "does not have the parameters it takes"); }

  bool Refuse(const RipCommand& c, const std::string& why) {
    std::string shown = ShownText(c.Args.substr(0, 40));
    if (c.Args.size() > 40) shown += "...";
    notes_.emplace_back(c.Line, "line " + std::to_string(c.Line) + ": command |" + c.Name + shown +
                                    " " + why + "; not drawn");
    return false;
  }

  std::vector<std::uint8_t>& Pixels() { return result_.Picture.Pixels; }

  // A pixel in viewport coordinates, clipped to the viewport.
  void Plot(int x, int y, int colour, bool may_xor = false) {
    x += view_x0_;
    y += view_y0_;
    if (x < view_x0_ || x > view_x1_ || y < view_y0_ || y > view_y1_) return;
    std::uint8_t& pixel = Pixels()[y * kScreenWidth + x];
    pixel = static_cast<std::uint8_t>(may_xor && xor_ ? (pixel ^ colour) & 15 : colour);
  }

  // A line in the current colour, line style and thickness.
  void Line(int x0, int y0, int x1, int y1) { StyledLine(x0, y0, x1, y1, colour_, true); }

  void StyledLine(int x0, int y0, int x1, int y1, int colour, bool styled) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool mostly_horizontal = dx >= -dy;
    int err = dx + dy;
    int step = 0;
    while (true) {
      const bool on = !styled || ((line_pattern_ >> (15 - step % 16)) & 1) != 0;
      if (on) {
        Plot(x0, y0, colour, styled);
        if (styled && thickness_ == 3) {
          if (mostly_horizontal) {
            Plot(x0, y0 - 1, colour, true);
            Plot(x0, y0 + 1, colour, true);
          } else {
            Plot(x0 - 1, y0, colour, true);
            Plot(x0 + 1, y0, colour, true);
          }
        }
      }
      ++step;
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }

  void Rectangle(int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    Line(x0, y0, x1, y0);
    if (y1 != y0) Line(x0, y1, x1, y1);
    if (y1 - y0 > 1) {
      Line(x0, y0 + 1, x0, y1 - 1);
      if (x1 != x0) Line(x1, y0 + 1, x1, y1 - 1);
    }
  }

  void FillPixel(int x, int y) {
    // The pattern is laid on the screen, not on the shape.
    const int sx = x + view_x0_, sy = y + view_y0_;
    const bool set = (fill_pattern_[sy & 7] >> (7 - (sx & 7))) & 1;
    Plot(x, y, set ? fill_colour_ : 0);
  }

  void Bar(int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) FillPixel(x, y);
  }

  void SolidBox(int x0, int y0, int x1, int y1, int colour) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Plot(x, y, colour);
  }

  // Fills the area around (x, y) that pixels of the border colour enclose, in the fill style.
  void FloodFill(int x, int y, int border) {
    const int ax = x + view_x0_, ay = y + view_y0_;
    auto inside = [&](int px, int py) {
      return px >= view_x0_ && px <= view_x1_ && py >= view_y0_ && py <= view_y1_;
    };
    if (!inside(ax, ay) || Pixels()[ay * kScreenWidth + ax] == border) return;
    std::vector<bool> seen(Pixels().size(), false);
    std::vector<std::pair<int, int>> todo = {{ax, ay}}, area;
    seen[ay * kScreenWidth + ax] = true;
    while (!todo.empty()) {
      auto [px, py] = todo.back();
      todo.pop_back();
      area.emplace_back(px, py);
      const std::pair<int, int> next[] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
      for (auto [nx, ny] : next) {
        if (!inside(nx, ny)) continue;
        const int at = ny * kScreenWidth + nx;
        if (seen[at] || Pixels()[at] == border) continue;
        seen[at] = true;
        todo.emplace_back(nx, ny);
      }
    }
    for (auto [px, py] : area) FillPixel(px - view_x0_, py - view_y0_);
  }

  // Text at (x, y), its top left corner, in the current font; only the strokes are drawn.
  void Text(int x, int y, std::string_view text, int colour) {
    if (font_ == 0) {
      const int n = size_;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& rows = fonts_.Bitmap.Glyphs[static_cast<unsigned char>(text[i])];
        for (int row = 0; row < 8; ++row) {
          for (int col = 0; col < 8; ++col) {
            if (((rows[row] >> (7 - col)) & 1) == 0) continue;
            for (int sy = 0; sy < n; ++sy) {
              for (int sx = 0; sx < n; ++sx) {
                const int along = static_cast<int>(i) * 8 * n + col * n + sx;
                const int across = row * n + sy;
                if (direction_ == 0) {
                  Plot(x + along, y + across, colour);
                } else {
                  Plot(x + across, y + 8 * n - 1 - along, colour);
                }
              }
            }
          }
        }
      }
      return;
    }
    const double s = kStrokeScale * size_;
    int cursor = 0;
    for (char c : text) {
      const StrokeGlyph& glyph = fonts_.Stroke.Glyphs[static_cast<unsigned char>(c)];
      for (const auto& path : glyph.Paths) {
        for (std::size_t k = 1; k < path.size(); ++k) {
          const int a_along = static_cast<int>(std::lround((cursor + path[k - 1].first) * s));
          const int a_across = static_cast<int>(std::lround((kStrokeTop - path[k - 1].second) * s));
          const int b_along = static_cast<int>(std::lround((cursor + path[k].first) * s));
          const int b_across = static_cast<int>(std::lround((kStrokeTop - path[k].second) * s));
          if (direction_ == 0) {
            StyledLine(x + a_along, y + a_across, x + b_along, y + b_across, colour, false);
          } else {
            StyledLine(x + a_across, y - a_along, x + b_across, y - b_along, colour, false);
          }
        }
      }
      cursor += glyph.Width;
    }
  }

  int TextHeight() const {
    return font_ == 0 ? 8 * size_
                      : static_cast<int>(std::lround((kStrokeTop + 7) * kStrokeScale * size_));
  }

  // The inset of the chisel groove, by the height of the button.
  static int ChiselInset(int height) {
    if (height < 12) return 1;
    if (height < 25) return 3;
    if (height < 40) return 4;
    if (height < 75) return 6;
    if (height < 150) return 7;
    if (height < 200) return 8;
    if (height < 250) return 10;
    if (height < 300) return 11;
    return 13;
  }

  // A frame one pixel wide: top and left in one colour, bottom and right in the other.
  void Frame(int x0, int y0, int x1, int y1, int top_left, int bottom_right) {
    for (int x = x0; x <= x1; ++x) Plot(x, y0, top_left), Plot(x, y1, bottom_right);
    for (int y = y0 + 1; y < y1; ++y) Plot(x0, y, top_left), Plot(x1, y, bottom_right);
    Plot(x1, y0, bottom_right);
  }

  bool Button(const RipCommand& c) {
    auto a = SplitArgs(c, {2, 2, 2, 2, 2, 1, 1}, true);
    if (!a) return Malformed(c);
    int x0 = a->Numbers[0], y0 = a->Numbers[1], x1 = a->Numbers[2], y1 = a->Numbers[3];
    const int hot_key = a->Numbers[4];
    if (style_.Width > 0 && style_.Height > 0) {
      x1 = x0 + style_.Width - 1;
      y1 = y0 + style_.Height - 1;
    }
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // "icon<>label<>host command"
    std::string label;
    const std::size_t first = a->Text.find("<>");
    if (first != std::string::npos) {
      const std::size_t second = a->Text.find("<>", first + 2);
      label = a->Text.substr(first + 2,
                             second == std::string::npos ? std::string::npos : second - first - 2);
    }
    const ButtonStyle& st = style_;
    if (st.Flags & (kFlagIcon | kFlagClipboard)) {
      Refuse(c, "is an icon or clipboard button: it is drawn as a plain button, but its image is");
    }
    const int bevel = (st.Flags & kFlagBevel) ? st.Bevel : 0;
    // Outside the surface: the bevel, then the recess around it.
    for (int i = 1; i <= bevel; ++i) {
      Frame(x0 - i, y0 - i, x1 + i, y1 + i, st.Bright, st.Dark);
      Plot(x1 + i, y0 - i, st.Corner);
      Plot(x0 - i, y1 + i, st.Corner);
    }
    if (st.Flags & kFlagRecess) {
      const int r = bevel + 1;
      Frame(x0 - r, y0 - r, x1 + r, y1 + r, 0, 0);
      Frame(x0 - r - 1, y0 - r - 1, x1 + r + 1, y1 + r + 1, st.Dark, st.Bright);
    }
    SolidBox(x0, y0, x1, y1, st.Surface);
    if (st.Flags & kFlagSunken) Frame(x0, y0, x1, y1, st.Dark, st.Bright);
    if (st.Flags & kFlagChisel) {
      const int d = ChiselInset(y1 - y0 + 1);
      if (x1 - x0 > 2 * d + 2 && y1 - y0 > 2 * d + 2) {
        Frame(x0 + d, y0 + d, x1 - d - 1, y1 - d - 1, st.Dark, st.Bright);
        Frame(x0 + d + 1, y0 + d + 1, x1 - d, y1 - d, st.Bright, st.Dark);
      }
    }
    if (!label.empty()) {
      const int w = TextWidth(label, font_, size_), h = TextHeight();
      int tx = x0 + (x1 - x0 + 1 - w) / 2, ty = y0 + (y1 - y0 + 1 - h) / 2;
      switch (st.Orientation) {
        case 0:
          ty = y0 - bevel - h - 2;
          break;
        case 1:
          tx = x0 - bevel - w - 2;
          break;
        case 3:
          tx = x1 + bevel + 3;
          break;
        case 4:
          ty = y1 + bevel + 3;
          break;
        default:
          break;
      }
      if (st.Flags & kFlagDropShadow) Text(tx + 1, ty + 1, label, st.ShadowColour);
      Text(tx, ty, label, st.LabelColour);
      if ((st.Flags & kFlagUnderlineHotKey) && font_ == 0) {
        for (std::size_t i = 0; i < label.size(); ++i) {
          const unsigned char ch = static_cast<unsigned char>(label[i]);
          if (ch == hot_key || (ch >= 'a' && ch <= 'z' && ch - 32 == hot_key)) {
            const int ux = tx + static_cast<int>(i) * 8 * size_;
            for (int k = 0; k < 8 * size_; ++k) Plot(ux + k, ty + h, st.Underline);
            break;
          }
        }
      }
    }
    return true;
  }

  const SceneFonts& fonts_;
  RenderResult& result_;
  std::vector<std::pair<int, std::string>> notes_;  // by line, then in the order found
  int view_x0_ = 0, view_y0_ = 0, view_x1_ = kScreenWidth - 1, view_y1_ = kScreenHeight - 1;
  int colour_ = 15;
  bool xor_ = false;
  std::uint16_t line_pattern_ = 0xFFFF;
  int thickness_ = 1;
  Pattern fill_pattern_ = kFillPatterns[1];
  int fill_colour_ = 15;
  int font_ = 0, direction_ = 0, size_ = 1;
  ButtonStyle style_;
};

}  // namespace

RenderResult RenderScene(std::string_view scene_bytes, const SceneFonts& fonts) {
  RenderResult result;
  Painter painter(fonts, result);
  painter.Run(ParseScene(scene_bytes));
  return result;
}

int StrokeTextWidth(std::string_view text, const SceneFonts& fonts) {
  RenderResult unused;
  return Painter(fonts, unused).TextWidth(text, 1, 1);
}

}  // namespace keldrix::view
