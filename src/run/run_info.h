#ifndef KELDRIX_RUN_RUN_INFO_H_
#define KELDRIX_RUN_RUN_INFO_H_

#include "input/config_file.h"
#include "input/drop_file.h"

namespace keldrix {

// The texts that pass from one step of a run to the next, each part written by one step and
// handed to the steps that read it; all are empty when the run starts.
struct RunInfo {
  ConfigLines Config;  // ReadConfig: BbsName and ScenePath
  DropFileLines Drop;  // ReadDropFile: the Caller (CallerName, CallingFrom, Bps), SecurityLevel
};

}  // namespace keldrix

#endif  // KELDRIX_RUN_RUN_INFO_H_
