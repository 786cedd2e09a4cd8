#include "history_list.h"

#include <algorithm>
#include <cstdio>

#include "textfile/cp437.h"

namespace keldrix::view {

namespace {

std::size_t CharacterCount(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string PadRight(std::string text, std::size_t width) {
  const std::size_t count = CharacterCount(text);
  if (count < width) text.append(width - count, ' ');
  return text;
}

template <std::size_t N>
std::string_view View(const std::array<char, N>& field) {
  return std::string_view(field.data(), N);
}

std::string RecordLine(const StoredRecord& stored) {
  if (stored.BytesInFile == 0) return "(empty: not in the file)";
  std::string line;
  if (stored.Empty()) {
    line = "(empty record)";
  } else {
    line = PadRight(ShownField(View(stored.Record.CallerName)), 20) + "  " +
           PadRight(ShownField(View(stored.Record.CallingFrom)), 20) + "  " +
           ShownField(View(stored.Record.Bps));
  }
  if (stored.BytesInFile < kRecordSize) {
    line += "  (only " + std::to_string(stored.BytesInFile) +
            " of its 46 bytes are in the file; the rest read as zeros)";
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

std::string ShownField(std::string_view field) {
  std::size_t end = field.size();
  while (end > 0 && field[end - 1] == ' ') --end;
  std::string text(field.substr(0, end));
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return ShownText(text);
}

bool StoredRecord::Empty() const {
  const auto bytes = RecordBytes(Record);
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

StoredRecord ReadRecord(std::string_view history, std::size_t number) {
  StoredRecord stored;
  std::array<char, kRecordSize> bytes{};
  const std::size_t start = (number - 1) * kRecordSize;
  if (start < history.size()) {
    stored.BytesInFile = std::min(kRecordSize, history.size() - start);
    std::copy_n(history.data() + start, stored.BytesInFile, bytes.begin());
  }
  stored.Record = RecordFromBytes(bytes.data());
  return stored;
}

std::string ListHistory(std::string_view name, std::string_view history) {
  std::string out = std::string(name) + ": " + std::to_string(history.size()) + " bytes";
  if (history.size() != kHistoryBytes) {
    out += ", not 460 (ten records of 46 bytes)";
    if (history.size() % kRecordSize != 0) out += "; its last record is cut short";
  }
  out += "\n";
  out += "Row  Record  Name                  Location              Speed\n";
  for (std::size_t row = 1; row <= kHistoryRecords; ++row) {
    const std::size_t number = kHistoryRecords + 1 - row;
    char head[32];
    std::snprintf(head, sizeof head, "%3zu  %6zu  ", row, number);
    out += head + RecordLine(ReadRecord(history, number)) + "\n";
  }
  if (history.size() > kHistoryBytes) {
    out += "Beyond the tenth record, never read and never shown:\n";
    const std::size_t records = (history.size() + kRecordSize - 1) / kRecordSize;
    for (std::size_t number = kHistoryRecords + 1; number <= records; ++number) {
      char head[32];
      std::snprintf(head, sizeof head, "  -  %6zu  ", number);
      out += head + RecordLine(ReadRecord(history, number)) + "\n";
    }
  }
  return out;
}

}  // namespace keldrix::view
