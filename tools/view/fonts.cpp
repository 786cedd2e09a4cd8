#include "fonts.h"

extern "C" {
#include <hersheyfont.h>
}
#include <zlib.h>

#include <algorithm>
#include <map>

#include "textfile/cp437.h"

namespace keldrix::view {

namespace {

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  // gzread reads plain files unchanged.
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

constexpr std::array<std::uint8_t, 8> kMissingGlyph = {0x00, 0x7E, 0x42, 0x42,
                                                       0x42, 0x42, 0x7E, 0x00};

}  // namespace

bool LoadBitmapFont(const std::string& path, BitmapFont& font, std::string& error) {
  std::string b;
  if (!ReadWholeFile(path, b)) {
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

bool LoadStrokeFont(const std::string& path, StrokeFont& font, std::string& error) {
  hershey_font* loaded = hershey_jhf_font_load(path.c_str());
  if (loaded == nullptr) {
    error = "cannot read the stroke font " + path;
    return false;
  }
  for (int c = 0; c < 256; ++c) {
    const hershey_glyph* glyph = hershey_font_glyph(loaded, static_cast<unsigned char>(c));
    StrokeGlyph& out = font.Glyphs[c];
    out = {};
    if (glyph == nullptr) continue;
    out.Width = glyph->width;
    int left = 1 << 15, right = 0;
    for (const hershey_path* p = glyph->paths; p != nullptr; p = p->next) {
      std::vector<std::pair<int, int>> points;
      for (unsigned k = 0; k < p->nverts; ++k) {
        points.emplace_back(p->verts[k].x, p->verts[k].y);
        left = std::min<int>(left, p->verts[k].x);
        right = std::max<int>(right, p->verts[k].x);
      }
      out.Paths.push_back(std::move(points));
    }
    // A glyph whose strokes reach past its advance (the packaged triplex font gives "J" none)
    // gets the advance of its strokes with the same space on the right as on the left.
    if (!out.Paths.empty() && right > out.Width) out.Width = right + std::max(left, 0);
  }
  hershey_font_free(loaded);
  return true;
}

bool LoadSceneFonts(SceneFonts& fonts, std::string& error) {
  return LoadBitmapFont(KELDRIX_VIEW_BITMAP_FONT, fonts.Bitmap, error) &&
         LoadStrokeFont(KELDRIX_VIEW_STROKE_FONT, fonts.Stroke, error);
}

}  // namespace keldrix::view
