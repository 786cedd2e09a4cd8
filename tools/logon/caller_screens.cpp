#include "caller_screens.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "failure/run_failure.h"
#include "history/caller_record.h"
#include "history/history_file.h"
#include "input/config_file.h"
#include "leftovers.h"
#include "log_line.h"
#include "textfile/data_file.h"
#include "textfile/host_file.h"
#include "textfile/try_file.h"

namespace keldrix::logon {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kAnsiRule = '\xC4';  // a horizontal line in code page 437

// SGR colours: reset, then the bright colours of the scene.
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kYellow = "\x1b[1;33m";
constexpr std::string_view kWhite = "\x1b[1;37m";
constexpr std::string_view kLightGreen = "\x1b[1;32m";
constexpr std::string_view kLightRed = "\x1b[1;31m";
constexpr std::string_view kLightCyan = "\x1b[1;36m";

// A text as any caller may be shown it (CallerText), the bytes 0 of empty records as spaces.
std::string Shown(std::string_view bytes) {
  std::string text = CallerText(bytes);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// A caller's field as Shown, with every byte that begins a BBS package's display code in the
// screens it shows replaced by a look-alike of code page 437 that begins none: '|' (pipe colour
// and MCI codes: Mystic, Renegade, WWIV, ENiGMA½) by 0xB3, a vertical line; '@' (Synchronet's
// @-codes, PCBoard's @X colours and @-macros) by 0xA6, a raised a; '%' (ENiGMA½'s %XY codes) by
// 0xF6, the division sign. The caller's text can then never change what a later caller sees.
std::string CallerShown(std::string_view bytes) {
  std::string text = Shown(bytes);
  for (char& c : text) {
    if (c == '|') c = kDisplayCodeBar;
    if (c == '@') c = kDisplayCodeAt;
    if (c == '%') c = kDisplayCodePercent;
  }
  return text;
}

template <std::size_t N>
std::string LeftAligned(const std::array<char, N>& field) {
  std::string text = CallerShown(std::string_view(field.data(), N));
  text.resize(N, ' ');
  return text;
}

template <std::size_t N>
std::string RightAligned(const std::array<char, N>& field) {
  const std::string text = CallerShown(std::string_view(field.data(), N));
  return std::string(N - text.size(), ' ') + text;
}

struct Screen {
  bool Ansi = false;
  std::string Bytes;

  void Colour(std::string_view sgr) {
    if (Ansi) Bytes += sgr;
  }
  void Text(std::string_view text) { Bytes += text; }
  void Blank(std::size_t columns) { Bytes.append(columns, ' '); }
  void Rule() {
    Blank(kScreenMargin);
    Colour(kLightRed);
    Bytes.append(kScreenWidth, Ansi ? kAnsiRule : '-');
  }
  void EndLine() { Bytes += kLineEnd; }
};

std::string BuildScreen(bool ansi, const std::array<CallerRecord, kHistoryRecords>& rows,
                        std::string_view title) {
  Screen screen;
  screen.Ansi = ansi;
  screen.Colour(kReset);
  screen.Blank(kScreenMargin + (kScreenWidth - title.size()) / 2);
  screen.Colour(kYellow);
  screen.Text(title);
  screen.EndLine();
  screen.Rule();
  screen.EndLine();
  for (const CallerRecord& row : rows) {
    screen.Blank(kScreenMargin);
    screen.Colour(kWhite);
    screen.Text(LeftAligned(row.CallerName));
    screen.Colour(kLightGreen);
    screen.Text("  Calling From  ");
    screen.Colour(kLightRed);
    screen.Text(LeftAligned(row.CallingFrom));
    screen.Colour(kWhite);
    screen.Text("  At  ");
    screen.Colour(kYellow);
    screen.Text(RightAligned(row.Bps));
    screen.Colour(kLightCyan);
    screen.Text(" Bps");
    screen.EndLine();
  }
  screen.Rule();
  screen.Colour(kReset);
  screen.EndLine();
  return screen.Bytes;
}

// A screen's bytes as its lines, without their CR LF: no text of a screen holds a CR or an LF.
std::vector<std::string> ScreenLines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find(kLineEnd, start);
    lines.emplace_back(bytes.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + kLineEnd.size();
  }
  return lines;
}

}  // namespace

