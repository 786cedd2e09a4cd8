// The configuration file: line 1 the BBS name, line 2 the scene path, lines 3 on the security
// levels whose callers are not recorded.
#ifndef KELDRIX_INPUT_CONFIG_FILE_H_
#define KELDRIX_INPUT_CONFIG_FILE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace keldrix {

inline constexpr std::string_view kConfigFileName = "KELDRIX.CFG";

// The three lines that CreateDefaultConfig writes, each followed by CR LF: the BBS name, the
// scene path and one skip-list entry. A new file of them is 51 bytes long.
inline constexpr std::string_view kDefaultBbsName = "This Spitfire BBS";
inline constexpr std::string_view kDefaultScenePath = "C:\\SF\\DISPLAY\\KELDRIX.RIP";
inline constexpr std::string_view kDefaultSkipLevel = "999";
inline constexpr std::array<std::string_view, 3> kDefaultConfigLines = {
    kDefaultBbsName, kDefaultScenePath, kDefaultSkipLevel};

// The bytes of a configuration file that holds only the default lines.
inline std::string DefaultConfigBytes() {
  std::string bytes;
  for (std::string_view line : kDefaultConfigLines) (bytes += line) += "\r\n";
  return bytes;
}

// What a run takes from the configuration file.
struct ConfigLines {
  std::string BbsName;    // line 1
  std::string ScenePath;  // line 2
};

// Reads lines 1 and 2. When the file cannot be opened, creates the default file once (showing
// its two messages) and opens it again.
ConfigLines ReadConfig();

// Reads lines 1 and 2 as ReadConfig does, by the same rules, but with no trap and no actions:
// false when the file cannot be opened or read. For a program that needs the scene path of a
// node without a run.
bool ReadConfigLines(ConfigLines* config);

// Writes the three default lines at the end of the configuration file, creating it if missing.
void CreateDefaultConfig();

// True when `security_level` equals a line from line 3 on, byte for byte: the caller is then
// not recorded and the run ends.
bool CheckSkipList(const std::string& security_level);

}  // namespace keldrix

#endif  // KELDRIX_INPUT_CONFIG_FILE_H_
