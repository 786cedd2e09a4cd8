// The DOOR.SYS drop file that the BBS writes for the caller on line.
#ifndef KELDRIX_INPUT_DROP_FILE_H_
#define KELDRIX_INPUT_DROP_FILE_H_

#include <string>
#include <string_view>

namespace keldrix {

inline constexpr std::string_view kDropFileName = "Door.Sys";

// Reads lines 1 to 15: line 2 the speed, 10 the name, 11 the location, 15 the security level.
void ReadDropFile(std::string& caller_name, std::string& bps, std::string& calling_from,
                  std::string& security_level);

}  // namespace keldrix

#endif  // KELDRIX_INPUT_DROP_FILE_H_
