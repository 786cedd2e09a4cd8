/*
 * Builds a JSON string literal byte by byte, letting multi-byte UTF-8 sequences through unchanged.
 */
#include "textfile/json_text.h"

namespace keldrix {

std::string JsonString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : utf8) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and get escaped as control
    // bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace keldrix
