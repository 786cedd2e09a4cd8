#include "check.h"

#include <algorithm>
#include <cstdio>

#include "cp437.h"
#include "history/history_file.h"
#include "history_list.h"
#include "input/config_file.h"
#include "platform/files.h"
#include "run/run_failure.h"
#include "scene/rip_scene.h"
#include "scene_parse.h"
#include "scene_render.h"
#include "textfile/data_file.h"
#include "view_files.h"

namespace keldrix::view {

namespace {

std::string Quoted(std::string_view bytes) { return "\"" + ShownText(bytes) + "\""; }

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// What a caller sees of a byte that is not printable ASCII.
std::string ByteSeen(unsigned char byte) {
  if (byte == 0) return "a blank";
  std::string seen = "\"" + Utf8(Cp437ToUnicode(byte)) + "\"";
  if (byte < 0x20 || byte == 0x7F) {
    return seen + ", or nothing where the terminal takes it as a control code";
  }
  return seen + " (the terminal's code page 437)";
}

// The title as a terminal reads line 4 of the scene that this name gives.
std::string TitleSeen(std::string_view bbs_name) {
  const std::string line = BuildRipScene(HistorySlots{}, bbs_name)[3] + "\r\n";
  ParsedScene parsed = ParseScene(line);
  if (parsed.Commands.empty() || parsed.Commands[0].Name != "@") return "";
  return parsed.Commands[0].Args.substr(std::min<std::size_t>(4, parsed.Commands[0].Args.size()));
}

template <std::size_t N>
std::string_view View(const std::array<char, N>& field) {
  return std::string_view(field.data(), N);
}

// The bytes of a shown text that are not printable ASCII, one hazard each.
void CheckBytes(std::string_view what, std::string_view text, const std::string& where,
                std::vector<Hazard>& hazards) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (IsPrintableAscii(byte)) continue;
    hazards.push_back({where, std::string(what) + ", byte " + std::to_string(i + 1) + " is " +
                                  Hex(byte) + ", not printable ASCII: callers see " +
                                  ByteSeen(byte)});
  }
}

bool AllZero(std::string_view text) {
  return !text.empty() && text.find_first_not_of('\0') == std::string_view::npos;
}

}  // namespace

std::vector<Hazard> CheckBbsName(std::string_view bbs_name, const SceneFonts& fonts) {
  std::vector<Hazard> hazards;
  const std::string where = "KELDRIX.CFG line 1";
  const std::size_t bar = bbs_name.find('|');
  std::size_t trailing = 0;
  while (trailing < bbs_name.size() && bbs_name[bbs_name.size() - 1 - trailing] == '\\') {
    ++trailing;
  }
  const std::string title = TitleSeen(bbs_name);
  if (bar != std::string_view::npos) {
    hazards.push_back(
        {where, "the BBS name holds a vertical bar at byte " + std::to_string(bar + 1) +
                    ", which ends the title there: callers see " + Quoted(title) + ", and " +
                    Quoted(bbs_name.substr(bar + 1)) + " after it is read as RIPscrip commands"});
  }
  if (trailing % 2 == 1) {
    hazards.push_back(
        {where,
         "the BBS name ends in a backslash, which takes the vertical bar after it as text: "
         "callers see " +
             Quoted(title) +
             ", and the font is not set back to the 8 by 8 font, so every caller row is drawn "
             "in the triplex font"});
  }
  for (std::size_t i = 0; i + 1 < bbs_name.size(); ++i) {
    if (bbs_name[i] != '\\') continue;
    if (bbs_name[i + 1] == '\\' || bbs_name[i + 1] == '!') {
      hazards.push_back({where, "the BBS name holds " + Quoted(bbs_name.substr(i, 2)) +
                                    " at byte " + std::to_string(i + 1) +
                                    ", which a terminal reads as an escape: callers see only " +
                                    Quoted(bbs_name.substr(i + 1, 1))});
      ++i;
    }
  }
  for (std::size_t i = 0; i < bbs_name.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bbs_name[i]);
    if (IsPrintableAscii(byte)) continue;
    if (byte == '\n') {
      hazards.push_back(
          {where, "in the BBS name, byte " + std::to_string(i + 1) +
                      " is an LF (0x0A), which ends the scene's line 4 there: the rest, " +
                      Quoted(bbs_name.substr(i + 1)) +
                      " and the commands after it, is shown as plain text in the text window "
                      "below the scene"});
    } else {
      hazards.push_back({where, "in the BBS name, byte " + std::to_string(i + 1) + " is " +
                                    Hex(byte) + ", not printable ASCII: callers see " +
                                    ByteSeen(byte)});
    }
  }
  // The title fits when no stroke reaches the bar's right border, as a terminal draws it.
  const long long right = kTitleLeft + StrokeTextRightEnd(title, fonts);
  if (right > kTitleRightmost) {
    long long origin = kTitleLeft + StrokeTextWidth(kTitleStart, fonts);
    std::size_t fits = 0;
    while (fits < bbs_name.size() && fits < title.size() - kTitleStart.size()) {
      const auto code = static_cast<unsigned char>(title[kTitleStart.size() + fits]);
      if (StrokeCharRightEnd(code, origin, fonts) > kTitleRightmost) break;
      origin += StrokeAdvance(code, fonts);
      ++fits;
    }
    hazards.push_back({where, "the BBS name is too long for the title bar: the title " +
                                  Quoted(title) + " is " + std::to_string(right - kTitleLeft + 1) +
                                  " pixels wide and runs " +
                                  std::to_string(right - kTitleRightmost) +
                                  " pixels past the bar's right border; the first " +
                                  std::to_string(fits) + " bytes of the name fit"});
  }
  return hazards;
}

