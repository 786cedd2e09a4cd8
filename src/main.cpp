#include "run/run_program.h"

int main() { return keldrix::RunProgram(); }
