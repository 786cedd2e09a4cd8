// The console text screen: 80 columns by 25 rows, PC text colours.
#ifndef KELDRIX_PLATFORM_TERMINAL_H_
#define KELDRIX_PLATFORM_TERMINAL_H_

#include <string_view>

namespace keldrix {

// Finds the console of this run: the standard output when it is a terminal, otherwise the
// controlling terminal. Returns false when there is none; every other call then does nothing.
bool TerminalOpen();

// The calls below may hold their output back until TerminalFlush.
void TerminalClear();  // blank screen in the current colours, cursor at row 1, column 1
void TerminalSetColour(int foreground, int background);  // PC colours: 0-15, 0-7
void TerminalMoveCursor(int row, int column);            // both counted from 1
void TerminalWrite(std::string_view text);               // at the cursor, in the current colours
void TerminalFlush();

// Gives the console back the colours it had when TerminalOpen found it, for whatever is written
// after the run (the BBS's own output, the shell's prompt). The cells painted and the cursor
// stay as they are.
void TerminalRestore();

}  // namespace keldrix

#endif  // KELDRIX_PLATFORM_TERMINAL_H_
