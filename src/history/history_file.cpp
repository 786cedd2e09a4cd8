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
  BeginAction(kOpenHistoryToAppend);
  OpenHistory(file);
  BeginAction(kTakeHistoryLength);
  const std::uint64_t number = AppendRecordNumber(DataFileLength(file));
  if (number == 0) return;  // full: the file stays open for the rotation to close
  BeginAction(kWriteNewRecord);
  WriteRecord(file, number, record);
  BeginAction(kCloseAfterAppend);
  CloseDataFile(file);
}

HistorySlots RotateHistory(const CallerFields& caller) {
  DataFile& file = FileNumberOne();
  BeginAction(kCloseLeftOpenHistory);
  CloseDataFile(file);

  HistorySlots slots{};
  for (std::uint64_t k = kHistoryRecords; k >= 1; --k) {
    const int record = static_cast<int>(k);
    BeginAction(OpenToReadRecord(record));
    OpenHistory(file);
    BeginAction(ReadStoredRecord(record));
    slots[k] = ReadRecord(file, k);
    BeginAction(CloseAfterReadingRecord(record));
    CloseDataFile(file);
  }
  slots[0] = MakeCallerRecord(caller);

  BeginAction(kOpenToRotate);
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
  MarkAction(WriteRotatedRecord(1));
  WriteRecordsAt(file, 0, rotated.data(), rotated.size(), kRecordSize, WriteRotatedRecord(1));
  BeginAction(kCloseAfterRotation);
  CloseDataFile(file);
  return slots;
}

}  // namespace keldrix
