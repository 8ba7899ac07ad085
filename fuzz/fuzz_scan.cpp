// Arbitrary bytes through the validating pass, then every line decoded and a band of rows
// rendered at each zoom, as the viewer would after a successful open.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    // A copy of exactly the input's size, held as the scan's bytes, so that it can be changed in
    // place below and a read past its end still shows.
    std::vector<std::uint8_t> bytes(data, data + size);
    HeldScan scan = openScanBytes(bytes.data(), static_cast<std::uint32_t>(size));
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
