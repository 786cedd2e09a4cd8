/*
 * Holds the two screens beside the scene against what the history and BBS name give for them now.
 * Both paths are derived from the resolved scene path, so a path that does not resolve ends the
 * check without a word.
 */
#include <string>

#include "check.h"
#include "check_common.h"
#include "failure/messages.h"
#include "history/history_file.h"
#include "screens/caller_screens.h"
#include "textfile/cp437.h"
#include "textfile/host_file.h"
#include "textfile/try_file.h"
#include "view_files.h"

namespace keldrix::view {

void CheckScreenFiles(const NodeConfig& config, CheckReport& report) {
  std::string scene;
  if (!ScenePathFailure(config.ScenePath).empty() ||
      ResolvePath(config.ScenePath, &scene) != FileErrorKind::kNone) {
    return;
  }
  const HistoryNow history = ReadHistoryNow();
  const CallerScreens screens = BuildCallerScreens(history.Bytes, config.BbsName);
  // Screens older than a scene that shows the history now were left by a run without -t.
  WholeFile scene_file;
  const bool scene_current =
      history.Known &&
      ReadWholeFile(config.ScenePath, kSceneReadLimit, &scene_file) == FileErrorKind::kNone &&
      scene_file.Bytes == SceneOfHistory(history.Bytes, config.BbsName);
  struct Screen {
    const char* Extension;
    const char* What;
    // This refers to a string inside screens, which therefore has to outlive the table below.
    const std::string& Expected;
  };
  const Screen both[] = {{".ANS", "the ANSI screen", screens.Ansi},
                         {".ASC", "the text screen", screens.Ascii}};
  for (const Screen& screen : both) {
    const std::string path = ScreenPath(scene, screen.Extension);
    WholeFile file;
    const FileErrorKind read = ReadWholeFile(path, kLargestScene + 1, &file);
    // No screen: keldrix-logon runs without -t; no directory: the scene's check says so.
    if (read == FileErrorKind::kMissingFile || read == FileErrorKind::kMissingPath) {
      continue;
    }
    if (read != FileErrorKind::kNone) {
      report.Notes.push_back(ShownText(path) +
                             ": cannot be read: " + std::string(FileErrorText(read)));
      continue;
    }
    // Without a known history there is nothing to compare with. The test comes after the read so
    // that an unreadable screen is still noted.
    if (!history.Known) continue;
    // Lines 3 to 12 hold the rows.
    CompareWritten(ShownText(path), screen.What, file.Bytes, screen.Expected, 2, 11, report,
                   scene_current ? kScreensOlderThanTheScene : std::string_view());
  }
}

}  // namespace keldrix::view
