/*
 * Reads the two lines of KELDRIX.CFG and says what callers would see, or how a run would end, when
 * one of them is unfit. CheckConfigFile starts from the defaults, replaces them with what it
 * reads, and hands the BBS name to CheckBbsName. That check builds the scene's title line with the
 * name and parses it back, so it judges the title as a terminal reads it and not the raw bytes
 * alone. The scene path has its own check, CheckScenePathEnds, which CheckConfigFile does not
 * call; WrittenPath gives it the path as it ends up on disk.
 */
#include <string>
#include <vector>

#include "check.h"
#include "check_common.h"
#include "failure/actions.h"
#include "failure/failure_advice.h"
#include "failure/failure_report.h"
#include "failure/messages.h"
#include "failure/run_failure.h"
#include "input/config_file.h"
#include "scene/rip_scene.h"
#include "scene_parse.h"
#include "scene_render.h"
#include "textfile/cp437.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"
#include "view_files.h"

namespace keldrix::view {
namespace {

// The title as a terminal reads line 4 of the scene that this name gives.
std::string TitleSeen(std::string_view bbs_name) {
  const std::string line = BuildRipScene(HistorySlots{}, bbs_name)[3] + "\r\n";
  const ParsedScene parsed = ParseScene(line);
  if (parsed.Commands.empty() || parsed.Commands[0].Name != "@") return "";
  const auto args = SplitArgs(parsed.Commands[0], {2, 2}, true);
  return args ? args->Text : "";
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// What the BBS name's check and the scene's check are given when KELDRIX.CFG does not say it.
std::string Defaults(std::string_view bbs_name, std::string_view scene_path) {
  return "the BBS name \"" + std::string(bbs_name) + "\" and the scene path \"" +
         std::string(scene_path) + "\"";
}

// A line that KELDRIX.CFG lacks, read as keldrix reads it: `line` is 1 or 2, and `bbs_name` is
// what line 1 read when line 2 is the one missing.
Hazard MissingConfigLine(int line, std::string_view bbs_name) {
  // Each line is read by its own action, so the address in the message depends on which line is
  // missing.
  const std::string address = FailureAddress(line == 1 ? kReadBbsName : kReadScenePath);
  // Lines ended by LF alone are one line to keldrix: say that, not what follows from it.
  if (line == 2 && bbs_name.find('\n') != std::string_view::npos) {
    return {"KELDRIX.CFG",
            "its lines end in LF alone, which keldrix does not take as line ends: it reads the "
            "whole file as line 1, and every run ends with \"" +
                std::string(kInputPastEnd) + "\" at " + address +
                ", so callers never see a new scene; give it CR LF line ends (" +
                std::string(CrLfAdvice()) + ")"};
  }
  return {"KELDRIX.CFG", "the file has no line " + std::to_string(line) +
                             ": every run ends with \"" + std::string(kInputPastEnd) + "\" at " +
                             address + " and callers never see a new scene"};
}

}  // namespace

// The tests are independent, so one name can give several hazards. Those built with `false` become
// notes when Add files them. `title` is the title after escapes and bars have taken effect, which
// is why it can be shorter than the name suggests.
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
                    ", which ends the title there: callers see " + ShownQuoted(title) + ", and " +
                    ShownQuoted(bbs_name.substr(bar + 1)) +
                    " after it is read as RIPscrip commands"});
  }
  // Backslashes pair up from the left, each pair standing for one backslash. With two at the end
  // the bar that follows still closes the title; with one or three, the last is left over and
  // takes the bar as text.
  if (trailing % 2 == 1) {
    hazards.push_back(
        {where,
         "the BBS name ends in a backslash, which takes the vertical bar after it as text: "
         "callers see " +
             ShownQuoted(title) +
             ", and the font is not set back to the 8 by 8 font, so every caller row is drawn "
             "in the triplex font"});
  }
  for (std::size_t i = 0; i + 1 < bbs_name.size(); ++i) {
    if (bbs_name[i] != '\\') continue;
    if (bbs_name[i + 1] == '\\' || bbs_name[i + 1] == '!') {
      hazards.push_back({where,
                         "the BBS name holds " + ShownQuoted(bbs_name.substr(i, 2)) + " at byte " +
                             std::to_string(i + 1) +
                             ", which a terminal reads as an escape: callers see only " +
                             ShownQuoted(bbs_name.substr(i + 1, 1)),
                         false});
      // Steps over the second byte of the pair, so that it cannot begin another. In two
      // backslashes followed by "!", the pair is reported at byte 1 and the "!" stands alone;
      // without the step, byte 2 would be reported as well.
      ++i;
    }
  }
  const std::size_t lf = bbs_name.find('\n');
  if (lf != std::string_view::npos) {
    hazards.push_back(
        {where, "in the BBS name, byte " + std::to_string(lf + 1) +
                    " is an LF (0x0A), which ends the scene's line 4 there: the rest, " +
                    ShownQuoted(bbs_name.substr(lf + 1)) +
                    " and the commands after it, is shown as plain text in the text window "
                    "below the scene"});
  }
  // Notepad saves UTF-8 with a byte-order mark, which a terminal shows as three glyphs.
  const bool bom = bbs_name.starts_with(kByteOrderMark);
  if (bom) {
    hazards.push_back({where,
                       "KELDRIX.CFG begins with a byte-order mark (0xEF 0xBB 0xBF), which Notepad "
                       "writes when it saves a file as UTF-8: callers see \"∩╗┐\" before the BBS "
                       "name in the title; save it as ANSI, or remove its first three bytes"});
  }
  const std::string_view name_bytes = bom ? bbs_name.substr(kByteOrderMark.size()) : bbs_name;
  // The mark was cut off above and LF is skipped here because both have hazards of their own. The
  // name serves as its own `shown`, so no byte is reported as written as a space.
  const std::string seen = BytesSeen(name_bytes, name_bytes, "\n");
  if (!seen.empty()) hazards.push_back({where, "in the BBS name, " + seen, false});
  // The title fits when no stroke reaches the bar's right border, as a terminal draws it.
  const long long right = kTitleLeft + StrokeTextRightEnd(title, fonts);
  if (right > kTitleRightmost) {
    // Walks the name one character at a time from where the fixed start of the title ends. A
    // character fits when its own strokes stay within the border, whatever the advance after it; a
    // stroke exactly on kTitleRightmost still fits.
    long long origin = kTitleLeft + StrokeTextWidth(kTitleStart, fonts);
    std::size_t fits = 0;
    while (fits < bbs_name.size() && fits < title.size() - kTitleStart.size()) {
      const auto code = static_cast<unsigned char>(title[kTitleStart.size() + fits]);
      if (StrokeCharRightEnd(code, origin, fonts) > kTitleRightmost) break;
      origin += StrokeAdvance(code, fonts);
      ++fits;
    }
    hazards.push_back({where,
                       "the BBS name is too long for the title bar: the title " +
                           ShownQuoted(title) + " is " + std::to_string(right - kTitleLeft + 1) +
                           " pixels wide and runs " + std::to_string(right - kTitleRightmost) +
                           " pixels past the bar's right border; the first " +
                           std::to_string(fits) + " bytes of the name fit",
                       false});
  }
  return hazards;
}

