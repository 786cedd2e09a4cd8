#ifndef KELDRIX_RUN_RUN_PROGRAM_H_
#define KELDRIX_RUN_RUN_PROGRAM_H_

namespace keldrix {

// The whole life of the program; returns the exit status, which is always 0.
int RunProgram();

}  // namespace keldrix

#endif  // KELDRIX_RUN_RUN_PROGRAM_H_
