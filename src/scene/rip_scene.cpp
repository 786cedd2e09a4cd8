#include "scene/rip_scene.h"

#include "run/run_failure.h"
#include "textfile/data_file.h"

namespace keldrix {
namespace {

// A character that an MS-DOS file name may not hold, or a wildcard.
bool ForbiddenInPath(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '"';
}

void OpenScene(DataFile& file, const std::string& scene_path) {
  const FileErrorKind kind = OpenDataFile(file, scene_path, OpenMode::kFresh);
  if (kind == FileErrorKind::kNone) return;
  if (kind == FileErrorKind::kOther) Fail(kTooManyFiles);
  FailFile(kind);
}

template <std::size_t N>
std::string Text(const std::array<char, N>& field) {
  return SceneText(std::string_view(field.data(), N));
}

}  // namespace

std::string SceneText(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  std::string text;
  text.reserve(field.size() * 2);
  for (char c : field) {
    if (c == '\r' || c == '\n') {
      c = ' ';  // a line end inside a value would start a new scene line
    } else if (c == '\\' || c == '|' || c == '!') {
      text += '\\';
    }
    text += c;
  }
  return text;
}

void WriteRipScene(const HistorySlots& slots, const std::string& bbs_name,
                   const std::string& scene_path) {
  BeginAction(kStepWriteRipScene, 0x01);
  if (scene_path.empty()) Fail(kBadFileNameOrNumber);
  for (char c : scene_path) {
    if (ForbiddenInPath(c)) Fail(kBadFileName);
  }

  std::string name[11];
  std::string from[11];
  std::string bps[11];
  for (std::size_t k = 0; k < slots.size(); ++k) {
    name[k] = Text(slots[k].CallerName);
    from[k] = Text(slots[k].CallingFrom);
    bps[k] = Text(slots[k].Bps);
  }

  DataFile& file = FileNumberOne();
  BeginAction(kStepWriteRipScene, 0x02);
  OpenScene(file, scene_path);
  std::uint16_t line = 0;
  auto next_line = [&line] { BeginAction(kStepWriteRipScene, 0x10 + ++line); };

  next_line();
  WriteTextLine(file, {"!|w0000271610|v0000HR9P|*|1K|w0011271610"});
  next_line();
  WriteTextLine(file, {"!|1B0000020PW6030F080F080100020407000000|=00000001|W00"});
  next_line();
  WriteTextLine(file, {"!|Y00000100|1U0U1OH85P1U00<><>|c0C|R141YGY2I|S0B04|F82280C|Y01000100|c0E"});
  next_line();
  WriteTextLine(file, {"!|@321YThe Last Ten Callers To ", bbs_name, "|Y00000100|c0F"});
  next_line();
  WriteTextLine(file,
                {"!|@1E2S", name[0], "|@1E32", name[10], "|@1E3C", name[9], "|@1E3M", name[8]});
  next_line();
  WriteTextLine(file,
                {"!|@1E3W", name[7], "|@1E46", name[6], "|@1E4G", name[5], "|@1E4Q", name[4]});
  next_line();
  WriteTextLine(
      file, {"!|@1E50", name[3], "|@1E5A", name[2], "|c0A|@5U2SCalling From|@5U32Calling From"});
  next_line();
  WriteTextLine(file,
                {"!|@5U3CCalling From|@5U3MCalling From|@5U3WCalling From|@5U46Calling From"});
  next_line();
  WriteTextLine(file,
                {"!|@5U4GCalling From|@5U4QCalling From|@5U50Calling From|@5U5ACalling From|c0C"});
  next_line();
  WriteTextLine(file,
                {"!|@8W2S", from[0], "|@8W32", from[10], "|@8W3C", from[9], "|@8W3M", from[8]});
  next_line();
  WriteTextLine(file,
                {"!|@8W3W", from[7], "|@8W46", from[6], "|@8W4G", from[5], "|@8W4Q", from[4]});
  next_line();
  WriteTextLine(file,
                {"!|@8W50", from[3], "|@8W5A", from[2], "|c0F|@CI2SAt|@CI32At|@CI3CAt|@CI3MAt"});
  next_line();
  WriteTextLine(file, {"!|@CI3WAt|@CI46At|@CI4GAt|@CI4QAt|@CI50At|@CI5AAt|c0E|@DC2S", bps[0],
                       "|@DC32", bps[10]});
  next_line();
  WriteTextLine(file, {"!|@DC3C", bps[9], "|@DC3M", bps[8], "|@DC3W", bps[7], "|@DC46", bps[6],
                       "|@DC4G", bps[5], "|@DC4Q", bps[4], "|@DC50", bps[3]});
  next_line();
  WriteTextLine(file,
                {"!|@DC5A", bps[2], "|c0B|@FA2SBps|@FA32Bps|@FA3CBps|@FA3MBps|@FA3WBps|@FA46Bps"});
  next_line();
  WriteTextLine(file,
                {"!|@FA4GBps|@FA4QBps|@FA50Bps|@FA5ABps|1B0000020QOU0300080F080700020C07000000"});
  next_line();
  WriteTextLine(file, {"!|1U6E6OBE781X00<>< ENTER ><>^M|#|#|#"});

  BeginAction(kStepWriteRipScene, 0x03);
  CloseDataFile(file);
}

}  // namespace keldrix
