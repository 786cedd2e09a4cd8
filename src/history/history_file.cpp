#include "history/history_file.h"

#include <algorithm>
#include <array>

#include "failure/run_failure.h"
#include "textfile/data_file.h"

namespace keldrix {
namespace {

// Record k (from 1) as stored; bytes beyond the end of the file read as 0.
CallerRecord ReadRecord(DataFile& file, std::uint64_t k) {
  char bytes[kRecordSize] = {};
  ReadDataAt(file, (k - 1) * kRecordSize, bytes, kRecordSize);
  return RecordFromBytes(bytes);
}

// Writes record k straight to the file; a failed write closes it at once.
void WriteRecord(DataFile& file, std::uint64_t k, const CallerRecord& record) {
  const std::array<char, kRecordSize> bytes = RecordBytes(record);
  WriteDataAt(file, (k - 1) * kRecordSize, bytes.data(), bytes.size());
}

void OpenHistory(DataFile& file) {
  OpenDataFileOrFail(file, kHistoryFileName, DataOpen::kUpdate, RunFile::kHistory);
}

}  // namespace

std::uint64_t AppendRecordNumber(std::uint64_t length) {
  if (length >= kHistoryBytes) return 0;
  // n = length / 46 + 1 = q + 1 + r / 46, rounded to the nearest, a half to the even one.
  const std::uint64_t q = length / kRecordSize;
  const std::uint64_t r = length % kRecordSize;
  if (r * 2 < kRecordSize) return q + 1;
  if (r * 2 > kRecordSize) return q + 2;
  return (q + 1) % 2 == 0 ? q + 1 : q + 2;
}

void AppendCaller(const CallerFields& caller) {
  const CallerRecord record = MakeCallerRecord(caller);
  DataFile& file = FileNumberOne();
  BeginAction(kStepAppendCaller, 0x01);
  OpenHistory(file);
  BeginAction(kStepAppendCaller, 0x02);
  const std::uint64_t number = AppendRecordNumber(DataFileLength(file));
  if (number == 0) return;  // full: the file stays open for the rotation to close
  BeginAction(kStepAppendCaller, 0x03);
  WriteRecord(file, number, record);
  BeginAction(kStepAppendCaller, 0x04);
  CloseDataFile(file);
}

HistorySlots RotateHistory(const CallerFields& caller) {
  DataFile& file = FileNumberOne();
  BeginAction(kStepRotateHistory, 0x01);
  CloseDataFile(file);

  HistorySlots slots{};
  for (std::uint64_t k = kHistoryRecords; k >= 1; --k) {
    const auto base = static_cast<std::uint16_t>(0x10 * k);
    BeginAction(kStepRotateHistory, base + 1);
    OpenHistory(file);
    BeginAction(kStepRotateHistory, base + 2);
    slots[k] = ReadRecord(file, k);
    BeginAction(kStepRotateHistory, base + 3);
    CloseDataFile(file);
  }
  slots[0] = MakeCallerRecord(caller);

  BeginAction(kStepRotateHistory, 0xB0);
  OpenHistory(file);
  // Records 1 to 9 from slots 2 to 10, and record 10 from slot 0, go out in one write, so that
  // a run killed at any moment leaves the old ten records or the new ten, never a mix. A failure
  // is reported as the write of the record whose bytes it met (0xC1 to 0xCA).
  std::array<char, kHistoryBytes> rotated;
  for (std::size_t k = 1; k <= kHistoryRecords; ++k) {
    const std::array<char, kRecordSize> bytes =
        RecordBytes(k < kHistoryRecords ? slots[k + 1] : slots[0]);
    std::copy(bytes.begin(), bytes.end(), rotated.data() + (k - 1) * kRecordSize);
  }
  MarkAction(kStepRotateHistory, 0xC1);
  WriteRecordsAt(file, 0, rotated.data(), rotated.size(), kRecordSize, kStepRotateHistory, 0xC1);
  BeginAction(kStepRotateHistory, 0xD0);
  CloseDataFile(file);
  return slots;
}

}  // namespace keldrix
