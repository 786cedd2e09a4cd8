/*
 * Words the findings of the check and adds them to a CheckReport, as problems or as notes.
 * BytesSeen and ShownQuoted turn raw bytes into the text of a report line, and Add and AddProblem
 * file finished lines. CompareWritten tests a file against the bytes expected of it, from an exact
 * match down to different callers, and adds at most one line. SceneOfHistory builds a scene's
 * bytes from those of the history, which ReadHistoryNow reads. No state is kept between calls:
 * what they find goes into the report passed in or the value returned.
 */
#include "check_common.h"

#include <cstdio>

#include "failure/failure_advice.h"
#include "failure/failure_report.h"
#include "history/history_file.h"
#include "history_list.h"
#include "scene/rip_scene.h"
#include "textfile/cp437.h"
#include "textfile/try_file.h"

namespace keldrix::view {
namespace {

// The letters of code page 437 (Ç to Ü, á to Ñ, ß): what a name typed with accents is, written
// in the terminals' character set (keldrix-logon -u writes UTF-8 names so), and what callers
// expect to see.
bool IsCp437Letter(unsigned char byte) {
  return (byte >= 0x80 && byte <= 0x9A) || (byte >= 0xA0 && byte <= 0xA5) || byte == 0xE1;
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// The lines are views into `text`, so they must not outlive it. A CR LF at the very end adds no
// empty line: "a", CR LF, "b" gives two lines with or without a last CR LF. An LF alone stays
// inside its line.
std::vector<std::string_view> CrLfLinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace

std::string ShownQuoted(std::string_view bytes) { return "\"" + ShownText(bytes) + "\""; }

std::string BytesSeen(std::string_view text, std::string_view shown, std::string_view skip) {
  std::vector<std::string> bytes, glyphs, spaced;
  bool controls = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (IsPrintableAscii(byte) || IsCp437Letter(byte) ||
        skip.find(text[i]) != std::string_view::npos) {
      continue;
    }
    const std::string number = std::to_string(i + 1);
    bytes.push_back(number + " (" + Hex(byte) + ")");
    // Tells a byte that the scene replaced with a space from one that reaches the terminal.
    // `shown` may be shorter than `text`, hence the bound; a byte past its end counts as reaching
    // callers.
    if (i < shown.size() && shown[i] == ' ') {
      spaced.push_back(number);
    } else if (byte == 0) {
      glyphs.push_back("a blank");
    } else {
      glyphs.push_back("\"" + Utf8(Cp437ToUnicode(byte)) + "\"");
      // Once set it stays set, since the remark on control codes is said once for all the glyphs.
      // A zero byte takes the branch above and does not set it.
      controls = controls || byte < 0x20 || byte == 0x7F;
    }
  }
  if (bytes.empty()) return "";
  std::string out = (bytes.size() == 1 ? "byte " : "bytes ") + Listed(bytes) +
                    (bytes.size() == 1 ? " is" : " are") + " not printable ASCII: ";
  std::vector<std::string> said;
  // When all the reported bytes became spaces, the sentence needs no numbers; otherwise it names
  // them. With bytes 3 and 5 reported and 5 alone a space, this gives "the scene writes byte 5 as
  // a space", and what callers see of byte 3 follows after a semicolon.
  if (!spaced.empty()) {
    said.push_back("the scene writes " +
                   (spaced.size() == bytes.size()
                        ? std::string(spaced.size() == 1 ? "it as a space" : "them as spaces")
                        : (spaced.size() == 1 ? "byte " : "bytes ") + Listed(spaced) +
                              (spaced.size() == 1 ? " as a space" : " as spaces")));
  }
  if (!glyphs.empty()) {
    said.push_back(
        "callers see " + Listed(glyphs) + " (the terminal's code page 437" +
        (controls ? ", or nothing where the terminal takes a byte as a control code)" : ")"));
  }
  std::string joined;
  for (const std::string& part : said) joined += (joined.empty() ? "" : "; ") + part;
  return out + joined;
}

// Call it with a length of at least kNameWidth: a shorter one would also be said to run into the
// heading.
std::string NameTouches(std::size_t length) {
  return "is " + std::to_string(length) + " characters long: " +
         (length == kNameWidth ? "its last letter touches \"Calling From\", with no space between"
                               : "it runs into \"Calling From\"");
}

void Add(CheckReport& report, std::vector<Hazard> found) {
  for (Hazard& hazard : found) {
    if (hazard.Problem) {
      report.Problems.push_back(std::move(hazard));
    } else {
      report.Notes.push_back(hazard.Where + ": " + hazard.What);
    }
  }
}

void AddProblem(CheckReport& report, std::string where, std::string what) {
  report.Problems.push_back({std::move(where), std::move(what), true});
}

std::string EveryRunEnds(std::string_view message, ActionPlace action) {
  std::string out =
      "every run ends with \"" + std::string(message) + "\" at " + FailureAddress(action);
  if (const auto advice = AdviceFor(message, action)) out += " (" + std::string(*advice) + ")";
  return out;
}

void CompareWritten(const std::string& where, std::string_view what, std::string_view file,
                    std::string_view expected, std::size_t first_row, std::size_t last_row,
                    CheckReport& report, std::string_view older) {
  if (file == expected) return;
  // This must come before the prefix test: an empty text is a prefix of any other, so it would be
  // reported there as cut short at 0 bytes.
  if (file.empty()) {
    AddProblem(report, where,
               std::string(what) +
                   " is empty: callers see nothing; a write cut short leaves it so (a full disk, "
                   "say): free space, and the next recorded run writes it afresh");
    return;
  }
  if (expected.starts_with(file)) {
    AddProblem(report, where,
               std::string(what) + " is cut short: it holds " + std::to_string(file.size()) +
                   " of the " + std::to_string(expected.size()) +
                   " bytes that Keldrix.dat gives, so callers see part of it; a write cut short "
                   "leaves it so (a full disk, say): free space, and the next recorded run "
                   "writes it afresh");
    return;
  }
  const std::vector<std::string_view> have = CrLfLinesOf(file);
  const std::vector<std::string_view> want = CrLfLinesOf(expected);
  // Equal line counts let the one bound, want.size(), serve both lists in the loop. When the rows
  // agree, the difference lies outside `first_row` to `last_row`: callers are shown correctly, so
  // it is a note and not a problem.
  bool rows_same = have.size() == want.size();
  for (std::size_t i = first_row; rows_same && i <= last_row && i < want.size(); ++i) {
    rows_same = have[i] == want[i];
  }
  if (rows_same) {
    report.Notes.push_back(where + ": " + std::string(what) +
                           " shows the callers of Keldrix.dat, but not as the BBS name on line 1 "
                           "of KELDRIX.CFG gives it now: the next recorded run writes it anew");
    return;
  }
  if (older.empty()) {
    older =
        "it is older than the history (a run that recorded a caller failed before it was "
        "written, or another program wrote it), so callers see an old list; the next run that "
        "writes it mends it, and a failure report says why it was not written";
  }
  AddProblem(report, where,
             std::string(what) +
                 " does not show the callers that Keldrix.dat holds: " + std::string(older));
}

namespace {

// The history as the last run left it, as slots that give the scene keldrix wrote then: the
// rows show records 10 down to 1, the caller of that run (record 10) on top.
HistorySlots SlotsOfHistory(std::string_view history) {
  HistorySlots slots{};
  slots[0] = ReadRecord(history, kHistoryRecords).Record;
  // Slot 2 takes record 1 and slot 10 takes record 9; slot 1 keeps the value it was initialised
  // with.
  for (std::size_t slot = 2; slot <= kHistoryRecords; ++slot) {
    slots[slot] = ReadRecord(history, slot - 1).Record;
  }
  return slots;
}

}  // namespace

std::string SceneOfHistory(std::string_view history, std::string_view bbs_name) {
  std::string scene;
  for (const std::string& line : BuildRipScene(SlotsOfHistory(history), bbs_name)) {
    scene += line + "\r\n";
  }
  return scene;
}

HistoryNow ReadHistoryNow() {
  WholeFile history;
  // A missing file and a failed read end alike, with Known false, so test Known before using
  // Bytes.
  if (ReadWholeFile(kHistoryFileName, kHistoryBytes, &history) != FileErrorKind::kNone) return {};
  return {true, history.Bytes};
}

}  // namespace keldrix::view