std::vector<Hazard> CheckRecord(std::size_t number, const CallerRecord& record) {
  std::vector<Hazard> hazards;
  const auto bytes = RecordBytes(record);
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; })) return hazards;
  const std::string where = "Keldrix.dat record " + std::to_string(number) + " (row " +
                            std::to_string(kHistoryRecords + 1 - number) + ")";
  struct Field {
    const char* What;
    std::string_view Bytes;
  };
  const Field fields[] = {{"name", View(record.CallerName)},
                          {"location", View(record.CallingFrom)},
                          {"speed", View(record.Bps)}};
  for (const Field& field : fields) {
    std::string_view text = field.Bytes;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const std::string shown = CallerText(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      if (IsPrintableAscii(byte)) continue;
      std::string what = "in the " + std::string(field.What) + " " + Quoted(shown) + ", byte " +
                         std::to_string(i + 1) + " is " + Hex(byte) + ", not printable ASCII: ";
      if (shown[i] != text[i]) {
        what += "the scene writes it as a space";
      } else {
        what += "callers see " + ByteSeen(byte);
      }
      hazards.push_back({where, what});
    }
  }
  std::string_view from = View(record.CallingFrom);
  while (!from.empty() && from.back() == ' ') from.remove_suffix(1);
  if (from.size() > kLocationFits) {
    hazards.push_back(
        {where, "the location " + Quoted(from) + " is " + std::to_string(from.size()) +
                    " characters long: from the 17th on, " + Quoted(from.substr(kLocationFits)) +
                    ", it is drawn over the \"At\" column"});
  }
  return hazards;
}

std::vector<Hazard> CheckScene(std::string_view name, std::string_view scene,
                               const SceneFonts& fonts) {
  std::vector<Hazard> hazards;
  const std::string file = ShownText(name);
  const RenderResult drawn = RenderScene(scene, fonts);
  for (const std::string& note : drawn.NotDrawn) {
    // "line N: ..." becomes "<scene> line N" and the rest.
    const std::size_t colon = note.find(": ");
    hazards.push_back({file + " " + note.substr(0, colon),
                       "not part of the scene as keldrix writes it: " + note.substr(colon + 2)});
  }
  int font = 0;
  int rows_in_triplex = 0;
  int first_row_in_triplex = 0;
  for (const RipCommand& command : ParseScene(scene).Commands) {
    if (command.Name == "Y") {
      if (auto style = SplitArgs(command, {2, 2, 2, 2}, false)) font = style->Numbers[0];
      continue;
    }
    if (command.Name != "@") continue;
    auto args = SplitArgs(command, {2, 2}, true);
    if (!args) continue;
    const int x = args->Numbers[0], y = args->Numbers[1];
    const std::string& text = args->Text;
    const std::string where = file + " line " + std::to_string(command.Line);
    if (font != 0 && x != kTitleLeft && rows_in_triplex++ == 0) {
      first_row_in_triplex = command.Line;
    }
    if (AllZero(text)) continue;  // the field of an empty record: a row of blanks
    CheckBytes("in the text " + Quoted(text), text, where, hazards);
    if (x == kTitleLeft && y == 70) {
      const long long right = kTitleLeft + StrokeTextRightEnd(text, fonts);
      if (right > kTitleRightmost) {
        hazards.push_back(
            {where, "the title " + Quoted(text) + " is " + std::to_string(right - kTitleLeft + 1) +
                        " pixels wide and runs " + std::to_string(right - kTitleRightmost) +
                        " pixels past the title bar's right border"});
      }
    }
    if (x == 320 && text.size() > kLocationFits) {
      hazards.push_back({where, "the location " + Quoted(text) + " is " +
                                    std::to_string(text.size()) +
                                    " characters long: from the 17th on, " +
                                    Quoted(std::string_view(text).substr(kLocationFits)) +
                                    ", it is drawn over the \"At\" column"});
    }
  }
  if (rows_in_triplex > 0) {
    hazards.push_back(
        {file + " line " + std::to_string(first_row_in_triplex),
         "the font is never set back to the 8 by 8 font after the title: " +
             std::to_string(rows_in_triplex) +
             " texts of the caller rows from here on are drawn in the triplex font and run into "
             "each other"});
  }
  return hazards;
}

