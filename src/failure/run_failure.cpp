/*
 * Keeps the run's current place and its optional guard in two globals, and ends the run by
 * throwing. Steps record their place before they act, because Fail takes the place from there.
 */
#include "failure/run_failure.h"

namespace keldrix {
namespace {

ActionPlace g_place;
const RunGuard* g_guard = nullptr;

}  // namespace

// Only the pointer is kept, so the guard must outlive its use here or be reset with nullptr.
void SetRunGuard(const RunGuard* guard) { g_guard = guard; }

void CheckRunLock() {
  if (g_guard != nullptr && !DirectoryLockHeld(*g_guard->Lock, g_guard->LockName)) {
    throw RunLockLost{};
  }
}

void CheckDropCopy(FileHandle handle) {
  if (g_guard == nullptr) return;
  const FileIdentity opened = FileIdentityOf(handle);
  // An identity that can't be determined counts as a mismatch.
  if (!opened.Known || opened.Device != g_guard->DropCopy.Device ||
      opened.Index != g_guard->DropCopy.Index) {
    throw RunLockLost{};
  }
}

void BeginAction(ActionPlace action) {
  // Set before the check, so that after a RunBreak CurrentPlace names this action.
  g_place = action;
  ActOnBreak();
}

void ActOnBreak() {
  const BreakKind pending = PendingBreak();
  if (pending != BreakKind::kNone) throw RunBreak{pending};
}

void MarkAction(ActionPlace action) { g_place = action; }

ActionPlace CurrentPlace() { return g_place; }

void Fail(std::string_view message) {
  // An operation cut short by a break fails; the run then ends as the break says.
  const BreakKind pending = PendingBreak();
  if (pending != BreakKind::kNone) throw RunBreak{pending};
  throw RunFailure{std::string(message), g_place};
}

void FailFile(FileErrorKind kind) { Fail(FileFailureMessage(kind)); }

}  // namespace keldrix
