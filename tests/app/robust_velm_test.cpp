// velm check over the same bad places and awkward paths as the viewer: folders, FIFOs and devices
// are refused at once as files that cannot be opened, a 5 GiB file is not read into memory, and
// paths with spaces, quotes, bytes outside ASCII or 300 characters are checked like any other.
// The velm built beside this test is used (tools/velm/velm in the same build tree); the files
// are unchanged afterwards.
#include "tests/app/app_harness.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

constexpr int TIMEOUT_MS = 30'000;

// The velm of this build tree, or "" when it has not been built.
std::string velmProgram() {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return "";
    }
    std::string path(self, static_cast<std::size_t>(length));
    path = path.substr(0, path.rfind('/')) + "/../../tools/velm/velm";
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    bool finished = false; // false: killed after the timeout
};

// Runs velm with the arguments, as they are (no shell), and collects both outputs.
ToolRun runVelm(const std::string& program, const std::vector<std::string>& arguments) {
    ToolRun run;
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        return run;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    run.finished = true;
    while (open > 0) {
        if (poll(ends, 2, TIMEOUT_MS) <= 0) {
            run.finished = false;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd >= 0 && ends[i].revents != 0) {
                char buffer[4096];
                const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    texts[i]->append(buffer, static_cast<std::size_t>(got));
                } else {
                    close(ends[i].fd);
                    ends[i].fd = -1;
                    --open;
                }
            }
        }
    }
    if (!run.finished && child > 0) {
        kill(child, SIGKILL);
    }
    for (const pollfd& end : ends) {
        if (end.fd >= 0) {
            close(end.fd);
        }
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

// Size, times and first bytes of a file: enough to see a write.
std::string stampOf(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return "missing";
    }
    std::string stamp =
        std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
        std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + " " +
        std::to_string(status.st_ctim.tv_sec) + "." + std::to_string(status.st_ctim.tv_nsec) + " ";
    if (S_ISREG(status.st_mode)) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file != nullptr) {
            char head[4096];
            stamp.append(head, std::fread(head, 1, sizeof head, file));
            std::fclose(file);
        }
    }
    return stamp;
}

class RobustVelm : public ::testing::Test {
  protected:
    void SetUp() override {
        program = velmProgram();
        if (program.empty()) {
            GTEST_SKIP() << "velm is not built in this build tree (tools/velm/velm)";
        }
    }
    void TearDown() override {
        for (auto path = made.rbegin(); path != made.rend(); ++path) {
            (void)std::remove(path->c_str());
        }
    }

    // Checks the path and holds velm's outputs and exit code against the expected ones; the
    // place is unchanged afterwards.
    void expectCheck(const std::string& path, int exitCode, const std::string& out,
                     const std::string& err) {
        SCOPED_TRACE(path);
        const std::string before = stampOf(path);
        const ToolRun run = runVelm(program, {"check", path});
        ASSERT_TRUE(run.finished) << "velm check did not finish within " << TIMEOUT_MS << " ms";
        EXPECT_EQ(run.exitCode, exitCode);
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(stampOf(path), before) << "the file was changed";
    }

    std::string program;
    ScanFolder folder;
    std::vector<std::string> made; // removed at the end, last first
};

// Refused at once, as a file that cannot be opened; a FIFO with no writer must not block.
TEST_F(RobustVelm, FoldersFifosAndDevicesCannotBeOpened) {
    const std::string inner = folder.path("folder.velm");
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    made.push_back(inner);
    const std::string fifo = folder.path("pipe.velm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    made.push_back(fifo);
    for (const std::string& place : {inner, fifo, std::string("/dev/zero")}) {
        expectCheck(place, 2, "", "velm check: cannot open " + place + " as a readable file.\n");
    }
}

TEST_F(RobustVelm, AFileOfFiveGibibytesCannotBeReadIntoMemory) {
    const std::string path = folder.write("five.velm", patternScan(400, 300));
    if (truncate(path.c_str(), off_t{5} << 30) != 0) {
        GTEST_SKIP() << "this file system cannot hold a sparse 5 GiB file";
    }
    expectCheck(path, 1, path + ": VELM file could not be read into memory\n", "");
}

// velm has no path buffer of its own: a path of 300 characters is checked as any other. Bytes that
// are not UTF-8 and control characters are shown escaped.
TEST_F(RobustVelm, AwkwardPathsAreCheckedAsGiven) {
    const std::string inner = folder.path(std::string(120, 'd'));
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    made.push_back(inner);
    const std::string longName =
        std::string(120, 'd') + "/" + std::string(300 - inner.size() - 1 - 5, 'n') + ".velm";
    struct Name {
        std::string name;
        std::string shown;
    };
    const Name names[] = {
        {" a roll  with spaces .velm", " a roll  with spaces .velm"},
        {"the \"best\" roll.velm", "the \"best\" roll.velm"},
        {"it's 'a' roll.velm", "it's 'a' roll.velm"},
        {"r\xC3\xB4le \xE2\x99\xAA.velm", "r\xC3\xB4le \xE2\x99\xAA.velm"},
        {"\xFF\xFE\x80 roll\x7F.velm", "\\xff\\xfe\\x80 roll\\x7f.velm"},
        {longName, longName},
    };
    for (const Name& name : names) {
        const std::string path = folder.write(name.name, patternScan(400, 300));
        if (name.name == longName) {
            made.push_back(path); // inside the inner folder: removed before it
            EXPECT_EQ(path.size(), 300u);
        }
        const std::string shown = path.substr(0, path.size() - name.name.size()) + name.shown;
        expectCheck(path, 0, shown + ": ok 400x300 single\n", "");
    }
}

} // namespace
