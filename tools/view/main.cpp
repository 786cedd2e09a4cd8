// keldrix-view: the scene as a caller's RIPscrip terminal draws it, what would look wrong on
// the caller's screen, and the history the scene is made from.
#include <iostream>
#include <string>
#include <vector>

#include "check.h"
#include "failure/messages.h"
#include "fonts.h"
#include "history/history_file.h"
#include "history_list.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/user_access.h"
#include "png_file.h"
#include "run/version.h"
#include "scene_render.h"
#include "screens/web_page.h"
#include "terminal_text.h"
#include "textfile/data_file.h"
#include "view_files.h"

namespace keldrix::view {
namespace {

// Turns the command line into one of three commands and the exit status of the process. Main
// answers requests for help or the version, then takes the command's name off the list and hands
// the rest to SceneCommand, CheckCommand or HistoryCommand, which each parse their own options.
// What was asked for as text, the history or the list of problems, goes to standard output, while
// errors, notes and summaries go to standard error. Failures leave through CommandFailed or Usage
// with status 2, which keeps 1 for a check that found something.
constexpr const char* kUsage =
    "usage: keldrix-view scene SCENE -o PICTURE.png [--fonts DIR]\n"
    "       keldrix-view check [--user NAME] [--strict] [--fonts DIR]\n"
    "       keldrix-view history [--json] [HISTORY]\n"
    "       keldrix-view --help | --version\n";

// The help, in two parts: a build that cannot write pictures says so between them.
constexpr const char* kHelpScene =
    "keldrix-view shows what callers will see of the last-callers scene.\n"
    "\n"
    "  keldrix-view scene SCENE -o PICTURE.png [--fonts DIR]\n"
    "      Draws the RIPscrip scene file SCENE (a path as line 2 of KELDRIX.CFG holds it will\n"
    "      do) as a RIPscrip v1.54 terminal does, 640 by 350 pixels in the 16 EGA colours, and\n"
    "      writes it as a PNG picture. Commands it does not draw are named on standard error.\n"
    "      --fonts DIR draws the triplex font with the TRIP.CHR of a terminal's installation.\n";
// Ends at "See " with no line break: Main adds the name of the manual for the platform and the
// line break.
constexpr const char* kHelpRest =
    "\n"
    "  keldrix-view check [--user NAME] [--strict] [--fonts DIR]\n"
    "      Reads KELDRIX.CFG, Keldrix.dat, the scene and the screens beside it in the current\n"
    "      directory, as keldrix finds them, and says what stops callers from seeing the\n"
    "      scene or harms the history (problems, on standard output): lines keldrix cannot\n"
    "      read, a scene path that fails, a scene that is empty, cut short or older than the\n"
    "      history, RIPscrip commands in the BBS name, files that the BBS's user (the owner\n"
    "      of the directory, or NAME) cannot read or write. What is only worth knowing (a\n"
    "      title past the bar's border, a 20-character name, code page 437 glyphs) are notes,\n"
    "      on standard error. Changes no file. Exit status 1 when it finds a problem, or a\n"
    "      note with --strict.\n"
    "\n"
    "  keldrix-view history [--json] [HISTORY]\n"
    "      Lists the ten records of the history file (Keldrix.dat in the current directory\n"
    "      unless HISTORY is given) newest first, as the scene's rows show them; --json\n"
    "      prints them as JSON, for a web page.\n"
    "\n"
    "Exit status: 0 done, 1 check found a problem (or, with --strict, a note), 2 usage\n"
    "error or a file that cannot be read or written. See ";

// A command that cannot be done: the reason on the standard error, exit status 2.
int CommandFailed(const std::string& message) {
  std::cerr << "keldrix-view: " << message << "\n";
  return 2;
}

// For a command line that cannot be understood: the reason, then the usage lines. It returns the
// status so that a parser can leave with "return Usage(...)".
int Usage(const std::string& message) {
  std::cerr << "keldrix-view: " << message << "\n" << kUsage;
  return 2;
}

// All arguments are parsed before a file is touched. The first step that fails ends the command,
// and writing the picture is the last that can, so a scene or font that fails to load leaves the
// picture's path alone.
int SceneCommand(const std::vector<std::string>& args) {
  // Asked before the arguments are looked at, so a build that cannot write pictures gives that
  // reason even when the rest of the line is wrong.
  if (const NoPictures no = PicturesUnavailable(); no.Message != nullptr)
    return CommandFailed(no.Message);
  std::string scene_path;
  std::string png_path;
  std::string fonts_dir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      // The next argument is taken as the name whatever it looks like: "-o --fonts" names a
      // picture "--fonts". A repeated option replaces the earlier value.
      if (i + 1 >= args.size()) return Usage("-o needs the name of the picture to write");
      png_path = args[++i];
    } else if (args[i] == "--fonts") {
      if (i + 1 >= args.size()) return Usage("--fonts needs the directory of TRIP.CHR");
      fonts_dir = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      // A lone "-" does not come here, as the test wants more than one character; it is taken as a
      // file name.
      return Usage("unknown option " + EscapedName(args[i]));
    } else if (scene_path.empty()) {
      scene_path = args[i];
    } else {
      return Usage("one scene at a time: " + EscapedName(args[i]) + " is one too many");
    }
  }
  if (scene_path.empty()) return Usage("name the scene file to draw");
  if (png_path.empty()) return Usage("name the picture to write with -o PICTURE.png");
  // The escaped form is for messages only; the file is opened by the path as given.
  const std::string shown_path = EscapedName(scene_path);
  WholeFile scene;
  const FileErrorKind read = ReadWholeFile(scene_path, kSceneReadLimit, &scene);
  if (read != FileErrorKind::kNone) {
    return CommandFailed("cannot read " + shown_path + ": " + std::string(FileErrorText(read)));
  }
  if (SceneTooLarge(scene))
    return CommandFailed(shown_path + " is not drawn: " + TooLargeText(scene.Length));
  std::string error;
  SceneFonts fonts;
  if (!LoadSceneFonts(fonts, error, fonts_dir)) return CommandFailed(error);
  // Drawing has no failure of its own: a command that cannot be drawn becomes a note, the picture
  // is still written and the status stays 0.
  const RenderResult result = RenderScene(scene.Bytes, fonts);
  for (const std::string& note : result.NotDrawn) std::cerr << shown_path << " " << note << "\n";
  if (!WritePng(png_path, result.Picture, error)) return CommandFailed(error);
  // The two numbers need not add up to the commands in the file: an icon button counts as drawn
  // and leaves a note as well.
  std::cerr << "keldrix-view: drew " << result.CommandsDrawn << " commands of " << shown_path;
  if (!result.NotDrawn.empty()) std::cerr << " (" << result.NotDrawn.size() << " not drawn)";
  std::cerr << "; wrote " << EscapedName(png_path) << "\n";
  return 0;
}

