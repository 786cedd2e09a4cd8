// Record filling and the scene text: a caller's three texts made into a record, ten stored
// records of arbitrary bytes, and the scene written from them with an arbitrary BBS name.
// Input: name, location, speed and BBS name, each ended by a marker line "--8<--", then the
// bytes of the stored records (46 each, missing bytes 0).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "failure/run_failure.h"
#include "fuzz_support.h"
#include "history/caller_record.h"
#include "history/caller_text.h"
#include "scene/rip_scene.h"
#include "testing/fixtures.h"
#include "textfile/data_file.h"

using namespace keldrix;
using namespace keldrix::fuzz;
using keldrix::testing::Field;
using keldrix::testing::StoredRecord;

namespace {

// Trailing spaces removed, control bytes (0-31, 127) and 255 made spaces, a backslash before
// \ | and !.
std::string ModelText(std::string field) {
  while (!field.empty() && field.back() == ' ') field.pop_back();
  std::string out;
  for (char c : field) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || byte == 255) c = ' ';
    if (c == '\\' || c == '|' || c == '!') out += '\\';
    out += c;
  }
  return out;
}

template <std::size_t N>
std::string Bytes(const std::array<char, N>& field) {
  return std::string(field.data(), N);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScratchDir();
  const std::vector<std::string> parts = SplitInput(data, size, 5);
  const std::string &name = parts[0], &from = parts[1], &bps = parts[2], &bbs = parts[3];

  HistorySlots slots{};
  slots[0] = MakeCallerRecord({.CallerName = name, .CallingFrom = from, .Bps = bps});
  FUZZ_CHECK(Bytes(slots[0].CallerName) == Field(name, 20));
  FUZZ_CHECK(Bytes(slots[0].CallingFrom) == Field(from, 20));
  FUZZ_CHECK(Bytes(slots[0].Bps) == Field(bps, 6));
  const std::array<char, kRecordSize> bytes = RecordBytes(slots[0]);
  FUZZ_CHECK(std::string(bytes.data(), bytes.size()) == StoredRecord(name, bps, from));
  for (std::size_t k = 1; k <= 10; ++k) {
    std::string record = parts[4].size() > (k - 1) * 46 ? parts[4].substr((k - 1) * 46, 46) : "";
    record.resize(46, '\0');
    slots[k] = RecordFromBytes(record.data());
    const std::array<char, kRecordSize> back = RecordBytes(slots[k]);
    FUZZ_CHECK(std::string(back.data(), back.size()) == record);
  }
  std::string t[3][11];  // name, location, speed of each slot as the scene shows them
  for (std::size_t k = 0; k < 11; ++k) {
    t[0][k] = ModelText(Bytes(slots[k].CallerName));
    t[1][k] = ModelText(Bytes(slots[k].CallingFrom));
    t[2][k] = ModelText(Bytes(slots[k].Bps));
    FUZZ_CHECK(SceneText(Bytes(slots[k].CallerName)) == t[0][k]);
    FUZZ_CHECK(SceneText(Bytes(slots[k].CallingFrom)) == t[1][k]);
    FUZZ_CHECK(SceneText(Bytes(slots[k].Bps)) == t[2][k]);
  }

  // The lines as built, then as written.
  const RipSceneLines lines = BuildRipScene(slots, bbs);
  std::size_t shown = 0;
  for (int f = 0; f < 3; ++f) {
    shown += t[f][0].size();
    for (std::size_t k = 2; k <= 10; ++k) shown += t[f][k].size();
  }
  std::size_t scene_size = 0;
  for (const std::string& line : lines) scene_size += line.size() + 2;
  FUZZ_CHECK(scene_size == 883 + bbs.size() + shown);
  FUZZ_CHECK(lines[3] == "!|@321YThe Last Ten Callers To " + bbs + "|Y00000100|c0F");
  FUZZ_CHECK(lines[4] ==
             "!|@1E2S" + t[0][0] + "|@1E32" + t[0][10] + "|@1E3C" + t[0][9] + "|@1E3M" + t[0][8]);
  FUZZ_CHECK(lines[11].starts_with("!|@8W50" + t[1][3] + "|@8W5A" + t[1][2] + "|c0F|@CI2SAt"));
  FUZZ_CHECK(lines[12].ends_with("|c0E|@DC2S" + t[2][0] + "|@DC32" + t[2][10]));
  FUZZ_CHECK(lines[16] == "!|1U6E6OBE781X00<>< ENTER ><>^M|#|#|#");

  WriteRipScene(slots, {.BbsName = bbs, .ScenePath = "scene.rip"});
  FUZZ_CHECK(!FileNumberOne().IsOpen);
  std::string scene;
  FUZZ_CHECK(ReadWhole("scene.rip", &scene));
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  FUZZ_CHECK(scene == joined);
  if (bbs.find_first_of("\r\n") == std::string::npos) {
    // Exactly 17 lines, each ended by CR LF, and no CR or LF anywhere else.
    FUZZ_CHECK(HasCrLfLines(scene, 17));
  }
  unlink("scene.rip");
  return 0;
}
