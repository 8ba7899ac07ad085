// Workers take the pieces in order, each drawing and packing one into a slot of a small ring; the
// calling thread writes the slots in order and frees them. A worker waits while the ring is full,
// so memory stays a few pieces a job however long the picture.
#include "tools/velm/png_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t PIECE_BYTES = std::size_t{512} << 10;
constexpr std::uint32_t PIECES_AT_LEAST = 32; // in a picture of that many rows or more
constexpr std::uint32_t SLOTS_A_JOB = 2;

enum class Slot : std::uint8_t { Free, Packed, Failed };

struct Pieces {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t pieceRows;
    std::uint32_t count; // pieces in the picture
    const PieceDrawer* drawer;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PngPiece> pieces; // piece k in slot k % pieces.size()
    std::vector<Slot> slots;
    std::uint32_t taken = 0;   // pieces handed to workers
    std::uint32_t written = 0; // pieces written
    bool stopped = false;
};

void work(Pieces& all, std::uint32_t worker) {
    // A piece's rows, after the row above them, which each worker draws again for the filters.
    std::vector<std::uint8_t> rows(std::size_t{all.pieceRows + 1} * all.width);
    const std::uint32_t ring = static_cast<std::uint32_t>(all.slots.size());
    for (;;) {
        std::unique_lock<std::mutex> held(all.lock);
        all.changed.wait(held, [&] {
            return all.stopped || all.taken == all.count || all.taken < all.written + ring;
        });
        if (all.stopped || all.taken == all.count) {
            return;
        }
        const std::uint32_t k = all.taken++;
        held.unlock();
        const std::uint32_t first = k * all.pieceRows;
        const std::uint32_t count = std::min(all.pieceRows, all.height - first);
        const std::uint32_t above = first > 0 ? 1 : 0;
        all.drawer->draw(all.drawer->context, worker, first - above, count + above, rows.data());
        const bool packed = packPngPiece(above > 0 ? rows.data() : nullptr,
                                         rows.data() + std::size_t{above} * all.width, count,
                                         all.width, all.pieces[k % ring]);
        held.lock();
        all.slots[k % ring] = packed ? Slot::Packed : Slot::Failed;
        all.changed.notify_all();
    }
}

// Writes the pieces in order as they are packed; false at the first that fails or stops.
bool writeInOrder(Pieces& all, PngWriter& png) {
    const std::uint32_t ring = static_cast<std::uint32_t>(all.slots.size());
    for (std::uint32_t k = 0; k < all.count; ++k) {
        std::unique_lock<std::mutex> held(all.lock);
        all.changed.wait(held, [&] { return all.slots[k % ring] != Slot::Free; });
        const bool packed = all.slots[k % ring] == Slot::Packed;
        held.unlock();
        // No worker touches slot k % ring until it is freed below.
        const bool ok =
            packed && writePngPiece(png, all.pieces[k % ring]) &&
            all.drawer->written(all.drawer->context, std::min(all.height, (k + 1) * all.pieceRows));
        held.lock();
        all.slots[k % ring] = Slot::Free;
        ++all.written;
        all.changed.notify_all();
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace

std::uint32_t defaultJobs() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, MAX_JOBS);
}

std::uint32_t pngPieceRows(std::uint32_t width, std::uint32_t height) {
    const std::size_t byBytes = PIECE_BYTES / std::max(width, 1u);
    const std::uint32_t bySpread = (height + PIECES_AT_LEAST - 1) / PIECES_AT_LEAST;
    return static_cast<std::uint32_t>(
        std::clamp<std::size_t>(std::min<std::size_t>(byBytes, bySpread), 1, std::max(height, 1u)));
}

std::uint32_t pngJobsFor(std::uint32_t width, std::uint32_t height, std::uint32_t jobs) {
    const std::uint32_t rows = pngPieceRows(width, height);
    return std::clamp((height + rows - 1) / rows, 1u, std::max(jobs, 1u));
}

bool writePngInPieces(PngWriter& png, std::uint32_t width, std::uint32_t height, std::uint32_t jobs,
                      const PieceDrawer& drawer) {
    Pieces all{};
    all.width = width;
    all.height = height;
    all.pieceRows = pngPieceRows(width, height);
    all.count = (height + all.pieceRows - 1) / all.pieceRows;
    all.drawer = &drawer;
    const std::uint32_t workers = pngJobsFor(width, height, jobs);
    all.pieces.resize(std::size_t{workers} * SLOTS_A_JOB);
    all.slots.assign(all.pieces.size(), Slot::Free);
    std::vector<std::thread> threads;
    for (std::uint32_t t = 0; t < workers; ++t) {
        threads.emplace_back(work, std::ref(all), t);
    }
    const bool ok = writeInOrder(all, png);
    {
        const std::lock_guard<std::mutex> held(all.lock);
        all.stopped = true;
    }
    all.changed.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return ok;
}
