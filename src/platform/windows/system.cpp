/*
 * Answers the platform question with a constant, without asking the running system.
 */
#include "platform/system.h"

namespace keldrix {

bool BuiltForWindows() { return true; }

}  // namespace keldrix
