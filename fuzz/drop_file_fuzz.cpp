// The drop file reader on arbitrary bytes: lines 2, 10, 11 and 15 whole, or "Input past end of
// file" at the first missing line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "failure/run_failure.h"
#include "fuzz_support.h"
#include "input/drop_file.h"
#include "textfile/data_file.h"

using namespace keldrix;
using namespace keldrix::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScratchDir();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteWhole("Door.Sys", bytes);
  const ModelLines model = SplitLines(bytes);
  DropFileLines caller;
  const std::string &name = caller.Caller.CallerName, &bps = caller.Caller.Bps,
                    &from = caller.Caller.CallingFrom, &level = caller.SecurityLevel;
  try {
    caller = ReadDropFile();
    FUZZ_CHECK(model.lines.size() >= 15);
    // Of the speed, name and location only what a record can hold is kept.
    FUZZ_CHECK(bps == model.lines[1].substr(0, 6));
    FUZZ_CHECK(name == model.lines[9].substr(0, 20));
    FUZZ_CHECK(from == model.lines[10].substr(0, 20));
    FUZZ_CHECK(level == model.lines[14]);
    FUZZ_CHECK(!FileNumberOne().IsOpen);
  } catch (const RunFailure& failure) {
    FUZZ_CHECK(model.lines.size() < 15);
    FUZZ_CHECK(failure.Message == kInputPastEnd);
    FUZZ_CHECK(failure.Where.Step == kStepReadDropFile);
    FUZZ_CHECK(failure.Where.Action == 0x10 + model.lines.size() + 1);
    FUZZ_CHECK(name.empty() && bps.empty() && from.empty() && level.empty());
  }
  CloseDataFileAtOnce(FileNumberOne());
  return 0;
}
