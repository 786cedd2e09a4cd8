// What the parts of keldrix-view's check share: how it quotes and counts what callers see, how
// it adds what it finds to the report, and the comparison of a file that keldrix or
// keldrix-logon writes whole with what it would write now.
#ifndef KELDRIX_TOOLS_VIEW_CHECK_COMMON_H_
#define KELDRIX_TOOLS_VIEW_CHECK_COMMON_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "failure/actions.h"

namespace keldrix::view {

// Bytes of a node's files in double quotes, as callers see them (ShownText): for check's
// lines, unlike the log line's Quoted, which escapes.
std::string ShownQuoted(std::string_view bytes);

// What callers see of the bytes of `text` that are neither printable ASCII nor letters of code
// page 437 (accented letters, which callers expect to see), said once for the whole text: "byte 3
// (0xC3) is not printable ASCII: callers see ..." or "bytes 3 (0xC3) and 4 (0xAB) are ...". `shown`
// is the text as the scene writes it, byte for byte: where it holds a space for a byte of `text`,
// the scene writes that byte as a space. Bytes in `skip` are left out (they are hazards of their
// own); "" when there are none.
std::string BytesSeen(std::string_view text, std::string_view shown, std::string_view skip = {});

// A caller's name of `length` characters at x 50 reaches x 210, where "Calling From" begins.
std::string NameTouches(std::size_t length);

// Each hazard as a problem or a note of the report.
void Add(CheckReport& report, std::vector<Hazard> found);
void AddProblem(CheckReport& report, std::string where, std::string what);

// How every run then ends: `every run ends with "MESSAGE" at ADDRESS` and, when the failure
// table has it, what to do.
std::string EveryRunEnds(std::string_view message, ActionPlace action);

// A file that keldrix or keldrix-logon writes whole, compared with what it would write now.
// Lines `first_row` to `last_row` (from 0) show the callers; the others show the BBS name and
// fixed text. Says nothing when the file is what it would write. `older`, when given, says why
// a file that shows other callers is older than the history.
void CompareWritten(const std::string& where, std::string_view what, std::string_view file,
                    std::string_view expected, std::size_t first_row, std::size_t last_row,
                    CheckReport& report, std::string_view older = {});

// What keldrix-logon -t writes when the screens are older than the history while the scene is
// not: a caller recorded since by a run without -t.
inline constexpr std::string_view kScreensOlderThanTheScene =
    "it is older than the history, while the scene is not: a caller was recorded since by a run "
    "that does not write the screens (keldrix run by hand, or keldrix-logon without -t), so "
    "callers without RIPscrip see an old list; the next call through keldrix-logon -t writes it "
    "anew";

// The scene that keldrix writes from the history `history` (its bytes) and the BBS name.
std::string SceneOfHistory(std::string_view history, std::string_view bbs_name);

// The history as it stands, or "" with Known false when it cannot be read.
struct HistoryNow {
  bool Known = false;
  std::string Bytes;
};
HistoryNow ReadHistoryNow();

}  // namespace keldrix::view

#endif  // KELDRIX_TOOLS_VIEW_CHECK_COMMON_H_
