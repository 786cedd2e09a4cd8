/*
 * Reads the files in keldrix's directory and works out what callers and later runs will make of
 * them, collecting the findings in a CheckReport as problems and notes. CheckNode drives it: the
 * configuration comes first, because the BBS name and scene path it yields decide what the scene,
 * the screens and the user's access are checked against. The checks of a name, a record, a scene
 * or the ends of a path return lists of Hazard, which Add sorts by their Problem flag; the checks
 * of whole files and of permissions also write to the report themselves. For the title, the scene
 * and the screens, the expected bytes are built afresh from the configuration and the history,
 * then measured or compared.
 */
#include "check.h"

#include <algorithm>
#include <cstdio>

#include "caller_screens.h"
#include "failure/failure_advice.h"
#include "failure/failure_report.h"
#include "failure/run_failure.h"
#include "history/history_file.h"
#include "history_list.h"
#include "input/config_file.h"
#include "platform/files.h"
#include "record_fields.h"
#include "scene/rip_scene.h"
#include "scene_parse.h"
#include "scene_render.h"
#include "textfile/cp437.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"
#include "view_files.h"

namespace keldrix::view {

namespace {

std::string Quoted(std::string_view bytes) { return "\"" + ShownText(bytes) + "\""; }

std::string Hex(unsigned char byte) {
  // "0x0A" takes four characters and the ending zero, so five of the eight bytes are used.
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// The title as a terminal reads line 4 of the scene that this name gives.
std::string TitleSeen(std::string_view bbs_name) {
  const std::string line = BuildRipScene(HistorySlots{}, bbs_name)[3] + "\r\n";
  const ParsedScene parsed = ParseScene(line);
  // A line whose first command is not a text command has no title to show, so the caller gets "".
  if (parsed.Commands.empty() || parsed.Commands[0].Name != "@") return "";
  // Two numbers of two digits each, then the rest of the command as text. The result still begins
  // with kTitleStart, which CheckBbsName allows for when it counts the bytes of the name.
  const auto args = SplitArgs(parsed.Commands[0], {2, 2}, true);
  return args ? args->Text : "";
}

// The result is a view of the same bytes, so it must not outlive what `text` points at. Only
// spaces go: a zero byte at the end stays and counts towards the length.
std::string_view WithoutTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The last item is tested by position, so two items give "A and B" with no comma, and a single
    // item is returned as it is.
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// What callers see of the bytes of `text` that are not printable ASCII, said once for the whole
// text: "byte 3 (0xC3) is not printable ASCII: callers see ..." or "bytes 3 (0xC3) and 4
// (0xAB) are ...". `shown` is the text as the scene writes it, byte for byte: where it holds a
// space for a byte of `text`, the scene writes that byte as a space. Bytes in `skip` are left
// out (they are hazards of their own); "" when there are none.
std::string BytesSeen(std::string_view text, std::string_view shown, std::string_view skip = {}) {
  std::vector<std::string> bytes, glyphs, spaced;
  bool controls = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (IsPrintableAscii(byte) || skip.find(text[i]) != std::string_view::npos) continue;
    // Positions are given from 1: for the bytes 41 42 C3 the loop stops at i = 2 and writes "3
    // (0xC3)".
    const std::string number = std::to_string(i + 1);
    bytes.push_back(number + " (" + Hex(byte) + ")");
    // The byte is known not to be a space itself, as printable ASCII was passed over above, so a
    // space at the same place in `shown` can only be one put in its stead. Callers that pass the
    // same text twice therefore get no entry here.
    if (i < shown.size() && shown[i] == ' ') {
      spaced.push_back(number);
    } else if (byte == 0) {
      glyphs.push_back("a blank");
    } else {
      glyphs.push_back("\"" + Utf8(Cp437ToUnicode(byte)) + "\"");
      // Zero was dealt with above, so this marks 0x01 to 0x1F and 0x7F, which have a glyph in code
      // page 437 but may also act as control codes. One such byte is enough to change the closing
      // words for the whole list.
      controls = controls || byte < 0x20 || byte == 0x7F;
    }
  }
  if (bytes.empty()) return "";
  std::string out = (bytes.size() == 1 ? "byte " : "bytes ") + Listed(bytes) +
                    (bytes.size() == 1 ? " is" : " are") + " not printable ASCII: ";
  std::vector<std::string> said;
  if (!spaced.empty()) {
    // When every listed byte became a space, a pronoun is enough: "it as a space" or "them as
    // spaces". When others are drawn as glyphs, the numbers are needed: of bytes 3 and 7 with only
    // 7 replaced, this says "byte 7 as a space".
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
  // The two halves are joined by "; " only when both are there, so a text with one kind of byte
  // gets no stray separator.
  for (const std::string& part : said) joined += (joined.empty() ? "" : "; ") + part;
  return out + joined;
}

// A caller's name of `length` characters at x 50 reaches x 210, where "Calling From" begins.
std::string NameTouches(std::size_t length) {
  // Callers must pass kNameWidth or more. The test is for equality, so a shorter length would be
  // reported as running into the next column.
  return "is " + std::to_string(length) + " characters long: " +
         (length == kNameWidth ? "its last letter touches \"Calling From\", with no space between"
                               : "it runs into \"Calling From\"");
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// True when `text` holds a byte over 0x7F and is UTF-8 throughout, with no control character
// of either kind: a name typed in UTF-8 that reached the history byte for byte, and safe to
// show as it is. Code page 437 text seldom is: its letters are single bytes over 0x7F, which
// UTF-8 never leaves alone.
bool LooksLikeUtf8(std::string_view text) {
  bool multibyte = false;
  for (std::size_t i = 0; i < text.size();) {
    // The step below is the length of the character just read, so `i` stands on a first byte each
    // time round. A malformed sequence returns before its length is used.
    const Utf8Char read = DecodeUtf8(text, i);
    // Strict UTF-8 (no overlong form, surrogate or value past U+10FFFF), and no C0, DEL or C1.
    if (!read.WellFormed || read.Code < 0x20 || (read.Code >= 0x7F && read.Code <= 0x9F)) {
      return false;
    }
    multibyte = multibyte || read.Length > 1;
    i += read.Length;
  }
  // Plain ASCII ends here with false: it reads the same in either encoding, so there is nothing to
  // tell the sysop.
  return multibyte;
}

// An empty text does not count as all zero, so CheckScene goes on to its other tests for it.
bool AllZero(std::string_view text) {
  return !text.empty() && text.find_first_not_of('\0') == std::string_view::npos;
}

}  // namespace

// Tests the name as bytes and also as the title a terminal would draw from it. The tests are
// independent, so one name can give several hazards. A hazard given `false` as its last value
// becomes a note in the report.
std::vector<Hazard> CheckBbsName(std::string_view bbs_name, const SceneFonts& fonts) {
  std::vector<Hazard> hazards;
  const std::string where = "KELDRIX.CFG line 1";
  const std::size_t bar = bbs_name.find('|');
  std::size_t trailing = 0;
  // Counts the backslashes at the very end. They pair up from the left into escapes, so only an
  // odd count leaves one over to act on the bar that the scene puts after the name: "Den\" gives 1
  // and loses the bar, while "Den\\" gives 2 and shows one backslash.
  while (trailing < bbs_name.size() && bbs_name[bbs_name.size() - 1 - trailing] == '\\') {
    ++trailing;
  }
  const std::string title = TitleSeen(bbs_name);
  if (bar != std::string_view::npos) {
    hazards.push_back(
        {where, "the BBS name holds a vertical bar at byte " + std::to_string(bar + 1) +
                    ", which ends the title there: callers see " + Quoted(title) + ", and " +
                    Quoted(bbs_name.substr(bar + 1)) + " after it is read as RIPscrip commands"});
  }
  if (trailing % 2 == 1) {
    hazards.push_back(
        {where,
         "the BBS name ends in a backslash, which takes the vertical bar after it as text: "
         "callers see " +
             Quoted(title) +
             ", and the font is not set back to the 8 by 8 font, so every caller row is drawn "
             "in the triplex font"});
  }
  // Stops one short of the end, because an escape needs a second byte; a lone backslash in last
  // place belongs to the count above.
  for (std::size_t i = 0; i + 1 < bbs_name.size(); ++i) {
    if (bbs_name[i] != '\\') continue;
    if (bbs_name[i + 1] == '\\' || bbs_name[i + 1] == '!') {
      hazards.push_back({where,
                         "the BBS name holds " + Quoted(bbs_name.substr(i, 2)) + " at byte " +
                             std::to_string(i + 1) +
                             ", which a terminal reads as an escape: callers see only " +
                             Quoted(bbs_name.substr(i + 1, 1)),
                         false});
      // The second byte of the pair is used up and must not start another one. In "\\!" the pair
      // at byte 1 is reported and the loop goes on at the "!"; without this step "\!" would be
      // reported at byte 2 as well.
      ++i;
    }
  }
  // A line of the configuration ends at CR LF, so an LF by itself can be part of the name that was
  // read.
  const std::size_t lf = bbs_name.find('\n');
  if (lf != std::string_view::npos) {
    hazards.push_back(
        {where, "in the BBS name, byte " + std::to_string(lf + 1) +
                    " is an LF (0x0A), which ends the scene's line 4 there: the rest, " +
                    Quoted(bbs_name.substr(lf + 1)) +
                    " and the commands after it, is shown as plain text in the text window "
                    "below the scene"});
  }
  // Notepad saves UTF-8 with a byte-order mark, which a terminal shows as three glyphs.
  const bool bom = bbs_name.starts_with(kByteOrderMark);
  if (bom) {
    hazards.push_back({where,
                       "KELDRIX.CFG begins with a byte-order mark (0xEF 0xBB 0xBF), which Notepad "
                       "writes when it saves a file as UTF-8: callers see \"∩╗┐\" before the BBS "
                       "name in the title; save it as ANSI, or remove its first three bytes"});
  }
  // The mark has its own hazard, so its three bytes are taken off here to keep them from being
  // listed again. Byte numbers in the note then count from the first byte after the mark.
  const std::string_view name_bytes = bom ? bbs_name.substr(kByteOrderMark.size()) : bbs_name;
  // The name is passed as its own shown form, since the scene carries it byte for byte. The LF is
  // skipped because it was reported above.
  const std::string seen = BytesSeen(name_bytes, name_bytes, "\n");
  if (!seen.empty()) hazards.push_back({where, "in the BBS name, " + seen, false});
  // The title fits when no stroke reaches the bar's right border, as a terminal draws it.
  const long long right = kTitleLeft + StrokeTextRightEnd(title, fonts);
  if (right > kTitleRightmost) {
    // Finds how much of the name would fit by placing its characters one after another, starting
    // where the fixed start of the title ends.
    long long origin = kTitleLeft + StrokeTextWidth(kTitleStart, fonts);
    std::size_t fits = 0;
    // The second bound is needed because the title can hold fewer characters than the name: a bar
    // cuts it short and an escape turns two bytes into one.
    while (fits < bbs_name.size() && fits < title.size() - kTitleStart.size()) {
      const auto code = static_cast<unsigned char>(title[kTitleStart.size() + fits]);
      // What counts is how far the strokes of this character reach, not where the next one would
      // begin. A character whose strokes end at the limit still fits, even if its advance goes
      // beyond.
      if (StrokeCharRightEnd(code, origin, fonts) > kTitleRightmost) break;
      origin += StrokeAdvance(code, fonts);
      ++fits;
    }
    hazards.push_back({where,
                       "the BBS name is too long for the title bar: the title " + Quoted(title) +
                           " is " + std::to_string(right - kTitleLeft + 1) +
                           " pixels wide and runs " + std::to_string(right - kTitleRightmost) +
                           " pixels past the bar's right border; the first " +
                           std::to_string(fits) + " bytes of the name fit",
                       false});
  }
  return hazards;
}

namespace {

// Both characters after a pipe or a percent sign: two digits (a colour) or two capital letters.
bool IsCodeLetters(char a, char b) {
  // Both characters must be of the same kind: "|07" and "|CL" are codes, "|0A" and "|cl" are not.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  return (digit(a) && digit(b)) || (capital(a) && capital(b));
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The first display code of a BBS package that `text` forms, or "": a pipe code ('|' and two
// digits or two capitals: Mystic, Renegade, WWIV, ENiGMA½), an @-code ('@' up to the next '@',
// with no space between: Synchronet, PCBoard's macros), a PCBoard colour ("@X" and two hex
// digits), or an ENiGMA½ %-code ('%' and two digits or two capitals).
std::string_view DisplayCodeIn(std::string_view text) {
  // The shortest code is three bytes long, so the last two positions cannot start one. The code
  // that starts first in the text is returned, and later ones are not looked for.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const char c = text[i];
    if ((c == '|' || c == '%') && IsCodeLetters(text[i + 1], text[i + 2])) {
      return text.substr(i, 3);
    }
    if (c != '@') continue;
    // The colour form is tried before the general @-code because it has no closing "@": "@X1FBob"
    // gives "@X1F", which the search for a second "@" would miss.
    if ((text[i + 1] == 'X' || text[i + 1] == 'x') && i + 3 < text.size() && IsHex(text[i + 2]) &&
        IsHex(text[i + 3])) {
      return text.substr(i, 4);
    }
    const std::size_t end = text.find('@', i + 1);
    // Something must stand between the two signs, so "@@" is no code, and a space rules out
    // ordinary text such as "me @ home @ night". A mail address has a single "@" and finds no end,
    // whereas "a@home@b" gives "@home@".
    if (end != std::string_view::npos && end > i + 1 &&
        text.substr(i + 1, end - i - 1).find(' ') == std::string_view::npos) {
      return text.substr(i, end - i + 1);
    }
  }
  return {};
}

}  // namespace

// `number` counts from 1 as in the file, where the newest caller has the highest number but is
// shown on top: with ten records, record 10 is row 1 and record 3 is row 10 + 1 - 3 = 8. An empty
// record gives no hazards.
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
  const Field fields[] = {{"name", WithoutTrailingSpaces(View(record.CallerName))},
                          {"location", WithoutTrailingSpaces(View(record.CallingFrom))},
                          {"speed", WithoutTrailingSpaces(View(record.Bps))}};
  for (const Field& field : fields) {
    const std::string_view text = field.Bytes;
    // The form the scene writes is laid beside the raw bytes, which is how BytesSeen can tell a
    // byte replaced by a space from one drawn as a glyph.
    const std::string shown = CallerText(text);
    const std::string seen = BytesSeen(text, shown);
    if (!seen.empty()) {
      hazards.push_back(
          {where, "in the " + std::string(field.What) + " " + Quoted(shown) + ", " + seen, false});
    }
    // The search runs on the raw bytes of the field; only the quoted text in the message goes
    // through CallerText. Trailing spaces are gone by now, so they cannot become part of a code.
    if (const std::string_view code = DisplayCodeIn(text); !code.empty()) {
      hazards.push_back({where, "the " + std::string(field.What) + " " + Quoted(shown) + " holds " +
                                    Quoted(CallerText(code)) +
                                    ", which a BBS that expands display codes in the files it "
                                    "shows (pipe codes, @-codes, %-codes) takes as its own code "
                                    "where it shows the scene: later callers see what the code "
                                    "stands for, or what it runs (keldrix-logon -t writes the "
                                    "screens without such codes)"});
    }
    if (LooksLikeUtf8(text)) {
      hazards.push_back({where,
                         "the " + std::string(field.What) + " " + Quoted(shown) +
                             " looks like UTF-8 (\"" + CallerText(text) + "\"" +
                             ") read as code page 437: when the BBS writes its drop file "
                             "in UTF-8, run keldrix-logon with -u",
                         false});
    }
  }
  const std::string name = CallerText(View(record.CallerName));
  // A zero byte in last place is drawn as a blank, which leaves a gap before the next column, so
  // such a name is not reported.
  if (name.size() == kNameWidth && name.back() != '\0') {
    hazards.push_back({where, "the name " + Quoted(name) + " " + NameTouches(name.size()), false});
  }
  const std::string_view from = fields[1].Bytes;
  // The 17 in the message is written out and has to stay one more than kLocationFits. For a
  // location of 20 characters the quoted part is the last four.
  if (from.size() > kLocationFits) {
    hazards.push_back({where,
                       "the location " + Quoted(from) + " is " + std::to_string(from.size()) +
                           " characters long: from the 17th on, " +
                           Quoted(from.substr(kLocationFits)) +
                           ", it is drawn over the \"At\" column",
                       false});
  }
  return hazards;
}

// Checks a scene as it stands in the file, whoever wrote it. The renderer's notes give the lines
// it could not draw; the walk over the commands then follows the current font and knows each text
// by the column it starts in: title, name or location.
std::vector<Hazard> CheckScene(std::string_view name, std::string_view scene,
                               const SceneFonts& fonts) {
  std::vector<Hazard> hazards;
  const std::string file = ShownText(name);
  const ParsedScene parsed = ParseScene(scene);
  const RenderResult drawn = RenderScene(parsed, fonts);
  for (const std::string& note : drawn.NotDrawn) {
    // "line N: ..." becomes "<scene> line N" and the rest.
    const std::size_t colon = note.find(": ");
    hazards.push_back({file + " " + note.substr(0, colon),
                       "not part of the scene as keldrix writes it: " + note.substr(colon + 2)});
  }
  int font = 0;
  int rows_in_triplex = 0;
  int first_row_in_triplex = 0;
  for (const RipCommand& command : parsed.Commands) {
    if (command.Name == "Y") {
      // The first of the four numbers is the font. A command that does not split into four leaves
      // the font as it was.
      if (auto style = SplitArgs(command, {2, 2, 2, 2}, false)) font = style->Numbers[0];
      continue;
    }
    if (command.Name != "@") continue;
    auto args = SplitArgs(command, {2, 2}, true);
    if (!args) continue;
    const int x = args->Numbers[0], y = args->Numbers[1];
    const std::string& text = args->Text;
    const std::string where = file + " line " + std::to_string(command.Line);
    // Counts the texts outside the title's column that are drawn while a font other than 0 is set.
    // The count goes up only when the first two tests hold, and its old value 0 marks the first
    // such text, whose line the hazard names. This comes before the blank fields are skipped, so
    // they are counted too.
    if (font != 0 && x != kTitleLeft && rows_in_triplex++ == 0) {
      first_row_in_triplex = command.Line;
    }
    if (AllZero(text)) continue;  // the field of an empty record: a row of blanks
    // The file already holds what the terminal gets, so text and shown form are the same and no
    // byte is reported as written as a space.
    const std::string seen = BytesSeen(text, text);
    if (!seen.empty()) {
      hazards.push_back({where, "in the text " + Quoted(text) + ", " + seen, false});
    }
    // Texts in a file are not bound to the width of a record's field, so longer names are possible
    // here and get the other wording of NameTouches.
    if (x == kNameLeft && text.size() >= kNameWidth) {
      hazards.push_back(
          {where, "the name " + Quoted(text) + " " + NameTouches(text.size()), false});
    }
    if (x == kTitleLeft && y == kTitleTop) {
      const long long right = kTitleLeft + StrokeTextRightEnd(text, fonts);
      if (right > kTitleRightmost) {
        hazards.push_back({where,
                           "the title " + Quoted(text) + " is " +
                               std::to_string(right - kTitleLeft + 1) + " pixels wide and runs " +
                               std::to_string(right - kTitleRightmost) +
                               " pixels past the title bar's right border",
                           false});
      }
    }
    if (x == kLocationLeft && text.size() > kLocationFits) {
      hazards.push_back({where,
                         "the location " + Quoted(text) + " is " + std::to_string(text.size()) +
                             " characters long: from the 17th on, " +
                             Quoted(std::string_view(text).substr(kLocationFits)) +
                             ", it is drawn over the \"At\" column",
                         false});
    }
  }
  // One hazard stands for all the rows, since a single missing font change causes them all.
  if (rows_in_triplex > 0) {
    hazards.push_back(
        {file + " line " + std::to_string(first_row_in_triplex),
         "the font is never set back to the 8 by 8 font after the title: " +
             std::to_string(rows_in_triplex) +
             " texts of the caller rows from here on are drawn in the triplex font and run into "
             "each other"});
  }
  return hazards;
}

std::string WrittenPath(std::string_view scene_path) {
  std::string path;
  std::size_t start = 0;
  // With `<=`, a path that ends in a separator goes round once more with an empty part, which adds
  // nothing; `start` then moves past the end and the loop stops. An empty path takes the same
  // single round and gives "".
  while (start <= scene_path.size()) {
    std::size_t end = scene_path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = scene_path.size();
    std::string_view part = scene_path.substr(start, end - start);
    // "." and ".." are directory steps and must keep their dots. Other names lose the spaces and
    // dots at their end: "C:\BBS \MENU.RIP. " becomes "C:\BBS\MENU.RIP". Separators are copied as
    // they were written, of either kind.
    if (part != "." && part != "..") {
      while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.remove_suffix(1);
    }
    path += part;
    if (end < scene_path.size()) path += scene_path[end];
    start = end + 1;
  }
  return path;
}

// Looks at the outer ends of the path only. Both hazards can come from one path, and an empty path
// gives none.
std::vector<Hazard> CheckScenePathEnds(std::string_view scene_path) {
  std::vector<Hazard> hazards;
  const std::string where = "KELDRIX.CFG line 2";
  if (!scene_path.empty() && scene_path.front() == ' ') {
    hazards.push_back({where, "the scene path " + Quoted(scene_path) +
                                  " begins with a space, which keldrix keeps: the first name of "
                                  "the path begins with it"});
  }
  if (!scene_path.empty() && scene_path.back() == ' ') {
    hazards.push_back({where, "the scene path " + Quoted(scene_path) +
                                  " ends in a space: keldrix drops the spaces and dots that end "
                                  "each name of a path, as Windows does, and writes the scene at " +
                                  Quoted(WrittenPath(scene_path))});
  }
  return hazards;
}

namespace {

// Takes the list by value so that problems can be moved out of it. Notes are flattened to a single
// "where: what" string. Each of the two lists keeps the order in which the hazards were found.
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

// How every run then ends: ` every run ends with "MESSAGE" at ADDRESS` and, when the failure
// table has it, what to do.
std::string EveryRunEnds(std::string_view message, std::uint16_t step, std::uint16_t action) {
  std::string out =
      "every run ends with \"" + std::string(message) + "\" at " + FailureAddress(step, action);
  if (const auto advice = AdviceFor(message, step, action))
    out += " (" + std::string(*advice) + ")";
  return out;
}

// What the BBS name's check and the scene's check are given when KELDRIX.CFG does not say it.
std::string Defaults(std::string_view bbs_name, std::string_view scene_path) {
  return "the BBS name \"" + std::string(bbs_name) + "\" and the scene path \"" +
         std::string(scene_path) + "\"";
}

// A line that KELDRIX.CFG lacks, read as keldrix reads it: `line` is 1 or 2, and `bbs_name` is
// what line 1 read when line 2 is the one missing.
Hazard MissingConfigLine(int line, std::string_view bbs_name) {
  const std::string address =
      FailureAddress(kStepReadConfig, line == 1 ? kActionReadBbsName : kActionReadScenePath);
  // Lines ended by LF alone are one line to keldrix: say that, not what follows from it.
  if (line == 2 && bbs_name.find('\n') != std::string_view::npos) {
    return {"KELDRIX.CFG",
            "its lines end in LF alone, which keldrix does not take as line ends: it reads the "
            "whole file as line 1, and every run ends with \"" +
                std::string(kInputPastEnd) + "\" at " + address +
                ", so callers never see a new scene; give it CR LF line ends (unix2dos "
                "KELDRIX.CFG, or sed -i 's/$/\\r/' KELDRIX.CFG)"};
  }
  return {"KELDRIX.CFG", "the file has no line " + std::to_string(line) +
                             ": every run ends with \"" + std::string(kInputPastEnd) + "\" at " +
                             address + " and callers never see a new scene"};
}

// The history as the last run left it, as slots that give the scene keldrix wrote then: the
// rows show records 10 down to 1, the caller of that run (record 10) on top.
HistorySlots SlotsOfHistory(std::string_view history) {
  HistorySlots slots{};
  // The run that wrote the scene held its new caller in slot 0 and the older records one slot
  // higher than they stand now, because the history was rotated afterwards.
  slots[0] = ReadRecord(history, kHistoryRecords).Record;
  // So today's record 1 goes to slot 2 and record 9 to slot 10. Slot 1 held the record that has
  // since dropped out of the history, and it stays zeroed.
  for (std::size_t slot = 2; slot <= kHistoryRecords; ++slot) {
    slots[slot] = ReadRecord(history, slot - 1).Record;
  }
  return slots;
}

std::vector<std::string_view> CrLfLinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    // A last line without CR LF still counts, while a CR LF at the very end adds no empty line:
    // "A\r\nB" and "A\r\nB\r\n" both give two lines. The views point into `text`, which must
    // outlive them.
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A file that keldrix or keldrix-logon writes whole, compared with what it would write now.
// `rows` are the indexes of the lines that show the callers; the others show the BBS name and
// fixed text. Says nothing when the file is what it would write.
void CompareWritten(const std::string& where, std::string_view what, std::string_view file,
                    std::string_view expected, std::size_t first_row, std::size_t last_row,
                    CheckReport& report) {
  if (file == expected) return;
  // This must come before the test for a cut file, because an empty text is the beginning of every
  // text and would be reported as 0 bytes of the whole.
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
  // A different number of lines already means the rows cannot be matched by index. With equal
  // counts, the bound on `want` in the loop also keeps `have` in range.
  bool rows_same = have.size() == want.size();
  // Both row indexes count from 0 and the last one is included.
  for (std::size_t i = first_row; rows_same && i <= last_row && i < want.size(); ++i) {
    rows_same = have[i] == want[i];
  }
  // The rows agree, so the difference lies elsewhere. Callers still see the right list, hence a
  // note and not a problem.
  if (rows_same) {
    report.Notes.push_back(where + ": " + std::string(what) +
                           " shows the callers of Keldrix.dat, but not as the BBS name on line 1 "
                           "of KELDRIX.CFG gives it now: the next recorded run writes it anew");
    return;
  }
  AddProblem(report, where,
             std::string(what) +
                 " does not show the callers that Keldrix.dat holds: it is older than the "
                 "history (a run that recorded a caller failed before it was written, or another "
                 "program wrote it), so callers see an old list; the next run that writes it "
                 "mends it, and a failure report says why it was not written");
}

// The history as it stands, or "" with Known false when it cannot be read.
struct HistoryNow {
  // Tells a history that could not be read from one that was read and is empty; both have no
  // bytes.
  bool Known = false;
  std::string Bytes;
};

HistoryNow ReadHistoryNow() {
  const WholeFile history = ReadWholeFile(kHistoryFileName, kHistoryBytes);
  // A missing file counts as not known too, so the comparisons with the history are left out
  // before the first run.
  if (history.Kind != FileErrorKind::kNone) return {};
  return {true, history.Bytes};
}

}  // namespace

// Returns the name and path that the later checks use. HasScenePath is false when keldrix would
// not get as far as a scene path, and CheckNode then leaves out the scene and the screens.
NodeConfig CheckConfigFile(const SceneFonts& fonts, CheckReport& report) {
  // The defaults hold until a line is read, so with no file at all the rest of the check runs on
  // what keldrix would create.
  NodeConfig config{std::string(kDefaultBbsName), std::string(kDefaultScenePath), true};
  DataFile file;
  const FileErrorKind opened = TryOpenDataFile(file, kConfigFileName, DataOpen::kRead);
  if (opened == FileErrorKind::kMissingFile) {
    report.Notes.push_back(
        "there is no KELDRIX.CFG here: this checks the default that keldrix would create, with " +
        Defaults(config.BbsName, config.ScenePath) +
        "; check is meant to run in the directory that holds keldrix's files (KELDRIX.CFG, "
        "Door.Sys and Keldrix.dat)");
  } else if (opened != FileErrorKind::kNone) {
    // keldrix then opens it to add the default lines, for reading and writing: that is refused
    // too, and the file is left as it is.
    config.HasScenePath = false;
    // Keeps CheckUserAccess from reporting the same file a second time.
    config.Unreadable = true;
    AddProblem(
        report, "KELDRIX.CFG",
        "the file cannot be read (" + FileKindText(opened) + "): " +
            EveryRunEnds(OpenFailureMessage(RunFile::kConfig, opened), kStepReadConfig, 0x22) +
            ", leaves it as it is and records no caller");
    return config;
  } else {
    // Counts the line being read, so that the handler knows which one failed: it is still 1 if the
    // first read throws, and 2 once the name has been read.
    int line = 1;
    try {
      config.BbsName = ReadTextLine(file);
      ++line;
      config.ScenePath = ReadTextLine(file);
    } catch (const RunFailure&) {
      config.HasScenePath = false;
      report.Problems.push_back(MissingConfigLine(line, config.BbsName));
      // The file exists but has no first line, so the default name put in above does not apply.
      if (line == 1) config.BbsName.clear();
    }
    // Both ways out of the reading come through here, so the file is closed after a failed read as
    // well.
    CloseDataFileAtOnce(file);
  }
  const bool lf_lines = !config.HasScenePath && config.BbsName.find('\n') != std::string::npos;
  if (!lf_lines) Add(report, CheckBbsName(config.BbsName, fonts));
  return config;
}

void CheckHistoryFile(CheckReport& report) {
  const WholeFile history = ReadWholeFile(kHistoryFileName, kHistoryBytes);
  // No history is the normal state before the first run, so this is a note.
  if (history.Kind == FileErrorKind::kMissingFile) {
    report.Notes.push_back("there is no Keldrix.dat yet: the next run creates it");
    return;
  }
  if (history.Kind != FileErrorKind::kNone) {
    report.Notes.push_back("Keldrix.dat cannot be read: " + FileKindText(history.Kind));
    return;
  }
  // A wrong length does not end the check: the records are still read from the bytes there are.
  if (history.Length != kHistoryBytes) {
    report.Notes.push_back("Keldrix.dat is " + std::to_string(history.Length) +
                           " bytes long, not 460");
  }
  // From the highest number down, so the report follows the rows of the scene from the top. The
  // loop ends when the count reaches 0, before the unsigned value could wrap round.
  for (std::size_t number = kHistoryRecords; number >= 1; --number) {
    Add(report, CheckRecord(number, ReadRecord(history.Bytes, number).Record));
  }
}

// Goes from the path to the file to its content, and leaves at the first thing that would stop
// keldrix from using the path at all. It expects a configuration whose scene path was read or is
// the default.
void CheckSceneFile(const NodeConfig& config, const SceneFonts& fonts, CheckReport& report) {
  const std::string& scene_path = config.ScenePath;
  const std::string where = "KELDRIX.CFG line 2";
  const std::string never_seen = " and callers never see a new scene";
  const std::string after_caller =
      "\" after recording the caller, and callers never see a new scene";
  // An empty result means that the path is accepted; otherwise it is the message that a run would
  // end with.
  const std::string_view refused = ScenePathFailure(scene_path);
  if (refused == kBadFileNameOrNumber) {
    AddProblem(report, where,
               "the scene path is empty: every run ends with \"" + std::string(refused) + "\"" +
                   never_seen);
    return;
  }
  if (!refused.empty()) {
    // A path refused only for its length has no such byte: it is said to be past the end.
    const std::size_t bad = std::min(ForbiddenPathByte(scene_path), scene_path.size());
    AddProblem(report, where,
               "the scene path holds " + Quoted(scene_path.substr(bad, 1)) + " at byte " +
                   std::to_string(bad + 1) + ": every run ends with \"" + std::string(refused) +
                   "\"" + never_seen);
    return;
  }
  Add(report, CheckScenePathEnds(scene_path));
  const WholeFile scene = ReadWholeFile(scene_path, kSceneReadLimit);  // as keldrix opens it
  const FileErrorKind read = scene.Kind;
  // Size is settled first, so that a file read only up to the limit is not taken for a whole
  // scene.
  if (SceneTooLarge(scene)) {
    report.Notes.push_back("the scene " + Quoted(scene_path) + " is not checked: " +
                           TooLargeText(scene.Length) + "; the next recorded run writes it anew");
  } else if (read == FileErrorKind::kNone) {
    Add(report, CheckScene(scene_path, scene.Bytes, fonts));
    const HistoryNow history = ReadHistoryNow();
    if (history.Known) {
      std::string expected;
      // The lines come without their ends, and the comparison is byte for byte, so CR LF is added
      // after each one, the last included.
      for (const std::string& line : BuildRipScene(SlotsOfHistory(history.Bytes), config.BbsName))
        expected += line + "\r\n";
      // Lines 5 to 15 hold the rows.
      CompareWritten(ShownText(scene_path), "the scene", scene.Bytes, expected, 4, 14, report);
    } else if (scene.Bytes.empty()) {
      // Without a history there is nothing to compare with, but an empty scene can still be
      // reported. The one-character expected text differs from the empty file, so CompareWritten
      // gets past its test for equality and stops at the one for emptiness.
      CompareWritten(ShownText(scene_path), "the scene", scene.Bytes, "-", 4, 14, report);
    }
  } else if (scene.Opened || read == FileErrorKind::kNotAFile) {
    AddProblem(report, where,
               "the scene path " + Quoted(scene_path) +
                   " names a directory or a device, not a file: every run ends with \"" +
                   std::string(kAccessError) + after_caller);
  } else if (read == FileErrorKind::kMissingPath) {
    AddProblem(report, where,
               "a directory of the scene path " + Quoted(scene_path) +
                   " does not exist: every run ends with \"" + std::string(kPathNotFound) +
                   after_caller);
  } else if (read == FileErrorKind::kMissingFile) {
    report.Notes.push_back("there is no scene at " + Quoted(scene_path) +
                           " yet: the next recorded run writes it");
  } else {
    report.Notes.push_back("the scene " + Quoted(scene_path) +
                           " cannot be read: " + FileKindText(read));
  }
}

void CheckScreenFiles(const NodeConfig& config, CheckReport& report) {
  std::string scene;
  // Leaves without a word, because CheckSceneFile, which CheckNode calls before this, reports a
  // path that is refused.
  if (!ScenePathFailure(config.ScenePath).empty() ||
      ResolvePath(config.ScenePath, &scene) != FileErrorKind::kNone) {
    return;
  }
  const HistoryNow history = ReadHistoryNow();
  const logon::CallerScreens screens = logon::BuildCallerScreens(history.Bytes, config.BbsName);
  struct Screen {
    const char* Extension;
    const char* What;
    // A reference into `screens`, which therefore has to stay alive as long as the table below.
    const std::string& Expected;
  };
  const Screen both[] = {{".ANS", "the ANSI screen", screens.Ansi},
                         {".ASC", "the text screen", screens.Ascii}};
  for (const Screen& screen : both) {
    const std::string path = logon::ScreenPath(scene, screen.Extension);
    const WholeFile file = ReadWholeFile(path, kLargestScene + 1);
    // No screen: keldrix-logon runs without -t; no directory: the scene's check says so.
    if (file.Kind == FileErrorKind::kMissingFile || file.Kind == FileErrorKind::kMissingPath) {
      continue;
    }
    if (file.Kind != FileErrorKind::kNone) {
      report.Notes.push_back(ShownText(path) + ": cannot be read: " + FileKindText(file.Kind));
      continue;
    }
    // With no history, `screens` was built from no records, so comparing with it would report
    // differences that mean nothing. The test stands after the read, so that a screen that cannot
    // be read is still noted.
    if (!history.Known) continue;
    // Lines 3 to 12 hold the rows.
    CompareWritten(ShownText(path), screen.What, file.Bytes, screen.Expected, 2, 11, report);
  }
}

namespace {

// Who the check is for, said once.
std::string UserNamed(const SystemUser& user) { return "the BBS's user " + ShownText(user.Name); }

}  // namespace

// Asks, file by file, whether this user could do what a run has to do, and names the message the
// run would end with. The two flags of AccessOf ask for reading and for writing. `missing` is
// shared by the calls, so it is used right after the call that returned kRefused.
void CheckUserAccess(const SystemUser& user, const NodeConfig& config, CheckReport& report) {
  std::string missing;
  const std::string who = UserNamed(user);
  // A first question just to learn whether this system can answer at all; if not, one note
  // replaces the checks below.
  if (AccessOf(user, ".", true, true, &missing) == UserAccess::kUnknown) {
    report.Notes.push_back("whether " + who +
                           " can read and write these files is not checked on this system");
    return;
  }
  // Root passes permission checks that would stop another user, so the answers below say little
  // about the account that really runs the BBS.
  if (user.Id == 0) {
    report.Notes.push_back(
        "this directory belongs to root: when the BBS runs keldrix as another user, name that "
        "user with --user NAME");
  }
  // The shared directory: keldrix-logon writes Door.Sys and its lock there, keldrix creates
  // Keldrix.dat.
  if (AccessOf(user, ".", true, true, &missing) == UserAccess::kRefused) {
    AddProblem(report, "this directory",
               who + " lacks " + ShownText(missing) +
                   " here: keldrix-logon cannot copy Door.Sys nor take its lock, and keldrix "
                   "cannot create its files; give the directory to that user (chown " +
                   ShownText(user.Name) + ")");
  }
  std::string native;
  // KELDRIX.CFG: read, or made by the first run.
  if (!config.Unreadable && ResolvePath(kConfigFileName, &native) == FileErrorKind::kNone &&
      AccessOf(user, native, true, false, &missing) == UserAccess::kRefused) {
    AddProblem(report, "KELDRIX.CFG",
               who + " cannot read it (" + ShownText(missing) + "): " +
                   EveryRunEnds(kAccessError, kStepReadConfig, 0x22) + " and leaves it as it is");
  }
  // Keldrix.dat: read and written by every recorded run.
  if (ResolvePath(kHistoryFileName, &native) == FileErrorKind::kNone) {
    const UserAccess access = AccessOf(user, native, true, true, &missing);
    if (access == UserAccess::kRefused) {
      const WholeFile history = ReadWholeFile(kHistoryFileName, kHistoryBytes);
      std::string ends;
      // Which permission is lacking decides how far a run gets, and so which step its failure
      // names. Without search permission, or with neither reading nor writing, it ends at the
      // first access to the file.
      if (missing == "read and write" || missing.starts_with("search")) {
        ends = EveryRunEnds(kAccessError, kStepAppendCaller, 0x01);
      } else if (missing == "write") {
        // A file that can be read but not written fails at the first write, and its length decides
        // which one that is. With nine records of 46 bytes it is 414 long, short of 460, so the
        // caller would be appended; a full file goes on to the rotation.
        ends = history.Length < kHistoryBytes
                   ? EveryRunEnds(kAccessError, kStepAppendCaller, 0x03)
                   : EveryRunEnds(kAccessError, kStepRotateHistory, 0xC1);
      } else {
        ends = "every run ends with \"" + std::string(kAccessError) + "\" while reading it";
      }
      AddProblem(report, "Keldrix.dat",
                 who + " cannot " + (missing.starts_with("search") ? "reach" : ShownText(missing)) +
                     " it: " + ends + "; no caller is recorded");
    }
  }
  // Keldrix.lck: keldrix-logon opens it for reading to take the lock.
  if (AccessOf(user, "Keldrix.lck", true, false, &missing) == UserAccess::kRefused) {
    AddProblem(report, "Keldrix.lck",
               who + " cannot read it (" + ShownText(missing) +
                   "): keldrix-logon ends with \"cannot lock the directory\" and runs nothing; "
                   "remove it or give it to that user");
  }
  // The scene, and the screens beside it: written by every recorded run.
  if (!config.HasScenePath || !ScenePathFailure(config.ScenePath).empty() ||
      ResolvePath(config.ScenePath, &native) != FileErrorKind::kNone) {
    return;
  }
  const UserAccess scene = AccessOf(user, native, false, true, &missing);
  if (scene == UserAccess::kRefused) {
    AddProblem(report, ShownText(native),
               who + " cannot write the scene (" + ShownText(missing) +
                   "): " + EveryRunEnds(kAccessError, kStepWriteRipScene, 0x02));
  }
  const std::size_t slash = native.find_last_of('/');
  // The slash is kept, so that a scene right under the root gives "/" and not an empty name:
  // "/bbs/menu.rip" gives "/bbs/", and a bare "menu.rip" gives ".".
  const std::string directory = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  // With both flags false the question is only whether the file is there. One screen of the two is
  // enough to show that keldrix-logon is run with -t here.
  const bool screens = AccessOf(user, logon::ScreenPath(native, ".ANS"), false, false, &missing) !=
                           UserAccess::kMissing ||
                       AccessOf(user, logon::ScreenPath(native, ".ASC"), false, false, &missing) !=
                           UserAccess::kMissing;
  // The scene beside keldrix's files is in the directory said above.
  if (directory != "." && (scene == UserAccess::kMissing || screens) &&
      AccessOf(user, directory, false, true, &missing) == UserAccess::kRefused) {
    AddProblem(report, ShownText(directory),
               who + " cannot write the scene's directory (" + ShownText(missing) + "): " +
                   (scene == UserAccess::kMissing
                        ? EveryRunEnds(kAccessError, kStepWriteRipScene, 0x02)
                        : std::string("keldrix-logon -t cannot write the screens beside the "
                                      "scene")));
  }
}

// The configuration has to be checked first, as the other steps use what it returns. The scene
// comes before the screens, which rely on it to report a bad path. A null `user` leaves out the
// access check, while the rest of the report is the same.
CheckReport CheckNode(const SceneFonts& fonts, const SystemUser* user) {
  CheckReport report;
  const NodeConfig config = CheckConfigFile(fonts, report);
  CheckHistoryFile(report);
  if (config.HasScenePath) {
    CheckSceneFile(config, fonts, report);
    CheckScreenFiles(config, report);
  }
  if (user != nullptr) CheckUserAccess(*user, config, report);
  return report;
}

}  // namespace keldrix::view