// Drops the spaces and dots that end each part and copies the separators as they stand: "BBS.
// \SCENE.RIP " becomes "BBS\SCENE.RIP". The parts "." and ".." are kept whole, since stripping
// them would change which directory is meant.
std::string WrittenPath(std::string_view scene_path) {
  std::string path;
  std::size_t start = 0;
  // The bound includes size() so that an empty path or one ending in a separator gets a last,
  // empty part; `start` then becomes size() + 1 and the loop ends.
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
  // Both ends are tested on their own, so a path of a single space gives two hazards. The empty
  // test guards front() and back(), which need at least one character.
  if (!scene_path.empty() && scene_path.front() == ' ') {
    hazards.push_back({where, "the scene path " + ShownQuoted(scene_path) +
                                  " begins with a space, which keldrix keeps: the first name of "
                                  "the path begins with it"});
  }
  if (!scene_path.empty() && scene_path.back() == ' ') {
    hazards.push_back({where, "the scene path " + ShownQuoted(scene_path) +
                                  " ends in a space: keldrix drops the spaces and dots that end "
                                  "each name of a path, as Windows does, and writes the scene at " +
                                  ShownQuoted(WrittenPath(scene_path))});
  }
  return hazards;
}

// A missing file is only a note, and the default name is still checked. A file that cannot be
// opened ends the check early, with the defaults left in the config but HasScenePath false and
// Unreadable true, so look at those flags before using the path.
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
    // keldrix then opens it to add the default lines, for reading and writing: that is refused
    // too, and the file is left as it is.
    config.HasScenePath = false;
    config.Unreadable = true;
    AddProblem(report, "KELDRIX.CFG",
               "the file cannot be read (" + std::string(FileErrorText(opened)) + "): " +
                   EveryRunEnds(OpenFailureMessage(RunFile::kConfig, opened), kCreateConfig) +
                   ", leaves it as it is and records no caller");
    return config;
  } else {
    int line = 1;
    try {
      config.BbsName = ReadTextLine(file);
      ++line;
      config.ScenePath = ReadTextLine(file);
    } catch (const RunFailure&) {
      config.HasScenePath = false;
      report.Problems.push_back(MissingConfigLine(line, config.BbsName));
      // The failed read left the default name in place, which would otherwise pass for the name in
      // the file.
      if (line == 1) config.BbsName.clear();
    }
    CloseDataFileAtOnce(file);
  }
  const bool lf_lines = !config.HasScenePath && config.BbsName.find('\n') != std::string::npos;
  if (!lf_lines) Add(report, CheckBbsName(config.BbsName, fonts));
  return config;
}

}  // namespace keldrix::view
