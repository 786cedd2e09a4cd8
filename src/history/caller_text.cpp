/*
 * Turns a record's field into each output's text in layers: trim, blank control bytes, then apply
 * one output's own escaping or conversion. Trimming comes first, so a space made from a control
 * byte is kept. StoredText and DisplayCodeIn return views into their argument's storage, which
 * must outlive them.
 */
#include "history/caller_text.h"

#include "textfile/cp437.h"
#include "textfile/json_text.h"

namespace keldrix {
namespace {

// Both characters after a pipe or a percent sign: two digits (a colour) or two capitals.
bool IsCodeLetters(char a, char b) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  return (digit(a) && digit(b)) || (capital(a) && capital(b));
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string_view StoredText(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

std::string CallerText(std::string_view field) {
  std::string text(StoredText(field));
  for (char& c : text) {
    // Where char is signed, 0x82 would be negative without this cast and be blanked by the <= 0x1F
    // test.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x1F || byte == 0x7F || byte == 0xFF) c = ' ';
  }
  return text;
}

std::string SceneText(std::string_view field) {
  const std::string shown = CallerText(field);
  std::string text;
  text.reserve(shown.size() * 2);
  for (char c : shown) {
    if (c == '\\' || c == '|' || c == '!') text += '\\';
    text += c;
  }
  return text;
}

std::string ScreenText(std::string_view field) {
  std::string text = CallerText(field);
  for (char& c : text) {
    for (const DisplayCodeStand& stand : kDisplayCodeStands) {
      if (c == stand.Byte) c = stand.Stand;
    }
  }
  return text;
}

std::string CallerUtf8(std::string_view field) { return ShownText(CallerText(field)); }

std::string CallerJson(std::string_view field) { return JsonString(CallerUtf8(field)); }

std::string CallerHtml(std::string_view field) {
  const std::string utf8 = CallerUtf8(field);
  std::string html;
  html.reserve(utf8.size());
  // A single pass over the source, so the ampersand of an added reference is not escaped again.
  for (const char c : utf8) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

std::string_view DisplayCodeIn(std::string_view text) {
  // The shortest code has three characters; a sum also cannot wrap on a short text, as size() - 2
  // would.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const char c = text[i];
    if ((c == '|' || c == '%') && IsCodeLetters(text[i + 1], text[i + 2])) {
      return text.substr(i, 3);
    }
    if (c != '@') continue;
    // Tested before the search for a closing @, so "@X1F@" yields "@X1F".
    if ((text[i + 1] == 'X' || text[i + 1] == 'x') && i + 3 < text.size() && IsHex(text[i + 2]) &&
        IsHex(text[i + 3])) {
      return text.substr(i, 4);
    }
    // A rejected pair leaves its second @ free to open a code: "a@@b@" yields "@b@".
    const std::size_t end = text.find('@', i + 1);
    if (end != std::string_view::npos && end > i + 1 &&
        text.substr(i + 1, end - i - 1).find(' ') == std::string_view::npos) {
      return text.substr(i, end - i + 1);
    }
  }
  return {};
}

}  // namespace keldrix
