// The last ten callers as an ANSI screen and as a plain-text screen, for the callers whose
// terminals do not speak RIPscrip: written beside the scene, with its name and the extensions
// .ANS and .ASC. The layout is in docs/formats.md.
#ifndef KELDRIX_SCREENS_CALLER_SCREENS_H_
#define KELDRIX_SCREENS_CALLER_SCREENS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "input/config_file.h"
#include "platform/files.h"
#include "scene/rip_scene.h"

namespace keldrix {

inline constexpr std::size_t kScreenMargin = 4;  // columns left blank before every line
inline constexpr std::size_t kScreenWidth = 72;  // the width of a caller row and of the rules
inline constexpr std::size_t kLongestBbsName = kScreenWidth - kTitleStart.size();  // 48 bytes

struct CallerScreens {
  std::string Ansi;   // code page 437 with SGR colours
  std::string Ascii;  // the same without escape sequences, its rules of '-'
};

// The screens of the history `history` (the bytes of Keldrix.dat after a run: rows are records
// 10 down to 1; a record the file does not reach is empty) under the BBS's name.
CallerScreens BuildCallerScreens(std::string_view history, std::string_view bbs_name);

// The path of a screen beside the scene `scene`: its extension replaced by `extension` (".ANS"),
// or `extension` added when it has none. An extension of the scene with small letters and no
// capitals gives `extension` in small letters (".ans").
std::string ScreenPath(std::string_view scene, std::string_view extension);

// The files that writing the screens reads or writes.
enum class ScreenFile {
  kHistory,  // Keldrix.dat, read
  kScene,    // the scene's path, found as the scene is
  kAnsi,     // the ANSI screen, written
  kAscii,    // the text screen, written
};

// Where the screens went, and when they could not be written, the file that failed.
struct ScreensWritten {
  std::string AnsiPath;
  std::string AsciiPath;
  ScreenFile Failed = ScreenFile::kHistory;  // when the result is not kNone
};

// Reads the history from Keldrix.dat in the current directory (a missing one holds no caller)
// and writes both screens beside
// the scene of `config` (the configuration as the run read it), each through a new file put in
// place of the old one. Returns kNone when both were written; otherwise what stopped it at the
// file `written->Failed` (kBadName for a scene path that the scene's own check refuses).
FileErrorKind WriteCallerScreens(const ConfigLines& config, ScreensWritten* written);

}  // namespace keldrix

#endif  // KELDRIX_SCREENS_CALLER_SCREENS_H_
