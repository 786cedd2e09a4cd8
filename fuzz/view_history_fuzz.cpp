// keldrix-view's history listing of a history file of any bytes, read from a file as the tool
// reads it: the ten records newest first and a count of what follows, all safe for the sysop's
// terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "fuzz_support.h"
#include "history/caller_record.h"
#include "history_list.h"
#include "view_support.h"

using namespace keldrix;
using namespace keldrix::fuzz;
using namespace keldrix::view;

namespace {

// Splits at each LF and drops it: "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
// Text left after the last LF stops the run.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    FUZZ_CHECK(end != std::string::npos);  // every line ends in LF
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScratchDir();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteWhole("Keldrix.dat", bytes);

  WholeFile history;
  // Asks for the name in a different case from the one written above, so on a case-sensitive file
  // system this passes only if the lookup ignores case.
  FUZZ_CHECK(ReadWholeFile("KELDRIX.DAT", kHistoryBytes, &history) == FileErrorKind::kNone);
  FUZZ_CHECK(history.Opened);
  FUZZ_CHECK(history.Bytes == bytes.substr(0, kHistoryBytes));
  // Length counts the whole file even where Bytes is cut off at kHistoryBytes; the count of what
  // follows depends on it.
  FUZZ_CHECK(history.Length == size);

  const std::string listing = ListHistory("Keldrix.dat", history);
  FUZZ_CHECK(SafeForTerminal(listing));
  const std::vector<std::string> lines = LinesOf(listing);
  // Must come before the indexing below, which relies on this many lines.
  FUZZ_CHECK(lines.size() == (size > kHistoryBytes ? 13u : 12u));
  FUZZ_CHECK(lines[0].starts_with("Keldrix.dat: " + std::to_string(size) + " bytes"));
  for (std::size_t row = 1; row <= kHistoryRecords; ++row) {
    char head[32];
    // Row 1 pairs with record 10 and row 10 with record 1.
    std::snprintf(head, sizeof head, "%3zu  %6zu  ", row, kHistoryRecords + 1 - row);
    FUZZ_CHECK(lines[row + 1].starts_with(head));
  }
  if (size > kHistoryBytes) {
    // The prefix stops at "byte", so "1 byte" and "2 bytes" both match.
    FUZZ_CHECK(lines[12].starts_with(std::to_string(size - kHistoryBytes) + " byte"));
  }

  for (std::size_t number = 1; number <= kHistoryRecords; ++number) {
    // All the records are read even when the file is short or empty.
    const StoredRecord stored = ReadRecord(history.Bytes, number);
    for (const Hazard& hazard : CheckRecord(number, stored.Record)) {
      FUZZ_CHECK(SafeForTerminal(hazard.Where) && SafeForTerminal(hazard.What));
      // SafeForTerminal lets LF through, so it is ruled out separately here.
      FUZZ_CHECK(hazard.What.find('\n') == std::string::npos);
    }
  }
  return 0;
}
