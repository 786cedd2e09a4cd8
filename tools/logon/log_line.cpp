/*
 * Builds the text of a run's log line and of the phrases that can go into it. LogLine joins a
 * time, such as IsoTime gives, with the two paths, which it passes through Quoted, and then the
 * outcome. FailureAdviceText and ReasonText supply wording for such an outcome. The functions only
 * return text: they write to no file or stream and share no state.
 */
#include "log_line.h"

#include <cstdio>
#include <cstdlib>

#include "failure/failure_advice.h"

namespace keldrix::logon {

std::string IsoTime(const LocalTime& time) {
  if (!time.Known) return "0000-00-00T00:00:00+00:00";
  // The sign is written separately, since dividing would lose it for offsets under an hour: -30
  // gives "-00:30", and -330 gives "-05:30".
  const long size = std::labs(time.OffsetMinutes);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", time.Year,
                time.Month, time.Day, time.Hour, time.Minute, time.Second,
                time.OffsetMinutes < 0 ? '-' : '+', size / 60, size % 60);
  return text;
}

std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for less than
    // 0x20. The test goes byte by byte, so a UTF-8 character may be escaped in part: C3 89 becomes
    // C3 and then "\x89".
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";  // doubled: a path's "\x22" reads "\\x22", never as an escape
    } else if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F) || c == '"') {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string LogLine(std::string_view time, std::string_view directory, std::string_view drop_file,
                    std::string_view outcome) {
  std::string line(time);
  line += " keldrix-logon: ";
  line += Quoted(directory);
  line += ' ';
  line += Quoted(drop_file);
  line += ": ";
  // Added unquoted and with no line end after it, so a value inside the outcome must be quoted
  // before it gets here.
  line += outcome;
  return line;
}

std::string FailureAdviceText(std::string_view message, std::string_view address) {
  const auto advice = AdviceFor(message, address);
  return advice ? ": " + std::string(*advice) : std::string();
}

std::string_view ReasonText(FileErrorKind kind) {
  switch (kind) {
    case FileErrorKind::kNone:
      return "no error";
    case FileErrorKind::kMissingFile:
      return "no such file";
    case FileErrorKind::kMissingPath:
      return "no such directory";
    case FileErrorKind::kLocked:
      return "in use";
    case FileErrorKind::kRefused:
      return "access refused";
    case FileErrorKind::kUntrusted:
      return "another user's directory, link or file is on its way, or it has another name";
    case FileErrorKind::kNotAFile:
      return "not a regular file";
    case FileErrorKind::kDirectoryFull:
      return "no room for a new file";
    case FileErrorKind::kDiskFull:
      return "disk full";
    case FileErrorKind::kTooManyFiles:
      return "too many open files";
    case FileErrorKind::kBadName:
      return "bad name";
    case FileErrorKind::kOther:
      // Shares the text after the switch with any value that has no case.
      break;
  }
  return "input/output error";
}

}  // namespace keldrix::logon
