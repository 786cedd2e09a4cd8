/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. The high table serves both
 * directions: indexed by byte one way, and as a copy sorted by code point at compile time the
 * other way. ShownText goes from byte to code point to UTF-8, while Utf8ToCp437 passes each
 * character from DecodeUtf8 through UnicodeToCp437. No state is kept between calls, and bad input
 * comes back as a value, never as an exception.
 */
#include "textfile/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace keldrix {

namespace {

// Bytes 0x00-0x1F, then 0x7F.
constexpr std::array<char32_t, 32> kLow = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Bytes 0x80-0xFF.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The characters of bytes 0x80-0xFF in the order of their code points, each with its byte.
using ReverseTable = std::array<std::pair<char32_t, unsigned char>, kHigh.size()>;

// Pairs compare by code point first, which gives UnicodeToCp437 the order its binary search needs.
constexpr ReverseTable MakeReverseTable() {
  ReverseTable table{};
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    table[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
  }
  std::sort(table.begin(), table.end());
  return table;
}

constexpr ReverseTable kReverse = MakeReverseTable();

// The bytes that may follow the lead byte `lead` as its second byte; (0, 0) when `lead` begins
// no sequence. Every later byte of a sequence is 0x80-0xBF.
std::pair<unsigned char, unsigned char> SecondByteRange(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {0x80, 0xBF};
  if (lead == 0xE0) return {0xA0, 0xBF};  // no overlong three-byte forms
  // Must come before the E1-EF test below, which also covers 0xED and would let the surrogates
  // U+D800-U+DFFF through.
  if (lead == 0xED) return {0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {0x80, 0xBF};
  if (lead == 0xF0) return {0x90, 0xBF};  // no overlong four-byte forms
  if (lead >= 0xF1 && lead <= 0xF3) return {0x80, 0xBF};
  if (lead == 0xF4) return {0x80, 0x8F};  // nothing past U+10FFFF
  return {0, 0};
}

// Holds only for a lead byte that SecondByteRange accepts: ASCII would get 2 here and 0xFF would
// get 4.
int SequenceLength(unsigned char lead) { return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

}  // namespace

char32_t Cp437ToUnicode(unsigned char byte) {
  if (byte < 0x20) return kLow[byte];
  // Tested ahead of the ASCII line, which would return 0x7F as itself.
  if (byte == 0x7F) return 0x2302;
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

std::string Utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // U+2588, for example, becomes E2 96 88. This is the longest form built here, enough for every
    // value in the tables above.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

std::string ShownText(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Cp437ToUnicode gives 0 for this byte, which would put a NUL into the text.
    if (byte == 0) {
      out += ' ';
    } else if (IsPrintableAscii(byte)) {
      out += c;
    } else {
      out += Utf8(Cp437ToUnicode(byte));
    }
  }
  return out;
}

int UnicodeToCp437(char32_t code) {
  if (code < 0x80) return static_cast<int>(code);
  // Byte 0 sorts below every stored byte, so the search stops at the entry for `code` if there is
  // one. Otherwise it stops at the next larger code point or at the end, and both give -1.
  const auto found = std::lower_bound(kReverse.begin(), kReverse.end(),
                                      std::pair<char32_t, unsigned char>{code, 0});
  if (found == kReverse.end() || found->first != code) return -1;
  return found->second;
}

Utf8Char DecodeUtf8(std::string_view utf8, std::size_t at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  if (lead < 0x80) return {lead, 1, true};
  const auto [low, high] = SecondByteRange(lead);
  if (low == 0) return {};  // a continuation byte with no lead, or a byte UTF-8 never uses
  const int length = SequenceLength(lead);
  char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  std::size_t next = at + 1;
  // Only the second byte has the range from SecondByteRange. E2 95 followed by 'B' fails at k = 2
  // with next - at = 2, so the caller resumes at 'B'; E0 80 fails at k = 1 and takes one byte.
  for (int k = 1; k < length; ++k, ++next) {
    const auto byte = next < utf8.size() ? static_cast<unsigned char>(utf8[next]) : 0;
    const bool fits = k == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
    // A sequence cut short is one malformed character, up to the byte that broke it.
    if (next >= utf8.size() || !fits) return {0, next - at, false};
    code = (code << 6) | (byte & 0x3F);
  }
  return {code, next - at, true};
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  // Enough for the whole result, since each character takes at least one byte and gives exactly
  // one.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char read = DecodeUtf8(utf8, i);
    const int byte = read.WellFormed ? UnicodeToCp437(read.Code) : -1;
    out += byte < 0 ? '?' : static_cast<char>(byte);
    i += read.Length;
  }
  return out;
}

}  // namespace keldrix
