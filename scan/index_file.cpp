// Writing and checking the line index that lets a reader fetch only the lines it shows. The
// checks are made before any line is drawn through it, so a wrong index gives a message, never a
// wrong picture.
#include "scan/index_file.h"

#include "scan/scan_format.h"

#include <array>
#include <cstring>

namespace {

// Builds and verifies a fixed-size index head that is followed by one little-endian 32-bit offset
// per scan line. fillIndexHead writes the head, with a copy of the scan's header and two stamps,
// one over scan size and header and one over the offsets. checkIndex recomputes these from the
// index alone, and checkIndexMatches then compares the index with a particular scan. Both sides
// share the same layout, stamp and byte-order helpers, so a change to one of them changes what is
// written and what is accepted together.
constexpr char INDEX_MAGIC[8] = {'V', 'E', 'L', 'M', 'I', 'D', 'X', '\0'};

struct IndexErrorRow {
    IndexError error;
    const char* text;
};

// clang-format off
constexpr std::array<IndexErrorRow, INDEX_ERROR_COUNT> INDEX_ERROR_ROWS = {{
    {IndexError::None,           ""},
    {IndexError::NotAnIndex,     "This is not a VELM line index"},
    {IndexError::UnknownVersion, "The line index was made by a newer velm than this page knows"},
    {IndexError::Damaged,        "The line index is damaged or cut short"},
    {IndexError::Stale,          "The line index does not belong to this scan as it is now: run velm index again"},
}};
// clang-format on

constexpr bool rowsInEnumOrder() {
    // A row left out of the table would be zero-filled, so its error value 0 fails here at any
    // position but the first. This lets indexErrorText use the enum value as the subscript.
    for (std::size_t i = 0; i < INDEX_ERROR_ROWS.size(); ++i) {
        if (static_cast<std::size_t>(INDEX_ERROR_ROWS[i].error) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInEnumOrder());

void putLong(std::uint8_t* bytes, std::uint32_t offset, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
        bytes[offset + i] = static_cast<std::uint8_t>(value >> 8 * i);
    }
}

std::uint64_t getScanSize(const std::uint8_t* index) {
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // Words 5 and 1 give 4294967301.
    return readLong(index, INDEX_OFFSET_SCAN_SIZE) |
           std::uint64_t{readLong(index, INDEX_OFFSET_SCAN_SIZE + 4)} << 32;
}

// Each line starts after the one before it, the first just after the header, all inside the scan.
bool offsetsGoForward(const std::uint8_t* lines, std::uint32_t count, std::uint64_t scanSize) {
    // Reads the first offset unconditionally, so count must be at least 1; checkIndex tests that
    // beforehand.
    std::uint32_t previous = readLong(lines, 0);
    if (previous != HEADER_SIZE) {
        return false;
    }
    for (std::uint32_t i = 1; i < count; ++i) {
        const std::uint32_t offset = readLong(lines, 4 * i);
        if (offset <= previous) {
            return false;
        }
        previous = offset;
    }
    // The offsets strictly rise, so the last being inside the scan puts the others inside too.
    return previous < scanSize;
}

} // namespace

const char* indexErrorText(IndexError error) {
    const auto i = static_cast<std::size_t>(error);
    // A value outside the enum gives an empty text instead of a read past the table.
    return i < INDEX_ERROR_ROWS.size() ? INDEX_ERROR_ROWS[i].text : "";
}

IndexLayout indexLayoutOf(std::uint32_t formatFlags) {
    // Tested first, so a scan with both flags set counts as TwinArray.
    if ((formatFlags & FLAG_TWIN_ARRAY) != 0) {
        return IndexLayout::TwinArray;
    }
    return (formatFlags & FLAG_BI_COLOUR) != 0 ? IndexLayout::BiColour : IndexLayout::Single;
}

std::uint32_t stampBytes(std::uint32_t stamp, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps at 32 bits. The result can be passed back in as the start, so
        // stamping piece by piece equals stamping the joined bytes.
        stamp = (stamp ^ bytes[i]) * 16777619u;
    }
    return stamp;
}

std::uint32_t scanStamp(std::uint64_t scanSize, const std::uint8_t* header) {
    std::uint8_t size[8];
    putLong(size, 0, static_cast<std::uint32_t>(scanSize));
    putLong(size, 4, static_cast<std::uint32_t>(scanSize >> 32));
    return stampBytes(stampBytes(INDEX_STAMP_START, size, sizeof size), header, HEADER_SIZE);
}

