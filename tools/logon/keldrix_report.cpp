/*
 * Sorts the captured output of a keldrix run into a kind and, for a failure, cuts out its message
 * and address. The kind becomes unknown before the failure layout is tested, so a check that fails
 * can return at once without leaving a half-filled report.
 */
#include "keldrix_report.h"

#include "failure/failure_report.h"

namespace keldrix::logon {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "SSSS:AAAA" in upper-case hexadecimal digits.
bool IsAddress(std::string_view text) {
  if (text.size() != 9 || text[4] != ':') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && !IsHexDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

KeldrixReport ReadKeldrixReport(std::string_view output) {
  KeldrixReport report;
  if (output.empty()) return report;
  if (output == kBreakReport) {
    report.Kind = ReportKind::kBreak;
    return report;
  }
  report.Kind = ReportKind::kUnknown;
  if (!output.starts_with(kReportLineEnd) || !output.ends_with(kReportLineEnd)) return report;
  std::string_view line = output.substr(kReportLineEnd.size());
  // A lone line end passes both tests above, as the same bytes are its start and its end. Too
  // little is left here to cut a second one off.
  if (line.size() < kReportLineEnd.size()) return report;
  line.remove_suffix(kReportLineEnd.size());
  // The last match is taken, so a message that holds the middle text itself stays whole.
  const std::size_t middle = line.rfind(kReportMiddle);
  if (middle == std::string_view::npos || middle == 0) return report;
  const std::string_view address = line.substr(middle + kReportMiddle.size());
  const std::string_view message = line.substr(0, middle);
  if (!IsAddress(address) || message.find_first_of("\r\n") != std::string_view::npos) {
    return report;
  }
  report.Kind = ReportKind::kFailure;
  report.Message = std::string(message);
  report.Address = std::string(address);
  return report;
}

}  // namespace keldrix::logon
