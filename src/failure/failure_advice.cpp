#include "failure/failure_advice.h"

#include <cctype>
#include <cstddef>
#include <iterator>

#include "failure/failure_report.h"
#include "platform/system.h"

namespace keldrix {
namespace {

bool Holds(const FailureAdvice& row, ActionPlace place) {
  const std::uint16_t first = row.FirstAction.Action;
  return row.FirstAction.Step == place.Step && place.Action >= first &&
         place.Action <= row.LastAction.Action && (place.Action - first) % row.Stride == 0;
}

// Upper case only; a lower-case digit gives -1, which makes ReadAddress refuse the address.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "SSSS:AAAA" read back into the step and the action.
bool ReadAddress(std::string_view address, ActionPlace& place) {
  if (address.size() != 9 || address[4] != ':') return false;
  unsigned parts[2] = {0, 0};
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i == 4) continue;
    const int digit = HexDigit(address[i]);
    if (digit < 0) return false;
    unsigned& part = parts[i < 4 ? 0 : 1];
    part = part * 16 + static_cast<unsigned>(digit);
  }
  place.Step = static_cast<std::uint16_t>(parts[0]);
  place.Action = static_cast<std::uint16_t>(parts[1]);
  return true;
}

// The rows of one address: `first` is the index of its first row; returns the index after its
// last, the row with no message.
std::size_t GroupEnd(std::size_t first) {
  // Addresses are not compared: only an empty message, or the table's last row, ends a group.
  std::size_t i = first;
  while (i + 1 < std::size(kFailureAdvice) && !kFailureAdvice[i].Message.empty()) ++i;
  return i + 1;
}

std::string Capitalised(std::string_view text) {
  std::string out(text);
  // The cast matters: a negative char passed to islower is undefined behaviour.
  if (!out.empty() && std::islower(static_cast<unsigned char>(out[0]))) {
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  }
  return out;
}

// Row `i`'s sentence of what to do, with `advice` (the row's, or its Windows advice): for its
// message, or for the others when rows for messages came before it at the same address.
std::string AdviceSentence(std::size_t i, bool after_messages, std::string_view advice) {
  const FailureAdvice& row = kFailureAdvice[i];
  if (!row.Message.empty()) {
    return "\"" + std::string(row.Message) + "\": " + std::string(advice) + ".";
  }
  if (after_messages) return "Otherwise: " + std::string(advice) + ".";
  return Capitalised(advice) + ".";
}

std::string AdviceSentence(std::size_t i, bool after_messages) {
  return AdviceSentence(i, after_messages, kFailureAdvice[i].Advice);
}

// The same in the documents, where the Windows text of a row that has one goes into the marks
// that give the Windows zip's texts their own words.
std::string DocumentedSentence(std::size_t i, bool after_messages) {
  const FailureAdvice& row = kFailureAdvice[i];
  if (row.WindowsAdvice.empty()) return AdviceSentence(i, after_messages);
  return "<!-- linux -->" + AdviceSentence(i, after_messages) +
         "<!-- /linux --><!-- windows: " + AdviceSentence(i, after_messages, row.WindowsAdvice) +
         " -->";
}

std::string MarkdownCell(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // A bare bar would end the table cell early.
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string RoffLine(std::string_view text) {
  // A leading dot or quote would make roff read the line as a request; the zero-width \& prevents
  // that.
  std::string out = text.starts_with('.') || text.starts_with('\'') ? "\\&" : "";
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out + "\n";
}

}  // namespace

std::optional<std::string_view> AdviceFor(std::string_view message, ActionPlace action) {
  for (const FailureAdvice& row : kFailureAdvice) {
    if (Holds(row, action) && (row.Message.empty() || row.Message == message)) {
      return BuiltForWindows() && !row.WindowsAdvice.empty() ? row.WindowsAdvice : row.Advice;
    }
  }
  return std::nullopt;
}

std::string_view CrLfAdvice() { return BuiltForWindows() ? kCrLfByWindows : kCrLfByLinux; }

std::optional<std::string_view> AdviceFor(std::string_view message, std::string_view address) {
  ActionPlace place;
  if (!ReadAddress(address, place)) return std::nullopt;
  return AdviceFor(message, place);
}

std::string AdviceAddress(const FailureAdvice& row) {
  std::string first = FailureAddress(row.FirstAction);
  if (row.Stride == kRecordActionStride) return first.replace(7, 1, "k");  // "0007:00k1"
  if (row.FirstAction == row.LastAction) return first;
  return first + " to " + FailureAddress(row.LastAction);
}

std::string FailureAddressTableMarkdown() {
  std::string out =
      "| Address | What the program was doing | What to do |\n"
      "|---|---|---|\n";
  for (std::size_t first = 0; first < std::size(kFailureAdvice);) {
    const std::size_t end = GroupEnd(first);
    const FailureAdvice& row = kFailureAdvice[end - 1];
    std::string advice;
    for (std::size_t i = first; i < end; ++i) {
      advice += (i > first ? " " : "") + DocumentedSentence(i, i > first);
    }
    out += "| " + AdviceAddress(row) + " | " + MarkdownCell(row.Doing) + " | " +
           MarkdownCell(advice) + " |\n";
    first = end;
  }
  return out;
}

std::string FailureAddressTableRoff() {
  std::string out;
  for (std::size_t first = 0; first < std::size(kFailureAdvice);) {
    const std::size_t end = GroupEnd(first);
    const FailureAdvice& row = kFailureAdvice[end - 1];
    out += ".TP 12\n" + RoffLine(AdviceAddress(row)) + RoffLine(Capitalised(row.Doing) + ".");
    for (std::size_t i = first; i < end; ++i) out += RoffLine(AdviceSentence(i, i > first));
    first = end;
  }
  return out;
}

}  // namespace keldrix
