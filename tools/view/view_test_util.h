// Shared by keldrix-view's tests: the fixtures, the fonts, and runs of the built tool.
#ifndef KELDRIX_TOOLS_VIEW_VIEW_TEST_UTIL_H_
#define KELDRIX_TOOLS_VIEW_VIEW_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fonts.h"
#include "testing/test_util.h"

namespace keldrix::view {

inline std::string TestData(const std::string& name) { return KELDRIX_VIEW_TESTDATA "/" + name; }

inline const SceneFonts& Fonts() {
  static const SceneFonts* fonts = [] {
    auto* loaded = new SceneFonts;
    std::string error;
    EXPECT_TRUE(LoadSceneFonts(*loaded, error)) << error;
    return loaded;
  }();
  return *fonts;
}

struct ViewRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Runs keldrix-view with `args` (shell words) in `dir`, stdin from /dev/null; its output is
// caught in files beside `dir`.
inline ViewRun RunView(const std::string& dir, const std::string& args) {
  const std::string out = dir + ".stdout", err = dir + ".stderr";
  const std::string command = "cd '" + dir + "' && '" KELDRIX_VIEW_BINARY "' " + args + " >'" +
                              out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(command.c_str());
  ViewRun run;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = keldrix::testing::ReadFileBytes(out);
  run.Err = keldrix::testing::ReadFileBytes(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_VIEW_TEST_UTIL_H_
