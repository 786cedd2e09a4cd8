#include <string>
#include <vector>

#include "check.h"
#include "check_common.h"
#include "failure/messages.h"
#include "history/caller_text.h"
#include "history/history_file.h"
#include "history_list.h"
#include "platform/system.h"
#include "textfile/cp437.h"
#include "textfile/try_file.h"
#include "view_files.h"

namespace keldrix::view {
namespace {

// True when `text` holds a byte over 0x7F and is UTF-8 throughout, with no control character
// of either kind: a name typed in UTF-8 that reached the history byte for byte, and safe to
// show as it is. Code page 437 text seldom is: its letters are single bytes over 0x7F, which
// UTF-8 never leaves alone.
bool LooksLikeUtf8(std::string_view text) {
  bool multibyte = false;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char read = DecodeUtf8(text, i);
    // Strict UTF-8 (no overlong form, surrogate or value past U+10FFFF), and no C0, DEL or C1.
    if (!read.WellFormed || read.Code < 0x20 || (read.Code >= 0x7F && read.Code <= 0x9F)) {
      return false;
    }
    multibyte = multibyte || read.Length > 1;
    i += read.Length;
  }
  return multibyte;
}

// Where the sysop reads how to start the history afresh: on Windows the guide of the zip, which
// holds no source tree.
std::string_view ResetGuide() {
  return BuiltForWindows() ? "README-WINDOWS.txt, \"Starting the history afresh\""
                           : "docs/logon.md, \"Resetting the history\"";
}

}  // namespace

std::vector<Hazard> CheckRecord(std::size_t number, const CallerRecord& record) {
  std::vector<Hazard> hazards;
  if (IsEmptyRecord(record)) return hazards;
  const std::string where = "Keldrix.dat record " + std::to_string(number) + " (row " +
                            std::to_string(kHistoryRecords + 1 - number) + ")";
  struct Field {
    const char* What;
    std::string_view Bytes;
  };
  // Each without its trailing spaces.
  const Field fields[] = {{"name", StoredText(FieldBytes(record.CallerName))},
                          {"location", StoredText(FieldBytes(record.CallingFrom))},
                          {"speed", StoredText(FieldBytes(record.Bps))}};
  for (const Field& field : fields) {
    const std::string_view text = field.Bytes;
    const std::string shown = CallerText(text);
    const std::string seen = BytesSeen(text, shown);
    if (!seen.empty()) {
      hazards.push_back(
          {where, "in the " + std::string(field.What) + " " + ShownQuoted(shown) + ", " + seen,
           false});
    }
    if (const std::string_view code = DisplayCodeIn(text); !code.empty()) {
      hazards.push_back(
          {where, "the " + std::string(field.What) + " " + ShownQuoted(shown) + " holds " +
                      ShownQuoted(CallerText(code)) +
                      ", which a BBS that expands display codes in the files it shows (pipe "
                      "codes, @-codes, %-codes) takes as its own code where it shows the scene: "
                      "later callers see what the code stands for, or what it runs; the record "
                      "leaves the history after " +
                      std::to_string(number) +
                      (number == 1 ? " more recorded call" : " more recorded calls") +
                      ", or at once when the history is started afresh (" +
                      std::string(ResetGuide()) +
                      "); until then show callers the screens that keldrix-logon -t writes, "
                      "which hold no such codes, where the BBS expands them"});
    }
    if (LooksLikeUtf8(text)) {
      hazards.push_back({where,
                         "the " + std::string(field.What) + " " + ShownQuoted(shown) +
                             " looks like UTF-8 (\"" + CallerText(text) + "\"" +
                             ") read as code page 437: when the BBS writes its drop file "
                             "in UTF-8, run keldrix-logon with -u",
                         false});
    }
  }
  const std::string_view name = fields[0].Bytes;
  if (name.size() == kNameWidth && name.back() != '\0') {
    hazards.push_back({where,
                       "the name " + ShownQuoted(CallerText(name)) + " " + NameTouches(name.size()),
                       false});
  }
  const std::string_view from = fields[1].Bytes;
  if (from.size() > kLocationFits) {
    hazards.push_back({where,
                       "the location " + ShownQuoted(from) + " is " + std::to_string(from.size()) +
                           " characters long: from the 17th on, " +
                           ShownQuoted(from.substr(kLocationFits)) +
                           ", it is drawn over the \"At\" column",
                       false});
  }
  return hazards;
}

void CheckHistoryFile(CheckReport& report) {
  WholeFile history;
  const FileErrorKind read = ReadWholeFile(kHistoryFileName, kHistoryBytes, &history);
  if (read == FileErrorKind::kMissingFile) {
    report.Notes.push_back("there is no Keldrix.dat yet: the next run creates it");
    return;
  }
  if (read != FileErrorKind::kNone) {
    report.Notes.push_back("Keldrix.dat cannot be read: " + std::string(FileErrorText(read)));
    return;
  }
  if (history.Length != kHistoryBytes) {
    report.Notes.push_back("Keldrix.dat is " + std::to_string(history.Length) +
                           " bytes long, not 460");
  }
  for (std::size_t number = kHistoryRecords; number >= 1; --number) {
    Add(report, CheckRecord(number, ReadRecord(history.Bytes, number).Record));
  }
}

}  // namespace keldrix::view
