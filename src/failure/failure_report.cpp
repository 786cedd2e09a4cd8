/*
 * Builds the text of a failure report around an address of two four-digit upper-case hex numbers:
 * step 7, action 0xC1 gives 0007:00C1.
 */
#include "failure/failure_report.h"

#include <cstdio>

namespace keldrix {

std::string FailureAddress(std::uint16_t step, std::uint16_t action) {
  // Two 16-bit values take nine characters and the terminator.
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(step),
                static_cast<unsigned>(action));
  return address;
}

std::string FailureReport(std::string_view message, std::uint16_t step, std::uint16_t action) {
  std::string report(kReportLineEnd);
  report += message;
  report += kReportMiddle;
  report += FailureAddress(step, action);
  report += kReportLineEnd;
  return report;
}

}  // namespace keldrix
