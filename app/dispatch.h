// The table scheme shared by window messages, scroll-bar requests and keys: a list of codes with
// a parallel list of handlers (and, below the window procedure, of one argument each). Tables are
// written once as rows; the parallel arrays are made from them.
#pragma once

#include "platform/win32_api.h"

#include <array>
#include <cstddef>
#include <cstdint>

// What a handler answers: handled with a value, or not handled (default processing runs).
struct HandlerResult {
    bool handled;
    LRESULT value;
};

constexpr HandlerResult handledWith(LRESULT value) {
    return {true, value};
}
constexpr HandlerResult notHandled() {
    return {false, 0};
}

using MessageHandler = HandlerResult (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Scroll-bar request and key handlers: the row's argument is their second parameter.
using CommandHandler = HandlerResult (*)(HWND window, std::int32_t argument);

struct MessageRow {
    UINT code;
    MessageHandler handler;
};

struct CommandRow {
    UINT code;
    CommandHandler handler;
    std::int32_t argument;
};

template <std::size_t N> struct MessageTable {
    std::array<UINT, N> codes;
    std::array<MessageHandler, N> handlers;
};

template <std::size_t N> struct CommandTable {
    std::array<UINT, N> codes;
    std::array<CommandHandler, N> handlers;
    std::array<std::int32_t, N> arguments;
};

// Not constexpr on purpose: a table that reaches it does not compile. findCode takes a code's
// first row, so a second row for the same code would never run.
void repeatedCodeInTable();

template <typename Row, std::size_t N> consteval void refuseRepeatedCodes(const Row (&rows)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = i + 1; j < N; ++j) {
            if (rows[i].code == rows[j].code) {
                repeatedCodeInTable();
            }
        }
    }
}

template <std::size_t N> consteval MessageTable<N> makeTable(const MessageRow (&rows)[N]) {
    refuseRepeatedCodes(rows);
    MessageTable<N> table{};
    for (std::size_t i = 0; i < N; ++i) {
        table.codes[i] = rows[i].code;
        table.handlers[i] = rows[i].handler;
    }
    return table;
}

template <std::size_t N> consteval CommandTable<N> makeTable(const CommandRow (&rows)[N]) {
    refuseRepeatedCodes(rows);
    CommandTable<N> table{};
    for (std::size_t i = 0; i < N; ++i) {
        table.codes[i] = rows[i].code;
        table.handlers[i] = rows[i].handler;
        table.arguments[i] = rows[i].argument;
    }
    return table;
}

// The one lookup loop: the index of code in codes, in table order, or N when it is absent.
template <std::size_t N>
constexpr std::size_t findCode(const std::array<UINT, N>& codes, UINT code) {
    std::size_t i = 0;
    while (i < N && codes[i] != code) {
        ++i;
    }
    return i;
}

// Runs the command row for code; a code not in the table is not handled.
template <std::size_t N>
HandlerResult dispatchCommand(const CommandTable<N>& table, UINT code, HWND window) {
    const std::size_t i = findCode(table.codes, code);
    if (i == N) {
        return notHandled();
    }
    return table.handlers[i](window, table.arguments[i]);
}

// Parts of the message parameters.
constexpr UINT lowWord(std::uintptr_t value) {
    return static_cast<UINT>(value & 0xFFFF);
}
constexpr UINT highWord(std::uintptr_t value) {
    return static_cast<UINT>((value >> 16) & 0xFFFF);
}
constexpr std::int32_t signedLowWord(std::uintptr_t value) {
    return static_cast<std::int16_t>(value & 0xFFFF);
}
constexpr std::int32_t signedHighWord(std::uintptr_t value) {
    return static_cast<std::int16_t>((value >> 16) & 0xFFFF);
}
