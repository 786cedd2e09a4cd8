/*
 * Turns the bytes of a scene into commands and plain lines, and the arguments of a command into
 * numbers. ParseScene has SplitLines number the physical lines, then walks each "!" line byte by
 * byte, resolving escapes and handing every finished command to AddCommand. SplitArgs is a later
 * step for a caller that knows a command's widths; it decodes each number with Base36.
 */
#include "scene_parse.h"

#include <limits>

namespace keldrix::view {

namespace {

// Text points into the scene's bytes and is good only while they live; ParseScene copies what it
// keeps.
struct PhysicalLine {
  int Number;
  std::string_view Text;
};

// Empty lines are kept so that the numbers stay right, but a line end at the very end adds none:
// "a\r\n\nb" gives 1 "a", 2 "" and 3 "b".
std::vector<PhysicalLine> SplitLines(std::string_view bytes) {
  std::vector<PhysicalLine> lines;
  std::size_t start = 0;
  int number = 1;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back({number, bytes.substr(start)});
      break;
    }
    lines.push_back({number++, bytes.substr(start, end - start)});
    start = end + 1;
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

bool IsLevelDigit(char c) { return c >= '1' && c <= '9'; }

void AddCommand(ParsedScene& scene, int line, const std::string& raw) {
  if (raw.empty()) return;
  RipCommand command;
  command.Line = line;
  // A level digit takes the next character into the name: "1K" is all name, while "c0F" is "c"
  // with "0F". A lone "1" is a name by itself.
  std::size_t name_length = IsLevelDigit(raw[0]) && raw.size() > 1 ? 2 : 1;
  command.Name = raw.substr(0, name_length);
  command.Args = raw.substr(name_length);
  scene.Commands.push_back(std::move(command));
}

}  // namespace

ParsedScene ParseScene(std::string_view bytes) {
  ParsedScene scene;
  std::vector<PhysicalLine> lines = SplitLines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int first_line = lines[i].Number;
    std::string_view text = lines[i].Text;
    if (text.empty() || text[0] != '!') {
      if (!text.empty()) scene.Plain.push_back({first_line, std::string(text)});
      continue;
    }
    // Commands of the line; a text may go on over joined lines.
    std::string raw;
    int command_line = first_line;
    // Whatever stands between the "!" and the first bar belongs to no command and is dropped.
    bool in_command = false;
    std::size_t pos = 1;
    while (true) {
      if (pos >= text.size()) {
        break;
      }
      const char c = text[pos];
      if (c == '\\') {
        if (pos + 1 >= text.size()) {
          // A backslash that ends the line: the next line goes on where this one stops.
          if (i + 1 < lines.size()) {
            // Moving `i` keeps the outer loop from reading the joined line again as a line of its
            // own. Reading goes on at its first byte, so a "!" there is ordinary text.
            ++i;
            text = lines[i].Text;
            pos = 0;
            continue;
          }
          raw += c;
          ++pos;
          continue;
        }
        const char next = text[pos + 1];
        if (next == '|' || next == '\\' || next == '!') {
          raw += next;
          pos += 2;
          continue;
        }
        raw += c;
        ++pos;
        continue;
      }
      if (c == '|') {
        if (in_command) AddCommand(scene, command_line, raw);
        raw.clear();
        in_command = true;
        // After a join this is the line holding the bar, not the one with the "!".
        command_line = lines[i].Number;
        ++pos;
        continue;
      }
      raw += c;
      ++pos;
    }
    // No bar closes the last command.
    if (in_command) AddCommand(scene, command_line, raw);
  }
  return scene;
}

std::optional<int> Base36(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  constexpr long long kLargest = std::numeric_limits<int>::max();
  long long value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'Z') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 36 + digit;
    // Tested after each digit, so `value` is at most the largest int before the next
    // multiplication and cannot overflow a long long.
    if (value > kLargest) return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<CommandArgs> SplitArgs(const RipCommand& command, const std::vector<int>& widths,
                                     bool with_text, std::string* why) {
  CommandArgs args;
  std::size_t pos = 0;
  for (int width : widths) {
    if (pos + width > command.Args.size()) {
      if (why != nullptr) *why = "does not have the parameters it takes";
      return std::nullopt;
    }
    const std::string_view digits = std::string_view(command.Args).substr(pos, width);
    std::optional<int> number = Base36(digits);
    if (!number) {
      if (why != nullptr) {
        // Base36 gives nothing for two reasons; if every character is a digit, the number was too
        // large. That takes at least six digits, as "ZZZZZ" is only 60466175.
        const bool all_digits = digits.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
                                std::string_view::npos;
        *why = all_digits ? "holds the number " + std::string(digits) +
                                ", larger than any a terminal takes (2147483647)"
                          : "does not have the parameters it takes";
      }
      return std::nullopt;
    }
    args.Numbers.push_back(*number);
    pos += width;
  }
  if (with_text) args.Text = command.Args.substr(pos);
  return args;
}

}  // namespace keldrix::view
