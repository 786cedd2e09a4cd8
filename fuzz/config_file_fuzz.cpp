// The configuration file on arbitrary bytes: lines 1 and 2, the skip list from line 3 on, and
// the default lines written over a byte 26 near the end or after the last byte.
// Input: the security level, a marker line "--8<--", then the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "failure/run_failure.h"
#include "fuzz_support.h"
#include "input/config_file.h"
#include "textfile/data_file.h"

using namespace keldrix;
using namespace keldrix::fuzz;

namespace {

const std::string kDefault = DefaultConfigBytes();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScratchDir();
  const std::vector<std::string> parts = SplitInput(data, size, 2);
  const std::string& level = parts[0];
  const std::string& bytes = parts[1];
  WriteWhole("KELDRIX.CFG", bytes);
  const ModelLines model = SplitLines(bytes);

  ConfigLines config = {.BbsName = "unset", .ScenePath = "unset"};
  const std::string &name = config.BbsName, &path = config.ScenePath;
  try {
    config = ReadConfig();
    FUZZ_CHECK(model.lines.size() >= 2);
    FUZZ_CHECK(name == model.lines[0] && path == model.lines[1]);
  } catch (const RunFailure& failure) {
    FUZZ_CHECK(model.lines.size() < 2);
    FUZZ_CHECK(failure.Message == kInputPastEnd);
    FUZZ_CHECK(failure.Where.Step == kStepReadConfig);
    FUZZ_CHECK(failure.Where.Action == 0x11 + model.lines.size());
    FUZZ_CHECK(name == "unset" && path == "unset");
    CloseDataFileAtOnce(FileNumberOne());
  }
  FUZZ_CHECK(!FileNumberOne().IsOpen);

  try {
    const bool skipped = CheckSkipList(level);
    FUZZ_CHECK(model.lines.size() >= 2);
    bool listed = false;
    for (std::size_t k = 2; k < model.lines.size(); ++k) listed = listed || model.lines[k] == level;
    FUZZ_CHECK(skipped == listed);
  } catch (const RunFailure& failure) {
    FUZZ_CHECK(model.lines.size() < 2);
    FUZZ_CHECK(failure.Message == kInputPastEnd);
    FUZZ_CHECK(failure.Where.Step == kStepCheckSkipList);
    CloseDataFileAtOnce(FileNumberOne());
  }
  FUZZ_CHECK(!FileNumberOne().IsOpen);

  std::string unchanged;
  FUZZ_CHECK(ReadWhole("KELDRIX.CFG", &unchanged) && unchanged == bytes);

  // The default lines go over the first byte 26 among the last 128 bytes, or after the end.
  CreateDefaultConfig();
  std::size_t at = bytes.size();
  const std::size_t tail = bytes.size() < 128 ? 0 : bytes.size() - 128;
  const std::size_t mark = bytes.find('\x1a', tail);
  if (mark != std::string::npos) at = mark;
  std::string want = bytes;
  if (want.size() < at + kDefault.size()) want.resize(at + kDefault.size());
  want.replace(at, kDefault.size(), kDefault);
  std::string got;
  FUZZ_CHECK(ReadWhole("KELDRIX.CFG", &got) && got == want);
  FUZZ_CHECK(!FileNumberOne().IsOpen);
  return 0;
}
