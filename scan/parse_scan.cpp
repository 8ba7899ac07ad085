// Validating a VELM file held in memory: the header checks, the format flags and one forward walk
// over every line's run words that records where each line starts. No pixel is produced here.
#include "scan/scan_format.h"

#include "app/viewer_state.h"
#include "scan/passed_pages.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct ScanErrorRow {
    ScanError error;
    const char* text;
};

// clang-format off
constexpr std::array<ScanErrorRow, SCAN_ERROR_COUNT> SCAN_ERROR_ROWS = {{
    {ScanError::None,                     ""},
    {ScanError::ImpossiblySmall,          "VELM file is impossibly small"},
    {ScanError::ScanWidthTooLarge,        "Defined VELM Scan Width is too large"},
    {ScanError::RollTempoOutOfLimits,     "Defined Roll Tempo is outside limits"},
    {ScanError::CrossoverOutOfLimits,     "Twin Array Crossover is outside limits"},
    {ScanError::CombinedFormat,           "Combined Twin Array and Bi-Colour format not currently supported"},
    {ScanError::LineCountOutOfLimits,     "Number of scan lines defined in header is outside limits"},
    {ScanError::HeapAllocation,           "Problem with allocating heap memory"},
    {ScanError::RunLengthMismatch,        "VELM run-length encoded data does not match line length in header"},
    {ScanError::EndOfDataBeforeLineCount, "VELM end of data reached before end of file (as indicated by line count in header)"},
    {ScanError::DataStopsShort,           "VELM data stops short of line count indicated in header"},
    {ScanError::ReadFailure,              "VELM file could not be read into memory"},
}};
// clang-format on

// The text is looked up by the error's value, so each row must stand at its own.
constexpr bool rowsInEnumOrder() {
    for (std::size_t i = 0; i < SCAN_ERROR_ROWS.size(); ++i) {
        if (static_cast<std::size_t>(SCAN_ERROR_ROWS[i].error) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInEnumOrder());
static_assert(static_cast<int>(ScanError::ReadFailure) + 1 == SCAN_ERROR_COUNT);

constexpr ScanResult failure(ScanError error) {
    return {error, 0, 0};
}

#if defined(__SSE2__)
// The sum of the sixteen little-endian words at at. The multiply-add takes words as signed, so
// each is first moved down by 0x8000 and the sixteen offsets are added back at the end.
std::uint32_t sixteenWords(const BYTE* at) {
    const __m128i offset = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i low =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), offset);
    const __m128i high =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), offset);
    __m128i sums = _mm_add_epi32(_mm_madd_epi16(low, ones), _mm_madd_epi16(high, ones));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0x4E)); // halves swapped
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0xB1)); // neighbours swapped
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums)) + 16u * 0x8000u;
}
#endif

// Adds run words from run onward to sum until it reaches lineLength or no whole word is left
// before end; run ends after the last word added. Words are summed sixteen (where the processor
// has vectors) and then four at a time before each test: none is negative, so when a group
// together stays below lineLength no single one reached it, and only the group that reaches it
// is gone through more finely. The sum is below lineLength <= 8000 before each addition of at
// most sixteen words, so it never wraps.
std::uint32_t sumRuns(const BYTE*& run, const BYTE* end, std::uint32_t lineLength,
                      std::uint32_t sum) {
    const BYTE* at = run;
#if defined(__SSE2__)
    while (end - at >= 32) {
        const std::uint32_t sixteen = sixteenWords(at);
        if (sum + sixteen >= lineLength) {
            break;
        }
        sum += sixteen;
        at += 32;
    }
#endif
    while (end - at >= 8) {
        const std::uint32_t four =
            readWord(at, 0) + readWord(at, 2) + readWord(at, 4) + readWord(at, 6);
        if (sum + four >= lineLength) {
            break;
        }
        sum += four;
        at += 8;
    }
    while (sum < lineLength && end - at >= 2) {
        sum += readWord(at, 0);
        at += 2;
    }
    run = at;
    return sum;
}

// The end of a walk that ran out of data before the header's line count. An open-ended scan may
// stop early, but one with no complete line has nothing to show and is refused like any other.
ScanResult outOfData(const ScanWalk& walk) {
    if (walk.openEnded && walk.lines > 0) {
        return {ScanError::None, walk.lineLength, walk.lines};
    }
    return failure(ScanError::EndOfDataBeforeLineCount);
}

// The line walk over the file's bytes sliceStart to sliceEnd, held at slice: records each line's
// first run word and checks that its runs sum to exactly lineLength. True once the walk is over,
// with its result; false when it needs the next slice, a line's sum so far kept. Position
// arithmetic is 64-bit so that skipping a line-end word near the end of a 4 GiB file cannot wrap.
// The walk works on a copy, which the compiler keeps in registers.
bool walkSlice(ScanWalk& kept, const BYTE* slice, std::uint64_t sliceStart, std::uint64_t sliceEnd,
               PassedPages& passed, ScanResult& result) {
    ScanWalk walk = kept;
    const BYTE* const end = slice + (sliceEnd - sliceStart);
    for (;;) {
        releasePassedPages(passed, walk.position - sliceStart);
        if (!walk.inLine) {
            if (walk.lines == walk.lineCount) {
                result = walk.position == walk.fileSize
                             ? ScanResult{ScanError::None, walk.lineLength, walk.lines}
                             : failure(ScanError::DataStopsShort);
                break;
            }
            if (walk.position >= walk.fileSize) {
                result = outOfData(walk);
                break;
            }
            if (walk.position >= sliceEnd) {
                kept = walk;
                return false;
            }
            walk.lineIndex[walk.lines] = static_cast<std::uint32_t>(walk.position);
            walk.inLine = true;
        }
        const BYTE* run = slice + (walk.position - sliceStart);
        walk.sum = sumRuns(run, end, walk.lineLength, walk.sum);
        walk.position = sliceStart + static_cast<std::uint64_t>(run - slice);
        if (walk.sum < walk.lineLength) {
            if (sliceEnd < walk.fileSize) {
                kept = walk; // the line goes on in the next slice
                return false;
            }
            result = outOfData(walk); // the data ended inside this line: it does not count
            break;
        }
        if (walk.sum != walk.lineLength) {
            result = failure(ScanError::RunLengthMismatch);
            break;
        }
        walk.position += 2; // line-end word, never read
        walk.sum = 0;
        walk.inLine = false;
        ++walk.lines;
    }
    kept = walk;
    return true;
}

} // namespace

