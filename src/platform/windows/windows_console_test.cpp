// The status screen as the Windows console gets it: the cells, their colours and the cursor
// that the terminal calls leave for the console's own painting calls; and the real program on
// a console of its own (a pseudo console, or one without a window), read back cell by cell.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/screen.h"
#include "platform/streams.h"
#include "platform/terminal.h"
#include "platform/windows/windows_platform.h"
#include "testing/test_util.h"

namespace keldrix {
namespace {

using ::keldrix::testing::KeldrixBinary;
using ::keldrix::testing::PathExists;
using ::keldrix::testing::ReportRow;
using ::keldrix::testing::TempDir;
using ::keldrix::testing::WriteDoorSys;
using ::keldrix::testing::WriteFileBytes;
using windows::ConsoleScreen;

struct Text {
  int row;
  int column;
  WORD attribute;  // foreground | background << 4
  std::string_view text;
};

// The 80x25 cells at the top left of a screen.
using Cells = std::array<std::array<CHAR_INFO, ConsoleScreen::kColumns>, ConsoleScreen::kRows>;

Cells CellsOf(const ConsoleScreen& screen) {
  Cells cells{};
  for (int row = 1; row <= ConsoleScreen::kRows; ++row) {
    for (int column = 1; column <= ConsoleScreen::kColumns; ++column) {
      cells[row - 1][column - 1] = screen.Cell(row, column);
    }
  }
  return cells;
}

std::string Narrow(const std::wstring& wide) {
  std::string narrow;
  for (wchar_t ch : wide) narrow += ch < 0x80 ? static_cast<char>(ch) : '?';
  return narrow;
}

// Where the cells differ from the texts given, in their colours, on blanks in `blank` (light
// grey on black unless given): each row whose text differs, and in the other rows each cell
// whose colours differ. Empty when the cells match.
std::string ScreenDifferences(const Cells& cells, const std::vector<Text>& texts,
                              WORD blank = 0x07) {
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
  std::ostringstream out;
  int reported = 0;  // attribute differences, of which the first 20 are told
  for (int row = 0; row < ConsoleScreen::kRows; ++row) {
    std::wstring chars;
    std::vector<WORD> attributes;
    for (const CHAR_INFO& cell : cells[row]) {
      chars += cell.Char.UnicodeChar;
      attributes.push_back(cell.Attributes);
    }
    if (chars != want_chars[row]) {
      out << "row " << row + 1 << " reads\n  |" << Narrow(chars) << "|\nwanted\n  |"
          << Narrow(want_chars[row]) << "|\n";
      continue;
    }
    for (int column = 0; column < ConsoleScreen::kColumns; ++column) {
      if (attributes[column] != want_attributes[row][column] && ++reported <= 20) {
        char line[96];
        std::snprintf(line, sizeof line, "row %d column %d: attribute %02X, wanted %02X\n", row + 1,
                      column + 1, attributes[column], want_attributes[row][column]);
        out << line;
      }
    }
  }
  return out.str();
}

void ExpectScreen(const ConsoleScreen& screen, const std::vector<Text>& texts, WORD blank = 0x07) {
  EXPECT_EQ(ScreenDifferences(CellsOf(screen), texts, blank), "");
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

// The real program on a console of its own. A process has one console, which these tests
// replace: each runs in a child process of the test program.

constexpr WORD kBefore = 0x1E;  // the colours the console has before a run: yellow on blue
constexpr std::string_view kPrompt = "Hit any key to return to system";

// What the child process of a test is doing, for the message of one that hangs.
std::atomic<const char*> g_stage{"starting"};

// Runs `body` in a child process of the test program; the test fails with what `body` returns
// unless that is empty, or with the stage it hung at when it takes over 90 seconds.
void ExpectInChildProcess(const std::function<std::string()>& body) {
  EXPECT_EXIT(
      {
        std::thread([] {
          std::this_thread::sleep_for(std::chrono::seconds(90));
          std::fprintf(stderr, "hung while %s\n", g_stage.load());
          std::fflush(stderr);
          std::_Exit(3);
        }).detach();
        const std::string failure = body();
        std::fputs(failure.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// CreatePseudoConsole and ClosePseudoConsole, looked up when needed: Windows before 10 (1809)
// has no pseudo console.
using CreatePseudoConsoleCall = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
using ClosePseudoConsoleCall = void(WINAPI*)(void*);
constexpr DWORD_PTR kPseudoConsoleAttribute = 0x20016;  // PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE

template <typename Call>
Call Kernel32(const char* name) {
  FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
}

std::string ErrorText(std::string_view call, DWORD error = GetLastError()) {
  return std::string(call) + ": Windows error " + std::to_string(error) + "\n";
}

enum class ConsoleKind {
  kWindowless,  // as a BBS gives a door that it starts with CREATE_NO_WINDOW
  kPseudo,      // a pseudo console, which has a window as every console a person sees
};

// A console of 80x25 cells or more that this process is attached to, at first blank, with
// inheritable handles on its input and screen.
class TestConsole {
 public:
  explicit TestConsole(ConsoleKind kind);
  ~TestConsole();
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  const std::string& Error() const { return error_; }  // empty when the console is ready
  HANDLE Input() const { return input_; }
  HANDLE Output() const { return output_; }

 private:
  std::string error_;
  void* pseudo_ = nullptr;
  HANDLE pipes_[4] = {};  // the pseudo console's input and output pipes, both ends
  std::thread drain_;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
};

TestConsole::TestConsole(ConsoleKind kind) {
  FreeConsole();
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;  // none: the holder opens the console
  DWORD flags = CREATE_NO_WINDOW;
  std::vector<char> attributes;
  if (kind == ConsoleKind::kPseudo) {
    if (!CreatePipe(&pipes_[0], &pipes_[1], nullptr, 0) ||
        !CreatePipe(&pipes_[2], &pipes_[3], nullptr, 0)) {
      error_ = ErrorText("CreatePipe");
      return;
    }
    g_stage = "making a pseudo console";
    const HRESULT made = Kernel32<CreatePseudoConsoleCall>("CreatePseudoConsole")(
        COORD{ConsoleScreen::kColumns, ConsoleScreen::kRows}, pipes_[0], pipes_[3], 0, &pseudo_);
    if (FAILED(made)) {
      error_ = ErrorText("CreatePseudoConsole", static_cast<DWORD>(made));
      pseudo_ = nullptr;
      return;
    }
    // What the pseudo console sends on as terminal output is dropped, so it never waits.
    drain_ = std::thread([pipe = pipes_[2]] {
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      }
    });
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
        !UpdateProcThreadAttribute(list, 0, kPseudoConsoleAttribute, pseudo_, sizeof pseudo_,
                                   nullptr, nullptr)) {
      error_ = ErrorText("UpdateProcThreadAttribute");
      return;
    }
    startup.lpAttributeList = list;
    flags = EXTENDED_STARTUPINFO_PRESENT;
  }
  // A process started on the new console, which this process then attaches to; the console
  // stays while this process is attached.
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(system, length) + L"\\cmd.exe\" /c \"pause <CONIN$ >NUL\"";
  g_stage = "starting cmd.exe on the new console";
  PROCESS_INFORMATION holder = {};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags,
                                      nullptr, nullptr, &startup.StartupInfo, &holder);
  if (startup.lpAttributeList != nullptr) DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!started) {
    error_ = ErrorText("CreateProcessW cmd.exe");
    return;
  }
  g_stage = "attaching to the new console";
  bool attached = false;
  for (int tries = 0; tries < 250 && !attached; ++tries) {
    attached = AttachConsole(holder.dwProcessId) != 0;
    if (!attached) Sleep(20);
  }
  const DWORD attach_error = GetLastError();
  TerminateProcess(holder.hProcess, 0);
  WaitForSingleObject(holder.hProcess, 5000);
  CloseHandle(holder.hThread);
  CloseHandle(holder.hProcess);
  if (!attached) {
    error_ = ErrorText("AttachConsole", attach_error);
    return;
  }
  // A pseudo console makes its window when first asked for it, which under wine may start the
  // desktop first: it is asked here, so that the program's run is not what waits for that.
  g_stage = "asking for the console's window";
  if (kind == ConsoleKind::kPseudo && GetConsoleWindow() == nullptr) {
    error_ = "the pseudo console has no window\n";
    return;
  }
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherited, OPEN_EXISTING, 0, nullptr);
  output_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  if (input_ == INVALID_HANDLE_VALUE || output_ == INVALID_HANDLE_VALUE) {
    error_ = ErrorText("CreateFileW CONIN$ / CONOUT$");
  }
}

TestConsole::~TestConsole() {
  g_stage = "closing the console";
  if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
  if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
  FreeConsole();
  // The console's own ends first, and the end that feeds its input: a pseudo console that still
  // waits for input may never let ClosePseudoConsole return.
  for (HANDLE pipe : {pipes_[0], pipes_[1], pipes_[3]}) {
    if (pipe != nullptr) CloseHandle(pipe);
  }
  g_stage = "closing the pseudo console";
  if (pseudo_ != nullptr) Kernel32<ClosePseudoConsoleCall>("ClosePseudoConsole")(pseudo_);
  // Under wine, on a busy machine, the output pipe may stay open after the close has returned:
  // the thread that drains it is left to end with the process (each console lives in a child
  // process of the test program), and with it the pipe's last end.
  if (drain_.joinable()) drain_.detach();
}

// The cells at the top left of the console's screen buffer.
Cells ReadCells(HANDLE output) {
  Cells cells{};
  SMALL_RECT region = {0, 0, ConsoleScreen::kColumns - 1, ConsoleScreen::kRows - 1};
  ReadConsoleOutputW(output, &cells[0][0], COORD{ConsoleScreen::kColumns, ConsoleScreen::kRows},
                     COORD{0, 0}, &region);
  return cells;
}

bool RowHolds(const Cells& cells, int row, std::string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (cells[row - 1][k].Char.UnicodeChar != static_cast<wchar_t>(text[k])) return false;
  }
  return true;
}

// A key pressed and let go at the console.
bool PressKey(HANDLE input) {
  INPUT_RECORD records[2] = {};
  for (int k = 0; k < 2; ++k) {
    records[k].EventType = KEY_EVENT;
    records[k].Event.KeyEvent.bKeyDown = k == 0;
    records[k].Event.KeyEvent.wRepeatCount = 1;
    records[k].Event.KeyEvent.wVirtualKeyCode = 'K';
    records[k].Event.KeyEvent.uChar.UnicodeChar = L'k';
  }
  DWORD written = 0;
  return WriteConsoleInputW(input, records, 2, &written) && written == 2;
}

// Runs the program in `dir` on the console, its standard input NUL when `input_from_nul`. When
// `prompt_row` is not 0, waits for the key prompt there, then presses a key each second.
// Returns what went wrong, or "" when the program ended (within 30 seconds, for a busy
// machine; a run takes well under one).
std::string RunOn(const TestConsole& console, const std::string& dir, bool input_from_nul,
                  int prompt_row) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_from_nul ? nul : console.Input();
  startup.hStdOutput = console.Output();
  startup.hStdError = console.Output();
  std::wstring binary;
  windows::WidePath(KeldrixBinary(), &binary);
  std::wstring command_line = L"\"" + binary + L"\"";
  std::wstring directory;
  windows::WidePath(dir, &directory);
  g_stage = "running keldrix on the console";
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(binary.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, directory.c_str(), &startup, &process);
  const DWORD start_error = GetLastError();
  CloseHandle(nul);
  if (!started) return ErrorText("CreateProcessW " + KeldrixBinary(), start_error);
  CloseHandle(process.hThread);
  std::string failure;
  const ULONGLONG end = GetTickCount64() + 30000;
  bool prompt_seen = prompt_row == 0;
  while (WaitForSingleObject(process.hProcess, prompt_seen ? 1000 : 20) == WAIT_TIMEOUT) {
    if (GetTickCount64() > end) {
      failure = prompt_seen ? "the program did not end\n" : "no key prompt on the console\n";
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, 5000);
      break;
    }
    if (!prompt_seen) {
      prompt_seen = RowHolds(ReadCells(console.Output()), prompt_row, kPrompt);
    } else if (prompt_row != 0) {
      PressKey(console.Input());
    }
  }
  CloseHandle(process.hProcess);
  return failure;
}

