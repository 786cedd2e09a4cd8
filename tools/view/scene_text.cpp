// Text of the scene: the 8 by 8 font, the stroke font and the terminal's text window.
#include <algorithm>
#include <cmath>

#include "scene_painting.h"
#include "textfile/cp437.h"

namespace keldrix::view {

namespace {

// The scale of the stroke font at text sizes 1 to 10, in pixels per font unit; a terminal
// draws any other size as size 4.
constexpr std::array<double, 11> kStrokeScales = {1.0,       0.6, 2.0 / 3.0, 0.75, 1.0, 4.0 / 3.0,
                                                  5.0 / 3.0, 2.0, 2.5,       3.0,  4.0};
constexpr int kStrokeDefaultSize = 4;

// Widths of texts are kept within this many pixels, whatever their length and size: nothing so
// far from the screen is drawn.
constexpr long long kFarOff = 1 << 24;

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

// The dots of one 8 by 8 glyph of text at (x, y), its cell `start` pixels along the text.
void BitmapGlyph(Painting& p, int x, int y, unsigned char code, long long start, int colour) {
  const long long n = p.Text.BitmapScale, cell = 8 * n;
  const auto& rows = p.Fonts.Bitmap.Glyphs[code];
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      if (((rows[row] >> (7 - col)) & 1) == 0) continue;
      const long long along = start + col * n, across = row * n;
      if (p.Text.Direction == 0) {
        SolidBox(p, x + along, y + across, x + along + n - 1, y + across + n - 1, colour);
      } else {
        SolidBox(p, x + across, y + cell - along - n, x + across + n - 1, y + cell - 1 - along,
                 colour);
      }
    }
  }
}

// Text in the 8 by 8 font. Direction 0 runs right from x; direction 1 runs up from the bottom
// of the cell at y.
void BitmapText(Painting& p, int x, int y, std::string_view text, int colour) {
  const long long width = p.View.X1 - p.View.X0 + 1, height = p.View.Y1 - p.View.Y0 + 1;
  const long long cell = 8LL * p.Text.BitmapScale;
  const bool across = p.Text.Direction == 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const long long start = static_cast<long long>(i) * cell;
    if (across ? x + start >= width : y + cell - 1 - start < 0) break;
    if (across ? x + start + cell <= 0 : y - start >= height) continue;
    BitmapGlyph(p, x, y, static_cast<unsigned char>(text[i]), start, colour);
  }
}

// The strokes of one glyph of the stroke font, its origin `at` pixels along the text from
// (x, y), the text's top left corner, its baseline `baseline` pixels below the top.
void StrokeGlyphLines(Painting& p, int x, int y, const StrokeGlyph& glyph, long long at,
                      long long baseline, double s, int colour) {
  for (const auto& path : glyph.Paths) {
    for (std::size_t k = 1; k < path.size(); ++k) {
      const long long a_along = at + Scaled(path[k - 1].first, s);
      const long long a_up = baseline - Scaled(path[k - 1].second, s);
      const long long b_along = at + Scaled(path[k].first, s);
      const long long b_up = baseline - Scaled(path[k].second, s);
      if (p.Text.Direction == 0) {
        StrokeLine(p, static_cast<int>(x + a_along), static_cast<int>(y + a_up),
                   static_cast<int>(x + b_along), static_cast<int>(y + b_up), colour);
      } else {
        StrokeLine(p, static_cast<int>(x + a_up), static_cast<int>(y - a_along),
                   static_cast<int>(x + b_up), static_cast<int>(y - b_along), colour);
      }
    }
  }
}

// Text in the stroke font. The top of the text is `y`; the baseline lies the font's height
// (capitals and descenders) below it. Every point of a character is scaled and cut toward zero
// on its own, from the character's origin.
void StrokeText(Painting& p, int x, int y, std::string_view text, int colour) {
  const double s = StrokeScale(p.Text.Size);
  const StrokeFont& font = p.Fonts.Stroke;
  const long long baseline = Scaled(font.CapitalTop - font.Descender, s);
  const long long width = p.View.X1 - p.View.X0 + 1, height = p.View.Y1 - p.View.Y0 + 1;
  const bool across = p.Text.Direction == 0;
  // Strokes stay within a few em of their glyph's box.
  const long long reach = Scaled(128, s) + 1;
  long long origin = 0;
  for (char c : text) {
    const StrokeGlyph& glyph = font.Glyphs[static_cast<unsigned char>(c)];
    const long long at = origin;
    if (across ? x + at - reach >= width : y - at + reach < 0) break;
    origin += Scaled(glyph.Width, s);
    if (across ? x + at + reach < 0 : y - at - reach >= height) continue;
    StrokeGlyphLines(p, x, y, glyph, at, baseline, s, colour);
  }
}

