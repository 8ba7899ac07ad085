// velm tiles is a program of its own, so that only tiles loads libvips and every other command
// starts with the few libraries it uses. velm becomes that program with the command's arguments,
// so its output, exit code and signals are the command's own.
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/shown_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Where the build and the install rules put it, from velm's own folder.
std::string tilesProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / VELM_TILES_PROGRAM).lexically_normal().string();
}

} // namespace

int runTilesProgram(int argc, char** argv) {
    std::string program = tilesProgram();
    std::vector<char*> arguments{program.data()};
    arguments.insert(arguments.end(), argv, argv + argc);
    arguments.push_back(nullptr);
    execv(program.c_str(), arguments.data());
    reportError("tiles", "its program %s could not be started: %s.", shownText(program).c_str(),
                std::strerror(errno));
    return EXIT_TROUBLE;
}