void WriteConfig(const TempDir& dir, std::string_view scene_path = "scene.rip") {
  WriteFileBytes(dir.File("KELDRIX.CFG"), "Test BBS\r\n" + std::string(scene_path) + "\r\n");
}

// Only a console that someone can see is painted and waits for a key. Session 0, where services
// and scheduled tasks that run whether the user is logged on or not live, has a desktop nobody
// sees, window or not (wine runs every program in session 1, so the rule is shown here alone).
TEST(WindowsConsoleRuleTest, AConsoleIsSeenOnlyWithAWindowOutsideSessionZero) {
  struct Case {
    bool takes_mode;
    bool has_window;
    DWORD session;
    bool seen;
  };
  const Case kCases[] = {
      {true, true, 1, true},     // the desktop of a logged-on user
      {true, true, 2, true},     // another user's, or a remote desktop
      {true, true, 0, false},    // a service, or a task run whether the user is logged on or not
      {true, false, 1, false},   // CREATE_NO_WINDOW
      {false, false, 1, false},  // a file, a pipe, NUL
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(windows::ConsoleIsSeen(c.takes_mode, c.has_window, c.session), c.seen)
        << c.takes_mode << c.has_window << " session " << c.session;
  }
}

TEST(WindowsConsoleRunTest, AConsoleWithoutAWindowGetsNoScreenAndNoKeyPrompt) {
  const std::string report = ReportRow("File not found", "0004:0001");
  struct Case {
    const char* name;
    bool door_sys;
    std::vector<Text> console;  // what the console shows after the run
  };
  const Case kCases[] = {
      {"a run to the end", true, {}},
      // The report goes to the standard output as ever, after the CR LF that starts it.
      {"a failure", false, {{2, 1, 0x07, report}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectInChildProcess([&] {
      TempDir dir;
      WriteConfig(dir);
      if (c.door_sys) WriteDoorSys(dir);
      TestConsole console(ConsoleKind::kWindowless);
      if (!console.Error().empty()) return console.Error();
      SetConsoleTextAttribute(console.Output(), 0x07);
      // Nobody can press a key here: the run must end by itself.
      std::string failures = RunOn(console, dir.Path(), false, 0);
      failures += ScreenDifferences(ReadCells(console.Output()), c.console);
      if (PathExists(dir.File("Keldrix.dat")) != c.door_sys) failures += "Keldrix.dat\n";
      return failures;
    });
  }
}

TEST(WindowsConsoleRunTest, TheScreenIsPaintedAndTheConsoleGetsItsColoursBack) {
  if (Kernel32<CreatePseudoConsoleCall>("CreatePseudoConsole") == nullptr) {
    GTEST_SKIP() << "this Windows has no pseudo console (it came with Windows 10 1809)";
  }
  const std::string file_not_found = ReportRow("File not found", "0004:0001");
  const std::string access_error = ReportRow("Path/File access error", "0008:0002");
  struct Case {
    const char* name;
    bool config;
    std::string_view scene_path;
    bool door_sys;
    bool input_from_nul;
    int prompt_row;             // where the key prompt shows, or 0
    std::vector<Text> written;  // over the banner, and "after" written once the run has ended
  };
  std::vector<Text> trap = {
      {19, 30, 0x0E, "KELDRIX.CFG NOT found!"},
      {21, 28, 0x0E, "Creating Default KELDRIX.CFG"},
      {23, 1, 0x0E, file_not_found},
      {24, 1, kBefore, "after"},
  };
  const Case kCases[] = {
      {"a run to the end", true, "scene.rip", true, false, 0, {{20, 1, kBefore, "after"}}},
      {"a failure and the key prompt",
       true,
       "scene.rip",
       false,
       false,
       23,
       {{21, 1, 0x0D, file_not_found}, {23, 1, 0x0D, kPrompt}, {24, 1, kBefore, "after"}}},
      {"the configuration made anew", false, "", false, true, 0, trap},
      // The console is a device, not a file: it is refused as a file nobody may write.
      {"CON as the scene",
       true,
       "CON",
       true,
       true,
       0,
       {{21, 1, 0x0D, access_error}, {22, 1, kBefore, "after"}}},
  };
  // One console for all the cases, blanked before each: under wine a pseudo console takes a
  // second or more to close.
  ExpectInChildProcess([&] {
    TestConsole console(ConsoleKind::kPseudo);
    if (!console.Error().empty()) return console.Error();
    std::string failures;
    for (const Case& c : kCases) {
      TempDir dir;
      if (c.config) WriteConfig(dir, c.scene_path);
      if (c.door_sys) WriteDoorSys(dir);
      DWORD done = 0;
      constexpr DWORD kCells = ConsoleScreen::kColumns * ConsoleScreen::kRows;
      FillConsoleOutputCharacterW(console.Output(), L' ', kCells, COORD{0, 0}, &done);
      FillConsoleOutputAttribute(console.Output(), 0x07, kCells, COORD{0, 0}, &done);
      SetConsoleCursorPosition(console.Output(), COORD{0, 0});
      SetConsoleTextAttribute(console.Output(), kBefore);
      std::string failure = RunOn(console, dir.Path(), c.input_from_nul, c.prompt_row);
      WriteConsoleW(console.Output(), L"after", 5, &done, nullptr);
      std::vector<Text> want = kBanner;
      want.insert(want.end(), c.written.begin(), c.written.end());
      failure += ScreenDifferences(ReadCells(console.Output()), want);
      if (!failure.empty()) failures += std::string(c.name) + ":\n" + failure;
    }
    return failures;
  });
}

TEST(WindowsConsoleRunTest, TheKeyboardModeOfTheSharedConsoleIsLeftAlone) {
  if (Kernel32<CreatePseudoConsoleCall>("CreatePseudoConsole") == nullptr) {
    GTEST_SKIP() << "this Windows has no pseudo console (it came with Windows 10 1809)";
  }
  ExpectInChildProcess([] {
    TestConsole console(ConsoleKind::kPseudo);
    if (!console.Error().empty()) return console.Error();
    SetStdHandle(STD_INPUT_HANDLE, console.Input());
    constexpr DWORD kMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    if (!SetConsoleMode(console.Input(), kMode)) return ErrorText("SetConsoleMode");
    std::string failures;
    DWORD mode = 0;
    QuietKeyboard();
    GetConsoleMode(console.Input(), &mode);
    if (mode != kMode) failures += "while the run works the mode is " + std::to_string(mode);
    RestoreKeyboard();
    GetConsoleMode(console.Input(), &mode);
    if (mode != kMode) failures += "\nafter the run the mode is " + std::to_string(mode);
    return failures;
  });
}

}  // namespace
}  // namespace keldrix
