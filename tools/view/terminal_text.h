// Names that come from outside the node's files (arguments, file names) as they may be written
// to the sysop's terminal.
#ifndef KELDRIX_TOOLS_VIEW_TERMINAL_TEXT_H_
#define KELDRIX_TOOLS_VIEW_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace keldrix::view {

// `name` with every byte that could act on a terminal written as \xHH: the control characters
// (bytes 0x00-0x1F and 0x7F, and U+0080-U+009F in UTF-8) and every byte that is not part of a
// well-formed UTF-8 character. Printable ASCII and other UTF-8 characters stay as they are.
std::string EscapedName(std::string_view name);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_TERMINAL_TEXT_H_
