// The version of keldrix and its companions: the one version of the project, set where the
// build names the project.
#ifndef KELDRIX_RUN_VERSION_H_
#define KELDRIX_RUN_VERSION_H_

#include <string_view>

namespace keldrix {

// "1.0.0".
std::string_view ProgramVersion();

}  // namespace keldrix

#endif  // KELDRIX_RUN_VERSION_H_
