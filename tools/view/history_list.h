// The history file as the scene shows it: newest record first. The same records as JSON, for a
// web page, are HistoryJson of src/screens/web_page.h.
#ifndef KELDRIX_TOOLS_VIEW_HISTORY_LIST_H_
#define KELDRIX_TOOLS_VIEW_HISTORY_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "history/caller_record.h"
#include "platform/files.h"
#include "textfile/try_file.h"

namespace keldrix::view {

// Record `number` (from 1) of a history file's bytes, and how much of it the file holds.
struct StoredRecord {
  CallerRecord Record;
  std::size_t BytesInFile = 0;  // 0 to 46; the rest reads as bytes of value 0
  bool Empty() const;           // all 46 bytes are 0
};
StoredRecord ReadRecord(std::string_view history, std::size_t number);

// The listing of a history file called `name`, of which `history` holds the start as
// ReadWholeFile reads it with the limit kHistoryBytes: the ten records newest first, one line
// each, then how many bytes follow the tenth; every line ended by LF.
std::string ListHistory(std::string_view name, const WholeFile& history);

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_HISTORY_LIST_H_
