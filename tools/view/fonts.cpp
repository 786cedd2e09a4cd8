#include "fonts.h"

#include <algorithm>
#include <cstdint>

#include "failure/messages.h"
#include "terminal_text.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"
#include "view_files.h"

namespace keldrix::view {

namespace {

#include "font_tables.inc"

// A stroke font file is a few kilobytes; nothing past this is read.
constexpr std::size_t kLargestFontFile = 1 << 16;

}  // namespace

BitmapFont DefaultBitmapFont() {
  BitmapFont font;
  for (int code = 0; code < 256; ++code) {
    std::copy(std::begin(kBitmapFontRows[code]), std::end(kBitmapFontRows[code]),
              font.Glyphs[code].begin());
  }
  return font;
}

int TriplexAdvance(unsigned char code) {
  // Codes 32 to 254, sixteen a row.
  static constexpr std::uint8_t kAdvances[223] = {
      16, 7,  14, 18, 17, 21, 22, 7,  11, 10, 13, 21, 21, 21, 9,  21,  // 32
      21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 7,  7,  20, 21, 20, 16,  // 48
      24, 19, 20, 18, 20, 19, 18, 20, 22, 10, 14, 20, 16, 24, 22, 19,  // 64
      20, 19, 20, 17, 18, 22, 19, 23, 19, 21, 17, 7,  14, 8,  19, 17,  // 80
      6,  17, 19, 16, 18, 16, 12, 17, 21, 10, 12, 20, 10, 32, 21, 17,  // 96
      19, 17, 15, 14, 15, 21, 17, 23, 18, 18, 15, 10, 4,  9,  14, 17,  // 112
      18, 21, 16, 19, 17, 17, 17, 16, 18, 16, 16, 13, 18, 10, 21, 19,  // 128
      19, 29, 28, 19, 17, 17, 21, 21, 18, 19, 22, 17, 20, 19, 29, 21,  // 144
      17, 10, 17, 21, 21, 22, 17, 17, 16, 17, 17, 23, 23, 7,  22, 22,  // 160
      14, 16, 24, 4,  12, 12, 20, 20, 13, 21, 20, 20, 20, 20, 12, 12,  // 176
      8,  16, 16, 8,  16, 16, 8,  16, 16, 16, 24, 24, 16, 16, 24, 16,  // 192
      16, 16, 16, 16, 8,  8,  16, 24, 16, 12, 8,  16, 16, 8,  17, 16,  // 208
      24, 17, 16, 18, 20, 25, 22, 21, 18, 20, 20, 18, 30, 17, 20, 23,  // 224
      21, 22, 22, 22, 14, 14, 21, 19, 17, 6,  6,  21, 22, 11, 12,      // 240
  };
  if (code < 32 || code > 254) return 0;
  return kAdvances[code - 32];
}

namespace {

// A glyph of a .jhf font: its strokes in the font's coordinates (x from the left margin, y
// upward from the baseline) and its width between the margins.
struct HersheyGlyph {
  int Width = 0;
  std::vector<std::vector<std::pair<int, int>>> Paths;
};

// Reads the glyphs of a .jhf text, one a record: a number (5 columns), the count of coordinate
// pairs (3 columns), the left and right margins and then the pairs, each coordinate a letter
// counted from "R", " R" lifting the pen. A record longer than its line goes on in the next.
// The records are the glyphs of codes 32 on.
bool ParseJhf(std::string_view text, std::vector<HersheyGlyph>& glyphs, std::string& error) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto next_line = [&] {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos = end + 1;
      return line;
    };
    std::string_view line = next_line();
    if (line.empty()) continue;
    const std::string record_name = "glyph " + std::to_string(glyphs.size() + 1);
    if (line.size() < 10) {
      error = "its " + record_name + " is cut short";
      return false;
    }
    int pairs = 0;
    for (char c : line.substr(5, 3)) {
      if (c == ' ') continue;
      if (c < '0' || c > '9') {
        error = "its " + record_name + " has no count of coordinates";
        return false;
      }
      pairs = pairs * 10 + (c - '0');
    }
    std::string data(line.substr(8));
    while (data.size() < 2 * static_cast<std::size_t>(pairs) && pos < text.size()) {
      data += next_line();
    }
    if (pairs < 1 || data.size() < 2 * static_cast<std::size_t>(pairs)) {
      error = "its " + record_name + " is cut short";
      return false;
    }
    HersheyGlyph glyph;
    const int left = data[0] - 'R';
    glyph.Width = data[1] - 'R' - left;
    std::vector<std::pair<int, int>> path;
    for (int k = 1; k < pairs; ++k) {
      const char cx = data[2 * k], cy = data[2 * k + 1];
      if (cx == ' ' && cy == 'R') {
        if (!path.empty()) glyph.Paths.push_back(std::move(path));
        path.clear();
        continue;
      }
      path.emplace_back(cx - 'R' - left, 9 - (cy - 'R'));
    }
    if (!path.empty()) glyph.Paths.push_back(std::move(path));
    glyphs.push_back(std::move(glyph));
  }
  return true;
}

