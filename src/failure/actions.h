// Every action of a run that a failure address can name, by name. The address SSSS:AAAA of an
// action is its step and its number within the step; this header is the one place they are
// written, so that a step, the failure advice and keldrix-view's check all say the same one.
#ifndef KELDRIX_FAILURE_ACTIONS_H_
#define KELDRIX_FAILURE_ACTIONS_H_

#include <cstdint>

namespace keldrix {

// Where a run is: the step of the run and the action within it (shown as SSSS:AAAA).
struct ActionPlace {
  std::uint16_t Step = 0;
  std::uint16_t Action = 0;
  friend constexpr bool operator==(ActionPlace, ActionPlace) = default;
};

// The steps of a run, in their order; each is the SSSS of a failure address.
inline constexpr std::uint16_t kStepClearScreen = 1;
inline constexpr std::uint16_t kStepShowBanner = 2;
inline constexpr std::uint16_t kStepReadConfig = 3;
inline constexpr std::uint16_t kStepReadDropFile = 4;
inline constexpr std::uint16_t kStepCheckSkipList = 5;
inline constexpr std::uint16_t kStepAppendCaller = 6;
inline constexpr std::uint16_t kStepRotateHistory = 7;
inline constexpr std::uint16_t kStepWriteRipScene = 8;

// The start of each step, before its first file action: only "Out of memory" and "Internal
// error" are reported there.
inline constexpr ActionPlace kBeginClearScreen{kStepClearScreen, 0x00};
inline constexpr ActionPlace kBeginShowBanner{kStepShowBanner, 0x00};
inline constexpr ActionPlace kBeginReadConfig{kStepReadConfig, 0x00};
inline constexpr ActionPlace kBeginReadDropFile{kStepReadDropFile, 0x00};
inline constexpr ActionPlace kBeginCheckSkipList{kStepCheckSkipList, 0x00};
inline constexpr ActionPlace kBeginAppendCaller{kStepAppendCaller, 0x00};
inline constexpr ActionPlace kBeginRotateHistory{kStepRotateHistory, 0x00};
inline constexpr ActionPlace kBeginWriteRipScene{kStepWriteRipScene, 0x00};

// ReadConfig, and CreateDefaultConfig, which its trap runs.
inline constexpr ActionPlace kOpenConfig{kStepReadConfig, 0x01};  // the one the trap covers
inline constexpr ActionPlace kReadBbsName{kStepReadConfig, 0x11};
inline constexpr ActionPlace kReadScenePath{kStepReadConfig, 0x12};
inline constexpr ActionPlace kCloseConfig{kStepReadConfig, 0x02};
inline constexpr ActionPlace kShowConfigMissing{kStepReadConfig, 0x21};
inline constexpr ActionPlace kCreateConfig{kStepReadConfig, 0x22};
inline constexpr ActionPlace kFindDefaultLinesPlace{kStepReadConfig, 0x23};
inline constexpr ActionPlace kWriteDefaultLines{kStepReadConfig, 0x24};
inline constexpr ActionPlace kCloseDefaultConfig{kStepReadConfig, 0x25};
inline constexpr ActionPlace kReopenConfig{kStepReadConfig, 0x03};

// ReadDropFile: line 1 to line 15 are 0x11 to 0x1F.
inline constexpr ActionPlace kOpenDropFile{kStepReadDropFile, 0x01};
constexpr ActionPlace ReadDropFileLine(int line) {
  return {kStepReadDropFile, static_cast<std::uint16_t>(0x10 + line)};
}
inline constexpr ActionPlace kCloseDropFile{kStepReadDropFile, 0x02};

// CheckSkipList.
inline constexpr ActionPlace kOpenSkipList{kStepCheckSkipList, 0x01};
inline constexpr ActionPlace kPassBbsName{kStepCheckSkipList, 0x11};
inline constexpr ActionPlace kPassScenePath{kStepCheckSkipList, 0x12};
inline constexpr ActionPlace kReadSkipEntry{kStepCheckSkipList, 0x13};
inline constexpr ActionPlace kCloseSkipList{kStepCheckSkipList, 0x02};

// AppendCaller.
inline constexpr ActionPlace kOpenHistoryToAppend{kStepAppendCaller, 0x01};
inline constexpr ActionPlace kTakeHistoryLength{kStepAppendCaller, 0x02};
inline constexpr ActionPlace kWriteNewRecord{kStepAppendCaller, 0x03};
inline constexpr ActionPlace kCloseAfterAppend{kStepAppendCaller, 0x04};

// RotateHistory: the open, read and close of record k (1 to 10) are 0xk1, 0xk2 and 0xk3
// (k = A for record 10); the writes of records 1 to 10 are 0xC1 to 0xCA.
inline constexpr ActionPlace kCloseLeftOpenHistory{kStepRotateHistory, 0x01};
inline constexpr std::uint16_t kRecordActionStride = 0x10;
constexpr ActionPlace OpenToReadRecord(int k) {
  return {kStepRotateHistory, static_cast<std::uint16_t>(kRecordActionStride * k + 1)};
}
constexpr ActionPlace ReadStoredRecord(int k) {
  return {kStepRotateHistory, static_cast<std::uint16_t>(kRecordActionStride * k + 2)};
}
constexpr ActionPlace CloseAfterReadingRecord(int k) {
  return {kStepRotateHistory, static_cast<std::uint16_t>(kRecordActionStride * k + 3)};
}
inline constexpr ActionPlace kOpenToRotate{kStepRotateHistory, 0xB0};
constexpr ActionPlace WriteRotatedRecord(int k) {
  return {kStepRotateHistory, static_cast<std::uint16_t>(0xC0 + k)};
}
inline constexpr ActionPlace kCloseAfterRotation{kStepRotateHistory, 0xD0};

// WriteRipScene: lines 1 to 17 written in place are 0x11 to 0x21.
inline constexpr ActionPlace kCheckScenePath{kStepWriteRipScene, 0x01};
inline constexpr ActionPlace kOpenScene{kStepWriteRipScene, 0x02};  // replaced, or opened in place
inline constexpr ActionPlace kMakeRoomForScene{kStepWriteRipScene, 0x04};  // before in place
constexpr ActionPlace WriteSceneLine(int line) {
  return {kStepWriteRipScene, static_cast<std::uint16_t>(0x10 + line)};
}
inline constexpr ActionPlace kCloseScene{kStepWriteRipScene, 0x03};

}  // namespace keldrix

#endif  // KELDRIX_FAILURE_ACTIONS_H_
