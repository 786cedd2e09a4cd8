/*
 * Converts a caller's details to a fixed-width record, and records to and from their bytes in the
 * history. HistoryRecord cuts one record out of the history's bytes and decodes it through
 * RecordFromBytes.
 */
#include "history/caller_record.h"

#include <algorithm>
#include <cstring>

namespace keldrix {
namespace {

// Cuts text longer than the field and pads shorter text with blanks: "AB" in a field of 4 becomes
// "AB" and two blanks.
template <std::size_t N>
void Fill(std::array<char, N>& field, std::string_view text) {
  field.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
}

}  // namespace

CallerRecord MakeCallerRecord(const CallerFields& caller) {
  CallerRecord record;
  Fill(record.CallerName, caller.CallerName);
  Fill(record.CallingFrom, caller.CallingFrom);
  Fill(record.Bps, caller.Bps);
  return record;
}

std::array<char, kRecordSize> RecordBytes(const CallerRecord& record) {
  // Starts uninitialised, so the three fields together must cover all kRecordSize bytes.
  std::array<char, kRecordSize> bytes;
  std::copy(record.CallerName.begin(), record.CallerName.end(), bytes.begin() + kNameOffset);
  std::copy(record.CallingFrom.begin(), record.CallingFrom.end(), bytes.begin() + kFromOffset);
  std::copy(record.Bps.begin(), record.Bps.end(), bytes.begin() + kBpsOffset);
  return bytes;
}

// Empty means zero bytes, not blanks: a record made from empty fields holds blanks and doesn't
// count.
bool IsEmptyRecord(const CallerRecord& record) {
  const std::array<char, kRecordSize> bytes = RecordBytes(record);
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

CallerRecord RecordFromBytes(const char* bytes) {
  CallerRecord record;
  std::memcpy(record.CallerName.data(), bytes + kNameOffset, kNameWidth);
  std::memcpy(record.CallingFrom.data(), bytes + kFromOffset, kFromWidth);
  std::memcpy(record.Bps.data(), bytes + kBpsOffset, kBpsWidth);
  return record;
}

CallerRecord HistoryRecord(std::string_view history, std::size_t number,
                           std::size_t* bytes_in_file) {
  // Zeroed so that bytes past the end of the history read as zero; a record wholly beyond it
  // passes IsEmptyRecord.
  std::array<char, kRecordSize> bytes{};
  // Numbers start at 1, so record 3 begins after two whole records; 0 would wrap around.
  const std::size_t start = (number - 1) * kRecordSize;
  std::size_t have = 0;
  if (start < history.size()) {
    have = std::min(kRecordSize, history.size() - start);
    std::copy_n(history.data() + start, have, bytes.begin());
  }
  if (bytes_in_file != nullptr) *bytes_in_file = have;
  return RecordFromBytes(bytes.data());
}

}  // namespace keldrix
