#include "screens/caller_screens.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
#include <vector>

#include "failure/run_failure.h"
#include "history/caller_record.h"
#include "history/caller_text.h"
#include "history/history_file.h"
#include "input/config_file.h"
#include "textfile/data_file.h"
#include "textfile/host_file.h"
#include "textfile/leftovers.h"
#include "textfile/try_file.h"

namespace keldrix {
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

template <std::size_t N>
std::string LeftAligned(const std::array<char, N>& field) {
  std::string text = ScreenText(FieldBytes(field));
  text.resize(N, ' ');
  return text;
}

template <std::size_t N>
std::string RightAligned(const std::array<char, N>& field) {
  const std::string text = ScreenText(FieldBytes(field));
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
  const std::string title =
      std::string(kTitleStart) +
      CallerText(bbs_name.substr(0, std::min(bbs_name.size(), kLongestBbsName)));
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

FileErrorKind WriteCallerScreens(const ConfigLines& config, ScreensWritten* written) {
  // The screens show the ten records; what follows them in the file is never read.
  // A history that is not there yet holds no caller: ten empty rows.
  WholeFile history;
  // The history is read by the rule the run read it by: nothing that another user put at its
  // name is shown.
  const FileErrorKind read =
      ReadWholeFile(kHistoryFileName, kHistoryBytes, &history, Links::kTrusted);
  if (read != FileErrorKind::kNone && read != FileErrorKind::kMissingFile) {
    written->Failed = ScreenFile::kHistory;
    return read;
  }
  std::string scene;
  const FileErrorKind found = ScenePathFailure(config.ScenePath).empty()
                                  ? ResolvePathTrusted(config.ScenePath, &scene)
                                  : FileErrorKind::kBadName;
  if (found != FileErrorKind::kNone) {
    written->Failed = ScreenFile::kScene;
    return found;
  }
  const CallerScreens screens = BuildCallerScreens(history.Bytes, config.BbsName);
  written->AnsiPath = ScreenPath(scene, ".ANS");
  written->AsciiPath = ScreenPath(scene, ".ASC");
  for (const std::string& path : {written->AnsiPath, written->AsciiPath}) {
    const std::size_t separator = path.find_last_of("/\\");
    const std::string directory = separator == std::string::npos ? "." : path.substr(0, separator);
    RemoveLeftTemporaries(directory, std::string_view(path).substr(separator + 1));
  }
  // Each screen is written as the scene is: replaced whole, else written in place once the disk
  // has room for it, and a new one only ever made whole. A screen's name is the scene's with its
  // own extension, in that spelling only: it is the name the BBS looks for.
  for (const auto& [path, bytes, file] :
       {std::tuple{&written->AnsiPath, &screens.Ansi, ScreenFile::kAnsi},
        std::tuple{&written->AsciiPath, &screens.Ascii, ScreenFile::kAscii}}) {
    written->Failed = file;
    TextFileWrite done;
    const FileErrorKind kind =
        WriteWholeTextFile(*path, ScreenLines(*bytes), &done, {.ExactName = true});
    if (kind != FileErrorKind::kNone) return kind;
  }
  return FileErrorKind::kNone;
}

}  // namespace keldrix
