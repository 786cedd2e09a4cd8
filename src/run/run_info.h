#ifndef KELDRIX_RUN_RUN_INFO_H_
#define KELDRIX_RUN_RUN_INFO_H_

#include "input/config_file.h"
#include "input/drop_file.h"

namespace keldrix {

// The texts that pass from one step of a run to the next: the configuration's BbsName and
// ScenePath, the drop file's CallerName, CallingFrom, Bps and SecurityLevel. Each step is
// handed the part it writes or reads; all are empty when the run starts.
struct RunInfo : ConfigLines, DropFileLines {};

}  // namespace keldrix

#endif  // KELDRIX_RUN_RUN_INFO_H_
