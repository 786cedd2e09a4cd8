#ifndef KELDRIX_RUN_RUN_PROGRAM_H_
#define KELDRIX_RUN_RUN_PROGRAM_H_

namespace keldrix {

// The whole life of the program; returns the exit status, which is always 0.
int RunProgram();

// The program as started. With exactly one argument, "--help" or "--version", it writes its
// usage or its version on the standard output, touches no file and paints no screen; every
// other command line is ignored, as a BBS may pass arguments of its own, and the run is
// RunProgram(). Returns the exit status, which is always 0.
int RunProgram(int argc, char** argv);

}  // namespace keldrix

#endif  // KELDRIX_RUN_RUN_PROGRAM_H_
