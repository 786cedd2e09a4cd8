#include "history/history_file.h"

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
  // The ten writes are one unit: no break is acted on between them.
  for (std::uint64_t k = 1; k < kHistoryRecords; ++k) {
    MarkAction(WriteRotatedRecord(static_cast<int>(k)));
    WriteRecord(file, k, slots[k + 1]);
  }
  MarkAction(WriteRotatedRecord(static_cast<int>(kHistoryRecords)));
  WriteRecord(file, kHistoryRecords, slots[0]);
  BeginAction(kCloseAfterRotation);
  CloseDataFile(file);
  return slots;
}

}  // namespace keldrix
