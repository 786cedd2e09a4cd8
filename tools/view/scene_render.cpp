#include "scene_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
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
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // 11 closely spaced dots
}};

// Line styles 0-3: solid, dotted, centre line, dashed; style 4 takes the user pattern.
constexpr std::array<std::uint16_t, 4> kLinePatterns = {0xFFFF, 0xCCCC, 0xF878, 0xF8F8};

// The scale of the stroke font at text sizes 1 to 10, in pixels per font unit; a terminal
// draws any other size as size 4.
constexpr std::array<double, 11> kStrokeScales = {1.0,       0.6, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0,
                                                  5.0 / 3.0, 2.0, 2.5,       3.0,  4.0};
constexpr int kStrokeDefaultSize = 4;

// Widths of texts are kept within this many pixels, whatever their length and size: nothing so
// far from the screen is drawn.
constexpr long long kFarOff = 1 << 24;

// A length in font units, scaled to pixels and cut toward zero.
long long Scaled(double units, double scale) {
  return static_cast<long long>(std::trunc(units * scale));
}

// Pixels per font unit of the stroke font at `size`.
double StrokeScale(int size) {
  if (size < 1 || size >= static_cast<int>(kStrokeScales.size())) size = kStrokeDefaultSize;
  return kStrokeScales[size];
}

// The width of `text` in the stroke font at `scale`, within kFarOff: each character advances by
// its width scaled and cut to whole pixels, as in a terminal.
int StrokeWidth(std::string_view text, double scale, const StrokeFont& font) {
  long long width = 0;
  for (char c : text) {
    width += Scaled(font.Glyphs[static_cast<unsigned char>(c)].Width, scale);
    if (width > kFarOff) break;
  }
  return static_cast<int>(std::clamp(width, 0LL, kFarOff));
}

// Button flags.
constexpr int kFlagClipboard = 1;
constexpr int kFlagChisel = 8;
constexpr int kFlagRecess = 16;
constexpr int kFlagDropShadow = 32;
constexpr int kFlagIcon = 128;
constexpr int kFlagBevel = 512;
constexpr int kFlagUnderlineHotKey = 2048;
constexpr int kFlagSunken = 32768;
constexpr int kFlag2HighlightHotKey = 2;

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

// The text window, in character cells (80 by 43 on the screen), corners included.
struct TextWindow {
  int X0 = 0, Y0 = 0, X1 = 79, Y1 = 42;
  bool Wrap = true;
  int Columns() const { return X1 - X0 + 1; }
  int Rows() const { return Y1 - Y0 + 1; }
};

class Painter {
 public:
  Painter(const SceneFonts& fonts, RenderResult& result) : fonts_(fonts), result_(result) {}

