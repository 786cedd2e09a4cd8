#include "failure/run_failure.h"

namespace keldrix {
namespace {

ActionPlace g_place;

}  // namespace

void BeginAction(ActionPlace action) {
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