CallerScreens BuildCallerScreens(std::string_view history, std::string_view bbs_name) {
  std::array<CallerRecord, kHistoryRecords> rows;
  // Row r shows record 10 - r.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    rows[r] = HistoryRecord(history, kHistoryRecords - r);
  }
  const std::string title = std::string(kTitleStart) +
                            Shown(bbs_name.substr(0, std::min(bbs_name.size(), kLongestBbsName)));
  return {BuildScreen(true, rows, title), BuildScreen(false, rows, title)};
}

std::string ScreenPath(std::string_view scene, std::string_view extension) {
  const std::size_t separator = scene.find_last_of("/\\");
  const std::size_t name_start = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = scene.rfind('.');
  std::string path(scene);
  std::string added(extension);
  if (dot != std::string_view::npos && dot > name_start) {
    // A BBS that looks screens up by name on a case-sensitive file system finds "lastten.ans"
    // beside "lastten.rip": a scene's extension without capitals gives one in small letters.
    const std::string_view own = scene.substr(dot + 1);
    const bool small =
        std::none_of(own.begin(), own.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) &&
        std::any_of(own.begin(), own.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (small) {
      for (char& c : added) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    path.resize(dot);
  }
  return path + added;
}

ScreensWritten WriteCallerScreens(const ConfigLines& config) {
  ScreensWritten written;
  const std::string& bbs_name = config.BbsName;
  const std::string& scene_path = config.ScenePath;
  // The screens show the ten records; what follows them in the file is never read. The history
  // is read by the rule the run read it by: nothing that another user put at its name is shown.
  const WholeFile history = ReadWholeFile(kHistoryFileName, kHistoryBytes, Links::kTrusted);
  FileErrorKind kind = history.Kind;
  if (kind != FileErrorKind::kNone) {
    written.Failure =
        "cannot read " + std::string(kHistoryFileName) + ": " + std::string(ReasonText(kind));
    return written;
  }
  std::string scene;
  const std::string_view refused = ScenePathFailure(scene_path);
  kind = refused.empty() ? ResolvePathTrusted(scene_path, &scene) : FileErrorKind::kBadName;
  if (kind != FileErrorKind::kNone) {
    written.Failure = "cannot find the scene " + Quoted(scene_path) + ": " +
                      std::string(refused.empty() ? ReasonText(kind) : refused);
    return written;
  }
  const CallerScreens screens = BuildCallerScreens(history.Bytes, bbs_name);
  written.AnsiPath = ScreenPath(scene, ".ANS");
  written.AsciiPath = ScreenPath(scene, ".ASC");
  for (const std::string& screen_path : {written.AnsiPath, written.AsciiPath}) {
    const std::size_t separator = screen_path.find_last_of("/\\");
    const std::string directory =
        separator == std::string::npos ? "." : screen_path.substr(0, separator);
    RemoveLeftTemporaries(directory, std::string_view(screen_path).substr(separator + 1));
  }
  // Each screen is written as the scene is: replaced whole, else written in place once the disk
  // has room for it, and a new one only ever made whole.
  for (const auto& [path, bytes] : {std::pair{&written.AnsiPath, &screens.Ansi},
                                    std::pair{&written.AsciiPath, &screens.Ascii}}) {
    // A screen's name is the scene's with its own extension, in that spelling only: it is the
    // name the BBS looks for.
    const TextFileWrite done = WriteWholeTextFile(*path, ScreenLines(*bytes), {.ExactName = true});
    if (done.Kind != FileErrorKind::kNone) {
      written.Failure = "cannot write " + Quoted(*path) + ": " + std::string(ReasonText(done.Kind));
      break;
    }
  }
  return written;
}

}  // namespace keldrix::logon
