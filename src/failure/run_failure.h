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
