// The program's only arguments: --help and --version, alone, answer and touch nothing; every
// other command line is a BBS's own and leaves the run as it is without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_util.h"

namespace keldrix {
namespace {

using ::keldrix::testing::Files;
using ::keldrix::testing::kDefaultConfig;
using ::keldrix::testing::KeldrixBinary;
using ::keldrix::testing::Report;
using ::keldrix::testing::RunCommand;
using ::keldrix::testing::RunResult;
using ::keldrix::testing::Snapshot;
using ::keldrix::testing::TempDir;

// "keldrix 1.2.3" and LF: three numbers with dots between them.
bool IsVersionLine(const std::string& text) {
  if (!text.starts_with("keldrix ") || !text.ends_with("\n")) return false;
  const std::string version = text.substr(8, text.size() - 9);
  int numbers = 0;
  bool digit_before = false;
  for (const char c : version) {
    if (c >= '0' && c <= '9') {
      if (!digit_before) ++numbers;
      digit_before = true;
    } else if (c == '.' && digit_before) {
      digit_before = false;
    } else {
      return false;
    }
  }
  return numbers == 3 && digit_before;
}

// Run in / by a sysop who wanted to know what the program is, it must not create a KELDRIX.CFG
// there: the directory stays empty and only the answer is written.
TEST(CommandLineTest, HelpAndVersionTouchNothing) {
  TempDir dir;
  const RunResult help = RunCommand(dir.Path(), {KeldrixBinary(), "--help"});
  EXPECT_EQ(help.ExitStatus, 0);
  EXPECT_EQ(help.Stdout.substr(0, 50), "usage: keldrix\n       keldrix --help | --version\n\n");
  EXPECT_NE(help.Stdout.find("See keldrix(1).\n"), std::string::npos) << help.Stdout;
  EXPECT_EQ(help.Stdout.find('\x1B'), std::string::npos);  // no screen painted
  EXPECT_EQ(help.Stderr, "");
  EXPECT_EQ(Snapshot(dir.Path()), Files{});

  const RunResult version = RunCommand(dir.Path(), {KeldrixBinary(), "--version"});
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_TRUE(IsVersionLine(version.Stdout)) << version.Stdout;
  EXPECT_EQ(version.Stderr, "");
  EXPECT_EQ(Snapshot(dir.Path()), Files{});
}

// Any other command line is ignored: in an empty directory the run creates the default
// configuration and ends at the missing drop file, as it does with no argument at all.
TEST(CommandLineTest, OtherArgumentsAreIgnored) {
  const std::vector<std::vector<std::string>> command_lines = {{},
                                                               {"--help", "--version"},
                                                               {"--version", "x"},
                                                               {"-h"},
                                                               {"--HELP"},
                                                               {"/?"},
                                                               {"help"},
                                                               {"-v"},
                                                               {""}};
  for (const std::vector<std::string>& arguments : command_lines) {
    std::string shown;
    for (const std::string& argument : arguments) shown += "[" + argument + "]";
    SCOPED_TRACE(shown);
    TempDir dir;
    std::vector<std::string> argv = {KeldrixBinary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const RunResult run = RunCommand(dir.Path(), argv);
    EXPECT_EQ(run.ExitStatus, 0);
    EXPECT_EQ(run.Stdout, Report("File not found", "0004:0001"));
    EXPECT_EQ(Snapshot(dir.Path()), (Files{{"KELDRIX.CFG", kDefaultConfig}}));
  }
}

}  // namespace
}  // namespace keldrix
