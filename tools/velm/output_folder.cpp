// Writing a folder under a temporary name and renaming it into place; an old folder being replaced
// is moved aside first and removed only after the new one stands under its name.
#include "tools/velm/output_folder.h"

#include "tools/velm/options.h"
#include "tools/velm/shown_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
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

// True when the file lies somewhere below the folder, however either is named.
bool liesInside(const char* file, const char* folder) {
    std::error_code error;
    const fs::path inside = fs::canonical(file, error);
    const fs::path outside = error ? fs::path() : fs::canonical(folder, error);
    if (error) {
        return false;
    }
    for (fs::path at = inside.parent_path(); !at.empty(); at = at.parent_path()) {
        if (at == outside) {
            return true;
        }
        if (at == at.root_path()) {
            break;
        }
    }
    return false;
}

} // namespace

bool beginOutputFolder(const char* command, const char* target, const char* input, bool force,
                       OutputFolder& folder) {
    folder = OutputFolder{target, ""};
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
    if (!makeSibling(target, "partial", folder.temporary)) {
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
    const std::string temporary = folder.temporary;
    folder.temporary.clear();
    if (!complete) {
        removeTree(temporary);
        return false;
    }
    // rename replaces an empty folder; a full one is moved aside and taken back if the new one
    // cannot be put in its place.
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
