#pragma once
// The converter's whole run, as `main` starts it: the product description, the one HTTP context
// and request dispatcher of the process, the initializer and the start-up sequence. A function
// of its own so that a driver program can run exactly the same start.
namespace Tralume {

// The exit code of the process.
int runProgram(int& argc, char** argv);

}  // namespace Tralume
