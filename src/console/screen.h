// The status screen painted on the console at the start of every run.
#ifndef KELDRIX_CONSOLE_SCREEN_H_
#define KELDRIX_CONSOLE_SCREEN_H_

#include <string_view>

namespace keldrix {

void ClearScreen();
void SetColour(int foreground, int background);
void MoveCursor(int row, int column);
void WriteLine(std::string_view text);  // then the cursor goes to column 1 of the next row

// Paints the whole status screen in one go.
void ShowBanner();

// The two messages shown when the configuration file is missing and gets created.
void ShowConfigMissing();

}  // namespace keldrix

#endif  // KELDRIX_CONSOLE_SCREEN_H_
