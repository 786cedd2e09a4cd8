// The one table of failure addresses: what each report tells the sysop to do, and the address
// tables of docs/formats.md and the manual page, which must be the table's own. Run with
// KELDRIX_UPDATE_DOCS=1 to write the table into both documents.
#include "failure/failure_advice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "testing/test_util.h"

namespace keldrix {
namespace {

using ::keldrix::testing::ReadFileBytes;
using ::keldrix::testing::WriteFileBytes;

TEST(FailureAdviceTest, SentenceForTheMessageAndAddress) {
  struct Case {
    const char* Message;
    const char* Address;
    const char* Begins;  // "" when there is no advice
  };
  const Case cases[] = {
      {"Path/File access error", "0007:00C1", "Keldrix.dat cannot be written by the user"},
      {"Path/File access error", "0007:00CA", "Keldrix.dat cannot be written by the user"},
      {"Disk full", "0007:00C5", "the disk of the shared directory is full"},
      {"Input past end of file", "0003:0012",
       "KELDRIX.CFG has no line 2: when its lines end in LF"},
      {"Input past end of file", "0003:0011", "KELDRIX.CFG is empty"},
      {"Path/File access error", "0003:0022", "KELDRIX.CFG can be neither read nor written"},
      {"Path not found", "0008:0002", "a directory of the scene path, line 2 of KELDRIX.CFG"},
      {"Path/File access error", "0008:0002", "the scene file at the path of line 2"},
      {"File not found", "0004:0001", "there is no Door.Sys in the shared directory"},
      {"Input past end of file", "0004:001F", "Door.Sys has fewer than 15 lines"},
      {"Path/File access error", "0007:0031", "Keldrix.dat cannot be read by the user"},
      {"Path/File access error", "0007:00A3", "Keldrix.dat cannot be closed"},
      {"Bad file name or number", "0008:0001", "line 2 of KELDRIX.CFG, the scene path, is empty"},
      // No such address, or not as a report writes one.
      {"Path/File access error", "0007:0034", ""},
      {"Path/File access error", "0007:00B1", ""},
      {"Path/File access error", "0007:00c1", ""},
      {"Out of memory", "0001:0000", ""},
      {"Disk full", "0008:0022", ""},
      {"Disk full", "0008:02", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Message) + " at " + c.Address);
    const auto advice = AdviceFor(c.Message, c.Address);
    if (*c.Begins == '\0') {
      EXPECT_FALSE(advice.has_value()) << *advice;
    } else {
      ASSERT_TRUE(advice.has_value());
      EXPECT_TRUE(advice->starts_with(c.Begins)) << *advice;
    }
  }
}

// The Windows build gives a row's Windows sentence where it has one, else the sentence both
// systems share: none of them may send a sysop on Windows to a command or a notion that only
// Linux has.
TEST(FailureAdviceTest, NoSentenceForWindowsSpeaksOfLinuxAlone) {
  const std::string_view linux_only[] = {"chown",    "chmod", "root",   "sudo",  "ulimit",
                                         "unix2dos", "sed ",  "umask",  "mode ", "flock",
                                         "/srv",     "/usr",  "setsid", "SIG"};
  for (const FailureAdvice& row : kFailureAdvice) {
    const std::string_view windows = row.WindowsAdvice.empty() ? row.Advice : row.WindowsAdvice;
    for (const std::string_view word : linux_only) {
      EXPECT_EQ(windows.find(word), std::string_view::npos)
          << AdviceAddress(row) << " (" << (row.Message.empty() ? "other" : row.Message)
          << ") says \"" << word << "\": " << windows;
    }
  }
}

// The address tables of the documents are the table's: an address that one of them lists and
// the table does not, or the reverse, or any other difference in what they say, fails here.
TEST(FailureAdviceTest, DocumentsHoldTheTable) {
  struct Document {
    const char* Path;
    std::string_view Begin;  // the table starts with this line
    std::string_view End;    // and ends before this text
    std::string Table;
  };
  const Document documents[] = {
      {"docs/formats.md", "| Address | What the program was doing", "\n\n",
       FailureAddressTableMarkdown()},
      {"docs/keldrix.1", ".TP 12\n", ".SS Messages of keldrix\\-logon\n",
       FailureAddressTableRoff()},
  };
  const bool update = std::getenv("KELDRIX_UPDATE_DOCS") != nullptr;
  for (const Document& document : documents) {
    SCOPED_TRACE(document.Path);
    const std::string path = std::string(KELDRIX_SOURCE_DIR) + "/" + document.Path;
    std::string text = ReadFileBytes(path);
    // The table follows the heading "Failure addresses".
    const std::size_t heading = text.find("ailure addresses\n");
    ASSERT_NE(heading, std::string::npos);
    const std::size_t begin = text.find(document.Begin, heading);
    ASSERT_NE(begin, std::string::npos);
    std::size_t end = text.find(document.End, begin);
    ASSERT_NE(end, std::string::npos);
    if (document.End == "\n\n") ++end;  // the table's last line end is its own
    if (update) {
      text.replace(begin, end - begin, document.Table);
      WriteFileBytes(path, text);
      continue;
    }
    EXPECT_EQ(text.substr(begin, end - begin), document.Table)
        << "the table of " << document.Path
        << " is not that of src/failure/failure_advice.h: run this test with "
           "KELDRIX_UPDATE_DOCS=1 to write it";
  }
}

}  // namespace
}  // namespace keldrix
