#ifndef KELDRIX_RUN_RUN_INFO_H_
#define KELDRIX_RUN_RUN_INFO_H_

#include <string>

namespace keldrix {

// The texts that pass from one step of a run to the next. Each field is written by one step
// and only read afterwards; all are empty when the run starts.
struct RunInfo {
  std::string BbsName;        // configuration line 1
  std::string ScenePath;      // configuration line 2
  std::string Bps;            // drop file line 2
  std::string CallerName;     // drop file line 10
  std::string CallingFrom;    // drop file line 11
  std::string SecurityLevel;  // drop file line 15
};

}  // namespace keldrix

#endif  // KELDRIX_RUN_RUN_INFO_H_
