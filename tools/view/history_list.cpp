#include "history_list.h"

#include <algorithm>
#include <cstdio>

#include "history/caller_text.h"
#include "scene/rip_scene.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"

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

std::string RecordLine(const StoredRecord& stored) {
  if (stored.BytesInFile == 0) return "(empty: not in the file)";
  std::string line;
  if (stored.Empty()) {
    line = "(empty record)";
  } else {
    line = PadRight(CallerUtf8(FieldBytes(stored.Record.CallerName)), 20) + "  " +
           PadRight(CallerUtf8(FieldBytes(stored.Record.CallingFrom)), 20) + "  " +
           CallerUtf8(FieldBytes(stored.Record.Bps));
  }
  if (stored.BytesInFile < kRecordSize) {
    line += "  (only " + std::to_string(stored.BytesInFile) +
            " of its 46 bytes are in the file; the rest read as zeros)";
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

bool StoredRecord::Empty() const { return IsEmptyRecord(Record); }

StoredRecord ReadRecord(std::string_view history, std::size_t number) {
  StoredRecord stored;
  stored.Record = HistoryRecord(history, number, &stored.BytesInFile);
  return stored;
}

std::string ListHistory(std::string_view name, const WholeFile& history) {
  const std::string_view bytes = std::string_view(history.Bytes).substr(0, kHistoryBytes);
  const std::uint64_t length = std::max<std::uint64_t>(history.Length, bytes.size());
  std::string out = std::string(name) + ": " + std::to_string(length) + " bytes";
  if (length != kHistoryBytes) {
    out += ", not 460 (ten records of 46 bytes)";
    if (length % kRecordSize != 0) out += "; its last record is cut short";
  }
  out += "\n";
  out += "Row  Record  Name                  Location              Speed\n";
  for (std::size_t row = 1; row <= kHistoryRecords; ++row) {
    const std::size_t number = kHistoryRecords + 1 - row;
    char head[32];
    std::snprintf(head, sizeof head, "%3zu  %6zu  ", row, number);
    out += head + RecordLine(ReadRecord(bytes, number)) + "\n";
  }
  if (length > kHistoryBytes) {
    const std::uint64_t beyond = length - kHistoryBytes;
    out += std::to_string(beyond) + (beyond == 1 ? " byte follows" : " bytes follow") +
           " the tenth record, never read and never shown\n";
  }
  return out;
}

}  // namespace keldrix::view
