// velm-tiles: the program velm tiles runs, with the threads that write the pyramid.
#include "platform/posix/posix_platform.h"
#include "tools/velm/commands.h"
#include "tools/velm/output_file.h"

int main(int argc, char** argv) {
    keepStandardDescriptors();
    setCommandLine(argc, argv);
    const int status = runTiles(argc - 1, argv + 1);
    return finishStandardOutput("tiles") ? status : EXIT_TROUBLE;
}
