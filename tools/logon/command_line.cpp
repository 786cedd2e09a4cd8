/*
 * Turns the program's arguments into a LogonOptions, or into the text of a usage error, and builds
 * the log line that reports such an error. Parsing runs in one pass from left to right: options
 * first, then exactly two operands. Number checks work on the text itself, so a level of any
 * length passes without overflow. A refused command line may leave the options read before the
 * fault set, so the result counts only when ParseCommandLine returns true.
 */
#include "command_line.h"

#include <limits>

#include "log_line.h"

namespace keldrix::logon {
namespace {

// The longest wait that every platform can take in one go: about 24 days.
constexpr long long kLongestWaitMs = std::numeric_limits<int>::max();

// Seconds as digits with an optional fraction ("5", "0.5", "2."), in milliseconds rounded up;
// false when `text` is not of that form.
bool ParseSeconds(std::string_view text, long* ms) {
  long long whole = 0;
  long long thousandths = 0;
  int fraction_digits = -1;  // -1 before the point
  bool any_digit = false;
  bool round_up = false;  // a digit past the thousandths is not 0
  for (char c : text) {
    if (c == '.' && fraction_digits < 0) {
      fraction_digits = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any_digit = true;
    const int digit = c - '0';
    if (fraction_digits < 0) {
      // Stops growing once past the cap, so a long run of digits cannot overflow: whole stays
      // below about 2.2e10, and its product with 1000 still fits.
      if (whole < kLongestWaitMs) whole = whole * 10 + digit;
    } else {
      if (fraction_digits < 3) {
        thousandths = thousandths * 10 + digit;
      } else if (digit != 0) {
        round_up = true;  // never less than was asked for
      }
      ++fraction_digits;
    }
  }
  // Refuses "" and "."; ".5" passes as 500 ms.
  if (!any_digit) return false;
  // Pads the fraction to three digits: "0.5" has read 5 and becomes 500, while "2." has read none
  // and stays 0.
  for (int i = fraction_digits < 0 ? 0 : fraction_digits; i < 3; ++i) thousandths *= 10;
  // "0.0005" gives 1 ms, not 0; "0.9995" gives 1000, which carries into the seconds by the sum
  // below.
  if (round_up) ++thousandths;
  const long long total = whole * 1000 + thousandths;
  *ms = static_cast<long>(total < kLongestWaitMs ? total : kLongestWaitMs);
  return true;
}

}  // namespace

bool IsWholeNumber(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "007" gives "7" and "000" gives "0", so equal levels have equal text.
std::string WithoutLeadingZeros(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

namespace {

bool Refuse(LogonOptions* options, std::string error) {
  options->UsageError = std::move(error);
  return false;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, LogonOptions* options) {
  if (arguments.size() == 1 && arguments[0] == "--help") {
    options->Request = LogonRequest::kHelp;
    return true;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    options->Request = LogonRequest::kVersion;
    return true;
  }
  std::vector<std::string> operands;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      ++i;
      break;
    }
    // A lone "-" is an operand. The first operand ends the options, so a later "-t" counts as an
    // operand too.
    if (argument.size() < 2 || argument[0] != '-') break;
    // Letters may share one argument: "-tw5" sets Screens, then takes "5" as the value of -w.
    for (std::size_t k = 1; k < argument.size(); ++k) {
      const char option = argument[k];
      if (option == 'u') {
        options->Utf8 = true;
      } else if (option == 't') {
        options->Screens = true;
      } else if (option == 'c') {
        options->Console = true;
      } else if (option == 'l' || option == 'w' || option == 'j' || option == 'W' ||
                 option == 's') {
        std::string value;
        if (k + 1 < argument.size()) {
          value = argument.substr(k + 1);
        } else if (i + 1 < arguments.size()) {
          // The next argument is taken whatever it begins with, which lets "-w -1" work; ++i keeps
          // the outer loop from reading it again.
          value = arguments[++i];
        } else {
          return Refuse(options, std::string("-") + option + " needs a value");
        }
        if (option == 'l' || option == 'j') {
          if (value.empty()) return Refuse(options, std::string("-") + option + " names no file");
          (option == 'l' ? options->LogFile : options->CallFile) = value;
        } else if (option == 'W') {
          if (value.empty()) return Refuse(options, "-W names no directory");
          options->WebDir = value;
        } else if (option == 's') {
          if (!IsWholeNumber(value)) {
            return Refuse(options, "-s " + Quoted(value) + " is not a whole number");
          }
          // Needs the digit check above, since the digits are kept as text.
          options->SkipLevel = WithoutLeadingZeros(value);
        } else if (value == "-1") {
          // Tested before ParseSeconds, which refuses a minus sign.
          options->WaitMs = -1;
          options->WaitText = value;
        } else {
          if (!ParseSeconds(value, &options->WaitMs)) {
            return Refuse(options, "-w " + Quoted(value) + " is neither seconds nor -1");
          }
          options->WaitText = value;
        }
        // The value used up the rest of the argument, so no letters are left to read.
        break;
      } else {
        return Refuse(options, "unknown option " + Quoted(std::string("-") + option));
      }
    }
  }
  for (; i < arguments.size(); ++i) operands.push_back(arguments[i]);
  if (operands.size() != 2) {
    return Refuse(options, "DROPFILE and DIRECTORY are needed, and nothing after them (" +
                               std::to_string(operands.size()) +
                               (operands.size() == 1 ? " operand)" : " operands)"));
  }
  if (operands[0].empty() || operands[1].empty()) {
    return Refuse(options,
                  std::string(operands[0].empty() ? "DROPFILE" : "DIRECTORY") + " is empty");
  }
  options->DropFile = operands[0];
  options->Directory = operands[1];
  return true;
}

std::string UsageLogLine(std::string_view time, const std::vector<std::string>& arguments,
                         std::string_view error) {
  std::string line(time);
  line += " keldrix-logon: usage error: ";
  line += error;
  line += "; the arguments were";
  if (arguments.empty()) line += " none";
  for (const std::string& argument : arguments) {
    line += ' ';
    line += Quoted(argument);
  }
  line += "; ";
  line += kUsage;
  return line;
}

}  // namespace keldrix::logon
