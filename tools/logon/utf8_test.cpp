// UTF-8 boards: with -u the caller's name and location reach keldrix in code page 437, one byte
// a character, so that a 20-byte field never splits one.
#include <gtest/gtest.h>

#include "testing/logon_fixture.h"

namespace keldrix::logon::testing {
namespace {

TEST_F(LogonTest, WithMinusUNamesAndPlacesAreStoredInCodePage437) {
  struct Case {
    const char* What;
    std::vector<std::string> Options;
    std::string Name;  // lines 10 and 11 as the BBS writes them
    std::string From;
    std::string StoredName;  // as Keldrix.dat holds them
    std::string StoredFrom;
    std::string Outcome;
  };
  const Case cases[] = {
      {"letters of code page 437",
       {"-u"},
       "\xC3\x85sa \xC3\x96"
       "berg-M\xC3\xBCllerstr\xC3\xB6m",
       "Z\xC3\xBCrich",
       "\x8Fsa \x99"
       "berg-M\x81llerstr\x94",
       "Z\x81rich",
       "recorded; name and place converted from UTF-8"},
      {"the 20th character is whole",
       {"-u"},
       "ABCDEFGHIJKLMNOPQRS\xC3\xA9",
       "Oslo",
       "ABCDEFGHIJKLMNOPQRS\x82",
       "Oslo",
       "recorded; name converted from UTF-8"},
      {"without -u the 20th byte splits it",
       {},
       "ABCDEFGHIJKLMNOPQRS\xC3\xA9",
       "Oslo",
       "ABCDEFGHIJKLMNOPQRS\xC3",
       "Oslo",
       "recorded"},
      {"characters code page 437 lacks",
       {"-u"},
       "Emoji \xF0\x9F\x99\x82 \xE2\x82\xAC",
       "Ko\xC5\xA1ice",
       "Emoji ? ?",
       "Ko?ice",
       "recorded; name and place converted from UTF-8"},
      // A board that writes code page 437 after all loses no letter: a byte that is not part of
      // well-formed UTF-8 is the code page 437 byte it already is.
      {"code page 437 bytes stay",
       {"-u"},
       "J\x81rgen",
       "Z\x81rich",
       "J\x81rgen",
       "Z\x81rich",
       "recorded"},
      {"UTF-8 beside them",
       {"-u"},
       "J\xC3\xBCrgen",
       "Z\x81rich",
       "J\x81rgen",
       "Z\x81rich",
       "recorded; name converted from UTF-8"},
      {"malformed UTF-8",
       {"-u"},
       "Bad\xC3( \xFF\x80",
       "\xE2\x95",
       "Bad\xC3( \xFF\x80",
       "\xE2\x95",
       "recorded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteDrop(c.Name, "2400", c.From, "10");
    const RunResult run = Logon(c.Options);
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectLogLine(run, kSharedDir, kDropPath, c.Outcome);
    EXPECT_EQ(Record(10), StoredRecord(c.StoredName, "2400", c.StoredFrom));
  }
}

}  // namespace
}  // namespace keldrix::logon::testing
