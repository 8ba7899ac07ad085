// The page's way into the viewer's own scan and display code, built as a WebAssembly module: a
// local scan is validated whole by parseScan; a scan on a web server is shown through its line
// index, a window of lines at a time. Every screen comes from renderRows.
#include "app/viewer_state.h"
#include "display/row_renderer.h"
#include "scan/index_file.h"
#include "scan/scan_format.h"

#include <cstdlib>
#include <cstring>

#define ROLL_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// The module's buffers: the bytes in hand (a whole scan, or a window of its lines), the index of
// a scan on a server, and the last screen drawn.
struct PageRoll {
    std::uint8_t* bytes;
    std::uint32_t bytesSize;
    std::uint8_t* index;
    std::uint32_t indexSize;
    std::uint32_t* ring;
    std::uint32_t* picture;
    std::uint32_t pictureSize;
    std::uint32_t lineLength;
    std::uint32_t lineCount;
};

PageRoll roll;

std::uint8_t* replaceBuffer(std::uint8_t*& buffer, std::uint32_t& held, std::uint32_t size) {
    std::free(buffer);
    buffer = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
    held = buffer != nullptr ? size : 0;
    return buffer;
}

void dropLineIndex() {
    std::free(viewerState.lineIndex);
    viewerState.lineIndex = nullptr;
}

std::uint32_t indexWord(std::uint32_t offset) {
    const std::uint8_t* const at = roll.index + offset;
    return static_cast<std::uint32_t>(readWord(at, 0)) | static_cast<std::uint32_t>(readWord(at, 2))
                                                             << 16;
}

} // namespace

// Room for size bytes of the scan (all of it, or a window of lines), replacing what was held.
ROLL_EXPORT(roll_bytes) std::uint8_t* rollBytes(std::uint32_t size) {
    return replaceBuffer(roll.bytes, roll.bytesSize, size);
}

// Room for an index of size bytes.
ROLL_EXPORT(roll_index) std::uint8_t* rollIndex(std::uint32_t size) {
    return replaceBuffer(roll.index, roll.indexSize, size);
}

// Validates the scan of fileSize bytes held whole, as the viewer does; the ScanError's value. A
// file that could not all be had in memory (4 GiB or more, or no room) is the viewer's failure to
// read it; an empty one is impossibly small.
ROLL_EXPORT(roll_validate) std::uint32_t rollValidate(double fileSize) {
    dropLineIndex();
    if (fileSize != 0 && fileSize != roll.bytesSize) {
        return static_cast<std::uint32_t>(ScanError::ReadFailure);
    }
    const ScanResult result = parseScan(roll.bytes, roll.bytesSize);
    if (result.error != ScanError::None) {
        dropLineIndex();
        roll.lineLength = roll.lineCount = 0;
        return static_cast<std::uint32_t>(result.error);
    }
    viewerState.view = roll.bytes;
    viewerState.fileSize = roll.bytesSize;
    roll.lineLength = result.lineLength;
    roll.lineCount = result.lineCount;
    return 0;
}

ROLL_EXPORT(roll_scan_error_text) const char* rollScanErrorText(std::uint32_t error) {
    return error < SCAN_ERROR_COUNT ? scanErrorText(static_cast<ScanError>(error)) : "";
}

ROLL_EXPORT(roll_index_error_text) const char* rollIndexErrorText(std::uint32_t error) {
    return error < INDEX_ERROR_COUNT ? indexErrorText(static_cast<IndexError>(error)) : "";
}

ROLL_EXPORT(roll_line_length) std::uint32_t rollLineLength() {
    return roll.lineLength;
}

ROLL_EXPORT(roll_line_count) std::uint32_t rollLineCount() {
    return roll.lineCount;
}

ROLL_EXPORT(roll_format_flags) std::uint32_t rollFormatFlags() {
    return viewerState.formatFlags;
}

