// The Linux program's own answers on its command line: --version or --help as the whole argument
// is answered on standard output before any window; every other argument is a path, so a file of
// that name opens when written as ./--version.
#include "tests/app/app_harness.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace {

struct ProgramRun {
    int exitCode;
    std::string out;
    std::string err;
};

std::string readAll(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The dulcivane of this build tree, run where no display can be opened, so that any argument
// it does not answer itself ends in the display's refusal.
ProgramRun runWithoutDisplay(const ScanFolder& folder, const std::vector<std::string>& arguments) {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string program(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    program = program.substr(0, program.rfind('/')) + "/../../app/dulcivane";
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 '" + program + "'";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";
    }
    const std::string out = folder.path("out.txt");
    const std::string err = folder.path("err.txt");
    command += " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readAll(out), readAll(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

TEST(CommandLine, VersionAndHelpAloneAreAnsweredBeforeAnyWindow) {
    ScanFolder folder;
    const ProgramRun version = runWithoutDisplay(folder, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "dulcivane 0.1.0\n");
    EXPECT_EQ(version.err, "");
    const ProgramRun help = runWithoutDisplay(folder, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: dulcivane [FILE]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    // Anything more or different is a path, which needs the window.
    const std::vector<std::vector<std::string>> paths = {
        {"./--version"}, {"--version", "x"}, {"--help", "--help"}, {"-h"}, {"--Version"}, {}};
    for (const std::vector<std::string>& arguments : paths) {
        SCOPED_TRACE(arguments.empty() ? "(none)" : arguments[0]);
        const ProgramRun run = runWithoutDisplay(folder, arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "dulcivane: no display could be opened\n");
    }
}

TEST(CommandLine, AFileNamedVersionOpensThroughItsFolder) {
    ScanFolder folder;
    folder.write("--version", patternScan(40, 30));
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.directory().c_str()), 0);
    std::uint32_t shownWidth = 0;
    runViewer({"./--version"}, {[&] {
                  shownWidth = viewerState.imageWidth;
                  EXPECT_EQ(headless::title(), "./--version");
              }});
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_EQ(shownWidth, 40u);
}

} // namespace
