// Drawing screen rows through renderRows a band at a time and keeping their grey levels.
#include "tools/velm/band_source.h"

#include "display/row_renderer.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::size_t RING_BYTES = std::size_t{4} << 20;

} // namespace

std::uint32_t bandRowsFor(std::uint32_t width, std::uint32_t maxRows) {
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(
        RING_BYTES / (std::size_t{std::max(width, 1u)} * 4), 1, std::max(maxRows, 1u)));
}

bool openBandSource(BandSource& source) {
    source.ring = static_cast<std::uint32_t*>(
        std::malloc(std::size_t{source.bandRows} * source.width * sizeof(std::uint32_t)));
    return source.ring != nullptr;
}

void closeBandSource(BandSource& source) {
    std::uint32_t* const ring = source.ring;
    source.ring = nullptr;
    std::free(ring);
}

void drawGreyRows(BandSource& source, std::uint32_t first, std::uint32_t count, std::uint32_t left,
                  std::uint32_t columns, std::uint8_t* out, std::size_t stride) {
    for (std::uint32_t done = 0; done < count; done += source.bandRows) {
        const std::uint32_t start = first + done;
        const std::uint32_t rows = std::min(source.bandRows, count - done);
        renderRows(0, start, rows, source.width, source.bandRows, source.imageWidth,
                   source.imageHeight, source.zoom, source.ring);
        for (std::uint32_t row = start; row < start + rows; ++row) {
            const std::uint32_t* from =
                source.ring + std::size_t{source.width} * (row % source.bandRows) + left;
            std::uint8_t* to = out + stride * (row - first);
            for (std::uint32_t x = 0; x < columns; ++x) {
                to[x] = static_cast<std::uint8_t>(from[x] & 0xFF);
            }
        }
    }
}
