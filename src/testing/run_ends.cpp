/*
 * A run is judged by comparing two whole snapshots of its directory, so a stray, missing or
 * altered file fails the check as surely as a wrong exit status. The expected snapshot is the one
 * from before the run, with the new history file put in when the caller is recorded. The scene is
 * checked by its main parts and then taken out of the comparison.
 */
#include "testing/run_ends.h"

#include <gtest/gtest.h>

namespace keldrix::testing {
namespace {

// The scene shows the BBS name in its title and the caller on the first row, and is complete.
void ExpectSceneShows(const std::string& scene, const ExpectedEnd& want) {
  std::string name = want.record.substr(0, 20);
  // A name of spaces only becomes empty: npos + 1 wraps to 0.
  name.erase(name.find_last_not_of(' ') + 1);
  EXPECT_TRUE(scene.starts_with("!|w0000271610|v0000HR9P|*|1K|w0011271610\r\n")) << scene;
  EXPECT_NE(
      scene.find("\r\n!|@321YThe Last Ten Callers To " + want.bbs_name + "|Y00000100|c0F\r\n"),
      std::string::npos)
      << scene;
  EXPECT_NE(scene.find("\r\n!|@1E2S" + name + "|@1E32"), std::string::npos) << scene;
  EXPECT_TRUE(scene.ends_with("\r\n!|1U6E6OBE781X00<>< ENTER ><>^M|#|#|#\r\n")) << scene;
}

}  // namespace

// 414 zero bytes and the record make 460: the rotation moves records 2 to 10, all zeros in a new
// file, down by one.
std::string FirstHistory(const std::string& record) { return std::string(9 * 46, '\0') + record; }

void ExpectEnd(const Files& before, const std::string& dir, const RunResult& result,
               const ExpectedEnd& want) {
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.Stderr, "");
  Files after = Snapshot(dir);
  switch (want.end) {
    case End::kSkipped:
      EXPECT_EQ(result.Stdout, "") << "expected the skip-list end";
      EXPECT_EQ(after, before) << "a skipped caller changes no file";
      break;
    case End::kFailure:
      EXPECT_EQ(result.Stdout, Report(want.message, want.address));
      EXPECT_EQ(after, before) << "this failure changes no file";
      break;
    case End::kRecorded: {
      EXPECT_EQ(result.Stdout, "") << "expected the normal end";
      Files expected = before;
      expected["Keldrix.dat"] = FirstHistory(want.record);
      auto scene = after.find(want.scene);
      if (scene == after.end()) {
        ADD_FAILURE() << "no scene file " << want.scene;
      } else {
        ExpectSceneShows(scene->second, want);
        // With the scene gone the rest must match exactly, so `before` must not already hold a
        // file of that name.
        after.erase(scene);
      }
      EXPECT_EQ(after, expected);
      break;
    }
  }
}

void RunAndExpectEnd(const std::string& dir, const ExpectedEnd& want) {
  const Files before = Snapshot(dir);
  const RunResult result = RunKeldrix(dir);
  ExpectEnd(before, dir, result, want);
}

}  // namespace keldrix::testing