const char* scanErrorText(ScanError error) {
    const auto i = static_cast<std::size_t>(error);
    return i < SCAN_ERROR_ROWS.size() ? SCAN_ERROR_ROWS[i].text : "";
}

ScanHeader readHeader(const BYTE* bytes) {
    ScanHeader header{};
    header.formatFlagsWord = readWord(bytes, OFFSET_FORMAT_FLAGS);
    header.qualifier = readWord(bytes, OFFSET_QUALIFIER);
    header.scanWidth = readWord(bytes, OFFSET_SCAN_WIDTH);
    header.twinArrayCrossover = readWord(bytes, OFFSET_CROSSOVER);
    header.rollTempo = readWord(bytes, OFFSET_ROLL_TEMPO);
    header.lineCount = readLong(bytes, OFFSET_LINE_COUNT);
    return header;
}

bool flagsWordIsAuthoritative(const ScanHeader& header) {
    return header.qualifier >= MIN_QUALIFIER && header.qualifier <= MAX_QUALIFIER;
}

std::uint32_t deriveFormatFlags(const ScanHeader& header) {
    if (flagsWordIsAuthoritative(header)) {
        return header.formatFlagsWord; // the derived value is discarded, whatever the crossover
    }
    return header.twinArrayCrossover != 0 ? KIND_STANDARD | FLAG_TWIN_ARRAY : KIND_STANDARD;
}

bool isPairedLayout(std::uint32_t formatFlags) {
    return (formatFlags & (FLAG_TWIN_ARRAY | FLAG_BI_COLOUR)) != 0;
}

std::uint32_t lineLengthOf(const ScanHeader& header, std::uint32_t formatFlags) {
    return isPairedLayout(formatFlags) ? 2u * header.scanWidth : header.scanWidth;
}

ScanError startScanWalk(ScanWalk& walk, const BYTE* fileBytes, std::uint64_t fileSize) {
    viewerState.heap = GetProcessHeap();

    if (fileSize <= HEADER_SIZE) {
        return ScanError::ImpossiblySmall;
    }
    const ScanHeader header = readHeader(fileBytes);
    if (header.scanWidth > MAX_SCAN_WIDTH) {
        return ScanError::ScanWidthTooLarge;
    }
    if (header.rollTempo > MAX_ROLL_TEMPO) {
        return ScanError::RollTempoOutOfLimits;
    }
    // Also refuses width 0: no crossover is below it.
    if (header.twinArrayCrossover >= header.scanWidth) {
        return ScanError::CrossoverOutOfLimits;
    }

    const std::uint32_t flags = deriveFormatFlags(header);
    viewerState.formatFlags = flags;
    constexpr std::uint32_t BOTH = FLAG_TWIN_ARRAY | FLAG_BI_COLOUR;
    if (flagsWordIsAuthoritative(header) && (flags & BOTH) == BOTH) {
        return ScanError::CombinedFormat;
    }
    if (header.lineCount < 1 || header.lineCount > MAX_SCAN_LINES) {
        return ScanError::LineCountOutOfLimits;
    }

    auto* lineIndex = static_cast<std::uint32_t*>(
        HeapAlloc(viewerState.heap, 0, SIZE_T{header.lineCount} * sizeof(std::uint32_t)));
    viewerState.lineIndex = lineIndex;
    if (lineIndex == nullptr) {
        return ScanError::HeapAllocation;
    }
    walk = {
        fileSize, HEADER_SIZE, lineIndex, lineLengthOf(header, flags),           header.lineCount,
        0,        0,           false,     (flags & KIND_MASK) == KIND_OPEN_ENDED};
    return ScanError::None;
}

bool continueScanWalk(ScanWalk& walk, const BYTE* slice, std::uint64_t sliceStart,
                      std::uint32_t sliceSize, ScanResult& result) {
    PassedPages passed{slice, 0};
    return walkSlice(walk, slice, sliceStart, sliceStart + sliceSize, passed, result);
}

ScanResult parseScan(const BYTE* fileBytes, std::uint32_t fileSize) {
    ScanWalk walk{};
    const ScanError error = startScanWalk(walk, fileBytes, fileSize);
    if (error != ScanError::None) {
        return failure(error);
    }
    // The walk gives back what it has passed as it goes, and the rest when it ends: what is shown
    // is read again as it comes into view. Held whole, the file is one slice: the walk ends in it.
    PassedPages passed{fileBytes, 0};
    ScanResult result{};
    (void)walkSlice(walk, fileBytes, 0, fileSize, passed, result);
    releasePages(passed, fileSize);
    return result;
}
