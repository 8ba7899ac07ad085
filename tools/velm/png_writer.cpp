// The PNG writer over libpng and zlib. libpng writes the signature, the header and the chunks;
// the rows are filtered and deflated here a piece at a time, because libpng filters and
// compresses a picture only in one stream on one thread. Each piece is a raw deflate stream of
// its own ended by a sync flush, so the pieces run on into one zlib stream that the last IDAT
// closes with an empty final block and the Adler-32 of them all. Each call into libpng that can
// fail sets its own jump target and holds no object that needs destroying.
#include "tools/velm/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr std::uint32_t ALL_FILTERS = 5; // none, sub, up, average, Paeth: the filter byte's values
constexpr std::array<std::uint8_t, 2> ZLIB_HEADER = {0x78, 0x9C}; // deflate, 32 KiB window
constexpr std::uint8_t EMPTY_FINAL_BLOCK[] = {0x03, 0x00};        // fixed codes, end at once

// libpng's own handlers print and then jump; velm prints one sentence of its own instead.
void onPngError(png_structp png, png_const_charp message) {
    (void)message;
    png_longjmp(png, 1);
}

void onPngWarning(png_structp png, png_const_charp message) {
    (void)png, (void)message;
}

png_structp pngOf(PngWriter& writer) {
    return static_cast<png_structp>(writer.png);
}

png_infop infoOf(PngWriter& writer) {
    return static_cast<png_infop>(writer.info);
}

// The neighbour nearest to left + above - corner, ties to left and then above. Chosen by masks,
// not branches, so the loop over a row runs in vector registers.
int paeth(int left, int above, int corner) {
    const int toLeft = std::abs(above - corner);
    const int toAbove = std::abs(left - corner);
    const int toCorner = std::abs(left + above - 2 * corner);
    const int takeLeft = -static_cast<int>((toLeft <= toAbove) & (toLeft <= toCorner));
    const int takeAbove = -static_cast<int>(toAbove <= toCorner);
    const int nearer = (above & takeAbove) | (corner & ~takeAbove);
    return (left & takeLeft) | (nearer & ~takeLeft);
}

// The row under filter type filter from its second pixel on, one byte a pixel; above is the row
// before (zeros for none). Pixel 0 has no left neighbour, which filterRow fills in.
void filterFromSecond(std::uint32_t filter, const std::uint8_t* row, const std::uint8_t* above,
                      std::uint32_t width, std::uint8_t* out) {
    switch (filter) {
    case 0:
        std::copy(row + 1, row + width, out + 1);
        break;
    case 1:
        for (std::uint32_t x = 1; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(row[x] - row[x - 1]);
        }
        break;
    case 2:
        for (std::uint32_t x = 1; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(row[x] - above[x]);
        }
        break;
    case 3:
        for (std::uint32_t x = 1; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(row[x] - ((row[x - 1] + above[x]) >> 1));
        }
        break;
    default:
        for (std::uint32_t x = 1; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(row[x] - paeth(row[x - 1], above[x], above[x - 1]));
        }
        break;
    }
}

void filterRow(std::uint32_t filter, const std::uint8_t* row, const std::uint8_t* above,
               std::uint32_t width, std::uint8_t* out) {
    const int firstPredictions[ALL_FILTERS] = {0, 0, above[0], above[0] / 2, above[0]};
    out[0] = static_cast<std::uint8_t>(row[0] - firstPredictions[filter]);
    filterFromSecond(filter, row, above, width, out);
}

// The usual measure of how well a filtered row will compress: the sum of its bytes as signed.
std::uint32_t costOf(const std::uint8_t* bytes, std::uint32_t width) {
    std::uint32_t cost = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
        cost += static_cast<std::uint32_t>(std::abs(static_cast<std::int8_t>(bytes[x])));
    }
    return cost;
}

// Each row behind its filter byte, the filter the cheapest by costOf; above is the row before the
// first (null: the picture's first, with zeros above).
void filterRows(const std::uint8_t* above, const std::uint8_t* rows, std::uint32_t count,
                std::uint32_t width, std::uint8_t* out) {
    const std::vector<std::uint8_t> zeros(above == nullptr ? width : 0, 0);
    std::vector<std::uint8_t> trials(std::size_t{width} * ALL_FILTERS);
    for (std::uint32_t r = 0; r < count; ++r) {
        const std::uint8_t* row = rows + std::size_t{width} * r;
        const std::uint8_t* over = r > 0 ? row - width : above != nullptr ? above : zeros.data();
        std::uint32_t best = 0;
        std::uint32_t bestCost = UINT32_MAX;
        for (std::uint32_t filter = 0; filter < ALL_FILTERS; ++filter) {
            std::uint8_t* const trial = trials.data() + std::size_t{width} * filter;
            filterRow(filter, row, over, width, trial);
            const std::uint32_t cost = costOf(trial, width);
            if (cost < bestCost) {
                bestCost = cost;
                best = filter;
            }
        }
        std::uint8_t* const to = out + std::size_t{width + 1} * r;
        to[0] = static_cast<std::uint8_t>(best);
        const std::uint8_t* const chosen = trials.data() + std::size_t{width} * best;
        std::copy(chosen, chosen + width, to + 1);
    }
}

