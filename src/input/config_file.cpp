#include "input/config_file.h"

#include <algorithm>

#include "console/screen.h"
#include "failure/run_failure.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"

namespace keldrix {
namespace {

constexpr std::uint64_t kTailSearched = 128;

// Where the default lines go in an existing file: its end, or the first byte 26 among its last
// 128 bytes, so that an end-of-file mark left by an editor is written over.
std::uint64_t AppendPosition(DataFile& file) {
  const std::uint64_t length = DataFileLength(file);
  const std::uint64_t tail = std::min(length, kTailSearched);
  char bytes[kTailSearched];
  const std::size_t got = ReadDataAt(file, length - tail, bytes, tail);
  for (std::size_t i = 0; i < got; ++i) {
    if (bytes[i] == kEndOfFileByte) return length - tail + i;
  }
  return length;
}

}  // namespace

void ReadConfig(ConfigLines& config) {
  DataFile& file = FileNumberOne();
  BeginAction(kStepReadConfig, 0x01);
  if (TryOpenDataFile(file, kConfigFileName, DataOpen::kRead, Links::kTrustedOwned) !=
      FileErrorKind::kNone) {
    // The one failure the run recovers from: the file is made with its default lines, once.
    CreateDefaultConfig();
    BeginAction(kStepReadConfig, 0x03);
    OpenDataFileOrFail(file, kConfigFileName, DataOpen::kRead, RunFile::kConfig);
  }
  BeginAction(kStepReadConfig, kActionReadBbsName);
  std::string name = ReadTextLine(file);
  BeginAction(kStepReadConfig, kActionReadScenePath);
  // A path longer than any platform opens is kept only far enough to be refused.
  std::string path = ReadTextLine(file, kLongestPath + 1);
  BeginAction(kStepReadConfig, 0x02);
  CloseDataFile(file);
  config.BbsName = std::move(name);
  config.ScenePath = std::move(path);
}

void CreateDefaultConfig() {
  DataFile& file = FileNumberOne();
  BeginAction(kStepReadConfig, 0x21);
  ShowConfigMissing();
  BeginAction(kStepReadConfig, 0x22);
  CheckRunLock();
  OpenDataFileOrFail(file, kConfigFileName, DataOpen::kAppend, RunFile::kConfig);
  BeginAction(kStepReadConfig, 0x23);
  SetTextPosition(file, AppendPosition(file));
  BeginAction(kStepReadConfig, 0x24);
  for (std::string_view line : kDefaultConfigLines) WriteTextLine(file, {line});
  FlushDataFile(file);
  BeginAction(kStepReadConfig, 0x25);
  CloseDataFile(file);
}

bool CheckSkipList(const std::string& security_level) {
  DataFile& file = FileNumberOne();
  BeginAction(kStepCheckSkipList, 0x01);
  OpenDataFileOrFail(file, kConfigFileName, DataOpen::kRead, RunFile::kConfig);
  BeginAction(kStepCheckSkipList, 0x11);
  SkipTextLine(file);
  BeginAction(kStepCheckSkipList, 0x12);
  SkipTextLine(file);
  for (;;) {
    BeginAction(kStepCheckSkipList, 0x13);
    if (AtEndOfFile(file)) break;
    if (TextLineEquals(file, security_level)) {
      CloseDataFile(file);
      return true;
    }
  }
  BeginAction(kStepCheckSkipList, 0x02);
  CloseDataFile(file);
  return false;
}

}  // namespace keldrix
