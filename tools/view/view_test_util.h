// Shared by keldrix-view's tests: the fixtures, the fonts, and runs of the built tool.
#ifndef KELDRIX_TOOLS_VIEW_VIEW_TEST_UTIL_H_
#define KELDRIX_TOOLS_VIEW_VIEW_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

// Gives the node directory `dir`, and everything in it, to the user nobody, as a board's node
// belongs to the BBS's user, and lets everyone pass through `parent`, which holds it (unless
// it is empty). On Windows, where check does not judge who may use a file, it does nothing.
inline void GiveToNobody(const std::string& parent, const std::string& dir) {
#ifdef _WIN32
  (void)parent;
  (void)dir;
#else
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr) << "no user nobody";
  if (!parent.empty()) {
    ASSERT_EQ(chmod(parent.c_str(), 0755), 0);
  }
  ASSERT_EQ(lchown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    ASSERT_EQ(lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
#endif
}

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_VIEW_TEST_UTIL_H_
