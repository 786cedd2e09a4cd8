#include "fonts.h"

extern "C" {
#include <hersheyfont.h>
}
#include <zlib.h>

#include <algorithm>
#include <map>

#include "terminal_text.h"
#include "textfile/cp437.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"
#include "view_files.h"

namespace keldrix::view {

namespace {

// The whole file at `path`, uncompressed when it is gzip-compressed (gzread reads plain files
// unchanged).
bool ReadGzipFile(const std::string& path, std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[8192];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  const bool ok = got == 0;
  gzclose(file);
  return ok;
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Decodes one UTF-8 character at `pos`; returns 0xFFFFFFFF on a malformed one.
char32_t NextUtf8(const std::string& b, std::size_t& pos) {
  const unsigned char lead = static_cast<unsigned char>(b[pos++]);
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (pos >= b.size()) return 0xFFFFFFFF;
    code = code << 6 | (static_cast<unsigned char>(b[pos++]) & 0x3F);
  }
  return code;
}

// A stroke font file is a few kilobytes; nothing past this is read.
constexpr std::size_t kLargestFontFile = 1 << 16;

constexpr std::array<std::uint8_t, 8> kMissingGlyph = {0x00, 0x7E, 0x42, 0x42,
                                                       0x42, 0x42, 0x7E, 0x00};

}  // namespace

bool LoadBitmapFont(const std::string& path, BitmapFont& font, std::string& error) {
  std::string b;
  if (!ReadGzipFile(path, b)) {
    error = "cannot read the 8 by 8 font " + path;
    return false;
  }
  std::size_t count = 0;
  std::size_t height = 0;
  std::size_t glyph_size = 0;
  std::size_t glyphs_at = 0;
  std::size_t table_at = 0;
  bool has_table = false;
  bool psf2 = false;
  if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0x36 &&
      static_cast<unsigned char>(b[1]) == 0x04) {
    const unsigned mode = static_cast<unsigned char>(b[2]);
    count = (mode & 1) ? 512 : 256;
    has_table = (mode & 6) != 0;
    height = static_cast<unsigned char>(b[3]);
    glyph_size = height;
    glyphs_at = 4;
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572u) {
    psf2 = true;
    glyphs_at = Le32(b, 8);
    has_table = (Le32(b, 12) & 1) != 0;
    count = Le32(b, 16);
    glyph_size = Le32(b, 20);
    height = Le32(b, 24);
    if (Le32(b, 28) != 8) height = 0;  // only 8 pixels wide will do
  } else {
    error = path + " is not a PSF font";
    return false;
  }
  table_at = glyphs_at + count * glyph_size;
  if (height != 8 || glyph_size != 8 || table_at > b.size()) {
    error = path + " is not an 8 by 8 font";
    return false;
  }
  // Which glyph shows which Unicode character.
  std::map<char32_t, std::size_t> by_code;
  if (has_table) {
    std::size_t pos = table_at;
    for (std::size_t glyph = 0; glyph < count && pos < b.size(); ++glyph) {
      bool in_sequence = false;
      while (pos < b.size()) {
        if (!psf2) {
          if (pos + 1 >= b.size()) break;
          const unsigned code =
              static_cast<unsigned char>(b[pos]) | static_cast<unsigned char>(b[pos + 1]) << 8;
          pos += 2;
          if (code == 0xFFFF) break;
          if (code == 0xFFFE) in_sequence = true;
          if (!in_sequence && code != 0xFFFE) by_code.emplace(code, glyph);
        } else {
          const unsigned char lead = static_cast<unsigned char>(b[pos]);
          if (lead == 0xFF) {
            ++pos;
            break;
          }
          if (lead == 0xFE) {
            ++pos;
            in_sequence = true;
            continue;
          }
          const char32_t code = NextUtf8(b, pos);
          if (!in_sequence) by_code.emplace(code, glyph);
        }
      }
    }
  } else {
    for (std::size_t glyph = 0; glyph < 256; ++glyph) by_code.emplace(glyph, glyph);
  }
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t code = Cp437ToUnicode(static_cast<unsigned char>(byte));
    auto& rows = font.Glyphs[byte];
    if (code == 0) {
      rows = {};
      continue;
    }
    auto found = by_code.find(code);
    if (found == by_code.end() && code == 0x00A0) found = by_code.find(0x20);
    if (found == by_code.end()) {
      rows = kMissingGlyph;
      continue;
    }
    for (int row = 0; row < 8; ++row) {
      rows[row] = static_cast<std::uint8_t>(b[glyphs_at + found->second * glyph_size + row]);
    }
  }
  return true;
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

bool LoadHersheyTriplex(const std::string& path, StrokeFont& font, std::string& error) {
  hershey_font* loaded = hershey_jhf_font_load(path.c_str());
  if (loaded == nullptr) {
    error = "cannot read the stroke font " + path;
    return false;
  }
  font = {};
  for (int c = 0; c < 256; ++c) {
    StrokeGlyph& out = font.Glyphs[c];
    out.Width = TriplexAdvance(static_cast<unsigned char>(c));
    // The Hershey font holds printable ASCII; a glyph of another code is not the same letter.
    const hershey_glyph* glyph =
        c >= 32 && c < 127 ? hershey_font_glyph(loaded, static_cast<unsigned char>(c)) : nullptr;
    if (glyph == nullptr) continue;
    // The Hershey advance: a glyph whose strokes reach past it (the packaged font gives "J"
    // none) is taken with the same space on the right of its strokes as on the left.
    int left = 1 << 15, right = 0;
    for (const hershey_path* p = glyph->paths; p != nullptr; p = p->next) {
      for (unsigned k = 0; k < p->nverts; ++k) {
        left = std::min<int>(left, p->verts[k].x);
        right = std::max<int>(right, p->verts[k].x);
      }
    }
    int hershey_width = static_cast<int>(glyph->width);
    if (glyph->paths != nullptr && right > hershey_width) hershey_width = right + std::max(left, 0);
    // Across, the Hershey box is stretched to the terminal's advance; capitals (21 units) and
    // descenders (7) are as high as the terminal's already.
    const double across = hershey_width > 0 ? static_cast<double>(out.Width) / hershey_width : 0;
    for (const hershey_path* p = glyph->paths; p != nullptr; p = p->next) {
      std::vector<std::pair<double, double>> points;
      for (unsigned k = 0; k < p->nverts; ++k) {
        points.emplace_back(p->verts[k].x * across, p->verts[k].y);
      }
      out.Paths.push_back(std::move(points));
    }
  }
  hershey_font_free(loaded);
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
  if (!LoadBitmapFont(KELDRIX_VIEW_BITMAP_FONT, fonts.Bitmap, error)) return false;
  if (fonts_dir.empty()) return LoadHersheyTriplex(KELDRIX_VIEW_STROKE_FONT, fonts.Stroke, error);
  const std::string path = fonts_dir + "/TRIP.CHR";
  const WholeFile font = ReadWholeFile(path, kLargestFontFile);
  if (font.Kind != FileErrorKind::kNone) {
    error = "cannot read the triplex font " + EscapedName(path) + ": " + FileKindText(font.Kind);
    return false;
  }
  if (!LoadChrFont(font.Bytes, fonts.Stroke, error)) {
    error = "cannot use the triplex font " + EscapedName(path) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace keldrix::view
