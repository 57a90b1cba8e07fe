// The program's main routine.
#pragma once

namespace larkspur {

// Prepares the environment (search path, logging default), then runs the desktop with the
// first window until the last window has closed. Reads no arguments; returns the exit status.
int app_main();

}  // namespace larkspur