  void Run(const ParsedScene& scene) {
    // Commands and plain lines in the order of the file.
    std::size_t next_plain = 0;
    auto plain_before = [&](int line) {
      for (; next_plain < scene.Plain.size() && scene.Plain[next_plain].Line < line; ++next_plain) {
        PlainText(scene.Plain[next_plain]);
      }
    };
    for (const RipCommand& command : scene.Commands) {
      plain_before(command.Line);
      if (Draw(command)) ++result_.CommandsDrawn;
    }
    plain_before(std::numeric_limits<int>::max());
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& note : notes_) result_.NotDrawn.push_back(std::move(note.second));
  }

  // A line that is not RIPscrip, written in the text window in the 8 by 8 font, white on
  // black, wrapped at the window's right edge and scrolled at its bottom; said as a note.
  void PlainText(const PlainLine& line) {
    std::string shown = ShownText(line.Text);
    if (line.Text.size() > 60) shown = ShownText(line.Text.substr(0, 60)) + "...";
    notes_.emplace_back(line.Line, "line " + std::to_string(line.Line) +
                                       ": text that is not a RIPscrip command, \"" + shown +
                                       "\", is written in the terminal's text window");
    // Bytes past a screenful of the window could only scroll it again.
    const std::size_t cells = static_cast<std::size_t>(window_.Columns()) * window_.Rows();
    std::string_view text = line.Text;
    if (text.size() > cells) text = text.substr(text.size() - cells);
    for (char c : text) {
      if (column_ > window_.X1) {
        if (!window_.Wrap) continue;
        NewLine();
      }
      const int px = column_ * 8, py = row_ * 8;
      SolidScreenBox(px, py, px + 7, py + 7, 0);
      const auto& rows = fonts_.Bitmap.Glyphs[static_cast<unsigned char>(c)];
      for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 8; ++k) {
          if (((rows[r] >> (7 - k)) & 1) != 0) SolidScreenBox(px + k, py + r, px + k, py + r, 15);
        }
      }
      ++column_;
    }
    NewLine();
  }

  void NewLine() {
    column_ = window_.X0;
    if (row_ < window_.Y1) {
      ++row_;
      return;
    }
    // Scrolled up a row: the window's pixels move up 8 rows, the last row is cleared.
    const int left = window_.X0 * 8, right = std::min(window_.X1 * 8 + 7, kScreenWidth - 1);
    for (int y = window_.Y0 * 8; y < window_.Y1 * 8; ++y) {
      if (y + 8 >= kScreenHeight || right < left) break;
      std::copy_n(Pixels().begin() + (y + 8) * kScreenWidth + left, right - left + 1,
                  Pixels().begin() + y * kScreenWidth + left);
    }
    SolidScreenBox(left, window_.Y1 * 8, right, window_.Y1 * 8 + 7, 0);
  }

  // A box in screen coordinates, cut at the screen's edges.
  void SolidScreenBox(int x0, int y0, int x1, int y1, int colour) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, kScreenWidth - 1), y1 = std::min(y1, kScreenHeight - 1);
    for (int y = y0; y <= y1 && x0 <= x1; ++y) {
      std::fill_n(Pixels().begin() + y * kScreenWidth + x0, x1 - x0 + 1,
                  static_cast<std::uint8_t>(colour));
    }
  }

 private:
  // Returns false when the command is not drawn, after saying why.
  bool Draw(const RipCommand& c) {
    const std::string& n = c.Name;
    if (n == "*") {
      std::fill(Pixels().begin(), Pixels().end(), 0);
      view_x0_ = 0;
      view_y0_ = 0;
      view_x1_ = kScreenWidth - 1;
      view_y1_ = kScreenHeight - 1;
      window_ = {};
      column_ = 0;
      row_ = 0;
      return true;
    }
    if (n == "1K" || n == "#") return true;  // mouse fields and the end mark draw nothing
    if (n == "w") {
      // The text window, in character cells of the 8 by 8 font; the cursor goes to its top left.
      auto a = Numbers(c, {2, 2, 2, 2, 1, 1});
      if (!a) return false;
      TextWindow w;
      w.X0 = std::min(a->at(0), 79);
      w.Y0 = std::min(a->at(1), 42);
      w.X1 = std::clamp(a->at(2), w.X0, 79);
      w.Y1 = std::clamp(a->at(3), w.Y0, 42);
      w.Wrap = a->at(4) != 0;
      window_ = w;
      column_ = w.X0;
      row_ = w.Y0;
      return true;
    }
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
      for (int y = view_y0_; y <= view_y1_; ++y) {
        if (view_x0_ > view_x1_) break;
        std::fill_n(Pixels().begin() + y * kScreenWidth + view_x0_, view_x1_ - view_x0_ + 1, 0);
      }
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
      // The 8 by 8 font takes any size (0 draws as 1), the stroke font 1 to 10.
      size_ = a->at(2);
      bitmap_scale_ = std::max(1, size_);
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
      auto a = Args(c, {2, 2});
      if (!a) return false;
      Text(a->Numbers[0], a->Numbers[1], a->Text, colour_);
      return true;
    }
    if (n == "1B") {
      auto a = Numbers(c, {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 6});
      if (!a) return false;
      const std::vector<int>& v = *a;
      // Colours are taken as the 16 of the palette.
      style_ = {v[0],      v[1],      v[2],      v[3],       v[4],       v[5] & 15, v[6] & 15,
                v[7] & 15, v[8] & 15, v[9] & 15, v[12] & 15, v[13] & 15, v[11]};
      return true;
    }
    if (n == "1U") return Button(c);
    return Refuse(c, "is not a command this viewer draws");
  }

  std::optional<std::vector<int>> Numbers(const RipCommand& c, const std::vector<int>& widths) {
    std::string why;
    auto a = SplitArgs(c, widths, false, &why);
    if (!a) {
      Refuse(c, why);
      return std::nullopt;
    }
    return a->Numbers;
  }

  // The fixed parameters and the text of a command, or nothing after saying why not.
  std::optional<CommandArgs> Args(const RipCommand& c, const std::vector<int>& widths) {
    std::string why;
    auto a = SplitArgs(c, widths, true, &why);
    if (!a) Refuse(c, why);
    return a;
  }

  bool Refuse(const RipCommand& c, const std::string& why) {
    std::string shown = ShownText(c.Args.substr(0, 40));
    if (c.Args.size() > 40) shown += "...";
    notes_.emplace_back(c.Line, "line " + std::to_string(c.Line) + ": command |" +
                                    ShownText(c.Name) + shown + " " + why + "; not drawn");
    return false;
  }

  std::vector<std::uint8_t>& Pixels() { return result_.Picture.Pixels; }

  // A pixel in viewport coordinates, clipped to the viewport.
  void Plot(int x, int y, int colour, bool may_xor = false) {
    x += view_x0_;
    y += view_y0_;
    if (x < view_x0_ || x > view_x1_ || y < view_y0_ || y > view_y1_) return;
    std::uint8_t& pixel = Pixels()[y * kScreenWidth + x];
    pixel = static_cast<std::uint8_t>((may_xor && xor_ ? pixel ^ colour : colour) & 15);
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

  // Narrows the box (viewport coordinates, corners in order) to the viewport; false when
  // nothing of it is inside.
  bool ClipBox(long long& x0, long long& y0, long long& x1, long long& y1) const {
    x0 = std::max(x0, 0LL);
    y0 = std::max(y0, 0LL);
    x1 = std::min<long long>(x1, view_x1_ - view_x0_);
    y1 = std::min<long long>(y1, view_y1_ - view_y0_);
    return x0 <= x1 && y0 <= y1;
  }

  // Pixels `x0` to `x1` of row `y` (screen coordinates, inside the viewport) in the fill style.
  void FillRow(int x0, int x1, int y) {
    const std::uint8_t bits = fill_pattern_[y & 7];
    std::uint8_t* row = Pixels().data() + y * kScreenWidth;
    for (int x = x0; x <= x1; ++x) {
      row[x] = static_cast<std::uint8_t>(((bits >> (7 - (x & 7))) & 1) != 0 ? fill_colour_ : 0);
    }
  }

  void Bar(int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    long long a = x0, b = y0, c = x1, d = y1;
    if (!ClipBox(a, b, c, d)) return;
    for (long long y = b; y <= d; ++y) {
      FillRow(static_cast<int>(a + view_x0_), static_cast<int>(c + view_x0_),
              static_cast<int>(y + view_y0_));
    }
  }

  void SolidBox(long long x0, long long y0, long long x1, long long y1, int colour) {
    if (!ClipBox(x0, y0, x1, y1)) return;
    for (long long y = y0; y <= y1; ++y) {
      std::fill_n(Pixels().begin() + (y + view_y0_) * kScreenWidth + x0 + view_x0_, x1 - x0 + 1,
                  static_cast<std::uint8_t>(colour & 15));
    }
  }

  // Fills the area around (x, y) that pixels of the border colour enclose, in the fill style,
  // span by span. A pixel is taken once, and painted as it is taken: the pixels still to test
  // keep the colours they had.
  void FloodFill(int x, int y, int border) {
    const int ax = x + view_x0_, ay = y + view_y0_;
    if (ax < view_x0_ || ax > view_x1_ || ay < view_y0_ || ay > view_y1_) return;
    const std::uint8_t* pixels = Pixels().data();
    if (pixels[ay * kScreenWidth + ax] == border) return;
    if (taken_.empty() || ++fill_number_ == 0) {
      taken_.assign(Pixels().size(), 0);
      fill_number_ = 1;
    }
    const std::uint16_t mark = fill_number_;
    std::uint16_t* taken = taken_.data();
    seeds_.assign(1, {ax, ay});
    while (!seeds_.empty()) {
      const auto [sx, sy] = seeds_.back();
      seeds_.pop_back();
      const int row = sy * kScreenWidth;
      if (taken[row + sx] == mark || pixels[row + sx] == border) continue;
      int left = sx, right = sx;
      while (left > view_x0_ && taken[row + left - 1] != mark && pixels[row + left - 1] != border) {
        --left;
      }
      while (right < view_x1_ && taken[row + right + 1] != mark &&
             pixels[row + right + 1] != border) {
        ++right;
      }
      std::fill(taken + row + left, taken + row + right + 1, mark);
      FillRow(left, right, sy);
      for (const int ny : {sy - 1, sy + 1}) {
        if (ny < view_y0_ || ny > view_y1_) continue;
        const int next = ny * kScreenWidth;
        bool in_run = false;
        for (int nx = left; nx <= right; ++nx) {
          const bool open = taken[next + nx] != mark && pixels[next + nx] != border;
          if (open && !in_run) seeds_.emplace_back(nx, ny);
          in_run = open;
        }
      }
    }
  }

  // Text at (x, y), its top left corner, in the current font; only the strokes are drawn.
  // Characters wholly outside the viewport are passed over, and the text ends where it leaves
  // the viewport for good.
  void Text(int x, int y, std::string_view text, int colour) {
    const long long width = view_x1_ - view_x0_ + 1;
    if (font_ == 0) {
      const long long n = bitmap_scale_, cell = 8 * n;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const long long start = static_cast<long long>(i) * cell;
        // Direction 0 runs right from x; direction 1 runs up from the bottom of the cell at y.
        if (direction_ == 0 ? x + start >= width : y + cell - 1 - start < 0) break;
        if (direction_ == 0 ? x + start + cell <= 0 : y - start >= view_y1_ - view_y0_ + 1) {
          continue;
        }
        const auto& rows = fonts_.Bitmap.Glyphs[static_cast<unsigned char>(text[i])];
        for (int row = 0; row < 8; ++row) {
          for (int col = 0; col < 8; ++col) {
            if (((rows[row] >> (7 - col)) & 1) == 0) continue;
            const long long along = start + col * n, across = row * n;
            if (direction_ == 0) {
              SolidBox(x + along, y + across, x + along + n - 1, y + across + n - 1, colour);
            } else {
              SolidBox(x + across, y + cell - along - n, x + across + n - 1, y + cell - 1 - along,
                       colour);
            }
          }
        }
      }
      return;
    }
    // The top of the text is `y`; the baseline lies the font's height (capitals and descenders)
    // below it. Every point of a character is scaled and cut toward zero on its own, from the
    // character's origin.
    const double s = StrokeScale(size_);
    const StrokeFont& font = fonts_.Stroke;
    const long long baseline = Scaled(font.CapitalTop - font.Descender, s);
    const long long height = view_y1_ - view_y0_ + 1;
    // Strokes stay within a few em of their glyph's box.
    const long long reach = Scaled(128, s) + 1;
    long long origin = 0;
    for (char c : text) {
      const StrokeGlyph& glyph = font.Glyphs[static_cast<unsigned char>(c)];
      const long long at = origin;
      if (direction_ == 0 ? x + at - reach >= width : y - at + reach < 0) break;
      origin += Scaled(glyph.Width, s);
      if (direction_ == 0 ? x + at + reach < 0 : y - at - reach >= height) continue;
      for (const auto& path : glyph.Paths) {
        for (std::size_t k = 1; k < path.size(); ++k) {
          const long long a_along = at + Scaled(path[k - 1].first, s);
          const long long a_up = baseline - Scaled(path[k - 1].second, s);
          const long long b_along = at + Scaled(path[k].first, s);
          const long long b_up = baseline - Scaled(path[k].second, s);
          if (direction_ == 0) {
            StyledLine(static_cast<int>(x + a_along), static_cast<int>(y + a_up),
                       static_cast<int>(x + b_along), static_cast<int>(y + b_up), colour, false);
          } else {
            StyledLine(static_cast<int>(x + a_up), static_cast<int>(y - a_along),
                       static_cast<int>(x + b_up), static_cast<int>(y - b_along), colour, false);
          }
        }
      }
    }
  }

  // The width of `text` in the current font and size.
  int TextWidth(std::string_view text) const {
    if (font_ != 0) return StrokeWidth(text, StrokeScale(size_), fonts_.Stroke);
    const long long width =
        static_cast<long long>(std::min<std::size_t>(text.size(), kFarOff)) * 8 * bitmap_scale_;
    return static_cast<int>(std::clamp(width, 0LL, kFarOff));
  }

  int TextHeight() const {
    const long long height =
        font_ == 0 ? 8LL * bitmap_scale_
                   : Scaled(fonts_.Stroke.CapitalTop - fonts_.Stroke.Descender, StrokeScale(size_));
    return static_cast<int>(std::min(height, kFarOff));
  }

  // The inset of the chisel groove from the sides and from the top and bottom, by the height
  // of the button.
  static std::pair<int, int> ChiselInset(int height) {
    if (height < 12) return {1, 1};
    if (height < 25) return {3, 2};
    if (height < 40) return {4, 3};
    if (height < 75) return {6, 5};
    if (height < 150) return {7, 5};
    if (height < 200) return {8, 6};
    if (height < 250) return {10, 7};
    if (height < 300) return {11, 8};
    return {13, 9};
  }

  // A frame one pixel wide: the top row and the left column in one colour, the rest of the
  // bottom row and the right column in the other.
  void Frame(int x0, int y0, int x1, int y1, int top_left, int bottom_right) {
    SolidBox(x0, y0, x1, y0, top_left);
    SolidBox(x0, y0 + 1, x0, y1, top_left);
    SolidBox(x1, y0 + 1, x1, y1, bottom_right);
    SolidBox(x0 + 1, y1, x1 - 1, y1, bottom_right);
  }

  // The same, with its four corners in the corner colour: the mitres of a bevel.
  void MitredFrame(int x0, int y0, int x1, int y1, int top_left, int bottom_right, int corner) {
    Frame(x0, y0, x1, y1, top_left, bottom_right);
    Plot(x0, y0, corner);
    Plot(x1, y0, corner);
    Plot(x0, y1, corner);
    Plot(x1, y1, corner);
  }

  bool Button(const RipCommand& c) {
    auto a = Args(c, {2, 2, 2, 2, 2, 1, 1});
    if (!a) return false;
    int x0 = a->Numbers[0], y0 = a->Numbers[1], x1 = a->Numbers[2], y1 = a->Numbers[3];
    const int hot_key = a->Numbers[4];
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // The surface ends a pixel before the corner given, as a terminal draws it.
    if (style_.Width > 0 && style_.Height > 0) {
      x1 = x0 + style_.Width - 1;
      y1 = y0 + style_.Height - 1;
    } else {
      x1 = std::max(x0, x1 - 1);
      y1 = std::max(y0, y1 - 1);
    }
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
      MitredFrame(x0 - i, y0 - i, x1 + i, y1 + i, st.Bright, st.Dark, st.Corner);
    }
    if (st.Flags & kFlagRecess) {
      const int r = bevel + 1;
      Frame(x0 - r, y0 - r, x1 + r, y1 + r, 0, 0);
      MitredFrame(x0 - r - 1, y0 - r - 1, x1 + r + 1, y1 + r + 1, st.Dark, st.Bright, st.Corner);
    }
    SolidBox(x0, y0, x1, y1, st.Surface);
    if (st.Flags & kFlagSunken) MitredFrame(x0, y0, x1, y1, st.Dark, st.Bright, st.Corner);
    if (st.Flags & kFlagChisel) {
      // A groove: a dark line and a bright one inside it, set in from the edge.
      const auto [across, down] = ChiselInset(y1 - y0 + 1);
      const int cx0 = x0 + across, cy0 = y0 + down, cx1 = x1 - across, cy1 = y1 - down;
      if (cx1 - cx0 > 2 && cy1 - cy0 > 2) {
        Frame(cx0, cy0, cx1, cy1, st.Dark, st.Bright);
        Frame(cx0 + 1, cy0 + 1, cx1 - 1, cy1 - 1, st.Bright, st.Dark);
      }
    }
    if (!label.empty()) {
      const int w = TextWidth(label), h = TextHeight();
      int tx = x0 + (x1 - x0 + 1 - w) / 2, ty = y0 + (y1 - y0 + 2 - h) / 2 + 1;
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
      // The hot key's first letter in the label, in either case; marked only in the 8 by 8
      // font.
      std::size_t hot = label.size();
      for (std::size_t i = 0; i < label.size() && font_ == 0; ++i) {
        const unsigned char ch = static_cast<unsigned char>(label[i]);
        if (ch == hot_key || (ch >= 'a' && ch <= 'z' && ch - 32 == hot_key)) {
          hot = i;
          break;
        }
      }
      if (hot < label.size()) {
        const long long n = bitmap_scale_;
        const long long hx = tx + static_cast<long long>(hot) * 8 * n;
        if ((st.Flags2 & kFlag2HighlightHotKey) && hot_key != 0) {
          // Drawn again in the underline colour.
          Text(static_cast<int>(hx), ty, label.substr(hot, 1), st.Underline);
        }
        if (st.Flags & kFlagUnderlineHotKey)
          SolidBox(hx, ty + h, hx + 8 * n - 1, ty + h, st.Underline);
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
  int bitmap_scale_ = 1;  // pixels per dot of the 8 by 8 font: the size, 0 drawn as 1
  TextWindow window_;
  int column_ = 0, row_ = 0;  // the text window's cursor, in cells
  ButtonStyle style_;
  // Flood fills: the number of the latest, the pixels each has taken (by its number), and the
  // spans still to look at.
  std::uint16_t fill_number_ = 0;
  std::vector<std::uint16_t> taken_;
  std::vector<std::pair<int, int>> seeds_;
};

}  // namespace

