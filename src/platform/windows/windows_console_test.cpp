// The status screen as the Windows console gets it: the cells, their colours and the cursor
// that the terminal calls leave for the console's own painting calls.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "platform/terminal.h"
#include "platform/windows/windows_platform.h"

namespace keldrix {
namespace {

using windows::ConsoleScreen;

struct Text {
  int row;
  int column;
  WORD attribute;  // foreground | background << 4
  std::string_view text;
};

// Checks every cell of the screen: the texts given, in their colours, and blanks in `blank`
// (light grey on black unless given) everywhere else.
void ExpectScreen(const ConsoleScreen& screen, const std::vector<Text>& texts, WORD blank = 0x07) {
  std::vector<std::wstring> want_chars(ConsoleScreen::kRows,
                                       std::wstring(ConsoleScreen::kColumns, L' '));
  std::vector<std::vector<WORD>> want_attributes(ConsoleScreen::kRows,
                                                 std::vector<WORD>(ConsoleScreen::kColumns, blank));
  for (const Text& t : texts) {
    for (std::size_t i = 0; i < t.text.size(); ++i) {
      want_chars[t.row - 1][t.column - 1 + i] = static_cast<wchar_t>(t.text[i]);
      want_attributes[t.row - 1][t.column - 1 + i] = t.attribute;
    }
  }
  for (int row = 1; row <= ConsoleScreen::kRows; ++row) {
    std::wstring chars;
    std::vector<WORD> attributes;
    for (int column = 1; column <= ConsoleScreen::kColumns; ++column) {
      chars += screen.Cell(row, column).Char.UnicodeChar;
      attributes.push_back(screen.Cell(row, column).Attributes);
    }
    EXPECT_EQ(chars, want_chars[row - 1]) << "row " << row;
    EXPECT_EQ(attributes, want_attributes[row - 1]) << "row " << row;
  }
}

const std::vector<Text> kBanner = {
    {12, 20, 0x0C, "----->"},
    {12, 27, 0x0E, "Zantrelo v1.0"},
    {12, 57, 0x0C, "<-----"},
    {13, 30, 0x07, "Records the last ten callers for the RIP screen"},
    {14, 19, 0x07, "Free software: use it, share it and change it as you like"},
    {17, 20, 0x0F, "Adding New Caller and Ajusting Data File!"},
    {17, 62, 0x0A, "."},
    {17, 63, 0x0E, "."},
    {17, 64, 0x0D, "."},
    {19, 31, 0x0C, "Whissssh!"},
    {19, 43, 0x0E, "All Done"},
    {19, 51, 0x0A, "!"},
    {19, 52, 0x0E, "."},
    {19, 53, 0x0D, "."},
};

TEST(WindowsConsoleTest, TheBannerIsPaintedInPcColoursOnAClearedScreen) {
  windows::TerminalOpenOn(INVALID_HANDLE_VALUE);
  TerminalWrite("left over from the BBS");
  ClearScreen();
  ShowBanner();
  const ConsoleScreen& screen = windows::TerminalScreen();
  ExpectScreen(screen, kBanner);
  // The report of a failure then follows on the next row, in the last colours.
  EXPECT_EQ(screen.CursorRow(), 20);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.Attribute(), 0x0D);
}

TEST(WindowsConsoleTest, AMissingConfigurationIsShownOverTheBanner) {
  windows::TerminalOpenOn(INVALID_HANDLE_VALUE);
  ClearScreen();
  ShowBanner();
  ShowConfigMissing();
  std::vector<Text> texts = kBanner;
  texts.push_back({19, 30, 0x0E, "KELDRIX.CFG NOT found!"});
  texts.push_back({21, 28, 0x0E, "Creating Default KELDRIX.CFG"});
  ExpectScreen(windows::TerminalScreen(), texts);
}

TEST(WindowsConsoleTest, AClearTakesTheColourAndTextWrapsAtTheRightEdge) {
  ConsoleScreen screen;
  screen.SetColour(15, 1);  // white on blue
  screen.Clear();
  screen.MoveCursor(1, 79);
  screen.Write("abc");
  ExpectScreen(screen, {{1, 79, 0x1F, "ab"}, {2, 1, 0x1F, "c"}}, 0x1F);
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(screen.CursorColumn(), 2);
}

}  // namespace
}  // namespace keldrix
