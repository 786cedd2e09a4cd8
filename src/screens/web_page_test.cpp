/*
 * Checks the callers' web page and its JSON listing against text written out by hand, working on
 * history bytes in memory and writing no files. The tests build the history from 46-byte records,
 * oldest first, and pass it straight to BuildWebPage or HistoryJson. Since the output runs newest
 * first, the last record laid down is the first row expected. The expected text repeats the page's
 * markup and style instead of using the program's constants, so a change to the page has to be
 * made here as well.
 */
#include "screens/web_page.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_util.h"

namespace keldrix {
namespace {

using ::keldrix::testing::StoredRecord;

// The whole page once: the title, the picture, the table of ten rows newest first, the link to
// the JSON; every caller field and the BBS name as CallerHtml writes them.
TEST(WebPageTest, ThePageOfAHistory) {
  // Eight zero records put the two callers at records 9 and 10. StoredRecord takes the speed
  // before the location, while the page shows it last, so "2400" moves to the third cell. Leading
  // spaces of a name are kept, the byte 82 becomes an e with an acute accent, and ESC becomes a
  // space.
  const std::string history = std::string(8 * 46, '\0') +
                              StoredRecord("<svg onload=alert()>", "<b>", "\"><img src=x>") +
                              StoredRecord("  Jos\x82 & Ann", "2400", "O'Hare\x1b[2J");
  const std::string start =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src "
      "'self'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>The Last Ten Callers To Bob&#39;s &lt;BBS&gt; &amp; \xC3\xA9 </title>\n"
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
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<h1>The Last Ten Callers To Bob&#39;s &lt;BBS&gt; &amp; \xC3\xA9 </h1>\n";
  const std::string picture =
      "<img src=\"lastten.png\" width=\"640\" height=\"480\" alt=\"The last ten callers as a RIP "
      "terminal shows them\">\n";
  std::string rest =
      "<table>\n"
      "<thead><tr><th scope=\"col\">Name</th><th scope=\"col\">Calling From</th>"
      "<th scope=\"col\">Bps</th></tr></thead>\n"
      "<tbody>\n"
      "<tr><td>  Jos\xC3\xA9 &amp; Ann</td><td>O&#39;Hare [2J</td><td>2400</td></tr>\n"
      "<tr><td>&lt;svg onload=alert()&gt;</td><td>&quot;&gt;&lt;img src=x&gt;</td>"
      "<td>&lt;b&gt;</td></tr>\n";
  // Records 8 down to 1 hold only zeros, so each gives a row of three empty cells.
  for (int i = 0; i < 8; ++i) rest += "<tr><td></td><td></td><td></td></tr>\n";
  rest +=
      "</tbody>\n"
      "</table>\n"
      "<p>These callers as data: <a href=\"lastten.json\">lastten.json</a></p>\n"
      "</body>\n"
      "</html>\n";
  // The control byte 07 is shown as a space and the two spaces after it are dropped as padding,
  // which is why the title and heading expected above end in exactly one space.
  const std::string bbs = "Bob's <BBS> & \x82\x07  ";
  EXPECT_EQ(BuildWebPage(history, bbs, true), start + picture + rest);
  // Without the picture, the page is the same but for its line.
  EXPECT_EQ(BuildWebPage(history, bbs, false), start + rest);
}

// Every record the history does not reach, whole, is an empty row; what follows the tenth
// record is never shown.
TEST(WebPageTest, RecordsPastTheEndAreEmptyRows) {
  // The tenth record ends at byte 460, where "Eleventh" begins. If it were taken for the newest,
  // "Newest" would no longer be the first row.
  const std::string ten_and_more = std::string(9 * 46, '\0') +
                                   StoredRecord("Newest", "300", "Here") +
                                   StoredRecord("Eleventh", "1", "x");
  // 46 + 13 = 59 bytes: record 1 is whole and record 2 has only the first 13 bytes of its name.
  // Those are enough to make it a caller and not an empty row.
  const std::string short_file = StoredRecord("Oldest", "9600", "There") + "Half a record";
  struct Case {
    const char* What;
    std::string History;
    std::string Rows;
  };
  const std::string empty = "<tr><td></td><td></td><td></td></tr>\n";
  std::string eight_empty;
  for (int i = 0; i < 8; ++i) eight_empty += empty;
  const std::string nine_empty = eight_empty + empty;
  const Case kCases[] = {
      {"no history", "", nine_empty + empty},
      {"an eleventh record", ten_and_more,
       "<tr><td>Newest</td><td>Here</td><td>300</td></tr>\n" + nine_empty},
      // The half record's missing bytes read as zeros, which are shown as spaces.
      {"a record and a half", short_file,
       eight_empty + "<tr><td>Half a record       </td><td>" + std::string(20, ' ') +
           "</td><td>      </td></tr>\n<tr><td>Oldest</td><td>There</td><td>9600</td></tr>\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.What);
    const std::string page = BuildWebPage(c.History, "BBS", false);
    // 8 is the length of the marker with its LF, so the comparison starts at the first row and
    // leaves the head of the page to the test above.
    const std::size_t start = page.find("<tbody>\n") + 8;
    const std::string rows = page.substr(start, page.find("</tbody>") - start);
    EXPECT_EQ(rows, c.Rows);
  }
}

TEST(HistoryJsonTest, ShowsFieldsAsTheSceneDoes) {
  std::string file = StoredRecord("Esc\x1B[2J \"Q\" \\", "\x82", "Caf\xE9\x7F");
  file += std::string(5, '\0');  // record 2 cut short, all zeros: empty
  const std::string listing = HistoryJson(file);
  // Cuts the listing after the LF that ends record 2's line, so the opening bracket and the nine
  // empty records are compared in one piece.
  EXPECT_EQ(
      listing.substr(0, listing.find('\n', listing.find("\"record\": 2")) + 1),
      "[\n"
      "  {\"record\": 10, \"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"},\n"
      "  {\"record\": 9, \"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"},\n"
      "  {\"record\": 8, \"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"},\n"
      "  {\"record\": 7, \"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"},\n"
      "  {\"record\": 6, \"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"},\n"
      "  {\"record\": 5, \"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"},\n"
      "  {\"record\": 4, \"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"},\n"
      "  {\"record\": 3, \"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"},\n"
      "  {\"record\": 2, \"empty\": true, \"name\": \"\", \"location\": \"\", \"speed\": \"\"},\n");
  // The comma in the search text matters: without it, the line of record 10 would be found first.
  EXPECT_EQ(listing.substr(listing.find("  {\"record\": 1,")),
            "  {\"record\": 1, \"empty\": false, \"name\": \"Esc [2J \\\"Q\\\" \\\\\", "
            "\"location\": \"CafΘ \", \"speed\": \"é\"}\n]\n");
}

// A caller named "</script>" must not end the script block of the web page that holds the
// listing: "<", ">" and "&" are written as \u escapes, which every JSON reader takes back.
TEST(HistoryJsonTest, EscapesMarkup) {
  // The slash needs no escape once the "<" before it has one. The three arguments each carry
  // different markup, so a field that skipped the escaping would show.
  const std::string listing = HistoryJson(StoredRecord("</script>&x", "a&b", "<b>"));
  EXPECT_EQ(listing.substr(listing.find("  {\"record\": 1,")),
            "  {\"record\": 1, \"empty\": false, \"name\": \"\\u003c/script\\u003e\\u0026x\", "
            "\"location\": \"\\u003cb\\u003e\", \"speed\": \"a\\u0026b\"}\n]\n");
}

}  // namespace
}  // namespace keldrix
