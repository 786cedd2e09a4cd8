/*
 * Judges a written RIPscrip scene and the configured path that leads to it. CheckSceneFile tests
 * the path first, then reads the file and passes readable bytes to CheckScene, which parses and
 * draws them and looks through the commands for texts that callers would see wrongly. The same
 * bytes are then held against the scene that the current history and BBS name give. Findings reach
 * the report as problems or, where they are milder, as notes.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "check.h"
#include "check_common.h"
#include "failure/messages.h"
#include "history/history_file.h"
#include "history_list.h"
#include "scene/rip_scene.h"
#include "scene_parse.h"
#include "scene_render.h"
#include "textfile/cp437.h"
#include "textfile/try_file.h"
#include "view_files.h"

namespace keldrix::view {
namespace {

// The text of an empty record's field: bytes of value 0, or the spaces that the scene writes
// for them.
bool AllBlank(std::string_view text) {
  // The length 2 is needed because the set begins with a NUL, at which a plain literal would end.
  // An empty text gives false, so it is not taken for an empty record's field.
  return !text.empty() &&
         text.find_first_not_of(std::string_view("\0 ", 2)) == std::string_view::npos;
}

}  // namespace

std::vector<Hazard> CheckScene(std::string_view name, std::string_view scene,
                               const SceneFonts& fonts) {
  std::vector<Hazard> hazards;
  const std::string file = ShownText(name);
  const ParsedScene parsed = ParseScene(scene);
  const RenderResult drawn = RenderScene(parsed, fonts);
  for (const std::string& note : drawn.NotDrawn) {
    // "line N: ..." becomes "<scene> line N" and the rest.
    const std::size_t colon = note.find(": ");
    // Cutting at colon + 2 drops the colon and the space, so each note has to contain ": ".
    hazards.push_back({file + " " + note.substr(0, colon),
                       "not part of the scene as keldrix writes it: " + note.substr(colon + 2)});
  }
  // Font 0 is the 8 by 8 font, in force until a Y command sets another. A Y whose arguments do not
  // split leaves the font as it was.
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
    // Texts at the title's left edge are left out, since the title has a font of its own. The
    // postfix increment lets only the first counted text set the line number. Counting comes
    // before the blank test, so blank fields count too.
    if (font != 0 && x != kTitleLeft && rows_in_triplex++ == 0) {
      first_row_in_triplex = command.Line;
    }
    if (AllBlank(text)) continue;  // the field of an empty record: a row of blanks
    const std::string seen = BytesSeen(text, text);
    if (!seen.empty()) {
      hazards.push_back({where, "in the text " + ShownQuoted(text) + ", " + seen, false});
    }
    // A name that just fills its column already leaves no space before the next one, hence >=
    // here.
    if (x == kNameLeft && text.size() >= kNameWidth) {
      hazards.push_back(
          {where, "the name " + ShownQuoted(text) + " " + NameTouches(text.size()), false});
    }
    if (x == kTitleLeft && y == kTitleTop) {
      // The right end is the last pixel drawn, so the width adds 1: where 500 pixels fit, a title
      // 672 wide runs 172 past the border.
      const long long right = kTitleLeft + StrokeTextRightEnd(text, fonts);
      if (right > kTitleRightmost) {
        hazards.push_back({where,
                           "the title " + ShownQuoted(text) + " is " +
                               std::to_string(right - kTitleLeft + 1) + " pixels wide and runs " +
                               std::to_string(right - kTitleRightmost) +
                               " pixels past the title bar's right border",
                           false});
      }
    }
    if (x == kLocationLeft && text.size() > kLocationFits) {
      hazards.push_back({where,
                         "the location " + ShownQuoted(text) + " is " +
                             std::to_string(text.size()) + " characters long: from the 17th on, " +
                             ShownQuoted(std::string_view(text).substr(kLocationFits)) +
                             ", it is drawn over the \"At\" column",
                         false});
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

void CheckSceneFile(const NodeConfig& config, const SceneFonts& fonts, CheckReport& report) {
  const std::string& scene_path = config.ScenePath;
  const std::string where = "KELDRIX.CFG line 2";
  const std::string never_seen = " and callers never see a new scene";
  const std::string after_caller =
      "\" after recording the caller, and callers never see a new scene";
  const std::string_view refused = ScenePathFailure(scene_path);
  if (refused == kBadFileNameOrNumber) {
    AddProblem(report, where,
               "the scene path is empty: every run ends with \"" + std::string(refused) + "\"" +
                   never_seen);
    return;
  }
  if (!refused.empty()) {
    // A path refused only for its length has no such byte: it is said to be past the end.
    const std::size_t bad = std::min(ForbiddenPathByte(scene_path), scene_path.size());
    // Byte numbers in the message start at 1. For 32768 letters "a", bad is 32768, so substr gives
    // an empty text and the message names byte 32769.
    AddProblem(report, where,
               "the scene path holds " + ShownQuoted(scene_path.substr(bad, 1)) + " at byte " +
                   std::to_string(bad + 1) + ": every run ends with \"" + std::string(refused) +
                   "\"" + never_seen);
    return;
  }
  // Odd spaces or dots at the path's ends are only reported; the check goes on with the path.
  Add(report, CheckScenePathEnds(scene_path));
  WholeFile scene;
  const FileErrorKind read = ReadWholeFile(scene_path, kSceneReadLimit, &scene);  // as keldrix
  if (read == FileErrorKind::kNone && SceneTooLarge(scene)) {
    report.Notes.push_back("the scene " + ShownQuoted(scene_path) + " is not checked: " +
                           TooLargeText(scene.Length) + "; the next recorded run writes it anew");
  } else if (read == FileErrorKind::kNone) {
    Add(report, CheckScene(scene_path, scene.Bytes, fonts));
    const HistoryNow history = ReadHistoryNow();
    if (history.Known) {
      // Lines 5 to 15 hold the rows.
      CompareWritten(ShownText(scene_path), "the scene", scene.Bytes,
                     SceneOfHistory(history.Bytes, config.BbsName), 4, 14, report);
    } else if (scene.Bytes.empty()) {
      // Without a known history an empty scene can still be reported. The "-" only has to be a
      // text that is not empty, so that the two differ.
      CompareWritten(ShownText(scene_path), "the scene", scene.Bytes, "-", 4, 14, report);
    }
  } else if (scene.Opened || read == FileErrorKind::kNotAFile) {
    // A path that opened but could not be read is treated like one known not to be a file.
    AddProblem(report, where,
               "the scene path " + ShownQuoted(scene_path) +
                   " names a directory or a device, not a file: every run ends with \"" +
                   std::string(kAccessError) + after_caller);
  } else if (read == FileErrorKind::kMissingPath) {
    AddProblem(report, where,
               "a directory of the scene path " + ShownQuoted(scene_path) +
                   " does not exist: every run ends with \"" + std::string(kPathNotFound) +
                   after_caller);
  } else if (read == FileErrorKind::kMissingFile) {
    report.Notes.push_back("there is no scene at " + ShownQuoted(scene_path) +
                           " yet: the next recorded run writes it");
  } else {
    report.Notes.push_back("the scene " + ShownQuoted(scene_path) +
                           " cannot be read: " + std::string(FileErrorText(read)));
  }
}

}  // namespace keldrix::view