void fillIndexHead(std::uint8_t* head, const std::uint8_t* header, std::uint64_t scanSize,
                   std::uint32_t formatFlags, std::uint32_t lineLength, std::uint32_t lineCount,
                   const std::uint32_t* lineOffsets) {
    // Clears the whole head first, so bytes that no field covers are zero. The offsets are only
    // stamped here, not stored; checkIndex expects them directly after the head.
    std::memset(head, 0, INDEX_HEAD_SIZE);
    std::memcpy(head, INDEX_MAGIC, sizeof INDEX_MAGIC);
    putLong(head, INDEX_OFFSET_VERSION, INDEX_VERSION);
    std::memcpy(head + INDEX_OFFSET_HEADER, header, HEADER_SIZE);
    putLong(head, INDEX_OFFSET_SCAN_SIZE, static_cast<std::uint32_t>(scanSize));
    putLong(head, INDEX_OFFSET_SCAN_SIZE + 4, static_cast<std::uint32_t>(scanSize >> 32));
    putLong(head, INDEX_OFFSET_FORMAT_FLAGS, formatFlags);
    putLong(head, INDEX_OFFSET_LAYOUT, static_cast<std::uint32_t>(indexLayoutOf(formatFlags)));
    putLong(head, INDEX_OFFSET_LINE_LENGTH, lineLength);
    putLong(head, INDEX_OFFSET_LINE_COUNT, lineCount);
    putLong(head, INDEX_OFFSET_SCAN_STAMP, scanStamp(scanSize, header));
    // The offsets are stamped as they are written: little-endian words.
    std::uint32_t stamp = INDEX_STAMP_START;
    for (std::uint32_t i = 0; i < lineCount; ++i) {
        std::uint8_t word[4];
        putLong(word, 0, lineOffsets[i]);
        stamp = stampBytes(stamp, word, sizeof word);
    }
    putLong(head, INDEX_OFFSET_LINES_STAMP, stamp);
}

IndexError checkIndex(const std::uint8_t* index, std::size_t size) {
    // Size comes first so that the comparison stays inside a short buffer. Fewer than 8 bytes is
    // NotAnIndex; the right magic with an incomplete head is Damaged.
    if (size < sizeof INDEX_MAGIC || std::memcmp(index, INDEX_MAGIC, sizeof INDEX_MAGIC) != 0) {
        return IndexError::NotAnIndex;
    }
    if (size < INDEX_HEAD_SIZE) {
        return IndexError::Damaged;
    }
    // Comes before the other fields are judged, so another version is reported as such and not as
    // damage.
    if (readLong(index, INDEX_OFFSET_VERSION) != INDEX_VERSION) {
        return IndexError::UnknownVersion;
    }
    const std::uint32_t flags = readLong(index, INDEX_OFFSET_FORMAT_FLAGS);
    const std::uint32_t lineLength = readLong(index, INDEX_OFFSET_LINE_LENGTH);
    const std::uint32_t lineCount = readLong(index, INDEX_OFFSET_LINE_COUNT);
    const std::uint64_t scanSize = getScanSize(index);
    const std::uint8_t* const header = index + INDEX_OFFSET_HEADER;
    const std::uint8_t* const lines = index + INDEX_HEAD_SIZE;
    const ScanHeader scanHeader = readHeader(header);
    // The order matters: the line count is bounded and matched to the size before the offsets are
    // stamped or walked, so neither reads past the buffer. Flags and line length must agree with
    // what the embedded header yields. The scan size must fit 32 bits, as the offsets do.
    const bool sound =
        flags == deriveFormatFlags(scanHeader) && lineLength == lineLengthOf(scanHeader, flags) &&
        lineCount >= 1 && lineCount <= MAX_SCAN_LINES &&
        size == INDEX_HEAD_SIZE + std::size_t{4} * lineCount && lineLength >= 1 &&
        lineLength <= MAX_LINE_PIXELS && scanSize < (std::uint64_t{1} << 32) &&
        readLong(index, INDEX_OFFSET_LAYOUT) == static_cast<std::uint32_t>(indexLayoutOf(flags)) &&
        readLong(index, INDEX_OFFSET_SCAN_STAMP) == scanStamp(scanSize, header) &&
        readLong(index, INDEX_OFFSET_LINES_STAMP) ==
            stampBytes(INDEX_STAMP_START, lines, std::size_t{4} * lineCount) &&
        offsetsGoForward(lines, lineCount, scanSize);
    return sound ? IndexError::None : IndexError::Damaged;
}

IndexError checkIndexMatches(const std::uint8_t* index, std::uint64_t scanSize,
                             const std::uint8_t* header) {
    // Takes no index size, so the buffer must already hold a full head, which a successful
    // checkIndex ensures.
    const bool same = getScanSize(index) == scanSize &&
                      std::memcmp(index + INDEX_OFFSET_HEADER, header, HEADER_SIZE) == 0;
    return same ? IndexError::None : IndexError::Stale;
}