// Deflates filtered into bytes as one raw stream ending in a sync flush: whole bytes, no final
// block, nothing referred to before its start. libpng's own settings for filtered rows.
bool deflatePiece(const std::vector<std::uint8_t>& filtered, std::vector<std::uint8_t>& bytes) {
    z_stream zip{};
    if (deflateInit2(&zip, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_FILTERED) != Z_OK) {
        return false;
    }
    std::vector<std::uint8_t> out(deflateBound(&zip, filtered.size()) + 16);
    zip.next_in = const_cast<Bytef*>(filtered.data()); // zlib only reads it
    zip.avail_in = static_cast<uInt>(filtered.size());
    zip.next_out = out.data();
    zip.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&zip, Z_SYNC_FLUSH);
    const bool done = result == Z_OK && zip.avail_in == 0 && zip.avail_out > 0;
    bytes.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(zip.total_out));
    deflateEnd(&zip);
    return done;
}

// One IDAT chunk of head and then body.
bool writeIdat(PngWriter& writer, const std::uint8_t* head, std::size_t headLength,
               const std::vector<std::uint8_t>& body) {
    png_structp png = pngOf(writer);
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_chunk_start(png, reinterpret_cast<png_const_bytep>("IDAT"),
                          static_cast<png_uint_32>(headLength + body.size()));
    png_write_chunk_data(png, head, headLength);
    png_write_chunk_data(png, body.data(), body.size());
    png_write_chunk_end(png);
    return true;
}

} // namespace

bool beginPng(PngWriter& writer, std::FILE* stream, std::uint32_t width, std::uint32_t height) {
    writer = PngWriter{nullptr, nullptr, static_cast<std::uint32_t>(adler32(0, nullptr, 0)), false};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (png == nullptr) {
        return false;
    }
    writer.png = png;
    writer.info = png_create_info_struct(png);
    if (writer.info == nullptr) {
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_init_io(png, stream);
    // libpng's default limits (a million rows) are below a whole roll at zoom 1; PNG holds 2^31
    // - 1.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, infoOf(writer), width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, infoOf(writer));
    return true;
}

bool packPngPiece(const std::uint8_t* above, const std::uint8_t* rows, std::uint32_t count,
                  std::uint32_t width, PngPiece& piece) {
    std::vector<std::uint8_t> filtered(std::size_t{width + 1} * count);
    filterRows(above, rows, count, width, filtered.data());
    piece.rows = count;
    piece.filtered = filtered.size();
    piece.adler = static_cast<std::uint32_t>(adler32_z(1, filtered.data(), filtered.size()));
    return deflatePiece(filtered, piece.bytes);
}

bool writePngPiece(PngWriter& writer, const PngPiece& piece) {
    const bool first = !writer.streamStarted;
    writer.streamStarted = true;
    writer.adler = static_cast<std::uint32_t>(
        adler32_combine(writer.adler, piece.adler, static_cast<z_off_t>(piece.filtered)));
    return writeIdat(writer, ZLIB_HEADER.data(), first ? ZLIB_HEADER.size() : 0, piece.bytes);
}

bool endPng(PngWriter& writer) {
    const std::uint32_t adler = writer.adler;
    const std::vector<std::uint8_t> tail = {EMPTY_FINAL_BLOCK[0],
                                            EMPTY_FINAL_BLOCK[1],
                                            static_cast<std::uint8_t>(adler >> 24),
                                            static_cast<std::uint8_t>(adler >> 16),
                                            static_cast<std::uint8_t>(adler >> 8),
                                            static_cast<std::uint8_t>(adler)};
    const bool first = !writer.streamStarted;
    if (!writeIdat(writer, ZLIB_HEADER.data(), first ? ZLIB_HEADER.size() : 0, tail)) {
        return false;
    }
    png_structp png = pngOf(writer);
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_write_flush(png);
    return true;
}

void releasePng(PngWriter& writer) {
    if (writer.png == nullptr) {
        return;
    }
    png_structp png = pngOf(writer);
    png_infop info = infoOf(writer);
    writer.png = nullptr;
    writer.info = nullptr;
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
}
