// The VELM scan format: header fields, format flags and the one validating pass that builds the
// line index. Files are only read.
#pragma once

#include "platform/win32_api.h"

#include <cstdint>

constexpr std::uint32_t HEADER_SIZE = 52; // bytes before the first line record
constexpr std::uint32_t MAX_SCAN_WIDTH = 4000;
constexpr std::uint32_t MAX_ROLL_TEMPO = 500;
// The qualifier range within which the flags word counts.
constexpr std::uint32_t MIN_QUALIFIER = 150;
constexpr std::uint32_t MAX_QUALIFIER = 1200;
constexpr std::uint32_t MAX_SCAN_LINES = 2'000'000;
// The longest line; also the size of the renderer's accumulators.
constexpr std::uint32_t MAX_LINE_PIXELS = 8000;

// Header field offsets (little-endian, unsigned).
constexpr std::uint32_t OFFSET_FORMAT_FLAGS = 34;
constexpr std::uint32_t OFFSET_QUALIFIER = 38;
constexpr std::uint32_t OFFSET_SCAN_WIDTH = 40;
constexpr std::uint32_t OFFSET_CROSSOVER = 42;
constexpr std::uint32_t OFFSET_ROLL_TEMPO = 44;
constexpr std::uint32_t OFFSET_LINE_COUNT = 48;

// Format flags.
constexpr std::uint32_t KIND_MASK = 0x0F;
constexpr std::uint32_t KIND_STANDARD = 4;
constexpr std::uint32_t KIND_OPEN_ENDED = 5;
constexpr std::uint32_t FLAG_TWIN_ARRAY = 0x20;
constexpr std::uint32_t FLAG_BI_COLOUR = 0x40;

struct ScanHeader {
    std::uint16_t formatFlagsWord;
    std::uint16_t qualifier;
    std::uint16_t scanWidth;
    std::uint16_t twinArrayCrossover;
    std::uint16_t rollTempo;
    std::uint32_t lineCount;
};

// Why a file was refused; scanErrorText gives the message shown for each. The last is the
// opening's own: the file's bytes could not all be had in memory.
enum class ScanError : std::uint8_t {
    None,
    ImpossiblySmall,
    ScanWidthTooLarge,
    RollTempoOutOfLimits,
    CrossoverOutOfLimits,
    CombinedFormat,
    LineCountOutOfLimits,
    HeapAllocation,
    RunLengthMismatch,
    EndOfDataBeforeLineCount,
    DataStopsShort,
    ReadFailure,
};
constexpr int SCAN_ERROR_COUNT = 12;

struct ScanResult {
    ScanError error;          // None on success
    std::uint32_t lineLength; // L, on success
    std::uint32_t lineCount;  // lines shown, on success
};

// The exact text shown for a failure; "" for ScanError::None.
const char* scanErrorText(ScanError error);

inline std::uint16_t readWord(const BYTE* bytes, std::uint32_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t readLong(const BYTE* bytes, std::uint32_t offset) {
    return static_cast<std::uint32_t>(readWord(bytes, offset)) |
           static_cast<std::uint32_t>(readWord(bytes, offset + 2)) << 16;
}

// The header fields; bytes must hold at least HEADER_SIZE bytes.
ScanHeader readHeader(const BYTE* bytes);
// The format flags the header stands for, and whether the flags word was used as they are.
std::uint32_t deriveFormatFlags(const ScanHeader& header);
bool flagsWordIsAuthoritative(const ScanHeader& header);
bool isPairedLayout(std::uint32_t formatFlags);
std::uint32_t lineLengthOf(const ScanHeader& header, std::uint32_t formatFlags);

// A validation fed the file a slice at a time, by a reader that does not hold it whole: the same
// checks in the same order as parseScan, and the same line index.
struct ScanWalk {
    std::uint64_t fileSize;
    std::uint64_t position; // the next byte the walk reads
    std::uint32_t* lineIndex;
    std::uint32_t lineLength;
    std::uint32_t lineCount; // the header's
    std::uint32_t lines;     // complete so far
    std::uint32_t sum;       // of the current line's runs so far
    bool inLine;
    bool openEnded;
};

// The header checks of a file of fileSize bytes whose first bytes (HEADER_SIZE, or all of a
// smaller file) are at fileBytes; on success allocates the index as parseScan does and readies
// the walk.
ScanError startScanWalk(ScanWalk& walk, const BYTE* fileBytes, std::uint64_t fileSize);
// Walks the file's next slice, sliceSize bytes from sliceStart: slices come in order, each from
// the end of the one before, and each but the last ends on an even offset. True once the walk is
// over, with its result; false when it wants the next slice.
bool continueScanWalk(ScanWalk& walk, const BYTE* slice, std::uint64_t sliceStart,
                      std::uint32_t sliceSize, ScanResult& result);

// Validates the file and builds the line index. Sets viewerState.heap at the start,
// viewerState.formatFlags once the flags are derived and viewerState.lineIndex once the index is
// allocated; on failure the index stays there for the caller's closeScan.
ScanResult parseScan(const BYTE* fileBytes, std::uint32_t fileSize);
