#ifndef KELDRIX_HISTORY_CALLER_RECORD_H_
#define KELDRIX_HISTORY_CALLER_RECORD_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace keldrix {

// The layout of a record: three fields, one after the other.
inline constexpr std::size_t kNameWidth = 20;
inline constexpr std::size_t kFromWidth = 20;
inline constexpr std::size_t kBpsWidth = 6;
inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kFromOffset = kNameOffset + kNameWidth;  // 20
inline constexpr std::size_t kBpsOffset = kFromOffset + kFromWidth;   // 40
inline constexpr std::size_t kRecordSize = kBpsOffset + kBpsWidth;    // 46

// The history holds ten records, oldest first: 460 bytes.
inline constexpr std::size_t kHistoryRecords = 10;
inline constexpr std::size_t kHistoryBytes = kHistoryRecords * kRecordSize;

// One caller as stored in the history: fixed-width fields, no terminator. A value-initialised
// record is the empty record, 46 bytes of value 0.
struct CallerRecord {
  std::array<char, kNameWidth> CallerName{};   // bytes 0-19
  std::array<char, kFromWidth> CallingFrom{};  // bytes 20-39
  std::array<char, kBpsWidth> Bps{};           // bytes 40-45
};

// Slot 0 is the current caller; slots 1-10 are stored records 1-10 as read before the rotation.
using HistorySlots = std::array<CallerRecord, 11>;

// A caller as the drop file gives it, before it is cut to the record's widths; the fields in
// the record's order.
struct CallerFields {
  std::string CallerName;
  std::string CallingFrom;
  std::string Bps;
};

// Each field copied left-aligned, cut at its width in the record, padded with spaces.
CallerRecord MakeCallerRecord(const CallerFields& caller);

std::array<char, kRecordSize> RecordBytes(const CallerRecord& record);

// All the bytes of a record's field, padding included.
template <std::size_t N>
std::string_view FieldBytes(const std::array<char, N>& field) {
  return std::string_view(field.data(), N);
}

// All 46 bytes of the record are 0: the empty record, shown as an empty row.
bool IsEmptyRecord(const CallerRecord& record);
// `bytes` holds kRecordSize bytes.
CallerRecord RecordFromBytes(const char* bytes);

// Record `number` (1-10) of the history bytes; what lies past their end reads as 0. When
// `bytes_in_file` is given it receives how many of the record's bytes the history holds.
CallerRecord HistoryRecord(std::string_view history, std::size_t number,
                           std::size_t* bytes_in_file = nullptr);

}  // namespace keldrix

#endif  // KELDRIX_HISTORY_CALLER_RECORD_H_
