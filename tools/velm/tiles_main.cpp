// velm-tiles: the program velm tiles runs, the one part of velm that links libvips.
#include "platform/posix/posix_platform.h"
#include "tools/velm/commands.h"

int main(int argc, char** argv) {
    setCommandLine(argc, argv);
    return runTiles(argc - 1, argv + 1);
}
