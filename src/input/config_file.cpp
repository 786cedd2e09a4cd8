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

ConfigLines ReadConfig() {
  DataFile& file = FileNumberOne();
  BeginAction(kOpenConfig);
  if (TryOpenDataFile(file, kConfigFileName, DataOpen::kRead, Links::kTrustedOwned) !=
      FileErrorKind::kNone) {
    // The one failure the run recovers from: the file is made with its default lines, once.
    CreateDefaultConfig();
    BeginAction(kReopenConfig);
    OpenDataFileOrFail(file, kConfigFileName, DataOpen::kRead, RunFile::kConfig);
  }
  BeginAction(kReadBbsName);
  std::string name = ReadTextLine(file);
  BeginAction(kReadScenePath);
  // A path longer than any platform opens is kept only far enough to be refused.
  std::string path = ReadTextLine(file, kLongestPath + 1);
  BeginAction(kCloseConfig);
  CloseDataFile(file);
  return {.BbsName = std::move(name), .ScenePath = std::move(path)};
}

bool ReadConfigLines(ConfigLines* config) {
  DataFile file;
  if (TryOpenDataFile(file, kConfigFileName, DataOpen::kRead, Links::kTrustedOwned) !=
      FileErrorKind::kNone) {
    return false;
  }
  try {
    config->BbsName = ReadTextLine(file);
    config->ScenePath = ReadTextLine(file, kLongestPath + 1);
  } catch (...) {
    CloseDataFileAtOnce(file);
    return false;
  }
  CloseDataFileAtOnce(file);
  return true;
}

void CreateDefaultConfig() {
  DataFile& file = FileNumberOne();
  BeginAction(kShowConfigMissing);
  ShowConfigMissing();
  BeginAction(kCreateConfig);
  CheckRunLock();
  OpenDataFileOrFail(file, kConfigFileName, DataOpen::kAppend, RunFile::kConfig);
  BeginAction(kFindDefaultLinesPlace);
  SetTextPosition(file, AppendPosition(file));
  BeginAction(kWriteDefaultLines);
  for (std::string_view line : kDefaultConfigLines) WriteTextLine(file, {line});
  FlushDataFile(file);
  BeginAction(kCloseDefaultConfig);
  CloseDataFile(file);
}

bool CheckSkipList(const std::string& security_level) {
  DataFile& file = FileNumberOne();
  BeginAction(kOpenSkipList);
  OpenDataFileOrFail(file, kConfigFileName, DataOpen::kRead, RunFile::kConfig);
  BeginAction(kPassBbsName);
  SkipTextLine(file);
  BeginAction(kPassScenePath);
  SkipTextLine(file);
  for (;;) {
    BeginAction(kReadSkipEntry);
    if (AtEndOfFile(file)) break;
    if (TextLineEquals(file, security_level)) {
      CloseDataFile(file);
      return true;
    }
  }
  BeginAction(kCloseSkipList);
  CloseDataFile(file);
  return false;
}

}  // namespace keldrix
