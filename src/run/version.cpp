/*
 * Returns the program's version text, taken from the macro KELDRIX_VERSION.
 */
#include "run/version.h"

namespace keldrix {

std::string_view ProgramVersion() { return KELDRIX_VERSION; }

}  // namespace keldrix
