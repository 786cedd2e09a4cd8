// The standard streams and the keyboard of the console.
#ifndef KELDRIX_PLATFORM_STREAMS_H_
#define KELDRIX_PLATFORM_STREAMS_H_

#include <string_view>

namespace keldrix {

// True when both the standard input and the standard output are the console. On Windows a
// console without a window (a door started with CREATE_NO_WINDOW, or from a service) is not:
// nobody sees it or can press a key there.
bool StandardStreamsAreConsole();

// Writes to the standard output; a stream that has gone away is not an error.
void WriteStandardOutput(std::string_view text);

// Discards the keystrokes typed so far at the console, if there is one on standard input.
void DiscardTypedKeys();

// While the run works, keys typed at the console are not echoed (they are discarded later,
// never read as input); RestoreKeyboard puts the console's settings back. Both do nothing when
// the standard input is not a terminal, and on Windows, whose console echoes only keys that a
// program reads.
void QuietKeyboard();
void RestoreKeyboard();

// Waits `pause_ms` milliseconds, discards what was typed, then waits for one keystroke, read
// without echo. Returns early when a break arrives. The terminal's settings are restored.
void WaitForKey(int pause_ms);

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_STREAMS_H_
