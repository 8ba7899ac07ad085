// The page's way into the viewer's own scan and display code, built as a WebAssembly module: a
// local scan is validated a slice at a time by the viewer's walk, which leaves only its line
// index here; a scan on a web server is shown through its index file. Either way the lines are
// drawn a window at a time, and every screen comes from renderRows.
#include "app/viewer_state.h"
#include "display/row_renderer.h"
#include "scan/index_file.h"
#include "scan/scan_format.h"

#include <cstdlib>
#include <cstring>

#define ROLL_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// The module's buffers: the bytes in hand (a slice of a local scan being validated, or a window of
// lines), the index file of a scan on a server or the line index of a local one, and the last
// screen drawn.
struct PageRoll {
    std::uint8_t* bytes;
    std::uint32_t bytesSize;
    std::uint8_t* index;
    std::uint32_t indexSize;
    std::uint32_t* lines; // a local scan's line index, null for a scan on a server
    double scanSize;
    ScanWalk walk;
    ScanResult walked;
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

void forgetRoll() {
    dropLineIndex();
    std::free(roll.lines);
    roll.lines = nullptr;
    roll.lineLength = roll.lineCount = 0;
}

std::uint32_t lineStart(std::uint32_t line) {
    return roll.lines != nullptr ? roll.lines[line] : indexWord(INDEX_HEAD_SIZE + 4 * line);
}

} // namespace

// Room for size bytes of the scan (a slice, or a window of lines), replacing what was held.
ROLL_EXPORT(roll_bytes) std::uint8_t* rollBytes(std::uint32_t size) {
    return replaceBuffer(roll.bytes, roll.bytesSize, size);
}

// Room for an index of size bytes.
ROLL_EXPORT(roll_index) std::uint8_t* rollIndex(std::uint32_t size) {
    return replaceBuffer(roll.index, roll.indexSize, size);
}

// Starts validating a local scan of fileSize bytes, whose first slice is held; the ScanError's
// value. A file of 4 GiB or more, or a slice that could not be read or held, is the viewer's
// failure to read it.
ROLL_EXPORT(roll_open_file) std::uint32_t rollOpenFile(double fileSize) {
    forgetRoll();
    roll.walked = {ScanError::ReadFailure, 0, 0};
    if (fileSize >= 4294967296.0 || (fileSize > 0 && roll.bytesSize == 0)) {
        return static_cast<std::uint32_t>(ScanError::ReadFailure);
    }
    roll.scanSize = fileSize;
    roll.walked.error = startScanWalk(roll.walk, roll.bytes, static_cast<std::uint64_t>(fileSize));
    if (roll.walked.error != ScanError::None) {
        dropLineIndex();
    }
    return static_cast<std::uint32_t>(roll.walked.error);
}

// Walks the slice held, which starts sliceStart bytes into the file: 0 while the walk wants the
// next slice, 1 once it is over (roll_walk_error tells how). On success the line index is kept.
ROLL_EXPORT(roll_walk) std::uint32_t rollWalk(double sliceStart) {
    if (roll.bytesSize == 0) {
        roll.walked = {ScanError::ReadFailure, 0, 0};
    } else if (!continueScanWalk(roll.walk, roll.bytes, static_cast<std::uint64_t>(sliceStart),
                                 roll.bytesSize, roll.walked)) {
        return 0;
    }
    if (roll.walked.error == ScanError::None) {
        roll.lines = viewerState.lineIndex;
        viewerState.lineIndex = nullptr;
        roll.lineLength = roll.walked.lineLength;
        roll.lineCount = roll.walked.lineCount;
    }
    dropLineIndex();
    return 1;
}

ROLL_EXPORT(roll_walk_error) std::uint32_t rollWalkError() {
    return static_cast<std::uint32_t>(roll.walked.error);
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
    forgetRoll();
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
    roll.scanSize = scanSize;
    return 0;
}

// Where line starts in the scan; line may be the line count, for the scan's end.
ROLL_EXPORT(roll_line_offset) double rollLineOffset(std::uint32_t line) {
    return line >= roll.lineCount ? roll.scanSize : lineStart(line);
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
    const std::uint32_t base = lineStart(first);
    for (std::uint32_t i = 0; i < count; ++i) {
        lineIndex[i] = lineStart(first + i) - base;
    }
    viewerState.lineIndex = lineIndex;
    viewerState.view = roll.bytes;
    viewerState.fileSize = roll.bytesSize;
    if (first + count < roll.lineCount) {
        const std::uint32_t next = lineStart(first + count) - base;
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
