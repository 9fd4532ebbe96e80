// The converter program.
#include "ProgramEntry.h"

int main(int argc, char** argv) { return Tralume::runProgram(argc, argv); }
