#pragma once

namespace qor::app {

// The program: builds the shell, runs the event loop, returns the exit status.
int run(int argc, char** argv);

}  // namespace qor::app
