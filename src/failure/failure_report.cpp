/*
 * Puts a failure report together from the fixed pieces around the message and the formatted
 * address.
 */
#include "failure/failure_report.h"

#include <cstdio>

namespace keldrix {

std::string FailureAddress(ActionPlace action) {
  // %04X sets a minimum width, and snprintf cuts anything past 15 characters.
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(action.Step),
                static_cast<unsigned>(action.Action));
  return address;
}

std::string FailureReport(std::string_view message, ActionPlace action) {
  std::string report(kReportLineEnd);
  report += message;
  report += kReportMiddle;
  report += FailureAddress(action);
  report += kReportLineEnd;
  return report;
}

}  // namespace keldrix
