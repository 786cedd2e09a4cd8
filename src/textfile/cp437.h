// Code page 437, the character set of RIP and ANSI terminals: the glyph each byte shows, and
// the byte that stands for a Unicode character.
#ifndef KELDRIX_TEXTFILE_CP437_H_
#define KELDRIX_TEXTFILE_CP437_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace keldrix {

// The Unicode character of code page 437 for `byte`; 0 for the byte 0, which shows as a blank.
char32_t Cp437ToUnicode(unsigned char byte);

// `code` written as UTF-8.
std::string Utf8(char32_t code);

// The bytes as a caller sees them, written as UTF-8: printable ASCII as it is, every other byte
// as its code page 437 glyph, the byte 0 as a space.
std::string ShownText(std::string_view bytes);

inline bool IsPrintableAscii(unsigned char byte) { return byte >= 0x20 && byte <= 0x7E; }

// The byte of code page 437 that shows `code`: ASCII (U+0000-U+007F) as it is, the letters,
// signs and lines of bytes 0x80-0xFF as their byte; -1 for every other character, including
// those that code page 437 shows only as the pictures of control bytes (U+263A for 0x01, say).
int UnicodeToCp437(char32_t code);

// One character of UTF-8 text, read strictly.
struct Utf8Char {
  char32_t Code = 0;        // when WellFormed
  std::size_t Length = 1;   // the bytes it takes
  bool WellFormed = false;  // false for a stray continuation byte, a byte UTF-8 never uses, a
                            // sequence cut short, an overlong form, a surrogate or a value past
                            // U+10FFFF
};

// The character that begins at `at` (less than utf8.size()). A malformed one takes one byte, or
// the bytes before the one that cut its sequence short: that byte begins the next character.
Utf8Char DecodeUtf8(std::string_view utf8, std::size_t at);

// UTF-8 text in code page 437: each character as UnicodeToCp437 gives it; one that code page 437
// lacks, and each malformed sequence (see Utf8Char), as one '?'.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace keldrix

#endif  // KELDRIX_TEXTFILE_CP437_H_
