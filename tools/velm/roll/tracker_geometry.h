// What a roll's holes mean: the dust among them, the comb of tracker holes their centres fall on
// (spacing and offset found from the holes themselves), the roll type that comb fits best, and
// for each hole its tracker hole and note.
#pragma once

#include "tools/velm/roll/hole_finder.h"
#include "tools/velm/roll/roll_types.h"

#include <cstdint>
#include <vector>

enum class HoleKind : std::uint8_t { Music, Dust, Tear, OffComb };

enum class FitProblem : std::uint8_t { None, NoHoles, NoComb, TypeDoesNotFit };

struct TrackerFit {
    FitProblem problem;
    const RollType* type;    // the type fitted (the one asked for, or the best), null if none
    double dpi;              // the scan's resolution along the roll and across it, as assumed
    double spacing;          // pixels between tracker holes, found from the holes
    double offset;           // straightened column of the comb's tooth 0
    double coherence;        // 0 .. 1: how well the hole centres keep to that comb
    std::int32_t firstTooth; // the comb tooth under tracker hole 1
    std::uint32_t holeWidth; // the most usual width of a hole, in pixels
    std::uint64_t dustArea;  // regions smaller than this are dust
    double otherCoherence;   // the best coherence among the other roll types
};

struct PlacedHole {
    HoleKind kind;
    std::uint32_t trackerHole; // 1-based; 0 when not on the bar
    HoleMeaning meaning;
};

struct RollMusic {
    TrackerFit fit;
    std::vector<PlacedHole, UnwrittenAllocator<PlacedHole>>
        placed;              // one per HoleScan figure, in order
    std::uint32_t counts[4]; // per HoleKind
};

// Fits the comb (to type, when not null, else to the best of the table) and places every hole.
RollMusic placeHoles(const HoleScan& scan, const RollType* type, double dpi);

// A sentence for a problem: "no holes", "holes on no comb" or "does not fit ...".
const char* fitProblemText(FitProblem problem);
const char* holeKindName(HoleKind kind);