// How far the terminal's glyph of `code` lies left of the Hershey glyph: as far as its leftmost
// stroke, which then is at the origin; the digit 1 as far as most digits, 3 units, which leaves
// its foot 2 units right of the origin.
int TerminalShift(const HersheyGlyph& glyph, int code) {
  if (code == '1') return 3;
  if (glyph.Paths.empty()) return 0;
  int left = 1 << 15;
  for (const auto& path : glyph.Paths) {
    for (const auto& point : path) left = std::min(left, point.first);
  }
  return left;
}

}  // namespace

bool LoadHersheyTriplex(std::string_view jhf, StrokeFont& font, std::string& error) {
  std::vector<HersheyGlyph> glyphs;
  if (!ParseJhf(jhf, glyphs, error)) return false;
  font = {};
  for (int c = 0; c < 256; ++c) {
    StrokeGlyph& out = font.Glyphs[c];
    out.Width = TriplexAdvance(static_cast<unsigned char>(c));
    // The Hershey font holds printable ASCII; a glyph of another code is not the same letter.
    if (c < 32 || c >= 127 || static_cast<std::size_t>(c - 32) >= glyphs.size()) continue;
    const HersheyGlyph& glyph = glyphs[c - 32];
    // The terminal's glyph is the Hershey glyph moved left, neither stretched nor raised: its
    // capitals and descenders are as high already.
    const int left = TerminalShift(glyph, c);
    for (const auto& path : glyph.Paths) {
      std::vector<std::pair<double, double>> points;
      for (const auto& [x, y] : path) points.emplace_back(x - left, y);
      out.Paths.push_back(std::move(points));
    }
  }
  return true;
}

namespace {

unsigned Le16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) |
         static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// A signed number of seven bits: the low bits of a stroke byte.
int Signed7(unsigned char byte) {
  const int value = byte & 0x7F;
  return value >= 64 ? value - 128 : value;
}

}  // namespace

bool LoadChrFont(std::string_view b, StrokeFont& font, std::string& error) {
  // The file's text, up to the byte 26, then the size of the header, which the font follows.
  const std::size_t text_end = b.find('\x1A');
  if (text_end == std::string_view::npos || text_end + 3 > b.size()) {
    error = "it is not a stroke font of the Borland format (no header)";
    return false;
  }
  const std::size_t at = Le16(b, text_end + 1);
  constexpr std::size_t kFontHeader = 16;
  if (at + kFontHeader > b.size() || b[at] != '+') {
    error = "it is not a stroke font of the Borland format (no font header)";
    return false;
  }
  const std::size_t count = Le16(b, at + 1);
  const unsigned first = static_cast<unsigned char>(b[at + 4]);
  const std::size_t strokes = at + Le16(b, at + 5);
  const std::size_t offsets = at + kFontHeader;
  const std::size_t widths = offsets + 2 * count;
  if (first + count > 256 || widths + count > b.size() || strokes > b.size()) {
    error = "it is not a stroke font of the Borland format (its tables are cut short)";
    return false;
  }
  font = {};
  font.CapitalTop = static_cast<signed char>(b[at + 8]);
  font.Descender = static_cast<signed char>(b[at + 10]);
  for (std::size_t i = 0; i < count; ++i) {
    StrokeGlyph& glyph = font.Glyphs[first + i];
    glyph.Width = static_cast<unsigned char>(b[widths + i]);
    // Two bytes a stroke, x then y (seven-bit signed numbers, y upward from the baseline);
    // their high bits say what it does: both set, a line to the point; only x's, a move there;
    // only y's, nothing; neither, the end of the glyph.
    std::vector<std::pair<double, double>> path;
    for (std::size_t pos = strokes + Le16(b, offsets + 2 * i); pos + 1 < b.size(); pos += 2) {
      const unsigned char bx = static_cast<unsigned char>(b[pos]);
      const unsigned char by = static_cast<unsigned char>(b[pos + 1]);
      const bool high_x = (bx & 0x80) != 0, high_y = (by & 0x80) != 0;
      if (!high_x && !high_y) break;
      if (!high_x) continue;
      if (!high_y) {
        // A move: the line so far ends, the next starts here.
        if (path.size() > 1) glyph.Paths.push_back(path);
        path.clear();
      } else if (path.empty()) {
        path.emplace_back(0, 0);  // a line drawn before any move starts at the origin
      }
      path.emplace_back(Signed7(bx), Signed7(by));
    }
    if (path.size() > 1) glyph.Paths.push_back(path);
  }
  return true;
}

bool LoadSceneFonts(SceneFonts& fonts, std::string& error, const std::string& fonts_dir) {
  fonts.Bitmap = DefaultBitmapFont();
  if (fonts_dir.empty()) {
    if (LoadHersheyTriplex(kTriplexJhf, fonts.Stroke, error)) return true;
    error = "the built-in triplex font is broken: " + error;
    return false;
  }
  const std::string path = fonts_dir + "/TRIP.CHR";
  WholeFile font;
  const FileErrorKind read = ReadWholeFile(path, kLargestFontFile, &font);
  if (read != FileErrorKind::kNone) {
    error = "cannot read the triplex font " + EscapedName(path) + ": " +
            std::string(FileErrorText(read));
    return false;
  }
  if (!LoadChrFont(font.Bytes, fonts.Stroke, error)) {
    error = "cannot use the triplex font " + EscapedName(path) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace keldrix::view