// The text window's cursor to the start of the next row, the window scrolled up a row when
// it is on the last: its pixels move up 8 rows, and the last row is cleared.
void NewLine(Painting& p) {
  TextWindow& w = p.Window;
  w.Column = w.X0;
  if (w.Row < w.Y1) {
    ++w.Row;
    return;
  }
  const int left = w.X0 * 8, right = std::min(w.X1 * 8 + 7, kScreenWidth - 1);
  for (int y = w.Y0 * 8; y < w.Y1 * 8; ++y) {
    if (y + 8 >= kScreenHeight || right < left) break;
    std::copy_n(Pixels(p).begin() + (y + 8) * kScreenWidth + left, right - left + 1,
                Pixels(p).begin() + y * kScreenWidth + left);
  }
  SolidScreenBox(p, left, w.Y1 * 8, right, w.Y1 * 8 + 7, 0);
}

// One character in the text window's cell at the cursor, white on black.
void WindowCharacter(Painting& p, unsigned char code) {
  const int px = p.Window.Column * 8, py = p.Window.Row * 8;
  SolidScreenBox(p, px, py, px + 7, py + 7, 0);
  const auto& rows = p.Fonts.Bitmap.Glyphs[code];
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      if (((rows[r] >> (7 - k)) & 1) != 0) SolidScreenBox(p, px + k, py + r, px + k, py + r, 15);
    }
  }
}

}  // namespace

long long Scaled(double units, double scale) {
  return static_cast<long long>(std::trunc(units * scale));
}

double StrokeScale(int size) {
  if (size < 1 || size >= static_cast<int>(kStrokeScales.size())) size = kStrokeDefaultSize;
  return kStrokeScales[size];
}

double UncutStrokeWidth(const Painting& p, std::string_view text) {
  const double scale = StrokeScale(p.Text.Size);
  double width = 0;
  for (char c : text) {
    width += p.Fonts.Stroke.Glyphs[static_cast<unsigned char>(c)].Width * scale;
    if (width > kFarOff) return kFarOff;
  }
  return width;
}

void Text(Painting& p, int x, int y, std::string_view text, int colour) {
  // Characters wholly outside the viewport are passed over, and the text ends where it leaves
  // the viewport for good.
  if (p.Text.Font == 0) {
    BitmapText(p, x, y, text, colour);
  } else {
    StrokeText(p, x, y, text, colour);
  }
}

int TextWidth(const Painting& p, std::string_view text) {
  if (p.Text.Font != 0) return StrokeWidth(text, StrokeScale(p.Text.Size), p.Fonts.Stroke);
  const long long width =
      static_cast<long long>(std::min<std::size_t>(text.size(), kFarOff)) * 8 * p.Text.BitmapScale;
  return static_cast<int>(std::clamp(width, 0LL, kFarOff));
}

int TextHeight(const Painting& p) {
  const StrokeFont& font = p.Fonts.Stroke;
  const long long height = p.Text.Font == 0
                               ? 8LL * p.Text.BitmapScale
                               : Scaled(font.CapitalTop - font.Descender, StrokeScale(p.Text.Size));
  return static_cast<int>(std::min(height, kFarOff));
}

// In the 8 by 8 font, white on black, wrapped at the window's right edge and scrolled at its
// bottom; said as a note.
void PlainText(Painting& p, const PlainLine& line) {
  std::string shown = ShownText(line.Text);
  if (line.Text.size() > 60) shown = ShownText(line.Text.substr(0, 60)) + "...";
  p.Notes.emplace_back(line.Line, "line " + std::to_string(line.Line) +
                                      ": text that is not a RIPscrip command, \"" + shown +
                                      "\", is written in the terminal's text window");
  // Bytes past a screenful of the window could only scroll it again.
  const std::size_t cells = static_cast<std::size_t>(p.Window.Columns()) * p.Window.Rows();
  std::string_view text = line.Text;
  if (text.size() > cells) text = text.substr(text.size() - cells);
  for (char c : text) {
    if (p.Window.Column > p.Window.X1) {
      if (!p.Window.Wrap) continue;
      NewLine(p);
    }
    WindowCharacter(p, static_cast<unsigned char>(c));
    ++p.Window.Column;
  }
  NewLine(p);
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
