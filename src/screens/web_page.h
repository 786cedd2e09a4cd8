// The last ten callers on the board's web page: a page that any browser shows without script,
// and the same callers as JSON beside it, written into a directory that a web server serves.
// Both show only what the history holds: the callers that were recorded, as the scene shows
// them. The layout is in docs/logon.md.
#ifndef KELDRIX_SCREENS_WEB_PAGE_H_
#define KELDRIX_SCREENS_WEB_PAGE_H_

#include <string>
#include <string_view>

#include "input/config_file.h"
#include "platform/files.h"

namespace keldrix {

// The names of the page's files in its directory. The picture is the scene as keldrix-view
// draws it; the page shows it when it is there, and never writes it.
inline constexpr std::string_view kWebPageName = "index.html";
inline constexpr std::string_view kWebJsonName = "lastten.json";
inline constexpr std::string_view kWebPictureName = "lastten.png";

// The ten records of `history` (the bytes of Keldrix.dat; a record the bytes do not reach is
// empty) newest first as JSON: an array of ten objects, each with the record's number
// ("record", 10 down to 1), whether it is empty ("empty": 46 bytes of value 0, or not in the
// file) and its "name", "location" and "speed" as the scene shows them (CallerJson; "" for an
// empty record). Ends in LF.
std::string HistoryJson(std::string_view history);

// The page of the history `history` under the BBS's name: the scene's title, then with
// `picture` the picture kWebPictureName shown in the 4:3 shape of a caller's screen, then a
// table of the ten callers newest first (an empty record an empty row), every field through
// CallerHtml. UTF-8, LF line ends, no script and nothing from outside its directory.
std::string BuildWebPage(std::string_view history, std::string_view bbs_name, bool picture);

// The files that writing the page reads or writes.
enum class WebFile {
  kHistory,  // Keldrix.dat, read
  kJson,     // lastten.json, written
  kPage,     // index.html, written
};

// Where the page went, and when it could not be written, the file that failed.
struct WebPageWritten {
  std::string JsonPath;
  std::string PagePath;
  bool Picture = false;                // the page shows the picture
  WebFile Failed = WebFile::kHistory;  // when the result is not kNone
};

// Reads the history from Keldrix.dat in the current directory and writes lastten.json, then
// index.html, into `directory` (an absolute path of the host system), each through a new file
// put in place of the old one, readable by anyone. The page shows the picture when
// kWebPictureName in `directory` is a regular file. Returns kNone when both were written;
// otherwise what stopped it at the file `written->Failed`.
FileErrorKind WriteWebPage(const ConfigLines& config, std::string_view directory,
                           WebPageWritten* written);

}  // namespace keldrix

#endif  // KELDRIX_SCREENS_WEB_PAGE_H_
