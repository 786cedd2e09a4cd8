// keldrix-view: the scene as a caller's RIPscrip terminal draws it, what would look wrong on
// the caller's screen, and the history the scene is made from.
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "fonts.h"
#include "history/history_file.h"
#include "history_list.h"
#include "platform/files.h"
#include "png_file.h"
#include "scene_render.h"
#include "terminal_text.h"
#include "textfile/data_file.h"
#include "view_files.h"

namespace keldrix::view {
namespace {

constexpr const char* kUsage =
    "usage: keldrix-view scene SCENE -o PICTURE.png [--fonts DIR]\n"
    "       keldrix-view check [--fonts DIR]\n"
    "       keldrix-view history [--json] [HISTORY]\n"
    "       keldrix-view --help\n";

constexpr const char* kHelp =
    "keldrix-view shows what callers will see of the last-callers scene.\n"
    "\n"
    "  keldrix-view scene SCENE -o PICTURE.png [--fonts DIR]\n"
    "      Draws the RIPscrip scene file SCENE (a path as line 2 of KELDRIX.CFG holds it will\n"
    "      do) as a RIPscrip v1.54 terminal does, 640 by 350 pixels in the 16 EGA colours, and\n"
    "      writes it as a PNG picture. Commands it does not draw are named on standard error.\n"
    "      --fonts DIR draws the triplex font with the TRIP.CHR of a terminal's installation.\n"
    "\n"
    "  keldrix-view check [--fonts DIR]\n"
    "      Reads KELDRIX.CFG, Keldrix.dat and the scene (if there is one) in the current\n"
    "      directory, as keldrix finds them, and lists everything that would look wrong on a\n"
    "      caller's screen: a BBS name too long for the title bar or holding a vertical bar,\n"
    "      a trailing backslash or an LF; locations longer than 16 characters; bytes that\n"
    "      are not printable ASCII. Changes no file. Exit status 1 when it lists anything.\n"
    "\n"
    "  keldrix-view history [--json] [HISTORY]\n"
    "      Lists the ten records of the history file (Keldrix.dat in the current directory\n"
    "      unless HISTORY is given) newest first, as the scene's rows show them; --json\n"
    "      prints them as JSON, for a web page.\n"
    "\n"
    "Exit status: 0 done, 1 check found hazards, 2 usage error or a file that cannot be\n"
    "read or written. See keldrix-view(1).\n";

int Fail(const std::string& message) {
  std::cerr << "keldrix-view: " << message << "\n";
  return 2;
}

int Usage(const std::string& message) {
  std::cerr << "keldrix-view: " << message << "\n" << kUsage;
  return 2;
}

int SceneCommand(const std::vector<std::string>& args) {
  std::string scene_path;
  std::string png_path;
  std::string fonts_dir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) return Usage("-o needs the name of the picture to write");
      png_path = args[++i];
    } else if (args[i] == "--fonts") {
      if (i + 1 >= args.size()) return Usage("--fonts needs the directory of TRIP.CHR");
      fonts_dir = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return Usage("unknown option " + EscapedName(args[i]));
    } else if (scene_path.empty()) {
      scene_path = args[i];
    } else {
      return Usage("one scene at a time: " + EscapedName(args[i]) + " is one too many");
    }
  }
  if (scene_path.empty()) return Usage("name the scene file to draw");
  if (png_path.empty()) return Usage("name the picture to write with -o PICTURE.png");
  const std::string shown_path = EscapedName(scene_path);
  const WholeFile scene = ReadWholeFile(scene_path, kSceneReadLimit);
  if (scene.Kind != FileErrorKind::kNone) {
    return Fail("cannot read " + shown_path + ": " + FileKindText(scene.Kind));
  }
  if (SceneTooLarge(scene))
    return Fail(shown_path + " is not drawn: " + TooLargeText(scene.Length));
  std::string error;
  SceneFonts fonts;
  if (!LoadSceneFonts(fonts, error, fonts_dir)) return Fail(error);
  const RenderResult result = RenderScene(scene.Bytes, fonts);
  for (const std::string& note : result.NotDrawn) std::cerr << shown_path << " " << note << "\n";
  if (!WritePng(png_path, result.Picture, error)) return Fail(error);
  std::cerr << "keldrix-view: drew " << result.CommandsDrawn << " commands of " << shown_path;
  if (!result.NotDrawn.empty()) std::cerr << " (" << result.NotDrawn.size() << " not drawn)";
  std::cerr << "; wrote " << EscapedName(png_path) << "\n";
  return 0;
}

int CheckCommand(const std::vector<std::string>& args) {
  std::string fonts_dir;
  if (args.size() == 2 && args[0] == "--fonts") {
    fonts_dir = args[1];
  } else if (!args.empty()) {
    return Usage("check takes no file: run it in the directory of KELDRIX.CFG");
  }
  SceneFonts fonts;
  std::string error;
  if (!LoadSceneFonts(fonts, error, fonts_dir)) return Fail(error);
  const CheckReport report = CheckNode(fonts);
  for (const std::string& note : report.Notes) std::cerr << "keldrix-view: note: " << note << "\n";
  for (const Hazard& hazard : report.Hazards)
    std::cout << hazard.Where << ": " << hazard.What << "\n";
  std::cout.flush();
  if (report.Hazards.empty()) {
    std::cerr << "keldrix-view: no hazards found\n";
    return 0;
  }
  std::cerr << "keldrix-view: " << report.Hazards.size()
            << (report.Hazards.size() == 1 ? " hazard" : " hazards") << " found\n";
  return 1;
}

int HistoryCommand(const std::vector<std::string>& args) {
  bool json = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + EscapedName(arg));
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() > 1) return Usage("history takes at most one file");
  // Found as keldrix finds it: by its exact name, else ignoring letter case.
  const std::string path = files.empty() ? std::string(kHistoryFileName) : files[0];
  const std::string name = EscapedName(path);
  const WholeFile history = ReadWholeFile(path, kHistoryBytes);
  const FileErrorKind kind = history.Kind;
  if (files.empty() && !history.Opened && kind == FileErrorKind::kMissingFile) {
    return Fail("there is no Keldrix.dat in this directory (no caller recorded yet?)");
  }
  if (kind != FileErrorKind::kNone) return Fail("cannot read " + name + ": " + FileKindText(kind));
  std::cout << (json ? HistoryJson(history) : ListHistory(name, history));
  return 0;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("name a command");
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "scene") return SceneCommand(args);
  if (command == "check") return CheckCommand(args);
  if (command == "history") return HistoryCommand(args);
  return Usage("unknown command " + EscapedName(command));
}

}  // namespace
}  // namespace keldrix::view

int main(int argc, char** argv) { return keldrix::view::Main(argc, argv); }
