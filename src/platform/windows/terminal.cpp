// The console text screen on Windows, painted with the console's own calls (cells, cursor and
// text attribute), which every Windows console understands. The PC colours are the console's
// attribute bits: blue 1, green 2, red 4, bright 8, background four bits up.
#include "platform/terminal.h"

#include <algorithm>

#include "platform/windows/windows_platform.h"

namespace keldrix {
namespace windows {

ConsoleScreen::ConsoleScreen(UINT code_page) {
  for (int byte = 0; byte < 256; ++byte) {
    const char narrow = static_cast<char>(byte);
    wchar_t wide = L'?';
    if (byte < 0x80 || MultiByteToWideChar(code_page, 0, &narrow, 1, &wide, 1) != 1) {
      wide = byte < 0x80 ? static_cast<wchar_t>(byte) : L'?';
    }
    characters_[static_cast<std::size_t>(byte)] = wide;
  }
  for (auto& row : cells_) {
    for (CHAR_INFO& cell : row) {
      cell.Char.UnicodeChar = L' ';
      cell.Attributes = attribute_;
    }
  }
}

void ConsoleScreen::Clear() {
  for (auto& row : cells_) {
    for (CHAR_INFO& cell : row) {
      cell.Char.UnicodeChar = L' ';
      cell.Attributes = attribute_;
    }
  }
  for (auto& row : changed_) row.fill(true);
  cleared_ = true;
  row_ = 1;
  column_ = 1;
}

void ConsoleScreen::SetColour(int foreground, int background) {
  attribute_ = static_cast<WORD>((foreground & 15) | ((background & 7) << 4));
}

void ConsoleScreen::MoveCursor(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
}

void ConsoleScreen::Write(std::string_view text) {
  for (char byte : text) Put(byte);
}

void ConsoleScreen::Put(char byte) {
  if (byte == '\r') {
    column_ = 1;
    return;
  }
  if (byte == '\n') {
    if (row_ == kRows) ScrollUp();
    row_ = std::min(row_ + 1, kRows);
    return;
  }
  if (column_ > kColumns) {  // the cell before was the last of its row: wrap
    column_ = 1;
    if (row_ == kRows) ScrollUp();
    row_ = std::min(row_ + 1, kRows);
  }
  CHAR_INFO& cell = cells_[row_ - 1][column_ - 1];
  cell.Char.UnicodeChar = characters_[static_cast<unsigned char>(byte)];
  cell.Attributes = attribute_;
  changed_[row_ - 1][column_ - 1] = true;
  ++column_;
}

void ConsoleScreen::ScrollUp() {
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  for (CHAR_INFO& cell : cells_.back()) {
    cell.Char.UnicodeChar = L' ';
    cell.Attributes = attribute_;
  }
  for (auto& row : changed_) row.fill(true);
}

void ConsoleScreen::Paint(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
    for (auto& row : changed_) row.fill(false);
    cleared_ = false;
    return;
  }
  const SHORT left = info.srWindow.Left;
  const SHORT top = info.srWindow.Top;
  if (cleared_) {
    // The whole window is blanked, also where it is larger than the 80x25 screen.
    const DWORD width = static_cast<DWORD>(info.srWindow.Right - left + 1);
    for (SHORT y = top; y <= info.srWindow.Bottom; ++y) {
      DWORD done = 0;
      FillConsoleOutputCharacterW(console, L' ', width, COORD{left, y}, &done);
      FillConsoleOutputAttribute(console, attribute_, width, COORD{left, y}, &done);
    }
    cleared_ = false;
  }
  for (int row = 0; row < kRows; ++row) {
    auto& changed = changed_[static_cast<std::size_t>(row)];
    const auto first = std::find(changed.begin(), changed.end(), true);
    if (first == changed.end()) continue;
    const auto last = std::find(changed.rbegin(), changed.rend(), true).base();
    const SHORT from = static_cast<SHORT>(first - changed.begin());
    const SHORT count = static_cast<SHORT>(last - first);
    SMALL_RECT region = {static_cast<SHORT>(left + from), static_cast<SHORT>(top + row),
                         static_cast<SHORT>(left + from + count - 1),
                         static_cast<SHORT>(top + row)};
    WriteConsoleOutputW(console, &cells_[static_cast<std::size_t>(row)][from], COORD{count, 1},
                        COORD{0, 0}, &region);
    changed.fill(false);
  }
  // The report and the key prompt go to the standard output after the screen: from the cursor
  // in the last colours, as on a terminal.
  const SHORT x =
      static_cast<SHORT>(std::min<int>(left + std::min(column_, kColumns) - 1, info.dwSize.X - 1));
  const SHORT y = static_cast<SHORT>(std::min<int>(top + row_ - 1, info.dwSize.Y - 1));
  SetConsoleCursorPosition(console, COORD{x, y});
  SetConsoleTextAttribute(console, attribute_);
}

}  // namespace windows

namespace {

using windows::IsConsole;

bool g_open = false;
HANDLE g_console = INVALID_HANDLE_VALUE;
windows::ConsoleScreen g_screen;
bool g_have_saved = false;
WORD g_saved_attributes = 0;  // the console's text attribute before the run

}  // namespace

namespace windows {

void TerminalOpenOn(HANDLE console) {
  g_screen = ConsoleScreen(IsConsole(console) ? GetConsoleOutputCP() : CP_OEMCP);
  g_console = console;
  g_open = true;
  CONSOLE_SCREEN_BUFFER_INFO info;
  g_have_saved = console != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(console, &info);
  if (g_have_saved) g_saved_attributes = info.wAttributes;
}

const ConsoleScreen& TerminalScreen() { return g_screen; }

}  // namespace windows

bool TerminalOpen() {
  if (g_open) return g_console != INVALID_HANDLE_VALUE;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!IsConsole(output)) {
    // The standard output goes elsewhere: the console of the process, if it has one.
    output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (output != INVALID_HANDLE_VALUE && !IsConsole(output)) {
      CloseHandle(output);
      output = INVALID_HANDLE_VALUE;
    }
  }
  if (output == INVALID_HANDLE_VALUE) return false;
  windows::TerminalOpenOn(output);
  return true;
}

void TerminalClear() {
  if (g_open) g_screen.Clear();
}

void TerminalSetColour(int foreground, int background) {
  if (g_open) g_screen.SetColour(foreground, background);
}

void TerminalMoveCursor(int row, int column) {
  if (g_open) g_screen.MoveCursor(row, column);
}

void TerminalWrite(std::string_view text) {
  if (g_open) g_screen.Write(text);
}

void TerminalFlush() {
  if (g_open) g_screen.Paint(g_console);
}

void TerminalRestore() {
  if (g_open && g_have_saved) SetConsoleTextAttribute(g_console, g_saved_attributes);
}

}  // namespace keldrix
