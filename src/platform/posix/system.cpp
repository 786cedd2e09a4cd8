/*
 * Gives the POSIX build's constant answer: this is not Windows.
 */
#include "platform/system.h"

namespace keldrix {

bool BuiltForWindows() { return false; }

}  // namespace keldrix
