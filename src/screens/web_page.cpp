#include "screens/web_page.h"

#include "history/caller_record.h"
#include "history/caller_text.h"
#include "history/history_file.h"
#include "platform/directory.h"
#include "scene/rip_scene.h"
#include "textfile/host_file.h"
#include "textfile/json_text.h"
#include "textfile/leftovers.h"
#include "textfile/try_file.h"

namespace keldrix {
namespace {

// What comes before the title in every page. The policy lets the page load nothing but its own
// style and pictures from its own place, so that even markup that got into it could run nothing
// and fetch nothing.
constexpr std::string_view kPageStart =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; "
    "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

// The scene's colours: a yellow title, white names, light green "Calling From", light red
// places, yellow speeds, light cyan "Bps". The picture is 640 by 350 pixels, shown 4:3 as a
// caller's screen shows it; cells keep a field's spaces.
constexpr std::string_view kStyle =
    "<style>\n"
    "body{margin:0;padding:16px;background:#000;color:#fff;font-family:monospace;"
    "font-size:16px}\n"
    "h1{margin:0 0 16px;color:#ff5;font-size:20px;font-weight:normal}\n"
    "img{display:block;width:100%;max-width:640px;height:auto;aspect-ratio:4/3;"
    "margin:0 0 16px}\n"
    "table{border-collapse:collapse}\n"
    "th,td{padding:2px 8px;height:1.2em;text-align:left;white-space:pre;font-weight:normal}\n"
    "th:nth-child(2){color:#5f5}\n"
    "th:nth-child(3){color:#5ff}\n"
    "td:nth-child(2){color:#f55}\n"
    "td:nth-child(3){color:#ff5}\n"
    "th:nth-child(3),td:nth-child(3){text-align:right}\n"
    "a{color:#5ff}\n"
    "</style>\n";

constexpr std::string_view kTableStart =
    "<table>\n"
    "<thead><tr><th scope=\"col\">Name</th><th scope=\"col\">Calling From</th>"
    "<th scope=\"col\">Bps</th></tr></thead>\n"
    "<tbody>\n";

constexpr std::string_view kPageEnd =
    "</tbody>\n"
    "</table>\n"
    "<p>These callers as data: <a href=\"lastten.json\">lastten.json</a></p>\n"
    "</body>\n"
    "</html>\n";

// `name` in `directory`, as an absolute path of the platform's own form.
std::string InDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return AbsolutePath(path + std::string(name));
}

}  // namespace

std::string HistoryJson(std::string_view history) {
  std::string out = "[\n";
  for (std::size_t row = 1; row <= kHistoryRecords; ++row) {
    const std::size_t number = kHistoryRecords + 1 - row;
    const CallerRecord record = HistoryRecord(history, number);
    const bool empty = IsEmptyRecord(record);
    auto field = [&](std::string_view bytes_of_field) {
      return empty ? JsonString("") : CallerJson(bytes_of_field);
    };
    out +=
        "  {\"record\": " + std::to_string(number) + ", \"empty\": " + (empty ? "true" : "false") +
        ", \"name\": " + field(FieldBytes(record.CallerName)) +
        ", \"location\": " + field(FieldBytes(record.CallingFrom)) +
        ", \"speed\": " + field(FieldBytes(record.Bps)) + (row < kHistoryRecords ? "},\n" : "}\n");
  }
  return out + "]\n";
}

std::string BuildWebPage(std::string_view history, std::string_view bbs_name, bool picture) {
  const std::string title = std::string(kTitleStart) + CallerHtml(bbs_name);
  std::string page(kPageStart);
  page += "<title>";
  page += title;
  page += "</title>\n";
  page += kStyle;
  page += "</head>\n<body>\n<h1>";
  page += title;
  page += "</h1>\n";
  if (picture) {
    // The size given stretches the picture to 4:3 where the style is not applied too.
    page += "<img src=\"";
    page += kWebPictureName;
    page +=
        "\" width=\"640\" height=\"480\" alt=\"The last ten callers as a RIP terminal shows "
        "them\">\n";
  }
  page += kTableStart;
  for (std::size_t number = kHistoryRecords; number >= 1; --number) {
    const CallerRecord record = HistoryRecord(history, number);
    if (IsEmptyRecord(record)) {
      page += "<tr><td></td><td></td><td></td></tr>\n";
      continue;
    }
    page += "<tr><td>";
    page += CallerHtml(FieldBytes(record.CallerName));
    page += "</td><td>";
    page += CallerHtml(FieldBytes(record.CallingFrom));
    page += "</td><td>";
    page += CallerHtml(FieldBytes(record.Bps));
    page += "</td></tr>\n";
  }
  page += kPageEnd;
  return page;
}

FileErrorKind WriteWebPage(const ConfigLines& config, std::string_view directory,
                           WebPageWritten* written) {
  // The page shows the ten records; what follows them in the file is never read.
  WholeFile history;
  written->Failed = WebFile::kHistory;
  const FileErrorKind read = ReadWholeFile(kHistoryFileName, kHistoryBytes, &history);
  if (read != FileErrorKind::kNone) return read;
  written->JsonPath = InDirectory(directory, kWebJsonName);
  written->PagePath = InDirectory(directory, kWebPageName);
  HostFile picture;
  written->Picture =
      OpenHostFileToRead(InDirectory(directory, kWebPictureName), &picture) == FileErrorKind::kNone;
  CloseHostFile(picture);
  const std::string folder(directory);
  RemoveLeftTemporaries(folder, kWebJsonName);
  RemoveLeftTemporaries(folder, kWebPageName);
  written->Failed = WebFile::kJson;
  const FileErrorKind kind =
      WriteWholeFile(written->JsonPath, Readers::kAnyone, HistoryJson(history.Bytes));
  if (kind != FileErrorKind::kNone) return kind;
  written->Failed = WebFile::kPage;
  return WriteWholeFile(written->PagePath, Readers::kAnyone,
                        BuildWebPage(history.Bytes, config.BbsName, written->Picture));
}

}  // namespace keldrix