RenderResult RenderScene(std::string_view scene_bytes, const SceneFonts& fonts) {
  return RenderScene(ParseScene(scene_bytes), fonts);
}

RenderResult RenderScene(const ParsedScene& scene, const SceneFonts& fonts) {
  RenderResult result;
  Painter painter(fonts, result);
  painter.Run(scene);
  return result;
}

int StrokeTextWidth(std::string_view text, const SceneFonts& fonts) {
  return StrokeWidth(text, StrokeScale(1), fonts.Stroke);
}

int StrokeAdvance(unsigned char c, const SceneFonts& fonts) {
  return static_cast<int>(Scaled(fonts.Stroke.Glyphs[c].Width, StrokeScale(1)));
}

long long StrokeCharRightEnd(unsigned char c, long long origin, const SceneFonts& fonts) {
  // Lines light their end points, and nothing beyond them.
  long long right = -1;
  for (const auto& path : fonts.Stroke.Glyphs[c].Paths) {
    for (const auto& point : path) {
      right = std::max(right, origin + Scaled(point.first, StrokeScale(1)));
    }
  }
  return right;
}

long long StrokeTextRightEnd(std::string_view text, const SceneFonts& fonts) {
  long long right = -1, origin = 0;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    right = std::max(right, StrokeCharRightEnd(code, origin, fonts));
    origin += StrokeAdvance(code, fonts);
  }
  return right;
}

}  // namespace keldrix::view
