#include "check.h"

#include <algorithm>
#include <cstdio>

#include "failure/failure_report.h"
#include "failure/run_failure.h"
#include "history/history_file.h"
#include "history_list.h"
#include "input/config_file.h"
#include "platform/files.h"
#include "record_fields.h"
#include "scene/rip_scene.h"
#include "scene_parse.h"
#include "scene_render.h"
#include "textfile/cp437.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"
#include "view_files.h"

namespace keldrix::view {

namespace {

// Appended piece by piece: g++ 12 at -O3 warns, falsely, that the copy in "\"" + std::string
// may overlap (-Wrestrict).
std::string Quoted(std::string_view bytes) {
  std::string quoted(1, '"');
  quoted += ShownText(bytes);
  quoted += '"';
  return quoted;
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The title as a terminal reads line 4 of the scene that this name gives.
std::string TitleSeen(std::string_view bbs_name) {
  const std::string line = BuildRipScene(HistorySlots{}, bbs_name)[3] + "\r\n";
  const ParsedScene parsed = ParseScene(line);
  if (parsed.Commands.empty() || parsed.Commands[0].Name != "@") return "";
  const auto args = SplitArgs(parsed.Commands[0], {2, 2}, true);
  return args ? args->Text : "";
}

std::string_view WithoutTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// What callers see of the bytes of `text` that are not printable ASCII, said once for the whole
// text: "byte 3 (0xC3) is not printable ASCII: callers see ..." or "bytes 3 (0xC3) and 4
// (0xAB) are ...". `shown` is the text as the scene writes it, byte for byte: where it holds a
// space for a byte of `text`, the scene writes that byte as a space. Bytes in `skip` are left
// out (they are hazards of their own); "" when there are none.
std::string BytesSeen(std::string_view text, std::string_view shown, std::string_view skip = {}) {
  std::vector<std::string> bytes, glyphs, spaced;
  bool controls = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (IsPrintableAscii(byte) || skip.find(text[i]) != std::string_view::npos) continue;
    const std::string number = std::to_string(i + 1);
    bytes.push_back(number + " (" + Hex(byte) + ")");
    if (i < shown.size() && shown[i] == ' ') {
      spaced.push_back(number);
    } else if (byte == 0) {
      glyphs.push_back("a blank");
    } else {
      glyphs.push_back("\"" + Utf8(Cp437ToUnicode(byte)) + "\"");
      controls = controls || byte < 0x20 || byte == 0x7F;
    }
  }
  if (bytes.empty()) return "";
  std::string out = (bytes.size() == 1 ? "byte " : "bytes ") + Listed(bytes) +
                    (bytes.size() == 1 ? " is" : " are") + " not printable ASCII: ";
  std::vector<std::string> said;
  if (!spaced.empty()) {
    said.push_back("the scene writes " +
                   (spaced.size() == bytes.size()
                        ? std::string(spaced.size() == 1 ? "it as a space" : "them as spaces")
                        : (spaced.size() == 1 ? "byte " : "bytes ") + Listed(spaced) +
                              (spaced.size() == 1 ? " as a space" : " as spaces")));
  }
  if (!glyphs.empty()) {
    said.push_back(
        "callers see " + Listed(glyphs) + " (the terminal's code page 437" +
        (controls ? ", or nothing where the terminal takes a byte as a control code)" : ")"));
  }
  std::string joined;
  for (const std::string& part : said) joined += (joined.empty() ? "" : "; ") + part;
  return out + joined;
}

// A caller's name of `length` characters at x 50 reaches x 210, where "Calling From" begins.
std::string NameTouches(std::size_t length) {
  return "is " + std::to_string(length) + " characters long: " +
         (length == kNameWidth ? "its last letter touches \"Calling From\", with no space between"
                               : "it runs into \"Calling From\"");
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
  const std::size_t lf = bbs_name.find('\n');
  if (lf != std::string_view::npos) {
    hazards.push_back(
        {where, "in the BBS name, byte " + std::to_string(lf + 1) +
                    " is an LF (0x0A), which ends the scene's line 4 there: the rest, " +
                    Quoted(bbs_name.substr(lf + 1)) +
                    " and the commands after it, is shown as plain text in the text window "
                    "below the scene"});
  }
  const std::string seen = BytesSeen(bbs_name, bbs_name, "\n");
  if (!seen.empty()) hazards.push_back({where, "in the BBS name, " + seen});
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
  if (IsEmptyRecord(record)) return hazards;
  const std::string where = "Keldrix.dat record " + std::to_string(number) + " (row " +
                            std::to_string(kHistoryRecords + 1 - number) + ")";
  struct Field {
    const char* What;
    std::string_view Bytes;
  };
  // Each without its trailing spaces.
  const Field fields[] = {{"name", WithoutTrailingSpaces(View(record.CallerName))},
                          {"location", WithoutTrailingSpaces(View(record.CallingFrom))},
                          {"speed", WithoutTrailingSpaces(View(record.Bps))}};
  for (const Field& field : fields) {
    const std::string_view text = field.Bytes;
    const std::string shown = CallerText(text);
    const std::string seen = BytesSeen(text, shown);
    if (!seen.empty()) {
      hazards.push_back(
          {where, "in the " + std::string(field.What) + " " + Quoted(shown) + ", " + seen});
    }
  }
  const std::string name = CallerText(View(record.CallerName));
  if (name.size() == kNameWidth && name.back() != '\0') {
    hazards.push_back({where, "the name " + Quoted(name) + " " + NameTouches(name.size())});
  }
  const std::string_view from = fields[1].Bytes;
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
  const ParsedScene parsed = ParseScene(scene);
  const RenderResult drawn = RenderScene(parsed, fonts);
  for (const std::string& note : drawn.NotDrawn) {
    // "line N: ..." becomes "<scene> line N" and the rest.
    const std::size_t colon = note.find(": ");
    hazards.push_back({file + " " + note.substr(0, colon),
                       "not part of the scene as keldrix writes it: " + note.substr(colon + 2)});
  }
  int font = 0;
  int rows_in_triplex = 0;
  int first_row_in_triplex = 0;
  for (const RipCommand& command : parsed.Commands) {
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
    const std::string seen = BytesSeen(text, text);
    if (!seen.empty()) hazards.push_back({where, "in the text " + Quoted(text) + ", " + seen});
    if (x == kNameLeft && text.size() >= kNameWidth) {
      hazards.push_back({where, "the name " + Quoted(text) + " " + NameTouches(text.size())});
    }
    if (x == kTitleLeft && y == kTitleTop) {
      const long long right = kTitleLeft + StrokeTextRightEnd(text, fonts);
      if (right > kTitleRightmost) {
        hazards.push_back(
            {where, "the title " + Quoted(text) + " is " + std::to_string(right - kTitleLeft + 1) +
                        " pixels wide and runs " + std::to_string(right - kTitleRightmost) +
                        " pixels past the title bar's right border"});
      }
    }
    if (x == kLocationLeft && text.size() > kLocationFits) {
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

std::string WrittenPath(std::string_view scene_path) {
  std::string path;
  std::size_t start = 0;
  while (start <= scene_path.size()) {
    std::size_t end = scene_path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = scene_path.size();
    std::string_view part = scene_path.substr(start, end - start);
    if (part != "." && part != "..") {
      while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.remove_suffix(1);
    }
    path += part;
    if (end < scene_path.size()) path += scene_path[end];
    start = end + 1;
  }
  return path;
}

std::vector<Hazard> CheckScenePathEnds(std::string_view scene_path) {
  std::vector<Hazard> hazards;
  const std::string where = "KELDRIX.CFG line 2";
  if (!scene_path.empty() && scene_path.front() == ' ') {
    hazards.push_back({where, "the scene path " + Quoted(scene_path) +
                                  " begins with a space, which keldrix keeps: the first name of "
                                  "the path begins with it"});
  }
  if (!scene_path.empty() && scene_path.back() == ' ') {
    hazards.push_back({where, "the scene path " + Quoted(scene_path) +
                                  " ends in a space: keldrix drops the spaces and dots that end "
                                  "each name of a path, as Windows does, and writes the scene at " +
                                  Quoted(WrittenPath(scene_path))});
  }
  return hazards;
}

namespace {

void Add(CheckReport& report, std::vector<Hazard> found) {
  for (Hazard& hazard : found) report.Hazards.push_back(std::move(hazard));
}

// What the BBS name's check and the scene's check are given when KELDRIX.CFG does not say it.
std::string Defaults(std::string_view bbs_name, std::string_view scene_path) {
  return "the BBS name \"" + std::string(bbs_name) + "\" and the scene path \"" +
         std::string(scene_path) + "\"";
}

// A line that KELDRIX.CFG lacks, read as keldrix reads it: `line` is 1 or 2, and `bbs_name` is
// what line 1 read when line 2 is the one missing.
Hazard MissingConfigLine(int line, std::string_view bbs_name) {
  const std::string address =
      FailureAddress(kStepReadConfig, line == 1 ? kActionReadBbsName : kActionReadScenePath);
  // Lines ended by LF alone are one line to keldrix: say that, not what follows from it.
  if (line == 2 && bbs_name.find('\n') != std::string_view::npos) {
    return {"KELDRIX.CFG",
            "its lines end in LF alone, which keldrix does not take as line ends: it reads the "
            "whole file as line 1, and every run ends with \"" +
                std::string(kInputPastEnd) + "\" at " + address +
                ", so callers never see a new scene; give it CR LF line ends (unix2dos "
                "KELDRIX.CFG, or sed -i 's/$/\\r/' KELDRIX.CFG)"};
  }
  return {"KELDRIX.CFG", "the file has no line " + std::to_string(line) +
                             ": every run ends with \"" + std::string(kInputPastEnd) + "\" at " +
                             address + " and callers never see a new scene"};
}

}  // namespace

NodeConfig CheckConfigFile(const SceneFonts& fonts, CheckReport& report) {
  NodeConfig config{std::string(kDefaultBbsName), std::string(kDefaultScenePath), true};
  DataFile file;
  const FileErrorKind opened = TryOpenDataFile(file, kConfigFileName, DataOpen::kRead);
  if (opened == FileErrorKind::kMissingFile) {
    report.Notes.push_back(
        "there is no KELDRIX.CFG here: this checks the default that keldrix would create, with " +
        Defaults(config.BbsName, config.ScenePath) +
        "; check is meant to run in the directory that holds keldrix's files (KELDRIX.CFG, "
        "Door.Sys and Keldrix.dat)");
  } else if (opened != FileErrorKind::kNone) {
    report.Notes.push_back("KELDRIX.CFG cannot be opened (" + FileKindText(opened) +
                           "): the next run writes the default lines, with " +
                           Defaults(config.BbsName, config.ScenePath));
  } else {
    int line = 1;
    try {
      config.BbsName = ReadTextLine(file);
      ++line;
      config.ScenePath = ReadTextLine(file);
    } catch (const RunFailure&) {
      config.HasScenePath = false;
      report.Hazards.push_back(MissingConfigLine(line, config.BbsName));
      if (line == 1) config.BbsName.clear();
    }
    CloseDataFileAtOnce(file);
  }
  const bool lf_lines = !config.HasScenePath && config.BbsName.find('\n') != std::string::npos;
  if (!lf_lines) Add(report, CheckBbsName(config.BbsName, fonts));
  return config;
}

void CheckHistoryFile(CheckReport& report) {
  const WholeFile history = ReadWholeFile(kHistoryFileName, kHistoryBytes);
  if (history.Kind == FileErrorKind::kMissingFile) {
    report.Notes.push_back("there is no Keldrix.dat yet: the next run creates it");
    return;
  }
  if (history.Kind != FileErrorKind::kNone) {
    report.Notes.push_back("Keldrix.dat cannot be read: " + FileKindText(history.Kind));
    return;
  }
  if (history.Length != kHistoryBytes) {
    report.Notes.push_back("Keldrix.dat is " + std::to_string(history.Length) +
                           " bytes long, not 460");
  }
  for (std::size_t number = kHistoryRecords; number >= 1; --number) {
    Add(report, CheckRecord(number, ReadRecord(history.Bytes, number).Record));
  }
}

void CheckSceneFile(const std::string& scene_path, const SceneFonts& fonts, CheckReport& report) {
  const std::string where = "KELDRIX.CFG line 2";
  const std::string never_seen = " and callers never see a new scene";
  const std::string after_caller =
      "\" after recording the caller, and callers never see a new scene";
  const std::string_view refused = ScenePathFailure(scene_path);
  if (refused == kBadFileNameOrNumber) {
    report.Hazards.push_back({where, "the scene path is empty: every run ends with \"" +
                                         std::string(refused) + "\"" + never_seen});
    return;
  }
  if (!refused.empty()) {
    // A path refused only for its length has no such byte: it is said to be past the end.
    const std::size_t bad = std::min(ForbiddenPathByte(scene_path), scene_path.size());
    report.Hazards.push_back({where, "the scene path holds " + Quoted(scene_path.substr(bad, 1)) +
                                         " at byte " + std::to_string(bad + 1) +
                                         ": every run ends with \"" + std::string(refused) + "\"" +
                                         never_seen});
    return;
  }
  Add(report, CheckScenePathEnds(scene_path));
  const WholeFile scene = ReadWholeFile(scene_path, kSceneReadLimit);  // as keldrix opens it
  const FileErrorKind read = scene.Kind;
  if (SceneTooLarge(scene)) {
    report.Notes.push_back("the scene " + Quoted(scene_path) + " is not checked: " +
                           TooLargeText(scene.Length) + "; the next recorded run writes it anew");
  } else if (read == FileErrorKind::kNone) {
    Add(report, CheckScene(scene_path, scene.Bytes, fonts));
  } else if (scene.Opened || read == FileErrorKind::kNotAFile) {
    report.Hazards.push_back({where, "the scene path " + Quoted(scene_path) +
                                         " names a directory or a device, not a file: every run "
                                         "ends with \"" +
                                         std::string(kAccessError) + after_caller});
  } else if (read == FileErrorKind::kMissingPath) {
    report.Hazards.push_back({where, "a directory of the scene path " + Quoted(scene_path) +
                                         " does not exist: every run ends with \"" +
                                         std::string(kPathNotFound) + after_caller});
  } else if (read == FileErrorKind::kMissingFile) {
    report.Notes.push_back("there is no scene at " + Quoted(scene_path) +
                           " yet: the next recorded run writes it");
  } else {
    report.Notes.push_back("the scene " + Quoted(scene_path) +
                           " cannot be read: " + FileKindText(read));
  }
}

CheckReport CheckNode(const SceneFonts& fonts) {
  CheckReport report;
  const NodeConfig config = CheckConfigFile(fonts, report);
  CheckHistoryFile(report);
  if (config.HasScenePath) CheckSceneFile(config.ScenePath, fonts, report);
  return report;
}

}  // namespace keldrix::view