int CheckCommand(const std::vector<std::string>& args) {
  std::string fonts_dir;
  std::string user_name;
  bool strict = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--fonts" || args[i] == "--user") {
      if (i + 1 >= args.size()) {
        return Usage(args[i] == "--fonts" ? "--fonts needs the directory of TRIP.CHR"
                                          : "--user needs the name of the BBS's user");
      }
      (args[i] == "--fonts" ? fonts_dir : user_name) = args[i + 1];
      // Stepped here and not inside the assignment: since C++17 the right side is evaluated first,
      // so args[++i] there would make the test on the left look at the value instead of the
      // option.
      ++i;
    } else if (args[i] == "--strict") {
      strict = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return Usage("unknown option " + EscapedName(args[i]));
    } else {
      return Usage("check takes no file: run it in the directory of KELDRIX.CFG");
    }
  }
  // The BBS's user: the one named, else the owner of the directory. A directory of root's is
  // seldom the BBS's own: then it is the user who runs the check (sudo -u bbs), and when that is
  // root too, nobody's access can be judged.
  SystemUser user;
  // have_user and root_unjudged are never both true. Both stay false when no name was given and
  // the owner of the directory cannot be found, which is the last of the three messages below.
  bool have_user = false;
  std::string who;
  bool root_unjudged = false;
  if (!user_name.empty()) {
    if (!FindUser(user_name, &user))
      return CommandFailed("there is no user " + EscapedName(user_name));
    have_user = true;
  } else if (FindOwner(".", &user)) {
    have_user = true;
    who = ", the owner of this directory (--user NAME names another)";
    if (user.Id == 0) {
      // FindRunningUser overwrites the root owner in user, so the Id must be tested after the
      // call. With user 1000 running the check, have_user is true; with root running it, have_user
      // is false and root_unjudged true.
      have_user = FindRunningUser(&user) && user.Id != 0;
      who = ", who runs this check (this directory belongs to root; --user NAME names another)";
      root_unjudged = !have_user;
    }
  }
  SceneFonts fonts;
  std::string error;
  if (!LoadSceneFonts(fonts, error, fonts_dir)) return CommandFailed(error);
  CheckReport report = CheckNode(fonts, have_user ? &user : nullptr);
  // Put first so that it heads the list, and counted as a problem, so the status is 1 even when
  // nothing else is found.
  if (root_unjudged) report.Problems.insert(report.Problems.begin(), RootNodeUnjudged());
  if (have_user) {
    std::cerr << "keldrix-view: checked for the BBS's user " << EscapedName(user.Name) << who
              << "\n";
  } else if (root_unjudged) {
    std::cerr << "keldrix-view: whose access to check is not known: name the BBS's user with "
                 "--user NAME\n";
  } else {
    std::cerr << "keldrix-view: whether the BBS's user can read and write these files is not "
                 "checked on this system\n";
  }
  for (const std::string& note : report.Notes) std::cerr << "keldrix-view: note: " << note << "\n";
  for (const Hazard& problem : report.Problems)
    std::cout << problem.Where << ": " << problem.What << "\n";
  // Sends the problems out before the summary, which then comes last where both streams share a
  // screen.
  std::cout.flush();
  const std::size_t problems = report.Problems.size(), notes = report.Notes.size();
  std::cerr << "keldrix-view: ";
  if (problems == 0) {
    std::cerr << "no problems found";
  } else {
    std::cerr << problems << (problems == 1 ? " problem" : " problems") << " found";
  }
  if (notes > 0) std::cerr << ", " << notes << (notes == 1 ? " note" : " notes");
  std::cerr << "\n";
  // With no problems and two notes the status is 0, or 1 with --strict; a single problem gives 1
  // either way.
  return problems > 0 || (strict && notes > 0) ? 1 : 0;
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
  // Counted after the loop, so an unknown option is reported ahead of a surplus file.
  if (files.size() > 1) return Usage("history takes at most one file");
  // Found as keldrix finds it: by its exact name, else ignoring letter case.
  const std::string path = files.empty() ? std::string(kHistoryFileName) : files[0];
  const std::string name = EscapedName(path);
  WholeFile history;
  const FileErrorKind kind = ReadWholeFile(path, kHistoryBytes, &history);
  // This gentler message is for the default file only; a missing file that was named on the
  // command line gets the general one below.
  if (files.empty() && !history.Opened && kind == FileErrorKind::kMissingFile) {
    return CommandFailed("there is no Keldrix.dat in this directory (no caller recorded yet?)");
  }
  if (kind != FileErrorKind::kNone)
    return CommandFailed("cannot read " + name + ": " + std::string(FileErrorText(kind)));
  std::cout << (json ? HistoryJson(history.Bytes) : ListHistory(name, history));
  return 0;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args = CommandLineArguments(argc, argv);
  if (args.empty()) return Usage("name a command");
  // The whole line is searched before any command runs, so "scene A --help" prints the help and
  // draws nothing. When both options are given, the first one wins.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelpScene;
      if (const NoPictures no = PicturesUnavailable(); no.HelpLines != nullptr) {
        std::cout << no.HelpLines;
      }
      std::cout << kHelpRest
                << (BuiltForWindows() ? "README-WINDOWS.txt.\n" : "keldrix-view(1).\n");
      return 0;
    }
    if (arg == "--version") {
      std::cout << "keldrix-view " << ProgramVersion() << "\n";
      return 0;
    }
  }
  // A copy, not a reference: the erase below moves the later arguments down, and a reference would
  // then name the first option.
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
