// The standard streams and the console keyboard on Windows. A stream is the console when
// GetConsoleMode accepts its handle (the NUL device is a character device too), the console
// has a window, and the process is not in session 0.
#include "platform/streams.h"

#include <algorithm>

#include "platform/signals.h"
#include "platform/windows/windows_platform.h"

namespace keldrix {

namespace windows {

bool ConsoleIsSeen(bool takes_mode, bool has_window, DWORD session) {
  return takes_mode && has_window && session != 0;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  DWORD session = 0;
  const bool takes_mode =
      handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
  // A session that cannot be told is taken for session 0: better no wait than one for ever.
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) session = 0;
  return ConsoleIsSeen(takes_mode, takes_mode && GetConsoleWindow() != nullptr, session);
}

}  // namespace windows

namespace {

using windows::IsConsole;

constexpr DWORD kPollMs = 50;  // how often a wait looks for a break

// Sleeps up to `ms` milliseconds; returns early when a break arrives.
void Pause(int ms, unsigned signals_before) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
  for (;;) {
    if (BreakSignalCount() != signals_before) return;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, kPollMs)));
  }
}

// A key that DOS would hand to a program: any key going down, except a shift key alone.
bool IsKeystroke(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
  switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    default:
      return true;
  }
}

void WaitForConsoleKey(HANDLE input, int pause_ms, unsigned signals_before) {
  // Echo goes off before the pause, so that nothing typed from now on shows. Ctrl-C stays a
  // control event (processed input); nothing is gathered in lines.
  DWORD saved = 0;
  const bool have_mode = GetConsoleMode(input, &saved) != 0;
  if (have_mode) {
    SetConsoleMode(input,
                   (saved & ~(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)) | ENABLE_PROCESSED_INPUT);
  }
  Pause(pause_ms, signals_before);
  FlushConsoleInputBuffer(input);
  while (BreakSignalCount() == signals_before) {
    const DWORD ready = WaitForSingleObject(input, kPollMs);
    if (ready == WAIT_TIMEOUT) continue;
    if (ready != WAIT_OBJECT_0) break;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got)) break;  // the console has gone away
    if (got == 1 && IsKeystroke(record)) break;
  }
  if (have_mode) SetConsoleMode(input, saved);
}

// Standard input that is not the console: one byte of a pipe or file ends the wait.
void WaitForByte(HANDLE input, int pause_ms, unsigned signals_before) {
  Pause(pause_ms, signals_before);
  if (GetFileType(input) == FILE_TYPE_PIPE) {
    for (;;) {
      if (BreakSignalCount() != signals_before) return;
      DWORD available = 0;
      if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return;
      if (available > 0) break;
      Sleep(kPollMs);
    }
  }
  char byte;
  DWORD got = 0;
  ReadFile(input, &byte, 1, &got, nullptr);
}

}  // namespace

// The console echoes a key only to a program that reads it, so keys typed during the run never
// show. The input mode belongs to the whole console, which the BBS shares: a run ended by
// TerminateProcess must not leave it changed.
void QuietKeyboard() {}

void RestoreKeyboard() {}

bool StandardStreamsAreConsole() {
  return IsConsole(GetStdHandle(STD_INPUT_HANDLE)) && IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

void WriteStandardOutput(std::string_view text) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 16));
    DWORD wrote = 0;
    // WriteFile hands the bytes on as they are, also to the console: no text-mode translation.
    if (!WriteFile(output, text.data(), want, &wrote, nullptr) || wrote == 0) return;
    text.remove_prefix(wrote);
  }
}

void DiscardTypedKeys() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsole(input)) FlushConsoleInputBuffer(input);
}

void WaitForKey(int pause_ms) {
  if (PendingBreak() == BreakKind::kTerminate) return;
  const unsigned signals_before = BreakSignalCount();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) {
    Pause(pause_ms, signals_before);
  } else if (IsConsole(input)) {
    WaitForConsoleKey(input, pause_ms, signals_before);
  } else {
    WaitForByte(input, pause_ms, signals_before);
  }
}

}  // namespace keldrix
