// The history file by its rules, written out plainly without the program's code: what
// Keldrix.dat and the eleven slots of the scene are after a run that records a caller, given
// the file before it. Records are 46 bytes. The caller is appended while the file is shorter
// than ten records, at record n = length / 46 + 1 rounded to the nearest whole number (a half
// to the even one); then records 2 to 10 are written back as 1 to 9 and the caller as record
// 10. Shared by the tests, the fault sweep and the whole-run fuzz target; needs no GoogleTest.
#ifndef KELDRIX_TESTING_HISTORY_MODEL_H_
#define KELDRIX_TESTING_HISTORY_MODEL_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace keldrix::testing {

struct HistoryModel {
  // `before`: the file before the run, none when it is missing; `caller`: the caller's 46-byte
  // record (StoredRecord).
  HistoryModel(std::optional<std::string> before, std::string caller);

  // The file when the append's write has put only `part` bytes of the caller on the disk.
  std::string PartlyAppended(std::size_t part) const;

  // The file after the first `writes` writes of the rotation and `part` bytes of the next one;
  // Rotated() is the file at the end of the run.
  std::string Rotated(std::size_t writes = 10, std::size_t part = 0) const;

  std::optional<std::string> Before;
  std::string Caller;
  std::string Appended;          // the file after the append
  std::size_t AppendOffset = 0;  // where the appended record went
  // The records the scene is drawn from: the caller, then records 1 to 10 of the appended file
  // (bytes past its end read as zeros).
  std::vector<std::string> Slots;
  std::vector<std::string> Writes;  // the records the rotation writes as records 1 to 10
};

}  // namespace keldrix::testing

#endif  // KELDRIX_TESTING_HISTORY_MODEL_H_
