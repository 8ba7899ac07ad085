// Option parsing for the velm commands. CLI11 splits the arguments ("--opt=value", "--opt value",
// "--"); numbers are then read here as plain decimal digits within each option's range, so a typo
// never turns into a surprising value, and every refusal is one sentence of velm's own.
#include "tools/velm/options.h"

#include "tools/velm/shown_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

const char* const VELM_VERSION_TEXT = "velm " VELM_VERSION "\n";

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

// The values a long flag may be given ("--force=no"), each meaning yes or no; anything else is
// refused, so that a flag never means yes by accident.
struct FlagWord {
    const char* word;
    bool value;
};

// clang-format off
constexpr FlagWord FLAG_WORDS[] = {
    {"yes",  true},  {"true",  true},  {"on",  true},  {"1", true},
    {"no",   false}, {"false", false}, {"off", false}, {"0", false},
};
// clang-format on

struct FlagTarget {
    const char* name;
    bool* value;
};

// What argument says of the flag: -1 when it is not that flag, 0 or 1 its value, 2 when it names
// the flag with a value it cannot take (having said why). "-r" takes no value at all.
int flagValue(const char* command, const FlagTarget& flag, const std::string& argument) {
    const std::size_t length = std::strlen(flag.name);
    if (argument.compare(0, length, flag.name) != 0) {
        return -1;
    }
    if (argument.size() == length) {
        return 1;
    }
    const bool isLong = flag.name[1] == '-';
    if (isLong && argument[length] != '=') {
        return -1; // another option that starts alike ("--forced")
    }
    if (isLong) {
        for (const FlagWord& word : FLAG_WORDS) {
            if (argument.compare(length + 1, std::string::npos, word.word) == 0) {
                return word.value ? 1 : 0;
            }
        }
        reportError(command, "%s takes no value, or yes or no, not \"%s\".", flag.name,
                    shownText(argument.substr(length + 1)).c_str());
    } else {
        reportError(command, "%s takes no value, not \"%s\".", flag.name,
                    shownText(argument.substr(length)).c_str());
    }
    return 2;
}

// Takes the flags out of arguments, before "--", into their targets (the last one given wins),
// so CLI11 sees only options with values. False (having said why) for a value a flag cannot take.
bool takeFlags(const char* command, const std::vector<FlagTarget>& flags,
               std::vector<std::string>& arguments) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--") {
            rest.insert(rest.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.end());
            break;
        }
        int value = -1;
        for (std::size_t f = 0; f < flags.size() && value < 0; ++f) {
            value = flagValue(command, flags[f], arguments[i]);
            if (value == 0 || value == 1) {
                *flags[f].value = value == 1;
            }
        }
        if (value == 2) {
            return false;
        }
        if (value < 0) {
            rest.push_back(arguments[i]);
        }
    }
    arguments = rest;
    return true;
}

// One CLI11 option per row; values arrive as text and are checked after parsing.
struct Declared {
    std::vector<std::string> values; // per row: the text of a Number or Text option
    std::vector<CLI::Option*> options;
};

void declareRows(CLI::App& app, const OptionRow* rows, int rowCount, Declared& declared,
                 ParsedArguments& parsed) {
    declared.values.resize(static_cast<std::size_t>(rowCount));
    for (int i = 0; i < rowCount; ++i) {
        const OptionRow& row = rows[i];
        std::string& value = declared.values[static_cast<std::size_t>(i)];
        declared.options.push_back(
            row.kind == OptionKind::Flag ? nullptr : app.add_option(row.name, value)->take_last());
    }
    app.add_option("arguments", parsed.positional);
}

// A row's value once parsing is done: false (having said why) for a number out of range.
bool settleRow(const char* command, const OptionRow& row, const CLI::Option* option,
               const std::string& value) {
    if (option == nullptr || option->count() == 0) {
        return true; // a Flag's value is set already
    }
    if (row.given != nullptr) {
        *row.given = true;
    }
    if (row.kind == OptionKind::Text) {
        *row.text = value.c_str();
    } else if (row.kind == OptionKind::Number &&
               !parseNumber(value.c_str(), row.minimum, row.maximum, *row.number)) {
        reportError(command, "%s needs a whole number from %u to %u, not \"%s\".", row.name,
                    static_cast<unsigned>(row.minimum), static_cast<unsigned>(row.maximum),
                    shownText(value).c_str());
        return false;
    }
    return true;
}

