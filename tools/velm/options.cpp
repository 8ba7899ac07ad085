// Option parsing for the velm commands. Numbers are plain decimal digits within each option's
// range, so a typo never turns into a surprising value.
#include "tools/velm/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool parseNumber(const char* text, std::uint32_t minimum, std::uint32_t maximum,
                 std::uint32_t& value) {
    if (*text == '\0') {
        return false;
    }
    std::uint64_t result = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        result = result * 10 + static_cast<std::uint64_t>(*c - '0');
        if (result > maximum) {
            return false;
        }
    }
    if (result < minimum) {
        return false;
    }
    value = static_cast<std::uint32_t>(result);
    return true;
}

const OptionRow* findRow(const char* name, const OptionRow* rows, int rowCount) {
    for (int i = 0; i < rowCount; ++i) {
        if (std::strcmp(rows[i].name, name) == 0) {
            return &rows[i];
        }
    }
    return nullptr;
}

} // namespace

void reportError(const char* command, const char* format, ...) {
    std::fprintf(stderr, "velm %s: ", command);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

bool parseOptions(const char* command, int argc, char** argv, const OptionRow* rows, int rowCount,
                  ParsedArguments& parsed) {
    // Each positional argument moves to a slot at or before its own, which is already read.
    parsed.positional = argv;
    parsed.positionalCount = 0;
    parsed.help = false;
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        char* argument = argv[i];
        const bool looksLikeOption = argument[0] == '-' && argument[1] != '\0';
        if (optionsEnded || !looksLikeOption) {
            argv[parsed.positionalCount++] = argument;
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            parsed.help = true;
            continue;
        }
        const OptionRow* row = findRow(argument, rows, rowCount);
        if (row == nullptr) {
            reportError(command, "unknown option %s (see velm %s --help).", argument, command);
            return false;
        }
        if (row->given != nullptr) {
            *row->given = true;
        }
        if (row->kind == OptionKind::Flag) {
            continue;
        }
        if (i + 1 >= argc) {
            reportError(command, "%s needs a value.", argument);
            return false;
        }
        const char* value = argv[++i];
        if (row->kind == OptionKind::Text) {
            *row->text = value;
            continue;
        }
        if (!parseNumber(value, row->minimum, row->maximum, *row->number)) {
            reportError(command, "%s needs a whole number from %u to %u, not \"%s\".", argument,
                        static_cast<unsigned>(row->minimum), static_cast<unsigned>(row->maximum),
                        value);
            return false;
        }
    }
    return true;
}

bool startCommand(const char* command, const char* help, int argc, char** argv,
                  const OptionRow* rows, int rowCount, ParsedArguments& parsed, int& status) {
    if (!parseOptions(command, argc, argv, rows, rowCount, parsed)) {
        status = 2;
        return false;
    }
    if (parsed.help) {
        std::fputs(help, stdout);
        status = 0;
        return false;
    }
    return true;
}
