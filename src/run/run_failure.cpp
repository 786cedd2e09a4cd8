/*
 * Keeps the step and action a run has reached, and turns trouble into exceptions. BeginAction and
 * MarkAction set the place; Fail throws it with a message, unless a pending break goes first as a
 * RunBreak.
 */
#include "run/run_failure.h"

namespace keldrix {
namespace {

ActionPlace g_place;

}  // namespace

void BeginAction(std::uint16_t step, std::uint16_t action) {
  // The place is stored before the break is looked at, so CurrentPlace() gives the new action even
  // when this call throws.
  g_place = {step, action};
  const BreakKind pending = PendingBreak();
  if (pending != BreakKind::kNone) throw RunBreak{pending};
}

void MarkAction(std::uint16_t step, std::uint16_t action) { g_place = {step, action}; }

ActionPlace CurrentPlace() { return g_place; }

void Fail(std::string_view message) {
  // An operation cut short by a break fails; the run then ends as the break says.
  const BreakKind pending = PendingBreak();
  if (pending != BreakKind::kNone) throw RunBreak{pending};
  throw RunFailure{std::string(message), g_place};
}

std::string_view FileFailureMessage(FileErrorKind kind) {
  switch (kind) {
    case FileErrorKind::kMissingFile:
      return kFileNotFound;
    case FileErrorKind::kMissingPath:
      return kPathNotFound;
    case FileErrorKind::kLocked:
      return kPermissionDenied;
    case FileErrorKind::kDirectoryFull:
    case FileErrorKind::kTooManyFiles:
      return kTooManyFiles;
    case FileErrorKind::kDiskFull:
      return kDiskFull;
    case FileErrorKind::kBadName:
      return kBadFileName;
    // These kinds share the general message below. kNone is among them, so FailFile throws even
    // for it: test for success before calling.
    case FileErrorKind::kNone:
    case FileErrorKind::kRefused:
    case FileErrorKind::kOther:
      break;
  }
  return kAccessError;
}

void FailFile(FileErrorKind kind) { Fail(FileFailureMessage(kind)); }

}  // namespace keldrix
