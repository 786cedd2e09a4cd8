/*
 * Walks a name once from left to right, copying printable ASCII and whole printable UTF-8
 * characters and turning each other byte into a four-character escape.
 */
#include "terminal_text.h"

#include <cstdio>

#include "textfile/cp437.h"

namespace keldrix::view {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  out += text;
}

// The length of the well-formed UTF-8 character at `at` that is not a control character, or 0.
std::size_t PrintableUtf8Length(std::string_view bytes, std::size_t at) {
  const Utf8Char read = DecodeUtf8(bytes, at);
  // U+009F is the last C1 control; 0 makes the caller escape the byte.
  return read.WellFormed && read.Code > 0x9F ? read.Length : 0;
}

}  // namespace

std::string EscapedName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
    } else if (const std::size_t length = byte >= 0x80 ? PrintableUtf8Length(name, i) : 0) {
      out.append(name.substr(i, length));
      i += length;
    } else {
      // Only one byte is consumed, so decoding resumes at the next: C2 9B (U+009B) becomes
      // \xC2\x9B.
      AppendEscaped(out, byte);
      ++i;
    }
  }
  return out;
}

}  // namespace keldrix::view
