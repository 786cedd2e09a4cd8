// The text a run writes to the standard output when it fails or is interrupted.
#ifndef KELDRIX_FAILURE_FAILURE_REPORT_H_
#define KELDRIX_FAILURE_FAILURE_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "failure/actions.h"

namespace keldrix {

// The pieces of a failure report: kReportLineEnd, the message, kReportMiddle, the address
// and kReportLineEnd again.
inline constexpr std::string_view kReportLineEnd = "\r\n";
inline constexpr std::string_view kReportMiddle = " in line 0 of module KELDRIX  at address ";

// What is written to the standard output instead of a report when the run is interrupted.
inline constexpr std::string_view kBreakReport = "*Break*";

// The address of an action as a failure report gives it: "0004:0001".
std::string FailureAddress(ActionPlace action);

// The failure report as written to the standard output, e.g.
// "\r\nFile not found in line 0 of module KELDRIX  at address 0004:0001\r\n".
std::string FailureReport(std::string_view message, ActionPlace action);

}  // namespace keldrix

#endif  // KELDRIX_FAILURE_FAILURE_REPORT_H_
