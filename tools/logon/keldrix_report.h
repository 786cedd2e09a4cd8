// What keldrix wrote on its standard output: nothing, a failure report, or "*Break*".
#ifndef KELDRIX_TOOLS_LOGON_KELDRIX_REPORT_H_
#define KELDRIX_TOOLS_LOGON_KELDRIX_REPORT_H_

#include <string>
#include <string_view>

namespace keldrix::logon {

enum class ReportKind {
  kNone,     // nothing: the caller was recorded or skipped, or keldrix was told to end
  kFailure,  // CR LF, "<message> in line 0 of module KELDRIX  at address SSSS:AAAA", CR LF
  kBreak,    // "*Break*": keldrix was interrupted
  kUnknown,  // anything else
};

struct KeldrixReport {
  ReportKind Kind = ReportKind::kNone;
  std::string Message;  // of a failure
  std::string Address;  // of a failure, "SSSS:AAAA"
};

KeldrixReport ReadKeldrixReport(std::string_view output);

}  // namespace keldrix::logon

#endif  // KELDRIX_TOOLS_LOGON_KELDRIX_REPORT_H_
