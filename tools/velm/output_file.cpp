// Writing output files safely: refusals first, then a temporary file beside the target, renamed
// into place when complete, so neither a failure nor --force can take away what velm did not make.
#include "tools/velm/output_file.h"

#include "tools/velm/options.h"
#include "tools/velm/shown_text.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include "platform/win32_api.h"
#include <io.h>
#include <process.h>
#else
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr int BINARY_MODE = O_BINARY;
constexpr const char* FOLDER_SEPARATORS = "/\\";
#else
constexpr int BINARY_MODE = 0;
constexpr const char* FOLDER_SEPARATORS = "/";
#endif
constexpr int TEMPORARY_ATTEMPTS = 100;
// Of the target's name in the temporary one, so that a name near the file system's limit still
// leaves room for the suffix.
constexpr std::size_t TEMPORARY_NAME_BYTES = 200;

enum class Existing : unsigned char { None, RegularFile, Other };

#ifdef _WIN32
Existing existingAt(const char* path, std::string& target) {
    target = path;
    struct _stat64 status {};
    if (_stat64(path, &status) != 0) {
        return Existing::None; // making the temporary file says what is in the way
    }
    return (status.st_mode & _S_IFMT) == _S_IFREG ? Existing::RegularFile : Existing::Other;
}

// The volume and file index name a file whatever path leads to it.
bool fileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION& information) {
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const BOOL known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    return known != FALSE;
}
#else
// What path leads to, following links; target becomes the file a replacement must go to, so
// that a link to a file still leads to the new one. A link to nothing counts as Other. A path
// that cannot be examined counts as None: making the temporary file then says what is wrong.
Existing existingAt(const char* path, std::string& target) {
    target = path;
    struct stat status {};
    if (lstat(path, &status) != 0) {
        return Existing::None;
    }
    if (S_ISLNK(status.st_mode)) {
        char resolved[PATH_MAX];
        if (stat(path, &status) != 0 || realpath(path, resolved) == nullptr) {
            return Existing::Other;
        }
        target = resolved;
    }
    return S_ISREG(status.st_mode) ? Existing::RegularFile : Existing::Other;
}
#endif

int processNumber() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// ".NAME.velm-PID-N" in the target's folder, so the rename stays on one file system. O_EXCL
// makes "is the name free" and "take it" one step.
int openTemporary(OutputFile& output) {
    const std::size_t cut = output.target.find_last_of(FOLDER_SEPARATORS);
    const std::string folder = cut == std::string::npos ? "" : output.target.substr(0, cut + 1);
    const std::string name =
        output.target.substr(cut == std::string::npos ? 0 : cut + 1, TEMPORARY_NAME_BYTES);
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        output.temporary = folder + "." + name + ".velm-" + std::to_string(processNumber()) + "-" +
                           std::to_string(attempt);
        const int descriptor =
            open(output.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | BINARY_MODE, 0644);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

// A replaced file keeps its permissions; a new one has the usual ones less the umask.
void keepPermissions(int descriptor, const OutputFile& output, Existing existing) {
#ifdef _WIN32
    (void)descriptor, (void)output, (void)existing;
#else
    struct stat status {};
    if (existing == Existing::RegularFile && stat(output.target.c_str(), &status) == 0) {
        // A file system without permissions refuses: the new file keeps the usual ones.
        (void)fchmod(descriptor, status.st_mode & 07777);
    }
#endif
}

// The refusals, before anything is made. True when the output may be written.
bool outputAllowed(const char* command, const char* path, const char* input, Existing existing,
                   bool force) {
    const std::string shown = shownText(path);
    if (input != nullptr && sameFile(input, path)) {
        reportError(command, "%s is the file being read; name another file to write.",
                    shown.c_str());
        return false;
    }
    if (existing == Existing::Other) {
        reportError(command, "%s exists and is not a regular file; velm replaces only files.",
                    shown.c_str());
        return false;
    }
    if (existing == Existing::RegularFile && !force) {
        reportError(command, "%s already exists; give --force to replace it.", shown.c_str());
        return false;
    }
    return true;
}

// Puts the temporary file at the target: replacing it with force, otherwise only while the
// name is still free. Returns 0 or the error.
int moveIntoPlace(const OutputFile& output) {
#ifdef _WIN32
    const DWORD flags = output.replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExA(output.temporary.c_str(), output.target.c_str(), flags) != FALSE) {
        return 0;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EACCES;
#else
    std::string target;
    const Existing now = existingAt(output.target.c_str(), target);
    if (now == Existing::Other || (now == Existing::RegularFile && !output.replace)) {
        return EEXIST; // something took the name while the file was written
    }
    if (!output.replace && link(output.temporary.c_str(), output.target.c_str()) == 0) {
        (void)unlink(output.temporary.c_str()); // the target holds the bytes now
        return 0;
    }
    if (!output.replace && errno == EEXIST) {
        return EEXIST;
    }
    // With force, or on a file system without hard links (the name was free a moment ago).
    return std::rename(output.temporary.c_str(), output.target.c_str()) == 0 ? 0 : errno;
#endif
}

// The temporary file being written, for the signal handler: a run stopped by Ctrl-C, a hang-up,
// a kill or the file size limit takes its temporary file with it. Signals ignored when velm
// started (nohup) stay ignored.
#ifndef _WIN32
constexpr int STOPPING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
char pendingTemporary[PATH_MAX + 64];
volatile std::sig_atomic_t pendingSet;

void onStoppingSignal(int signal) {
    if (pendingSet != 0) {
        (void)unlink(pendingTemporary);
    }
    std::signal(signal, SIG_DFL);
    (void)std::raise(signal);
}

void holdTemporary(const std::string& temporary) {
    if (temporary.size() >= sizeof pendingTemporary) {
        return; // too long to keep here: only a signal can leave it behind
    }
    std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
    pendingSet = 1;
    for (const int signal : STOPPING_SIGNALS) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            std::signal(signal, onStoppingSignal);
        }
    }
}