CheckReport CheckNode(const SceneFonts& fonts) {
  CheckReport report;
  auto add = [&report](std::vector<Hazard> found) {
    for (Hazard& hazard : found) report.Hazards.push_back(std::move(hazard));
  };

  // The configuration, read line by line as the program reads it.
  std::string bbs_name(kDefaultBbsName);
  std::string scene_path(kDefaultScenePath);
  bool have_scene_path = true;
  DataFile config;
  const FileErrorKind opened = OpenDataFile(config, kConfigFileName, DataOpen::kRead);
  if (opened != FileErrorKind::kNone) {
    report.Notes.push_back("KELDRIX.CFG cannot be opened (" + FileKindText(opened) +
                           "): the next run writes the default lines, with the BBS name \"" +
                           bbs_name + "\" and the scene path \"" + scene_path + "\"");
  } else {
    int line = 1;
    try {
      bbs_name = ReadTextLine(config);
      ++line;
      scene_path = ReadTextLine(config);
    } catch (const RunFailure&) {
      have_scene_path = false;
      report.Hazards.push_back({"KELDRIX.CFG", "the file has no line " + std::to_string(line) +
                                                   ": every run ends with \"" +
                                                   std::string(kInputPastEnd) +
                                                   "\" and callers never see a new scene"});
      if (line == 1) bbs_name.clear();
    }
    CloseDataFileAtOnce(config);
  }
  add(CheckBbsName(bbs_name, fonts));

  // The history, record by record.
  HistoryStart history;
  bool history_opened = false;
  const FileErrorKind history_read = ReadHistoryStart(kHistoryFileName, &history, &history_opened);
  if (history_read == FileErrorKind::kMissingFile) {
    report.Notes.push_back("there is no Keldrix.dat yet: the next run creates it");
  } else if (history_read != FileErrorKind::kNone) {
    report.Notes.push_back("Keldrix.dat cannot be read: " + FileKindText(history_read));
  } else {
    if (history.Length != kHistoryBytes) {
      report.Notes.push_back("Keldrix.dat is " + std::to_string(history.Length) +
                             " bytes long, not 460");
    }
    for (std::size_t number = kHistoryRecords; number >= 1; --number) {
      add(CheckRecord(number, ReadRecord(history.Bytes, number).Record));
    }
  }

  // The scene, where line 2 says it is.
  if (have_scene_path) {
    const std::string where = "KELDRIX.CFG line 2";
    const std::string_view refused = ScenePathFailure(scene_path);
    if (refused == kBadFileNameOrNumber) {
      report.Hazards.push_back({where, "the scene path is empty: every run ends with \"" +
                                           std::string(refused) +
                                           "\" and callers never see a new scene"});
    } else if (!refused.empty()) {
      std::size_t bad = 0;
      while (ScenePathFailure(scene_path.substr(bad, 1)).empty()) ++bad;
      report.Hazards.push_back({where, "the scene path holds " + Quoted(scene_path.substr(bad, 1)) +
                                           " at byte " + std::to_string(bad + 1) +
                                           ": every run ends with \"" + std::string(refused) +
                                           "\" and callers never see a new scene"});
    } else {
      const SceneFile scene = ReadSceneFile(scene_path);
      const FileErrorKind read = scene.Kind;
      if (scene.TooLarge()) {
        report.Notes.push_back("the scene " + Quoted(scene_path) +
                               " is not checked: " + TooLargeText(scene.Length) +
                               "; the next recorded run writes it anew");
      } else if (read == FileErrorKind::kNone) {
        add(CheckScene(scene_path, scene.Bytes, fonts));
      } else if (scene.Opened || read == FileErrorKind::kNotAFile) {
        report.Hazards.push_back(
            {where, "the scene path " + Quoted(scene_path) +
                        " names a directory or a device, not a file: every run ends with \"" +
                        std::string(kAccessError) +
                        "\" after recording the caller, and callers never see a new scene"});
      } else if (read == FileErrorKind::kMissingPath) {
        report.Hazards.push_back(
            {where, "a directory of the scene path " + Quoted(scene_path) +
                        " does not exist: every run ends with \"" + std::string(kPathNotFound) +
                        "\" after recording the caller, and callers never see a new scene"});
      } else if (read == FileErrorKind::kMissingFile) {
        report.Notes.push_back("there is no scene at " + Quoted(scene_path) +
                               " yet: the next recorded run writes it");
      } else {
        report.Notes.push_back("the scene " + Quoted(scene_path) +
                               " cannot be read: " + FileKindText(read));
      }
    }
  }
  return report;
}

}  // namespace keldrix::view
