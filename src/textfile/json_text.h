// Text written as JSON strings, for the web pages that show the callers.
#ifndef KELDRIX_TEXTFILE_JSON_TEXT_H_
#define KELDRIX_TEXTFILE_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace keldrix {

// `utf8` as a JSON string, quotes included: the quote and the backslash escaped, bytes below
// 0x20 as \u00XX, and < > & as \u003c \u003e \u0026, so that no caller's text can end a web
// page's script block or be read as markup there.
std::string JsonString(std::string_view utf8);

}  // namespace keldrix

#endif  // KELDRIX_TEXTFILE_JSON_TEXT_H_
