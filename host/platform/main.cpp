/*
 * Passes the command line to qor::app::run and exits with its result.
 */
#include "shell/app.hpp"

int main(int argc, char** argv) { return qor::app::run(argc, argv); }
