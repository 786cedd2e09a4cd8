// The one line that keldrix-logon writes for every run, on its standard error or to its -l log
// file:
//   2026-12-23T19:49:09+01:00 keldrix-logon: "/srv/bbs/keldrix" "/srv/bbs/node1/DOOR.SYS": recorded
#ifndef KELDRIX_TOOLS_LOGON_LOG_LINE_H_
#define KELDRIX_TOOLS_LOGON_LOG_LINE_H_

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace keldrix::logon {

// `time` in ISO 8601 with its offset from UTC, to the second: "2026-12-23T19:49:09+01:00"
// (all zeros when the time is not known).
std::string IsoTime(const LocalTime& time);

// `text` in double quotes, with every '"' and control byte (0x00-0x1F, and 0x7F-0x9F, which
// some terminals take as C1 controls) written as \xHH, so that no path or value can break the
// line or end the quotes early. A backslash stays one, so that a Windows path can be pasted
// back, except before an x, where it is written \x5C: "\x" then always begins an escape.
std::string Quoted(std::string_view text);

// The local time, DIRECTORY and DROPFILE as given, and the outcome.
std::string LogLine(std::string_view time, std::string_view directory, std::string_view drop_file,
                    std::string_view outcome);

// What to do about keldrix's failure `message` at `address` ("0007:00C1"), to follow them on
// the log line: ": " and the sentence of the failure table, or "" when it has none.
std::string FailureAdviceText(std::string_view message, std::string_view address);

}  // namespace keldrix::logon

#endif  // KELDRIX_TOOLS_LOGON_LOG_LINE_H_
