/*
 * Turns the first 460 bytes of a history file into a text table or a JSON array. Both forms walk
 * rows 1 to 10, count the record number backwards from the row, read that record through
 * ReadRecord and pass its fields through ShownField, so that they show a caller alike. The text
 * form also tells of a length other than 460 and of records missing or cut short; the JSON form
 * does not.
 */
#include "history_list.h"

#include <algorithm>
#include <cstdio>

#include "record_fields.h"
#include "scene/rip_scene.h"
#include "textfile/cp437.h"
#include "textfile/data_file.h"
#include "textfile/json_text.h"
#include "textfile/try_file.h"

namespace keldrix::view {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
// counts as one character.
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
  // Comes before the test of Empty(): a record past the end of the file reads as zeros too, and
  // would be listed as an empty one.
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

std::string ShownField(std::string_view field) { return ShownText(CallerText(field)); }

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
    // For 115 bytes, 115 % 46 leaves 23: the file ends inside its third record.
    if (length % kRecordSize != 0) out += "; its last record is cut short";
  }
  out += "\n";
  out += "Row  Record  Name                  Location              Speed\n";
  for (std::size_t row = 1; row <= kHistoryRecords; ++row) {
    // Row 1 is record 10, row 10 is record 1.
    const std::size_t number = kHistoryRecords + 1 - row;
    // The widths 3 and 6 and two gaps of two make 13 characters, which is where the header puts
    // "Name".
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

namespace {

// `text` as a JSON string; it holds no control byte (ShownField leaves none). "<", ">" and "&"
// are written as \u escapes, so that a name such as "</script>" cannot end the script block of
// a web page that holds the listing, nor be read as markup where the page takes it in.
}  // namespace

std::string HistoryJson(const WholeFile& history) {
  const std::string_view bytes = std::string_view(history.Bytes).substr(0, kHistoryBytes);
  std::string out = "[\n";
  for (std::size_t row = 1; row <= kHistoryRecords; ++row) {
    const std::size_t number = kHistoryRecords + 1 - row;
    const StoredRecord stored = ReadRecord(bytes, number);
    const bool empty = stored.Empty();
    // The fields of an empty record become "" without going through ShownField. A record that is
    // not in the file reads as zeros, so it comes out the same way.
    auto field = [&](std::string_view bytes_of_field) {
      return JsonString(empty ? "" : ShownField(bytes_of_field));
    };
    out += "  {\"record\": " + std::to_string(number) +
           ", \"empty\": " + (empty ? "true" : "false") +
           ", \"name\": " + field(View(stored.Record.CallerName)) +
           ", \"location\": " + field(View(stored.Record.CallingFrom)) +
           ", \"speed\": " + field(View(stored.Record.Bps)) + "}" +
           (row < kHistoryRecords ? ",\n" : "\n");
  }
  return out + "]\n";
}

}  // namespace keldrix::view
