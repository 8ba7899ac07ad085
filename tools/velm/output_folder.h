// Folders velm writes as a whole: everything goes into a hidden temporary folder beside the target,
// which is renamed into place only once complete, so an interrupted or failed run never leaves a
// half-written folder under the target's name.
#pragma once

#include <string>

struct OutputFolder {
    std::string target;    // the folder the user named
    std::string temporary; // where the contents are written until finishOutputFolder
    int lock;              // the temporary folder, held locked while it is written: -1 when not
};

// Refuses a target that exists and is not a folder, a folder that holds the input (which
// replacing it would delete, even with force), or a non-empty folder unless force, then makes
// the temporary folder, having removed those of the target's name that earlier runs left and no
// running one holds. Until finishOutputFolder a signal that stops velm removes the temporary
// folder first. On failure says why ("velm COMMAND: ...") and returns false.
bool beginOutputFolder(const char* command, const char* target, const char* input, bool force,
                       OutputFolder& folder);
// complete: moves the temporary folder into place, replacing what was there. Otherwise (or when
// that fails) removes the temporary folder and leaves the target as it was. True when the target
// now holds the new contents.
bool finishOutputFolder(const char* command, OutputFolder& folder, bool complete);
