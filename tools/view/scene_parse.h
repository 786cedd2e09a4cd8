// Reading a RIPscrip scene as a terminal reads it: lines that begin with "!" hold commands
// separated by vertical bars; "\|", "\\" and "\!" stand for the character itself inside a text,
// and a backslash at the end of a line joins the next line to it.
#ifndef KELDRIX_TOOLS_VIEW_SCENE_PARSE_H_
#define KELDRIX_TOOLS_VIEW_SCENE_PARSE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keldrix::view {

struct RipCommand {
  int Line = 0;      // the line of the file on which the command begins, from 1
  std::string Name;  // "w", "@", or a level digit and a letter: "1U"
  std::string Args;  // everything after the name, escapes resolved
};

// A line that is not RIPscrip: a terminal shows it in its text window.
struct PlainLine {
  int Line = 0;
  std::string Text;
};

struct ParsedScene {
  std::vector<RipCommand> Commands;
  std::vector<PlainLine> Plain;
};

// Lines end at CR LF, at a CR alone or at an LF alone.
ParsedScene ParseScene(std::string_view bytes);

// A base-36 number of the digits 0-9 and A-Z; nothing when `digits` is empty, holds another
// character or is larger than the largest int (2147483647; "ZZZZZZ" is 2176782335).
std::optional<int> Base36(std::string_view digits);

// The fixed parameters of a command: `widths` base-36 numbers of those widths, then, when
// `with_text`, the rest as a text. Nothing when the command is too short, a digit is not base
// 36 or a number is larger than an int; then `why` (when given) says which, as the end of a
// sentence about the command: "does not have the parameters it takes".
struct CommandArgs {
  std::vector<int> Numbers;
  std::string Text;
};
std::optional<CommandArgs> SplitArgs(const RipCommand& command, const std::vector<int>& widths,
                                     bool with_text, std::string* why = nullptr);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_SCENE_PARSE_H_
