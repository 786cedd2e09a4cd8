// The glyphs a RIPscrip terminal shows for the bytes of a text: its fonts follow code page 437.
#ifndef KELDRIX_TOOLS_VIEW_CP437_H_
#define KELDRIX_TOOLS_VIEW_CP437_H_

#include <string>
#include <string_view>

namespace keldrix::view {

// The Unicode character of code page 437 for `byte`; 0 for the byte 0, which shows as a blank.
char32_t Cp437ToUnicode(unsigned char byte);

// `code` written as UTF-8.
std::string Utf8(char32_t code);

// The bytes as a caller sees them, written as UTF-8: printable ASCII as it is, every other byte
// as its code page 437 glyph, the byte 0 as a space.
std::string ShownText(std::string_view bytes);

inline bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_CP437_H_
