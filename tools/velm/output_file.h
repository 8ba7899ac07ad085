// The files velm writes. Each is written under a temporary name beside its target and renamed into
// place only when complete, so a failure removes only what this run made. An output that is the
// input, or that exists and is not a regular file, is refused before anything is written, and an
// existing file is replaced only when the user forces it. An existing empty file, which holds
// nothing to lose, is written in place instead, so that a program that made it and keeps it open
// (a file manager asking for a thumbnail does) reads the result through its own handle.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct OutputFile {
    std::string target;    // the file that is replaced: the path, or where its links lead
    std::string temporary; // where the bytes go until finishOutput renames them
    const char* path;      // as the user named it, for messages
    bool replace;          // --force: an existing regular file may be replaced
    std::FILE* stream;
    bool failed;                   // a write went wrong: finishOutput removes the temporary file
    bool standard;                 // the bytes go to standard output: nothing to rename or remove
    bool inPlace = false;          // written into the empty target itself: emptied again on failure
    const char* what = "the file"; // standard output: what is written, for messages
};

// The output name that means standard output ("-o -").
bool namesStandardOutput(const char* path);

// True when both paths name one existing file, through symbolic or hard links alike.
bool sameFile(const char* a, const char* b);

// Starts writing path. input, when not null, is the file being read, which path must not be.
// With force an existing regular file may be replaced. On failure says why on standard error
// ("velm COMMAND: ..."), leaves nothing behind and returns false.
bool createOutput(const char* command, const char* path, const char* input, bool force,
                  OutputFile& output);
// Starts writing to standard output, which must not be a terminal, closed, or the file being read
// (input, when not null); what names what is written ("the picture"), for messages. On refusal
// says why and returns false.
bool createStandardOutput(const char* command, const char* input, const char* what,
                          OutputFile& output);

// False when standard output is closed (or open only for reading).
bool standardOutputOpen();
// Gives standard input, output and error that are closed a descriptor that takes nothing, before
// any file is opened. Called first thing.
void keepStandardDescriptors();
// The last check of a command's report: flushes standard output and, when anything written there
// failed (a full disk, a closed output), says so and returns false: the command has failed.
bool finishStandardOutput(const char* command);
// Writes all of bytes; false (and failed set) when the disk refuses.
bool writeOutput(OutputFile& output, const void* bytes, std::size_t count);
// Closes the temporary file and renames it to the target. When anything failed, says so and
// removes the temporary file, leaving the target as it was. Returns true when the file is in place.
bool finishOutput(const char* command, OutputFile& output);
// Closes and removes the temporary file without a word: the caller has said why.
void discardOutput(OutputFile& output);
