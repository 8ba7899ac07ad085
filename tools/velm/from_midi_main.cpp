// velm-from-midi: the program velm demo --from-midi runs, the one part of velm that links libsmf
// (and GLib behind it) to read MIDI files. It takes the demo command's arguments.
#include "platform/posix/posix_platform.h"
#include "tools/velm/commands.h"
#include "tools/velm/output_file.h"

int main(int argc, char** argv) {
    keepStandardDescriptors();
    setCommandLine(argc, argv);
    const int status = runDemo(argc - 1, argv + 1);
    return finishStandardOutput("demo") ? status : EXIT_TROUBLE;
}
