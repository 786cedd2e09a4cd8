// How a step ends the run: RunFailure carries the message and the place of the failing action.
// Every file action of a step first calls BeginAction, which records where the run is and ends
// it there when a break has arrived.
#ifndef KELDRIX_FAILURE_RUN_FAILURE_H_
#define KELDRIX_FAILURE_RUN_FAILURE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/actions.h"
#include "failure/messages.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/signals.h"

namespace keldrix {

struct RunFailure {
  std::string Message;
  ActionPlace Where;
};

// Thrown at an action boundary after a break arrived.
struct RunBreak {
  BreakKind Kind;
};

// What a run of the steps makes sure of before each write of the history, when a companion runs
// it under the lock of the shared directory (keldrix-logon): that the lock is still held at its
// name, and that the Door.Sys it reads is the copy the companion wrote. A lock file removed,
// renamed or replaced meanwhile may have let another node in. Plain data; keldrix sets none.
struct RunGuard {
  const DirectoryLock* Lock = nullptr;
  std::string LockName;
  std::string DropName;
  FileIdentity DropCopy;
};

// Thrown by a guarded run that finds its lock gone before it wrote the history: the companion
// takes the lock again and starts over.
struct RunLockLost {};

// Guards the run's steps with `guard` (nullptr: no guard), until set again.
void SetRunGuard(const RunGuard* guard);

// Throws RunLockLost when the run is guarded and its lock is no longer held at its name.
void CheckRunLock();

// Throws RunLockLost when the run is guarded and `handle`, the drop file just opened, is not the
// copy the companion wrote.
void CheckDropCopy(FileHandle handle);

// Records that the run is at `action` (failure/actions.h); throws RunBreak when a break is
// pending.
void BeginAction(ActionPlace action);

// Throws RunBreak when a break is pending, leaving the place as it is: for work inside one
// action that may take long, such as reading a line of any length.
void ActOnBreak();

// Records the place without looking for a break: for actions that must not be cut apart.
void MarkAction(ActionPlace action);

ActionPlace CurrentPlace();

// Throws RunFailure with `message` at the current place.
[[noreturn]] void Fail(std::string_view message);

// Throws RunFailure with FileFailureMessage(kind); `kind` must not be kNone.
[[noreturn]] void FailFile(FileErrorKind kind);

}  // namespace keldrix

#endif  // KELDRIX_FAILURE_RUN_FAILURE_H_
