#include "app/launch/program_main.h"
#include "ui/app/application.h"

// The window program; started by `quillmark` for an open request, it answers the other
// requests the same way.
int main(int argc, char** argv) { return runProgram(argc, argv, runWindowApplication); }