void releaseTemporary() {
    pendingSet = 0;
}
#else
void holdTemporary(const std::string& temporary) {
    (void)temporary;
}

void releaseTemporary() {}
#endif

#ifdef _WIN32
int openForInPlace(const char* path) {
    return open(path, O_WRONLY | BINARY_MODE);
}

bool takesInPlace(int descriptor) {
    struct _stat64 status {};
    return _fstat64(descriptor, &status) == 0 && status.st_size == 0 &&
           (status.st_mode & _S_IFMT) == _S_IFREG;
}
#else
// Never through a symbolic link, and without waiting: a FIFO swapped in meanwhile fails the open
// or is seen by fstat, instead of holding velm until a reader comes.
int openForInPlace(const char* path) {
    return open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

// An empty regular file of a real file system: the kernel's own files under /proc and /sys are
// "regular" and "empty" too, and writing them changes the system.
bool takesInPlace(int descriptor) {
    struct stat status {};
    struct statfs system {};
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0 &&
           fstatfs(descriptor, &system) == 0 && system.f_type != PROC_SUPER_MAGIC &&
           system.f_type != SYSFS_MAGIC;
}
#endif

// The target opened for writing when it is named itself (not through a link) and is an empty
// regular file, or -1: the normal replacement is then made instead. Opened first and asked
// afterwards, so a file that is filled or swapped meanwhile is never cut.
int openEmptyInPlace(const char* path, OutputFile& output) {
    if (output.target != path) {
        return -1;
    }
    const int descriptor = openForInPlace(path);
    if (descriptor >= 0 && takesInPlace(descriptor)) {
        output.inPlace = true;
        return descriptor;
    }
    if (descriptor >= 0) {
        close(descriptor);
    }
    return -1;
}

// An in-place target that could not be finished is left empty again, as it was found, through the
// descriptor it was written by.
void emptyAgain(const OutputFile& output) {
    (void)std::fflush(output.stream); // failing or not, what it held is cut off next
    // A file that refuses to shrink keeps what was written; the message has said it failed.
#ifdef _WIN32
    (void)_chsize(fileno(output.stream), 0);
#else
    (void)ftruncate(fileno(output.stream), 0);
#endif
}

bool createTemporary(const char* command, const char* path, Existing existing, OutputFile& output) {
    const int descriptor = openTemporary(output);
    if (descriptor < 0) {
        reportError(command, "cannot create %s: %s.", shownText(path).c_str(),
                    std::strerror(errno));
        return false;
    }
    holdTemporary(output.temporary);
    keepPermissions(descriptor, output, existing);
    output.stream = fdopen(descriptor, "wb");
    if (output.stream == nullptr) {
        reportError(command, "cannot write %s: %s.", shownText(path).c_str(), std::strerror(errno));
        close(descriptor);
        (void)std::remove(output.temporary.c_str());
        releaseTemporary();
        return false;
    }
    return true;
}

} // namespace

