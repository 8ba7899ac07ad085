// Command-line options of the velm commands: each command lists its options as table rows, and
// one parser (CLI11 underneath) fills them in, collects the other arguments and says what is
// wrong in one sentence. "--opt value" and "--opt=value" are the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class OptionKind : std::uint8_t { Number, Text, Flag };

// One option, said once: how it is parsed and how the command's --help describes it. Rows are
// written with designated initialisers, naming only what the option uses.
struct OptionRow {
    const char* name;                // "--zoom"
    const char* value = nullptr;     // the value's name in the help ("Z"); none for a Flag
    const char* help = "";           // what it does; '\n' between its lines
    const char* byDefault = nullptr; // the default in words where it is not the value set before
    OptionKind kind = OptionKind::Flag;
    std::uint32_t minimum = 0; // Number: allowed range, inclusive
    std::uint32_t maximum = 0;
    std::uint32_t* number = nullptr; // Number: where the value goes, holding its default
    const char** text = nullptr;     // Text: where the value goes, holding its default or null
    bool* given = nullptr;           // set when the option appears (a Flag's value)
};

// A command's --help: usage and what it does, then the options made from the rows, then notes.
struct CommandHelp {
    const char* usage; // "usage: velm ...\n\n" and a paragraph, ending in a blank line
    const char* notes; // after the options; empty or starting with a blank line
};

struct ParsedArguments {
    std::vector<std::string> positional; // the arguments that are not options, in order
    bool help;
    bool version;
    bool quiet; // --quiet, which every command takes: no progress line and no notes
};

// "velm 0.1.0": what --version prints, for velm and every command.
extern const char* const VELM_VERSION_TEXT;

// Parses argv[0..argc) against the rows. Every command understands --help, --version and
// --quiet; "--" ends the options. On a wrong argument prints "velm COMMAND: ..." to standard
// error and returns false.
bool parseOptions(const char* command, int argc, char** argv, const OptionRow* rows, int rowCount,
                  ParsedArguments& parsed);

// "velm COMMAND: " followed by the formatted sentence, on standard error.
void reportError(const char* command, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The options block of a command's help: a line per row, "  --zoom Z   help (default 4)".
std::string optionsHelp(const OptionRow* rows, int rowCount);

// What every command does first: parses its options and answers --help and --version. Returns
// true when the command goes on; otherwise status is the exit code (0 after help or version, 2
// after a wrong argument).
bool startCommand(const char* command, const CommandHelp& help, int argc, char** argv,
                  const OptionRow* rows, int rowCount, ParsedArguments& parsed, int& status);
template <int N>
bool startCommand(const char* command, const CommandHelp& help, int argc, char** argv,
                  const OptionRow (&rows)[N], ParsedArguments& parsed, int& status) {
    return startCommand(command, help, argc, argv, rows, N, parsed, status);
}
