// Shared by keldrix-view's fuzz targets: what any text bound for the sysop's terminal must be.
#ifndef KELDRIX_FUZZ_VIEW_SUPPORT_H_
#define KELDRIX_FUZZ_VIEW_SUPPORT_H_

#include <string_view>

namespace keldrix::fuzz {

// Well-formed UTF-8 with no control character (C0, DEL or C1) but the line end LF.
inline bool SafeForTerminal(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\n') || lead == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return false;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code <= 0x9F || (code >= 0xD800 && code <= 0xDFFF) ||
        code > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace keldrix::fuzz

#endif  // KELDRIX_FUZZ_VIEW_SUPPORT_H_
