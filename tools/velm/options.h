// Command-line options of the velm commands: each command lists its options as table rows, and
// one parser (CLI11 underneath) fills them in, collects the other arguments and says what is
// wrong in one sentence. "--opt value" and "--opt=value" are the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class OptionKind : std::uint8_t { Number, Text, Flag };

struct OptionRow {
    const char* name; // "--zoom"
    OptionKind kind;
    std::uint32_t minimum; // Number: allowed range, inclusive
    std::uint32_t maximum;
    std::uint32_t* number; // Number: where the value goes
    const char** text;     // Text: where the value goes
    bool* given;           // set when the option appears (a Flag's value)
};

struct ParsedArguments {
    std::vector<std::string> positional; // the arguments that are not options, in order
    bool help;
    bool version;
};

// "velm 0.1.0": what --version prints, for velm and every command.
extern const char* const VELM_VERSION_TEXT;

// Parses argv[0..argc) against the rows. Every command understands --help and --version; "--"
// ends the options. On a wrong argument prints "velm COMMAND: ..." to standard error and
// returns false.
bool parseOptions(const char* command, int argc, char** argv, const OptionRow* rows, int rowCount,
                  ParsedArguments& parsed);

// "velm COMMAND: " followed by the formatted sentence, on standard error.
void reportError(const char* command, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// What every command does first: parses its options and answers --help and --version. Returns
// true when the command goes on; otherwise status is the exit code (0 after help or version, 2
// after a wrong argument).
bool startCommand(const char* command, const char* help, int argc, char** argv,
                  const OptionRow* rows, int rowCount, ParsedArguments& parsed, int& status);