bool sameFile(const char* a, const char* b) {
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return fileIdentity(a, first) && fileIdentity(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
#else
    struct stat first {};
    struct stat second {};
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
#endif
}

bool createOutput(const char* command, const char* path, const char* input, bool force,
                  OutputFile& output) {
    output = OutputFile{"", "", path, force, nullptr, false, false};
    const Existing existing = existingAt(path, output.target);
    if (!outputAllowed(command, path, input, existing, force)) {
        return false;
    }
    const int descriptor = existing == Existing::RegularFile ? openEmptyInPlace(path, output) : -1;
    if (descriptor >= 0) {
        output.stream = fdopen(descriptor, "wb");
        if (output.stream != nullptr) {
            return true;
        }
        close(descriptor);
        output.inPlace = false;
    }
    return createTemporary(command, path, existing, output);
}

bool namesStandardOutput(const char* path) {
    return std::strcmp(path, "-") == 0;
}

bool standardOutputOpen() {
#ifdef _WIN32
    return true; // a closed handle fails its first write, which the report's check catches
#else
    const int mode = fcntl(STDOUT_FILENO, F_GETFL);
    return mode >= 0 && (mode & O_ACCMODE) != O_RDONLY;
#endif
}

void keepStandardDescriptors() {
#ifndef _WIN32
    // A closed one is taken by /dev/null, read-only: the next open file would otherwise get its
    // number, and what velm prints would go into it. Writing to it fails, as to the closed one.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
            (void)open("/dev/null", O_RDONLY); // takes the lowest free number, this one
        }
    }
#endif
}

bool finishStandardOutput(const char* command) {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    const int error = errno;
    std::clearerr(stdout);
    if (!standardOutputOpen()) {
        reportError(command, "cannot write to standard output: it is closed.");
    } else {
        reportError(command, "cannot write to standard output%s%s.", error != 0 ? ": " : "",
                    error != 0 ? std::strerror(error) : "");
    }
    return false;
}

bool createStandardOutput(const char* command, const char* input, const char* what,
                          OutputFile& output) {
    output = OutputFile{"", "", "standard output", false, stdout, false, true};
    output.what = what;
    const int descriptor = fileno(stdout);
    if (isatty(descriptor) != 0) {
        reportError(command, "standard output is a terminal; redirect it or name a file.");
        return false;
    }
    if (!standardOutputOpen()) {
        reportError(command, "cannot write to standard output: it is closed.");
        return false;
    }
#ifdef _WIN32
    (void)input; // the console or a pipe; a file's identity is not asked here
    (void)_setmode(descriptor, _O_BINARY); // no line ends turned into CR LF inside the picture
#else
    struct stat written {};
    struct stat read {};
    if (input != nullptr && fstat(descriptor, &written) == 0 && stat(input, &read) == 0 &&
        written.st_dev == read.st_dev && written.st_ino == read.st_ino) {
        reportError(command, "standard output is the file being read; send it elsewhere.");
        return false;
    }
#endif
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
    if (output.standard) {
        // What was written cannot be taken back; the exit status says it is incomplete.
        output.failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || output.failed;
        if (output.failed) {
            reportError(command, "could not write all of %s to standard output.", output.what);
            std::clearerr(stdout); // told: velm's last check of standard output need not again
        }
        return !output.failed;
    }
    int error = output.failed ? errno : 0;
    if (!output.failed && std::fflush(output.stream) != 0) {
        output.failed = true;
        error = errno;
    }
    if (output.failed && output.inPlace) {
        emptyAgain(output);
    }
    if (std::fclose(output.stream) != 0 && !output.failed) {
        output.failed = true; // everything was handed over: only a file system's late refusal
        error = errno;
    }
    output.stream = nullptr;
    const std::string shown = shownText(output.path);
    if (output.failed) {
        reportError(command, "could not write %s completely (%s), so it was left as it was.",
                    shown.c_str(), error != 0 ? std::strerror(error) : "write error");
        if (output.inPlace) {
            return false;
        }
        (void)std::remove(output.temporary.c_str());
        releaseTemporary();
        return false;
    }
    if (output.inPlace) {
        return true;
    }
    error = moveIntoPlace(output);
    if (error == 0) {
        releaseTemporary();
        return true;
    }
    (void)std::remove(output.temporary.c_str());
    releaseTemporary();
    if (error == EEXIST) {
        reportError(command,
                    "%s was made by another program while velm wrote it; it was left "
                    "as it was.",
                    shown.c_str());
    } else {
        reportError(command, "cannot put %s in place: %s.", shown.c_str(), std::strerror(error));
    }
    return false;
}

void discardOutput(OutputFile& output) {
    if (output.stream == nullptr || output.standard) {
        return;
    }
    if (output.inPlace) {
        emptyAgain(output);
    }
    (void)std::fclose(output.stream);
    output.stream = nullptr;
    if (output.inPlace) {
        return;
    }
    (void)std::remove(output.temporary.c_str());
    releaseTemporary();
}
