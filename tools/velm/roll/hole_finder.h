// Finding the bright regions of a roll in one pass over its runs: each line's bright runs (its
// halves side by side, as the viewer shows them at zoom 1) are joined to the runs they overlap in
// the line before. No pixel is decoded, and only the regions still open are held while walking.
#pragma once

#include "scan/scan_format.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// One bright region of the paper, closed.
struct Hole {
    std::uint32_t firstLine;
    std::uint32_t lastLine;
    std::uint32_t firstColumn;
    std::uint32_t lastColumn;
    std::uint64_t area;  // pixels
    double centreColumn; // the centroid as the picture shows it
    double centreLine;
    double straightColumn; // the centroid's column with the paper's sideways wander taken out
    bool tear;             // it reaches the paper's edge
};

// What the tracker fit and the notes need of a hole: kept for every hole of a roll, so small.
struct HoleFigure {
    double straightColumn;
    std::uint32_t firstLine;
    std::uint32_t lastLine;
    std::uint32_t area;  // pixels, at most UINT32_MAX
    std::uint16_t width; // columns
    bool tear;
};

// Sizing a list of these leaves it unwritten, so that the threads that fill it each touch only
// their own part of it first.
template <typename T> struct UnwrittenAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UnwrittenAllocator<U>; };
    template <typename U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <typename U, typename... Args> void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

struct HoleScan {
    std::vector<Hole> holes; // findHoles only: sorted by first line, then first column
    // One per hole: in the order of holes where they are kept, else as the holes closed.
    std::vector<HoleFigure, UnwrittenAllocator<HoleFigure>> figures;
    std::uint32_t lineLength;
    std::uint32_t lineCount;
    bool edgesFound;    // the paper's edges were seen, so its wander was followed
    double paperCentre; // the paper's middle column where it was first seen (else the line's)
    double widestDrift; // the farthest the paper's middle wandered from paperCentre
};

// Walks every line of the held scan (viewerState's mapping, index and flags), keeping every hole
// whole; findHoleFigures keeps only their figures, for the commands that list no hole. The lines
// are walked in chunks of chunkLines (0: as many as keep every core busy), each on a thread of
// its own, and the regions that cross from one chunk to the next joined after; what is found
// is the same whatever the chunks.
HoleScan findHoles(std::uint32_t lineLength, std::uint32_t lineCount, std::uint32_t chunkLines = 0);
HoleScan findHoleFigures(std::uint32_t lineLength, std::uint32_t lineCount,
                         std::uint32_t chunkLines = 0);

// Finding the holes behind the validation walk, on the machine's other cores: started before the
// scan is opened, told of each stretch of lines the walk has validated and of its end, and finished
// once the scan's verdict is known, as findHoles or findHoleFigures would find them. On one core
// the holes are found after the walk instead. The search's threads end by the time finishHoleSearch
// returns (or the search is dropped); until then the scan must stay held.
struct HoleSearchState;
struct HoleSearch {
    bool keepHoles = false;
    std::unique_ptr<HoleSearchState> state;
    HoleSearch();
    HoleSearch(const HoleSearch&) = delete;
    HoleSearch& operator=(const HoleSearch&) = delete;
    ~HoleSearch();
};
void startHoleSearch(HoleSearch& search, bool keepHoles);
void holeSearchWalked(HoleSearch& search, const ScanWalk& walk);
void holeSearchWalkEnded(HoleSearch& search, const ScanResult& result);
// The holes of a valid scan, of lineLength and lineCount as validated; nothing when valid is false.
HoleScan finishHoleSearch(HoleSearch& search, std::uint32_t lineLength, std::uint32_t lineCount,
                          bool valid);

// A line's bright intervals [start, end) at zoom 1, in column order, touching ones merged, as the
// renderer decodes the line. out must hold lineLength / 2 + 1 intervals; returns how many.
struct BrightRun {
    std::uint32_t start;
    std::uint32_t end;
};
std::uint32_t brightRunsOfLine(std::uint32_t line, std::uint32_t lineLength,
                               std::uint32_t lineCount, BrightRun* out);
// How many pixels from each end a validated line, not the scan's last, is bright without a break,
// as brightRunsOfLine would find them (lineLength both for a line all bright): its strips beyond
// the paper, from the words at its ends and a sum over its first half's.
struct BrightEnds {
    std::uint32_t left;
    std::uint32_t right;
};
BrightEnds brightEndsOfLine(std::uint32_t line, std::uint32_t lineLength);
