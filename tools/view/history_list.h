// The history file as the scene shows it: newest record first.
#ifndef KELDRIX_TOOLS_VIEW_HISTORY_LIST_H_
#define KELDRIX_TOOLS_VIEW_HISTORY_LIST_H_

#include <string>
#include <string_view>

#include "history/caller_record.h"

namespace keldrix::view {

// A field as a row of the scene shows it, written as UTF-8: trailing spaces removed, CR and LF
// as spaces, bytes that are not printable ASCII as their code page 437 glyphs.
std::string ShownField(std::string_view field);

// Record `number` (from 1) of a history file's bytes, and how much of it the file holds.
struct StoredRecord {
  CallerRecord Record;
  std::size_t BytesInFile = 0;  // 0 to 46; the rest reads as bytes of value 0
  bool Empty() const;           // all 46 bytes are 0
};
StoredRecord ReadRecord(std::string_view history, std::size_t number);

// The listing of `history`, a history file called `name`: the ten records newest first, then
// any records beyond the tenth, one line each, every line ended by LF.
std::string ListHistory(std::string_view name, std::string_view history);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_HISTORY_LIST_H_
