// The Windows platform layer's own pieces, shared by its files and its tests.
#ifndef KELDRIX_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H_
#define KELDRIX_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace keldrix::windows {

// Every file is opened sharing all three ways: a BBS may rename or delete Door.Sys to put the
// next caller's in its place while it is read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The kind of a Windows error code; `creating` tells that the call was making a new file.
FileErrorKind KindFromWindowsError(DWORD error, bool creating);

// Another program (a virus scanner, a backup, another node's reader) may hold a file for a
// moment without sharing it. Such a failure is waited out for about two seconds, trying again
// after a growing sleep; only one that outlasts the wait is a failure. A break ends the wait at
// once, so that the run ends as the break says.
constexpr DWORD kSharingWaitMs = 2000;

struct SharingWait {
  ULONGLONG Started = 0;  // GetTickCount64() at the first failure; 0 before it
  DWORD NextSleepMs = 1;
};

// True when `error` is one to wait out and the wait is neither over nor broken: the caller has
// slept and tries again. A sharing or lock violation is waited out; with `renaming`, so is a
// refusal, which a rename over a file that another program holds gives.
bool SleptForSharing(DWORD error, bool renaming, SharingWait* wait);

// A byte-string path as UTF-16, through the OEM code page: the bytes of a name typed in an
// MS-DOS editor mean the characters that MS-DOS showed for them. False when it cannot be one
// (a NUL byte, or a byte that is no character of the code page).
bool WidePath(std::string_view path, std::wstring* wide);

// A UTF-16 path from the system as bytes of the OEM code page, the way back of WidePath. A
// character that the code page lacks becomes a NUL byte, never a look-alike (A for \u0100) nor
// '?': WidePath refuses such a path as a bad name, so that no other file is ever named by it.
std::string NarrowPath(std::wstring_view wide);

// True when `handle` is a console that someone can see: GetConsoleMode takes it, the console
// has a window, and the process is not in session 0. The console that a BBS gives a door
// started with CREATE_NO_WINDOW has no window; a service, or a scheduled task set to run whether
// the user is logged on or not, runs in session 0, whose desktop nobody sees even where its
// console has a window. Nobody can read a screen there or press a key.
bool IsConsole(HANDLE handle);

// The rule of IsConsole on what it found: whether GetConsoleMode took the handle, whether the
// console has a window, and the session of the process.
bool ConsoleIsSeen(bool takes_mode, bool has_window, DWORD session);

// Whether SetCurrentDirectoryW failed with `error` because of the path's length: it says so, or
// the full path (`full_length` characters with its NUL), with the backslash that Windows adds,
// is past the 260 characters of Windows without long paths and the directory is there all the
// same.
bool EnteringFailedForLength(DWORD error, std::size_t full_length, bool directory_is_there);

// The handler given to SetConsoleCtrlHandler.
BOOL WINAPI OnConsoleControl(DWORD event);

// The 80x25 text screen as cells. The cells are painted onto the console at each flush; only
// those changed since the last flush are written.
class ConsoleScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // Blank cells in light grey on black, cursor at row 1, column 1; `code_page` turns the bytes
  // of the text into characters.
  explicit ConsoleScreen(UINT code_page = CP_OEMCP);

  void Clear();
  void SetColour(int foreground, int background);
  void MoveCursor(int row, int column);  // both counted from 1
  void Write(std::string_view text);

  // Paints what changed onto `console`, whose visible window holds the screen at its top left,
  // then leaves the console's cursor and colours where the screen has them.
  void Paint(HANDLE console);

  const CHAR_INFO& Cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  WORD Attribute() const { return attribute_; }

 private:
  void Put(char byte);
  void ScrollUp();

  std::array<wchar_t, 256> characters_{};
  std::array<std::array<CHAR_INFO, kColumns>, kRows> cells_{};
  std::array<std::array<bool, kColumns>, kRows> changed_{};
  bool cleared_ = false;  // the whole window is blanked at the next paint
  WORD attribute_ = 0x07;
  int row_ = 1;
  int column_ = 1;
};

// Opens the terminal on `console`; with INVALID_HANDLE_VALUE the screen is kept in its cells
// only. TerminalOpen uses this with the console it finds.
void TerminalOpenOn(HANDLE console);

// The screen that the terminal calls paint.
const ConsoleScreen& TerminalScreen();

}  // namespace keldrix::windows

#endif  // KELDRIX_PLATFORM_WINDOWS_WINDOWS_PLATFORM_H_
