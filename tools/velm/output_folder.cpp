// Writing a folder under a temporary name and renaming it into place; an old folder being replaced
// is moved aside first and removed only after the new one stands under its name.
#include "tools/velm/output_folder.h"

#include "tools/velm/options.h"
#include "tools/velm/shown_text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A hidden sibling of target, "<parent>/.<name>.<tag>-XXXXXX", made by mkdtemp.
bool makeSibling(const fs::path& target, const char* tag, std::string& made) {
    const fs::path name =
        target.filename().empty() ? target.parent_path().filename() : target.filename();
    fs::path parent =
        target.filename().empty() ? target.parent_path().parent_path() : target.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    // Appended piece by piece: GCC 12 at -O3 takes "." + name + ... for an overlapping copy.
    std::string leaf = ".";
    leaf.append(name.string()).append(".").append(tag).append("-XXXXXX");
    std::string pattern = (parent / leaf).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return false;
    }
    // mkdtemp keeps the folder private; the finished one gets the user's usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    (void)chmod(pattern.c_str(), 0777 & ~mask); // private is still correct, only less handy
    made = pattern;
    return true;
}

void removeTree(const std::string& path) {
    std::error_code ignored; // a leftover hidden folder is untidy, not harmful
    fs::remove_all(path, ignored);
}

// True when replacing the folder would remove the file: when the file's device and inode are
// those of an entry below it, however either is named (a bind mount of the file's folder, inside
// the folder or in place of it, shows the same inode). Links are not followed, as removing the
// folder does not follow them.
bool liesInside(const char* file, const char* folder) {
    struct stat wanted {};
    if (stat(file, &wanted) != 0) {
        return false;
    }
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                          error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        struct stat entry {};
        if (lstat(walk->path().c_str(), &entry) == 0 && entry.st_dev == wanted.st_dev &&
            entry.st_ino == wanted.st_ino) {
            return true;
        }
    }
    return false;
}

// Stopping signals while a folder is written: the handler only wakes a thread of velm's own, which
// removes the folder (more than a signal handler may do) and then ends velm by the same signal.
// Signals ignored when velm started (nohup) stay ignored.
constexpr int STOPPING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
int wakePipe[2] = {-1, -1};
std::thread watcher;
std::string watchedFolder; // set before the watcher starts

void onStoppingSignal(int signal) {
    const auto number = static_cast<unsigned char>(signal);
    (void)!write(wakePipe[1], &number, 1);
}

void watchFolder() {
    unsigned char number = 0;
    if (read(wakePipe[0], &number, 1) != 1 || number == 0) {
        return; // the folder is finished with
    }
    // The pyramid's threads may still be writing tiles and folders in it as it goes.
    for (int attempt = 0; attempt < 10 && fs::exists(watchedFolder); ++attempt) {
        std::error_code ignored;
        fs::remove_all(watchedFolder, ignored);
    }
    std::signal(number, SIG_DFL);
    (void)std::raise(number);
}

void guardFolder(const std::string& folder) {
    if (pipe(wakePipe) != 0) {
        return; // only a signal can leave the folder behind, for a later run to remove
    }
    watchedFolder = folder;
    watcher = std::thread(watchFolder);
    for (const int signal : STOPPING_SIGNALS) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            std::signal(signal, onStoppingSignal);
        }
    }
}

void releaseFolder() {
    if (!watcher.joinable()) {
        return;
    }
    for (const int signal : STOPPING_SIGNALS) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == onStoppingSignal) {
            std::signal(signal, SIG_DFL);
        }
    }
    const unsigned char finished = 0;
    (void)!write(wakePipe[1], &finished, 1);
    watcher.join();
    close(wakePipe[0]);
    close(wakePipe[1]);
}

