// Arbitrary bytes through the validating pass, then every line decoded and a band of rows
// rendered at each zoom, as the viewer would after a successful open; and the same bytes walked
// in slices, as the roll page reads a file, giving the same answer and index.
#include "app/viewer_state.h"
#include "display/row_renderer.h"
#include "navigation/zoom.h"
#include "scan/scan_file.h"
#include "scan/scan_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t BAND_ROWS = 16;

void renderEverything(std::uint32_t lineLength, std::uint32_t lines) {
    std::vector<std::uint32_t> ring;
    for (std::uint32_t zoom = ZOOM_MIN; zoom <= ZOOM_MAX; ++zoom) {
        const std::uint32_t width = lineLength / zoom + 1;
        ring.assign(std::size_t{width} * BAND_ROWS, 0);
        // Zoom 1 walks every line; the others render the first and the last band.
        const std::uint32_t screenRows = (lines + zoom - 1) / zoom;
        const std::uint32_t first = zoom == 1 ? 0 : screenRows - std::min(screenRows, BAND_ROWS);
        for (std::uint32_t row = first; row < screenRows; row += BAND_ROWS) {
            renderRows(row * zoom, 0, BAND_ROWS, width, BAND_ROWS, lineLength, lines, zoom,
                       ring.data());
        }
        renderRows(0, 0, BAND_ROWS, width, BAND_ROWS, lineLength, lines, zoom, ring.data());
    }
}

// The walk fed bytes in slices of a size the input picks says what the whole walk said (whole),
// with the same line index; each slice a block of its own, so that a read past it shows.
void checkSlicedWalk(const std::vector<std::uint8_t>& bytes, const HeldScan& whole) {
    const std::size_t sliceSize = 2 * (1 + (bytes.empty() ? 0 : bytes[bytes.size() / 2] % 64));
    std::uint32_t* const held = viewerState.lineIndex;
    ScanWalk walk{};
    ScanResult sliced{startScanWalk(walk, bytes.data(), bytes.size()), 0, 0};
    bool over = sliced.error != ScanError::None;
    for (std::size_t start = 0; !over && start < bytes.size(); start += sliceSize) {
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(start);
        const std::vector<std::uint8_t> slice(
            from, from + static_cast<std::ptrdiff_t>(std::min(sliceSize, bytes.size() - start)));
        over = continueScanWalk(walk, slice.data(), start, static_cast<std::uint32_t>(slice.size()),
                                sliced);
    }
    bool agrees = over && sliced.error == whole.error;
    if (agrees && whole.error == ScanError::None) {
        agrees = sliced.lineLength == whole.lineLength && sliced.lineCount == whole.lineCount &&
                 std::equal(held, held + whole.lineCount, viewerState.lineIndex);
    }
    if (viewerState.lineIndex != held) {
        HeapFree(viewerState.heap, 0, viewerState.lineIndex);
    }
    viewerState.lineIndex = held;
    if (!agrees) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    // A copy of exactly the input's size, held as the scan's bytes, so that it can be changed in
    // place below and a read past its end still shows.
    std::vector<std::uint8_t> bytes(data, data + size);
    HeldScan scan = openScanBytes(bytes.data(), static_cast<std::uint32_t>(size));
    checkSlicedWalk(bytes, scan);
    if (scan.error == ScanError::None) {
        renderEverything(scan.lineLength, scan.lineCount);
        // The same index over bytes rewritten after validation, as when another program
        // changes a file while it is shown: decoding must stay inside each line's words.
        std::reverse(bytes.begin() + HEADER_SIZE, bytes.end());
        renderEverything(scan.lineLength, scan.lineCount);
    }
    closeScanFile(scan);
    return 0;
}
