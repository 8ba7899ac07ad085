// Creating output files without replacing what is there, writing them in large blocks, and
// taking back a file that could not be finished.
#include "tools/velm/output_file.h"

#include "tools/velm/options.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr int BINARY_MODE = O_BINARY;
#else
constexpr int BINARY_MODE = 0;
#endif

} // namespace

bool createOutput(const char* command, const char* path, bool force, OutputFile& output) {
    output = OutputFile{path, nullptr, false};
    // O_EXCL makes "does it exist" and "create it" one step, so nothing can slip in between.
    const int flags = O_WRONLY | O_CREAT | BINARY_MODE | (force ? O_TRUNC : O_EXCL);
    const int descriptor = open(path, flags, 0644);
    if (descriptor < 0) {
        if (errno == EEXIST) {
            reportError(command, "%s already exists; give --force to replace it.", path);
        } else {
            reportError(command, "cannot create %s: %s.", path, std::strerror(errno));
        }
        return false;
    }
    output.stream = fdopen(descriptor, "wb");
    if (output.stream == nullptr) {
        reportError(command, "cannot write %s: %s.", path, std::strerror(errno));
        close(descriptor);
        std::remove(path);
        return false;
    }
    return true;
}

bool writeOutput(OutputFile& output, const void* bytes, std::size_t count) {
    if (output.failed) {
        return false;
    }
    if (std::fwrite(bytes, 1, count, output.stream) != count) {
        output.failed = true;
    }
    return !output.failed;
}

bool finishOutput(const char* command, OutputFile& output) {
    if (output.stream == nullptr) {
        return false;
    }
    const int writeError = output.failed ? errno : 0;
    if (std::fclose(output.stream) != 0 && !output.failed) {
        output.failed = true;
    }
    output.stream = nullptr;
    if (output.failed) {
        const int error = writeError != 0 ? writeError : errno;
        reportError(command, "could not write %s completely (%s), so it was removed.", output.path,
                    error != 0 ? std::strerror(error) : "write error");
        std::remove(output.path);
        return false;
    }
    return true;
}
