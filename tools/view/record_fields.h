// The fields of a caller record as keldrix-view reads them.
#ifndef KELDRIX_TOOLS_VIEW_RECORD_FIELDS_H_
#define KELDRIX_TOOLS_VIEW_RECORD_FIELDS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "history/caller_record.h"

namespace keldrix::view {

// All the bytes of a record's field, padding included.
template <std::size_t N>
std::string_view View(const std::array<char, N>& field) {
  return std::string_view(field.data(), N);
}

// All 46 bytes of the record are 0: a record that keldrix shows as an empty row.
inline bool IsEmptyRecord(const CallerRecord& record) {
  const auto bytes = RecordBytes(record);
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_RECORD_FIELDS_H_
