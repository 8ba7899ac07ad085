// Whole-process timing: fork, exec, and wait4 for the child's own resource usage.
#include "bench/bench_process.h"

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timeProgram(const char* program, const std::vector<std::string>& arguments,
                   double& peakBytes) {
    std::fflush(stdout); // or the child's freopen writes what this program has yet to write
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>("velm")};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        (void)std::freopen("/dev/null", "w", stdout);
        execv(program, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    peakBytes = double(usage.ru_maxrss) * 1024;
    return secondsSince(start);
}
