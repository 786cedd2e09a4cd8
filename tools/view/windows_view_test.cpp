// The Windows build of keldrix-view has no PNG library: its scene command says so and changes
// nothing, and its help says so too.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/test_util.h"
#include "view_test_util.h"

namespace keldrix::view {
namespace {

using keldrix::testing::ReadFileBytes;
using keldrix::testing::RunResult;
using keldrix::testing::TempDir;
using keldrix::testing::WriteFileBytes;

TEST(WindowsViewTest, SceneSaysItIsNotInTheWindowsBuild) {
  TempDir dir;
  WriteFileBytes(dir.File("KELDRIX.RIP"), ReadFileBytes(TestData("first_run.rip")));
  RunResult run = RunViewArgs(dir.Path(), {"scene", "KELDRIX.RIP", "-o", "out.png"});
  EXPECT_EQ(run.ExitStatus, 2);
  EXPECT_EQ(run.Stdout, "");
  EXPECT_EQ(run.Stderr,
            "keldrix-view: scene is not in the Windows build of keldrix-view, which cannot write "
            "PNG pictures: draw the scene with keldrix-view on Linux\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.png")));

  run = RunViewArgs(dir.Path(), {"--help"});
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_NE(run.Stdout.find("      Not in the Windows build, which cannot write PNG pictures: "
                            "draw the scene with\n      keldrix-view on Linux.\n"),
            std::string::npos)
      << run.Stdout;
}

}  // namespace
}  // namespace keldrix::view
