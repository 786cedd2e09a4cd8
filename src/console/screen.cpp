/*
 * Turns rows, columns, colour numbers and texts into calls on the terminal layer, flushed once a
 * whole screen is ready. The texts of a screen go through WriteLine, which ends by moving the
 * cursor down a row, so g_row must follow each move made here.
 */
#include "console/screen.h"

#include "platform/terminal.h"

namespace keldrix {
namespace {

constexpr int kBlack = 0;
constexpr int kLightGrey = 7;
constexpr int kLightGreen = 10;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

int g_row = 1;  // the cursor's row, which WriteLine moves on from

void Paint(int row, int column, int foreground, std::string_view text) {
  SetColour(foreground, kBlack);
  MoveCursor(row, column);
  WriteLine(text);
}

}  // namespace

void ClearScreen() {
  TerminalClear();
  TerminalFlush();
  g_row = 1;
}

void SetColour(int foreground, int background) { TerminalSetColour(foreground, background); }

void MoveCursor(int row, int column) {
  TerminalMoveCursor(row, column);
  g_row = row;
}

void WriteLine(std::string_view text) {
  TerminalWrite(text);
  // An absolute move: text written on row 19 leaves the cursor at row 20, column 1, even if it was
  // long enough to wrap.
  MoveCursor(g_row + 1, 1);
}

void ShowBanner() {
  Paint(12, 20, kLightRed, "----->");
  Paint(12, 27, kYellow, "Zantrelo v1.0");
  Paint(12, 57, kLightRed, "<-----");
  Paint(13, 30, kLightGrey, "Records the last ten callers for the RIP screen");
  Paint(14, 19, kLightGrey, "Free software: use it, share it and change it as you like");
  Paint(17, 20, kWhite, "Adding New Caller and Ajusting Data File!");
  Paint(17, 62, kLightGreen, ".");
  Paint(17, 63, kYellow, ".");
  Paint(17, 64, kLightMagenta, ".");
  Paint(19, 31, kLightRed, "Whissssh!");
  Paint(19, 43, kYellow, "All Done");
  Paint(19, 51, kLightGreen, "!");
  Paint(19, 52, kYellow, ".");
  Paint(19, 53, kLightMagenta, ".");
  TerminalFlush();  // the whole screen goes out in one write
}

void ShowConfigMissing() {
  SetColour(kYellow, kBlack);
  // Painted over the banner: 22 characters from column 30 end at column 51, so the banner's dots
  // at 52 and 53 stay.
  MoveCursor(19, 30);
  WriteLine("KELDRIX.CFG NOT found!");
  MoveCursor(21, 28);
  WriteLine("Creating Default KELDRIX.CFG");
  TerminalFlush();
}

}  // namespace keldrix
