// The history file of the last ten callers: 46-byte records, oldest first, no header.
#ifndef KELDRIX_HISTORY_HISTORY_FILE_H_
#define KELDRIX_HISTORY_HISTORY_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "history/caller_record.h"

namespace keldrix {

inline constexpr std::string_view kHistoryFileName = "Keldrix.dat";

// The lock file that keldrix-logon holds in the shared directory while a node's run changes the
// history; it stays there between runs.
inline constexpr std::string_view kLockFileName = "Keldrix.lck";

// The record number AppendCaller writes to for a file of `length` bytes: length / 46 + 1
// rounded half to even; 0 when the file already holds ten records' worth (460 bytes or more).
std::uint64_t AppendRecordNumber(std::uint64_t length);

// Adds the caller as the next record while the file is shorter than 460 bytes. When it adds
// nothing it leaves the file open in FileNumberOne() for RotateHistory to close.
void AppendCaller(const CallerFields& caller);

// Reads records 10 down to 1, writes records 2-10 back as 1-9 and the caller as record 10.
HistorySlots RotateHistory(const CallerFields& caller);

}  // namespace keldrix

#endif  // KELDRIX_HISTORY_HISTORY_FILE_H_
