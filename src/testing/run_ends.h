// Runs of the program checked by how they end, against the directory as it was before the run:
// the caller recorded (Keldrix.dat created with the caller as record 10, the scene written and
// nothing else changed), the caller on the skip list (no file changed), or a failure report on
// standard output (no file changed).
#ifndef KELDRIX_TESTING_RUN_ENDS_H_
#define KELDRIX_TESTING_RUN_ENDS_H_

#include <string>
#include <string_view>

#include "testing/fixtures.h"
#include "testing/test_util.h"

namespace keldrix::testing {

// The caller of most runs: name, speed, location, and the record the program stores for them.
inline constexpr std::string_view kCallerName = "Ann Caller";
inline constexpr std::string_view kCallerBps = "2400";
inline constexpr std::string_view kCallerFrom = "Springfield";
inline const std::string kCallerRecord = StoredRecord(kCallerName, kCallerBps, kCallerFrom);

// The configuration of most runs: the BBS name and the scene file that ExpectedEnd expects by
// default, and a skip list of 999.
inline const std::string kCallerConfig = "My BBS\r\nscene.rip\r\n999\r\n";

// The history file that the first recorded run creates: nine empty records, then the caller.
std::string FirstHistory(const std::string& record);

enum class End { kRecorded, kSkipped, kFailure };

struct ExpectedEnd {
  End end = End::kRecorded;
  std::string message;  // failure: the report's message and address
  std::string address;
  std::string record = kCallerRecord;  // recorded: record 10 of the new history file
  std::string bbs_name = "My BBS";     // recorded: the name in the scene's title
  std::string scene = "scene.rip";     // recorded: the scene file's name in the directory
};

// Checks a finished run in `dir` against the directory as it was before the run.
void ExpectEnd(const Files& before, const std::string& dir, const RunResult& result,
               const ExpectedEnd& want);

// Runs the program in `dir` and checks how it ends.
void RunAndExpectEnd(const std::string& dir, const ExpectedEnd& want);

}  // namespace keldrix::testing

#endif  // KELDRIX_TESTING_RUN_ENDS_H_
