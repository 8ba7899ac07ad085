// The programs velm runs in its place for the commands whose libraries the others should not
// load: libexec/dulcivane/ beside velm's own folder, in the build tree as when installed.
#pragma once

// Becomes the program at relativePath from velm's folder with the command's arguments, so its
// output, exit code and signals are the command's own; returns only when it could not be
// started, having said so as "velm COMMAND: ...".
int runHelperProgram(const char* command, const char* relativePath, int argc, char** argv);