// A folder opened to be locked, or -1.
int openFolder(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the partial folders of target's name that earlier runs left behind (stopped by a kill
// no program can catch, or a crash): those no running velm holds locked, as each holds its own,
// and that do not hold the input (a folder of the user's that is only named like one).
void removeLeftPartials(const fs::path& parent, const std::string& name, const char* input) {
    const std::string prefix = "." + name + ".partial-";
    std::error_code error;
    for (fs::directory_iterator entries(parent, error);
         !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string leaf = entries->path().filename().string();
        if (leaf.size() != prefix.size() + 6 || leaf.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const int lock = openFolder(entries->path().string());
        if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0 &&
            !liesInside(input, entries->path().c_str())) {
            removeTree(entries->path().string());
        }
        if (lock >= 0) {
            close(lock);
        }
    }
}

// Makes the partial folder and locks it for as long as this run writes it. The parent is locked
// meanwhile, so that another run clearing what was left never takes a folder just made.
bool makePartial(const fs::path& target, const char* input, OutputFolder& folder) {
    const fs::path name =
        target.filename().empty() ? target.parent_path().filename() : target.filename();
    fs::path parent =
        target.filename().empty() ? target.parent_path().parent_path() : target.parent_path();
    const int parentLock = openFolder(parent.empty() ? "." : parent.string());
    if (parentLock >= 0 && flock(parentLock, LOCK_EX) == 0) {
        removeLeftPartials(parent.empty() ? "." : parent, name.string(), input);
    }
    const bool made = makeSibling(target, "partial", folder.temporary);
    const int error = errno;
    if (made) {
        folder.lock = openFolder(folder.temporary);
        if (folder.lock >= 0) {
            (void)flock(folder.lock, LOCK_EX); // unlocked, it is only taken for a left one later
        }
        guardFolder(folder.temporary);
    }
    if (parentLock >= 0) {
        close(parentLock);
    }
    errno = error;
    return made;
}

// Moves the finished temporary folder to the target. rename replaces an empty folder; a full one
// is moved aside and taken back if the new one cannot be put in its place.
bool putInPlace(const char* command, const OutputFolder& folder, const std::string& temporary) {
    std::string old;
    std::error_code error;
    if (!fs::is_empty(folder.target, error) && !error) {
        if (!makeSibling(folder.target, "old", old) ||
            std::rename(folder.target.c_str(), old.c_str()) != 0) {
            reportError(command, "cannot move the old %s aside: %s.",
                        shownText(folder.target).c_str(), std::strerror(errno));
            removeTree(old);
            removeTree(temporary);
            return false;
        }
    }
    if (std::rename(temporary.c_str(), folder.target.c_str()) != 0) {
        reportError(command, "cannot rename the finished folder to %s: %s.",
                    shownText(folder.target).c_str(), std::strerror(errno));
        if (!old.empty()) {
            (void)std::rename(old.c_str(), folder.target.c_str()); // the best that can be done
        }
        removeTree(temporary);
        return false;
    }
    removeTree(old);
    return true;
}

} // namespace

bool beginOutputFolder(const char* command, const char* target, const char* input, bool force,
                       OutputFolder& folder) {
    folder = OutputFolder{target, "", -1};
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            reportError(command, "%s exists and is not a folder; it is left alone.",
                        shownText(target).c_str());
            return false;
        }
        if (liesInside(input, target)) {
            reportError(command, "%s holds the scan being read; name another folder.",
                        shownText(target).c_str());
            return false;
        }
        if (!force && !fs::is_empty(target, error)) {
            reportError(command, "%s is a folder that is not empty; give --force to replace it.",
                        shownText(target).c_str());
            return false;
        }
    }
    if (!makePartial(target, input, folder)) {
        reportError(command, "cannot make a temporary folder beside %s: %s.",
                    shownText(target).c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool finishOutputFolder(const char* command, OutputFolder& folder, bool complete) {
    if (folder.temporary.empty()) {
        return false;
    }
    releaseFolder();
    const std::string temporary = folder.temporary;
    folder.temporary.clear();
    const bool inPlace = complete && putInPlace(command, folder, temporary);
    if (!complete) {
        removeTree(temporary);
    }
    if (folder.lock >= 0) {
        close(folder.lock);
        folder.lock = -1;
    }
    return inPlace;
}