// Checks the index held and, when sound, that it belongs to the scan of scanSize bytes whose
// header is the first HEADER_SIZE bytes held; the IndexError's value. On success the roll's
// layout, line length and count are the index's.
ROLL_EXPORT(roll_check_index) std::uint32_t rollCheckIndex(double scanSize) {
    dropLineIndex();
    roll.lineLength = roll.lineCount = 0;
    IndexError error = checkIndex(roll.index, roll.indexSize);
    if (error == IndexError::None) {
        error =
            roll.bytesSize >= HEADER_SIZE
                ? checkIndexMatches(roll.index, static_cast<std::uint64_t>(scanSize), roll.bytes)
                : IndexError::Stale;
    }
    if (error != IndexError::None) {
        return static_cast<std::uint32_t>(error);
    }
    viewerState.formatFlags = indexWord(INDEX_OFFSET_FORMAT_FLAGS);
    roll.lineLength = indexWord(INDEX_OFFSET_LINE_LENGTH);
    roll.lineCount = indexWord(INDEX_OFFSET_LINE_COUNT);
    return 0;
}

// Where line starts in the scan, by the index; line may be the line count, for the scan's end.
ROLL_EXPORT(roll_line_offset) double rollLineOffset(std::uint32_t line) {
    if (line >= roll.lineCount) {
        return static_cast<double>(std::uint64_t{indexWord(INDEX_OFFSET_SCAN_SIZE)} |
                                   std::uint64_t{indexWord(INDEX_OFFSET_SCAN_SIZE + 4)} << 32);
    }
    return indexWord(INDEX_HEAD_SIZE + 4 * line);
}

// Makes the bytes held, lines first to first + count of the scan by the index, the scan that is
// drawn: those lines become lines 0 to count - 1, ending where the next line's line-end word
// starts, or at the bytes' end for the scan's last line. 0, or 1 when the index is not in hand.
ROLL_EXPORT(roll_use_window) std::uint32_t rollUseWindow(std::uint32_t first, std::uint32_t count) {
    dropLineIndex();
    if (roll.lineCount == 0 || count == 0 || first + count > roll.lineCount) {
        return 1;
    }
    auto* const lineIndex = static_cast<std::uint32_t*>(std::malloc(std::size_t{4} * count));
    if (lineIndex == nullptr) {
        return 1;
    }
    const std::uint32_t base = indexWord(INDEX_HEAD_SIZE + 4 * first);
    for (std::uint32_t i = 0; i < count; ++i) {
        lineIndex[i] = indexWord(INDEX_HEAD_SIZE + 4 * (first + i)) - base;
    }
    viewerState.lineIndex = lineIndex;
    viewerState.view = roll.bytes;
    viewerState.fileSize = roll.bytesSize;
    if (first + count < roll.lineCount) {
        const std::uint32_t next = indexWord(INDEX_HEAD_SIZE + 4 * (first + count)) - base;
        viewerState.fileSize = next - 2 < roll.bytesSize ? next - 2 : roll.bytesSize;
    }
    return 0;
}

// Draws screen rows top to top + count - 1 of an image of imageHeight lines at zoom, width pixels
// wide, as RGBA bytes top row first; null when there is no memory for them.
ROLL_EXPORT(roll_render)
std::uint32_t* rollRender(std::uint32_t top, std::uint32_t count, std::uint32_t width,
                          std::uint32_t zoom, std::uint32_t imageHeight) {
    const std::uint32_t size = width * count;
    if (size > roll.pictureSize) {
        std::free(roll.ring);
        std::free(roll.picture);
        roll.ring = static_cast<std::uint32_t*>(std::malloc(std::size_t{4} * size));
        roll.picture = static_cast<std::uint32_t*>(std::malloc(std::size_t{4} * size));
        roll.pictureSize = roll.ring != nullptr && roll.picture != nullptr ? size : 0;
    }
    if (size == 0 || roll.pictureSize == 0) {
        return nullptr;
    }
    renderRows(0, top, count, width, count, roll.lineLength, imageHeight, zoom, roll.ring);
    // Screen row r is ring row r % count; the grey in each colour byte, opaque.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t* const from = roll.ring + std::size_t{width} * ((top + i) % count);
        std::uint32_t* const to = roll.picture + std::size_t{width} * i;
        for (std::uint32_t x = 0; x < width; ++x) {
            to[x] = from[x] | 0xFF000000u;
        }
    }
    return roll.picture;
}
