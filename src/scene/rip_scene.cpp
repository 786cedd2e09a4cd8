#include "scene/rip_scene.h"

#include <initializer_list>

#include "failure/run_failure.h"
#include "history/caller_text.h"
#include "textfile/try_file.h"

namespace keldrix {
namespace {

std::string Join(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string line;
  line.reserve(size);
  for (std::string_view piece : pieces) line += piece;
  return line;
}

}  // namespace

std::size_t ForbiddenPathByte(std::string_view scene_path) {
  for (std::size_t i = 0; i < scene_path.size(); ++i) {
    const char c = scene_path[i];
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // control bytes and be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' ||
        c == '|' || c == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string_view ScenePathFailure(std::string_view scene_path) {
  if (scene_path.empty()) return kBadFileNameOrNumber;
  if (scene_path.size() > kLongestPath) return kBadFileName;
  if (ForbiddenPathByte(scene_path) != std::string_view::npos) return kBadFileName;
  return {};
}

RipSceneLines BuildRipScene(const HistorySlots& slots, std::string_view bbs_name) {
  // name[r], from[r] and bps[r]: the texts of caller row r (0 to 9, top to bottom).
  std::array<std::string, 10> name;
  std::array<std::string, 10> from;
  std::array<std::string, 10> bps;
  for (std::size_t r = 0; r < kRowSlots.size(); ++r) {
    const CallerRecord& record = slots[kRowSlots[r]];
    name[r] = SceneText(FieldBytes(record.CallerName));
    from[r] = SceneText(FieldBytes(record.CallingFrom));
    bps[r] = SceneText(FieldBytes(record.Bps));
  }
  return {
      "!|w0000271610|v0000HR9P|*|1K|w0011271610",
      "!|1B0000020PW6030F080F080100020407000000|=00000001|W00",
      "!|Y00000100|1U0U1OH85P1U00<><>|c0C|R141YGY2I|S0B04|F82280C|Y01000100|c0E",
      Join({"!|@321Y", kTitleStart, bbs_name, "|Y00000100|c0F"}),
      Join({"!|@1E2S", name[0], "|@1E32", name[1], "|@1E3C", name[2], "|@1E3M", name[3]}),
      Join({"!|@1E3W", name[4], "|@1E46", name[5], "|@1E4G", name[6], "|@1E4Q", name[7]}),
      Join({"!|@1E50", name[8], "|@1E5A", name[9], "|c0A|@5U2SCalling From|@5U32Calling From"}),
      "!|@5U3CCalling From|@5U3MCalling From|@5U3WCalling From|@5U46Calling From",
      "!|@5U4GCalling From|@5U4QCalling From|@5U50Calling From|@5U5ACalling From|c0C",
      Join({"!|@8W2S", from[0], "|@8W32", from[1], "|@8W3C", from[2], "|@8W3M", from[3]}),
      Join({"!|@8W3W", from[4], "|@8W46", from[5], "|@8W4G", from[6], "|@8W4Q", from[7]}),
      Join({"!|@8W50", from[8], "|@8W5A", from[9], "|c0F|@CI2SAt|@CI32At|@CI3CAt|@CI3MAt"}),
      Join({"!|@CI3WAt|@CI46At|@CI4GAt|@CI4QAt|@CI50At|@CI5AAt|c0E|@DC2S", bps[0], "|@DC32",
            bps[1]}),
      Join({"!|@DC3C", bps[2], "|@DC3M", bps[3], "|@DC3W", bps[4], "|@DC46", bps[5], "|@DC4G",
            bps[6], "|@DC4Q", bps[7], "|@DC50", bps[8]}),
      Join({"!|@DC5A", bps[9], "|c0B|@FA2SBps|@FA32Bps|@FA3CBps|@FA3MBps|@FA3WBps|@FA46Bps"}),
      "!|@FA4GBps|@FA4QBps|@FA50Bps|@FA5ABps|1B0000020QOU0300080F080700020C07000000",
      "!|1U6E6OBE781X00<>< ENTER ><>^M|#|#|#",
  };
}

void WriteRipScene(const HistorySlots& slots, const ConfigLines& config) {
  const std::string& scene_path = config.ScenePath;
  BeginAction(kCheckScenePath);
  const std::string_view refused = ScenePathFailure(scene_path);
  if (!refused.empty()) Fail(refused);
  const RipSceneLines lines = BuildRipScene(slots, config.BbsName);

  BeginAction(kOpenScene);
  // The new scene replaces the old one whole, so that no caller on another node is shown half a
  // scene. Where that cannot be done, an existing scene is written in place once the disk has
  // room for all of it; a first scene is only ever made whole. A break that cut the replacement
  // short ends the run here, with the old scene as it was.
  TextFileWrite written;
  const FileErrorKind kind = WriteWholeTextFile(scene_path, lines, &written);
  if (kind == FileErrorKind::kNone) return;
  ActOnBreak();
  switch (written.Stage) {
    case TextFileStage::kOpen:
      Fail(OpenFailureMessage(RunFile::kScene, kind));
    case TextFileStage::kRoom:
      BeginAction(kMakeRoomForScene);
      break;
    case TextFileStage::kLine:
      BeginAction(WriteSceneLine(static_cast<int>(written.Line) + 1));
      break;
    case TextFileStage::kClose:
      BeginAction(kCloseScene);
      break;
  }
  FailFile(kind);
}

}  // namespace keldrix
