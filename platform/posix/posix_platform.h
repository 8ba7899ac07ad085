// What a Linux program does before it calls any service: hand over its arguments.
#pragma once

// Rebuilds the command line GetCommandLineA returns: the program name, then each argument,
// separated by one space; an argument holding a space is wrapped in double quotes.
void setCommandLine(int argc, const char* const* argv);
