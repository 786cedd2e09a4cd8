// The DOOR.SYS drop file that the BBS writes for the caller on line.
#ifndef KELDRIX_INPUT_DROP_FILE_H_
#define KELDRIX_INPUT_DROP_FILE_H_

#include <string>
#include <string_view>

#include "history/caller_record.h"

namespace keldrix {

inline constexpr std::string_view kDropFileName = "Door.Sys";

// What a run takes from the drop file: line 10 the name, 11 the location, 2 the speed, 15 the
// security level.
struct DropFileLines {
  CallerFields Caller;        // lines 10, 11 and 2
  std::string SecurityLevel;  // line 15
};

// Reads lines 1 to 15.
DropFileLines ReadDropFile();

}  // namespace keldrix

#endif  // KELDRIX_INPUT_DROP_FILE_H_