// CLI11's complaints, in velm's words where it has its own.
void reportParseError(const char* command, const CLI::Error& error) {
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        reportError(command, "%s needs a value.",
                    shownText(what.substr(0, what.find(':'))).c_str());
    } else {
        reportError(command, "%s (see velm %s --help).", shownText(what).c_str(), command);
    }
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
    // The values live in this call; Text rows point into storage that outlives it.
    static Declared declared;
    declared = Declared{};
    parsed = ParsedArguments{};
    CLI::App app{"", std::string("velm ") + command};
    app.set_help_flag();
    app.allow_extras();
    declareRows(app, rows, rowCount, declared, parsed);
    std::vector<FlagTarget> flags = {{"--help", &parsed.help},
                                     {"-h", &parsed.help},
                                     {"--version", &parsed.version},
                                     {"--quiet", &parsed.quiet}};
    for (int i = 0; i < rowCount; ++i) {
        if (rows[i].kind == OptionKind::Flag) {
            flags.push_back({rows[i].name, rows[i].given});
        }
    }
    std::vector<std::string> arguments(argv, argv + argc);
    if (!takeFlags(command, flags, arguments)) {
        return false;
    }
    std::reverse(arguments.begin(), arguments.end()); // CLI11 takes them last first
    try {
        app.parse(arguments);
    } catch (const CLI::Error& error) {
        reportParseError(command, error);
        return false;
    }
    // An argument that looks like an option and is none of them is left over, beside the "--"
    // that CLI11 keeps there too.
    for (const std::string& unknown : app.remaining()) {
        if (unknown != "--") {
            reportError(command, "unknown option %s (see velm %s --help).",
                        shownText(unknown).c_str(), command);
            return false;
        }
    }
    for (int i = 0; i < rowCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        if (!settleRow(command, rows[i], declared.options[at], declared.values[at])) {
            return false;
        }
    }
    return true;
}

std::string optionsHelp(const OptionRow* rows, int rowCount) {
    std::vector<std::string> left;
    std::size_t column = 0;
    for (int i = 0; i < rowCount; ++i) {
        left.push_back(std::string(rows[i].name) +
                       (rows[i].value != nullptr ? std::string(" ") + rows[i].value : ""));
        column = std::max(column, left.back().size());
    }
    const std::string indent(column + 4, ' ');
    std::string block;
    for (int i = 0; i < rowCount; ++i) {
        const OptionRow& row = rows[i];
        std::string text = row.help;
        if (row.byDefault != nullptr) {
            text += std::string(" (default ") + row.byDefault + ")";
        } else if (row.kind == OptionKind::Number) {
            text += " (default " + std::to_string(*row.number) + ")";
        } else if (row.kind == OptionKind::Text && *row.text != nullptr) {
            text += std::string(" (default ") + *row.text + ")";
        }
        const std::string& named = left[static_cast<std::size_t>(i)];
        block += "  " + named + std::string(column + 2 - named.size(), ' ');
        for (const char c : text) {
            block += c == '\n' ? "\n" + indent : std::string(1, c);
        }
        block += '\n';
    }
    return block;
}

bool startCommand(const char* command, const CommandHelp& help, int argc, char** argv,
                  const OptionRow* rows, int rowCount, ParsedArguments& parsed, int& status) {
    // Read before parsing: the rows' values are their defaults until then.
    const std::string options = optionsHelp(rows, rowCount);
    if (!parseOptions(command, argc, argv, rows, rowCount, parsed)) {
        status = 2;
        return false;
    }
    if (parsed.help) {
        std::fputs(help.usage, stdout);
        std::fputs(options.c_str(), stdout);
        std::fputs(help.notes, stdout);
    } else if (parsed.version) {
        std::fputs(VELM_VERSION_TEXT, stdout);
    }
    status = 0;
    return !parsed.help && !parsed.version;
}
