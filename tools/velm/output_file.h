// The files velm writes. An existing file is never replaced unless the user forces it, and a file
// that could not be written completely is removed again, so a failure loses nothing.
#pragma once

#include <cstddef>
#include <cstdio>

struct OutputFile {
    const char* path;
    std::FILE* stream;
    bool failed; // a write went wrong: finishOutput removes the file
};

// Creates path for writing; with force an existing file is replaced. On failure says why on
// standard error ("velm COMMAND: ...") and returns false.
bool createOutput(const char* command, const char* path, bool force, OutputFile& output);
// Writes all of bytes; false (and failed set) when the disk refuses.
bool writeOutput(OutputFile& output, const void* bytes, std::size_t count);
// Closes the file; removes it when anything failed. Returns true when the file is complete.
bool finishOutput(const char* command, OutputFile& output);
