/*
 * The constructor does all the modelling: it appends the caller to a copy of the old file, then
 * reads from that one image both the records the scene is drawn from and the records the rotation
 * writes. The two const methods replay those writes onto a fresh copy up to a chosen byte, which
 * gives the file as an interrupted run leaves it. They change no member, so they can be called in
 * any order and repeatedly.
 */
#include "testing/history_model.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace keldrix::testing {
namespace {

constexpr std::size_t kRecord = 46;

std::string WriteAt(std::string file, std::size_t offset, std::string_view bytes) {
  // A write past the end fills the gap with zeros, and one that ends inside the file keeps the
  // bytes after it.
  if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), '\0');
  file.replace(offset, bytes.size(), bytes);
  return file;
}

// Record k, counted from 1; bytes past the end of the file read as zeros.
std::string ReadRecord(const std::string& file, std::size_t k) {
  std::string record(kRecord, '\0');
  const std::size_t offset = (k - 1) * kRecord;
  if (offset < file.size()) {
    record.replace(0, std::min(kRecord, file.size() - offset), file.substr(offset, kRecord));
  }
  return record;
}

}  // namespace

HistoryModel::HistoryModel(std::optional<std::string> before, std::string caller)
    : Before(std::move(before)), Caller(std::move(caller)) {
  Appended = Before.value_or("");
  const std::size_t length = Appended.size();
  if (length < 10 * kRecord) {
    // n = length / 46 + 1, rounded to the nearest whole number, a half to the even one.
    const std::size_t q = length / kRecord;
    const std::size_t r = length % kRecord;
    // A length of 23 is a tie with q + 1 = 1, which is odd, so n = 2 and bytes 23 to 45 become
    // zeros. A length of 69 is a tie with q + 1 = 2, so n = 2 and the partial record is
    // overwritten.
    const std::size_t n = r * 2 < kRecord   ? q + 1
                          : r * 2 > kRecord ? q + 2
                                            : ((q + 1) % 2 ? q + 2 : q + 1);
    AppendOffset = (n - 1) * kRecord;
    Appended = WriteAt(Appended, AppendOffset, Caller);
  }
  Slots.push_back(Caller);
  for (std::size_t k = 1; k <= 10; ++k) Slots.push_back(ReadRecord(Appended, k));
  for (std::size_t k = 2; k <= 10; ++k) Writes.push_back(ReadRecord(Appended, k));
  Writes.push_back(Caller);
}

std::string HistoryModel::PartlyAppended(std::size_t part) const {
  const std::string before = Before.value_or("");
  return part == 0 ? before : WriteAt(before, AppendOffset, Caller.substr(0, part));
}

std::string HistoryModel::Rotated(std::size_t writes, std::size_t part) const {
  std::string file = Appended;
  for (std::size_t k = 0; k < writes; ++k) file = WriteAt(file, k * kRecord, Writes[k]);
  // `writes` may be 10 only when `part` is 0, since Writes has ten entries.
  if (part > 0) file = WriteAt(file, writes * kRecord, Writes[writes].substr(0, part));
  return file;
}

}  // namespace keldrix::testing
