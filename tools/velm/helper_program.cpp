// velm tiles and velm demo --from-midi are programs of their own: velm-tiles with the threads
// that write the pyramid, velm-from-midi so that only it loads libsmf and every other command
// starts with the few libraries it uses.
#include "tools/velm/helper_program.h"

#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/shown_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

int runHelperProgram(const char* command, const char* relativePath, int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string program = (self.parent_path() / relativePath).lexically_normal().string();
    std::vector<char*> arguments{program.data()};
    arguments.insert(arguments.end(), argv, argv + argc);
    arguments.push_back(nullptr);
    execv(program.c_str(), arguments.data());
    reportError(command, "its program %s could not be started: %s.", shownText(program).c_str(),
                std::strerror(errno));
    return EXIT_TROUBLE;
}

#ifdef VELM_TILES_PROGRAM
int runTilesProgram(int argc, char** argv) {
    return runHelperProgram("tiles", VELM_TILES_PROGRAM, argc, argv);
}
#endif
