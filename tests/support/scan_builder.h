// Small VELM files made in the tests: a header with the examined fields set, then each line's runs
// and its line-end word. A fixture holds them as the scan and releases it.
#pragma once

#include "app/viewer_state.h"
#include "scan/scan_file.h"
#include "scan/scan_format.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Runs = std::vector<std::uint16_t>;

struct HeaderFields {
    std::uint16_t formatFlagsWord = 0;
    std::uint16_t qualifier = 0;
    std::uint16_t scanWidth = 10;
    std::uint16_t twinArrayCrossover = 0;
    std::uint16_t rollTempo = 120;
    std::uint32_t lineCount = 1;
};

inline void putWordAt(BYTE* bytes, std::size_t offset, std::uint32_t value) {
    bytes[offset] = static_cast<BYTE>(value);
    bytes[offset + 1] = static_cast<BYTE>(value >> 8);
}

inline void putWord(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    putWordAt(bytes.data(), offset, value);
}

inline void appendWord(Bytes& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<BYTE>(value));
    bytes.push_back(static_cast<BYTE>(value >> 8));
}

// The bytes that are not examined are filled with a pattern, so that a reader that looks at them
// shows up; the line-end word is given a value no run list would end with.
constexpr BYTE UNEXAMINED_FILL = 0xA5;
constexpr std::uint16_t LINE_END_WORD = 0xFFFF;

inline Bytes buildHeader(const HeaderFields& fields) {
    Bytes bytes(HEADER_SIZE, UNEXAMINED_FILL);
    putWord(bytes, OFFSET_FORMAT_FLAGS, fields.formatFlagsWord);
    putWord(bytes, OFFSET_QUALIFIER, fields.qualifier);
    putWord(bytes, OFFSET_SCAN_WIDTH, fields.scanWidth);
    putWord(bytes, OFFSET_CROSSOVER, fields.twinArrayCrossover);
    putWord(bytes, OFFSET_ROLL_TEMPO, fields.rollTempo);
    putWord(bytes, OFFSET_LINE_COUNT, fields.lineCount & 0xFFFF);
    putWord(bytes, OFFSET_LINE_COUNT + 2, fields.lineCount >> 16);
    return bytes;
}

inline void appendLine(Bytes& bytes, const Runs& runs, std::uint16_t lineEnd = LINE_END_WORD) {
    for (const std::uint16_t run : runs) {
        appendWord(bytes, run);
    }
    appendWord(bytes, lineEnd);
}

inline Bytes buildScan(const HeaderFields& fields, const std::vector<Runs>& lines,
                       std::uint16_t lineEnd = LINE_END_WORD) {
    Bytes bytes = buildHeader(fields);
    for (const Runs& runs : lines) {
        appendLine(bytes, runs, lineEnd);
    }
    return bytes;
}

// Names a parameterised case after its row's name field.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Resets the state before each test and releases the held scan after it. The file is copied into
// a block of exactly its size, so that the sanitizer build catches any read past its end.
class ScanFixture : public ::testing::Test {
  protected:
    void SetUp() override { resetViewerState(); }
    void TearDown() override {
        closeScanFile(held);
        resetViewerState();
    }

    // Validates bytes as the held scan, as opening a file does with its mapping.
    ScanResult open(const Bytes& bytes) {
        closeScanFile(held);
        mapped = std::make_unique<BYTE[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), mapped.get());
        held = openScanBytes(mapped.get(), static_cast<std::uint32_t>(bytes.size()));
        return {held.error, held.lineLength, held.lineCount};
    }

    std::unique_ptr<BYTE[]> mapped;
    HeldScan held{};
};
