// Shared by keldrix-view's tests: the fixtures, the fonts, and runs of the built tool.
#ifndef KELDRIX_TOOLS_VIEW_VIEW_TEST_UTIL_H_
#define KELDRIX_TOOLS_VIEW_VIEW_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Runs the built keldrix-view with `args` in `dir`, as RunCommand runs programs: standard
// input from the null device, its output captured.
// The Windows build ends its lines with CR LF, as Windows programs do: there every LF of its
// output must follow a CR, and the output is given with LF alone, as the tests compare it.
inline keldrix::testing::RunResult RunViewArgs(const std::string& dir,
                                               std::vector<std::string> args) {
  args.insert(args.begin(), KELDRIX_VIEW_BINARY);
  keldrix::testing::RunResult run = keldrix::testing::RunCommand(dir, args);
#ifdef _WIN32
  for (std::string* text : {&run.Stdout, &run.Stderr}) {
    std::string lines;
    for (std::size_t i = 0; i < text->size(); ++i) {
      if ((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') {
        ++i;
      } else {
        EXPECT_NE((*text)[i], '\n') << "an LF without a CR before it, at byte " << i;
      }
      lines += (*text)[i];
    }
    *text = lines;
  }
#endif
  return run;
}

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_VIEW_TEST_UTIL_H_
