// The comb is found by phase coherence: for a trial spacing s every hole centre x is a unit
// vector at angle 2 pi x / s, and their mean is near 1 long only when the centres keep to a comb
// of that spacing; its angle gives the comb's offset. Trial spacings lie around each roll type's
// own at the assumed resolution, with room for paper that shrank and scanners that differ.
#include "tools/velm/roll/tracker_geometry.h"

#include "tools/velm/roll/roll_threads.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double MIN_COHERENCE = 0.75;
constexpr double SPACING_SLACK = 0.06;
constexpr double SPACING_PREFERENCE = 0.02; // coherence given up at the edge of the slack
constexpr std::uint32_t COARSE_STEPS = 480;
constexpr std::uint32_t FINE_STEPS = 40;
constexpr double BINS_PER_PIXEL = 4.0;
// A centre farther than this share of the spacing from its tooth is on no tracker hole.
constexpr double MOST_RESIDUAL = 0.3;

struct Weighted {
    double column;
    double weight;
};

struct CombFit {
    double spacing;
    double offset;
    double coherence;
};

// The passes over the holes take them in blocks on the threads: the tallies in large ones, as each
// block reads out a whole scratch tally, the numbering in small ones, which spread more evenly.
// What they add up are whole numbers, so the order of adding changes nothing.
constexpr std::size_t BLOCK_HOLES = 1 << 15;
constexpr std::size_t NUMBER_BLOCK = 1 << 13;

// A block's sums by index (a hole width, a centre bin): only the indices it holds.
using Sums = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

// Sums what add(sums, i) adds for each hole i of a block into width entries of the thread's own,
// then keeps the entries it filled, clearing them for the thread's next block.
template <typename Add>
Sums sumBlock(std::size_t width, std::size_t first, std::size_t last, Add add) {
    thread_local std::vector<std::uint64_t> scratch;
    scratch.resize(std::max(scratch.size(), width));
    for (std::size_t i = first; i < last; ++i) {
        add(scratch.data(), i);
    }
    Sums sums;
    for (std::size_t entry = 0; entry < width; ++entry) {
        if (scratch[entry] != 0) {
            sums.push_back({static_cast<std::uint32_t>(entry), scratch[entry]});
            scratch[entry] = 0;
        }
    }
    return sums;
}

std::vector<std::uint64_t> totalOf(const std::vector<Sums>& blocks, std::size_t width) {
    std::vector<std::uint64_t> total(width, 0);
    for (const Sums& sums : blocks) {
        for (const auto& [entry, sum] : sums) {
            total[entry] += sum;
        }
    }
    return total;
}

// The width that holds the most hole area: dust is many and tiny, holes few and large.
std::uint32_t typicalWidth(const HoleScan& scan) {
    const std::size_t count = scan.figures.size();
    const std::size_t widths = scan.lineLength + 1;
    std::vector<Sums> blocks(blockCount(count, BLOCK_HOLES));
    forEachBlock(count, BLOCK_HOLES, [&](std::size_t block, std::size_t first, std::size_t last) {
        blocks[block] = sumBlock(widths, first, last, [&](std::uint64_t* area, std::size_t i) {
            const HoleFigure& hole = scan.figures[i];
            area[hole.width] += hole.tear ? 0 : hole.area;
        });
    });
    const std::vector<std::uint64_t> area = totalOf(blocks, widths);
    return static_cast<std::uint32_t>(std::max_element(area.begin(), area.end()) - area.begin());
}

// What the first pass finds beside each hole's kind: the music holes' centres binned finely,
// one vote a hole, so a long slot counts as much as a round dot, and the outermost of them.
struct Sorted {
    std::vector<Weighted> bins;
    double lowest;  // the leftmost music hole's straightened column
    double highest; // the rightmost's
};

struct BlockSort {
    std::uint32_t counts[4];
    double lowest;
    double highest;
};

void sortHole(const HoleScan& scan, RollMusic& music, std::size_t i, std::uint64_t* bins,
              BlockSort& sorted) {
    const HoleFigure& hole = scan.figures[i];
    const HoleKind kind = hole.tear                        ? HoleKind::Tear
                          : hole.area < music.fit.dustArea ? HoleKind::Dust
                                                           : HoleKind::Music;
    music.placed[i] = {kind, 0, {HoleRole::None, 0}};
    ++sorted.counts[static_cast<int>(kind)];
    if (kind == HoleKind::Music) {
        const double x = std::clamp(hole.straightColumn, 0.0, double(scan.lineLength));
        ++bins[static_cast<std::size_t>(x * BINS_PER_PIXEL + 0.5)];
        sorted.lowest = std::min(sorted.lowest, hole.straightColumn);
        sorted.highest = std::max(sorted.highest, hole.straightColumn);
    }
}

// The first pass: tears and dust are set apart, everything else may be music.
Sorted sortOutDust(const HoleScan& scan, RollMusic& music) {
    TrackerFit& fit = music.fit;
    fit.holeWidth = typicalWidth(scan);
    fit.dustArea = std::max<std::uint64_t>(2, std::uint64_t{fit.holeWidth} * fit.holeWidth / 4);
    const std::size_t count = scan.figures.size();
    music.placed.resize(count);
    const std::size_t binCount = static_cast<std::size_t>(scan.lineLength * BINS_PER_PIXEL) + 2;
    const std::size_t blocks = blockCount(count, BLOCK_HOLES);
    std::vector<Sums> binSums(blocks);
    std::vector<BlockSort> sorted(blocks);
    forEachBlock(count, BLOCK_HOLES, [&](std::size_t block, std::size_t first, std::size_t last) {
        BlockSort own{{}, HUGE_VAL, -HUGE_VAL};
        binSums[block] = sumBlock(binCount, first, last, [&](std::uint64_t* bins, std::size_t i) {
            sortHole(scan, music, i, bins, own);
        });
        sorted[block] = own;
    });
    const std::vector<std::uint64_t> bins = totalOf(binSums, binCount);
    Sorted result{{}, HUGE_VAL, -HUGE_VAL};
    for (const BlockSort& block : sorted) {
        for (int kind = 0; kind < 4; ++kind) {
            music.counts[kind] += block.counts[kind];
        }
        result.lowest = std::min(result.lowest, block.lowest);
        result.highest = std::max(result.highest, block.highest);
    }
    for (std::size_t b = 0; b < binCount; ++b) {
        if (bins[b] > 0) {
            result.bins.push_back({static_cast<double>(b) / BINS_PER_PIXEL, double(bins[b])});
        }
    }
    return result;
}

CombFit coherenceAt(const std::vector<Weighted>& bins, double spacing) {
    double re = 0;
    double im = 0;
    double total = 0;
    for (const Weighted& bin : bins) {
        const double angle = 2 * std::numbers::pi * bin.column / spacing;
        re += bin.weight * std::cos(angle);
        im += bin.weight * std::sin(angle);
        total += bin.weight;
    }
    double offset = std::atan2(im, re) * spacing / (2 * std::numbers::pi);
    offset = offset < 0 ? offset + spacing : offset;
    return {spacing, offset, total > 0 ? std::hypot(re, im) / total : 0.0};
}

// A few columns keep to many spacings alike (one column to every one): among near equals the
// spacing nearest the roll type's own wins, at a small cost for each step away from it.
double plausibility(const CombFit& fit, double nominal) {
    return fit.coherence -
           SPACING_PREFERENCE * std::fabs(fit.spacing / nominal - 1) / SPACING_SLACK;
}

struct SpacingRange {
    double from;
    double to;
    std::uint32_t steps;
    double nominal; // the roll type's own spacing
};

// The most plausible fit in each range, the trial spacings of all the ranges on the threads at
// once, so that the threads start once for every roll type.
std::vector<CombFit> bestAmong(const std::vector<Weighted>& bins,
                               const std::vector<SpacingRange>& ranges) {
    const std::size_t each = ranges[0].steps + 1;
    std::vector<CombFit> fits(ranges.size() * each);
    forEachIndex(fits.size(), [&](std::size_t i) {
        const SpacingRange& range = ranges[i / each];
        const auto step = static_cast<double>(i % each);
        fits[i] = coherenceAt(bins, range.from + (range.to - range.from) * step / range.steps);
    });
    std::vector<CombFit> best;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
        const double nominal = ranges[r].nominal;
        best.push_back({ranges[r].from, 0, -1});
        for (std::size_t step = 0; step < each; ++step) {
            const CombFit& fit = fits[r * each + step];
            best[r] = plausibility(fit, nominal) > plausibility(best[r], nominal) ? fit : best[r];
        }
    }
    return best;
}

// Each roll type's comb: the best of coarse steps around its own spacing, then of fine ones
// around that.
std::vector<CombFit> fitCombs(const std::vector<Weighted>& bins, double dpi) {
    std::vector<SpacingRange> ranges;
    for (std::uint32_t t = 0; t < ROLL_TYPE_COUNT; ++t) {
        const double nominal = dpi / ROLL_TYPES[t].holesPerInch;
        ranges.push_back(
            {nominal * (1 - SPACING_SLACK), nominal * (1 + SPACING_SLACK), COARSE_STEPS, nominal});
    }
    const std::vector<CombFit> coarse = bestAmong(bins, ranges);
    for (std::uint32_t t = 0; t < ROLL_TYPE_COUNT; ++t) {
        const double step = (ranges[t].to - ranges[t].from) / COARSE_STEPS;
        ranges[t] = {coarse[t].spacing - step, coarse[t].spacing + step, FINE_STEPS,
                     ranges[t].nominal};
    }
    return bestAmong(bins, ranges);
}

// std::lround without the library call, which the numbering made for every hole: halves away
// from zero. The columns' teeth are far inside the range of a whole number.
std::int64_t nearestWhole(double value) {
    const auto whole = static_cast<std::int64_t>(value);
    const double rest = value - static_cast<double>(whole);
    return whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}

std::int32_t toothOf(double column, const CombFit& comb) {
    return static_cast<std::int32_t>(nearestWhole((column - comb.offset) / comb.spacing));
}

// The comb tooth under tracker hole 1: the bar centred on the paper, moved only as far as the
// holes need; false when the holes span more teeth than the bar has holes. A tooth only grows with
// the column, so the outermost holes give the outermost teeth.
bool placeBar(const HoleScan& scan, const Sorted& sorted, const CombFit& comb, const RollType& type,
              std::int32_t& firstTooth) {
    const std::int32_t lowest = toothOf(sorted.lowest, comb);
    const std::int32_t highest = toothOf(sorted.highest, comb);
    const std::int32_t count = static_cast<std::int32_t>(type.holeCount);
    if (highest - lowest + 1 > count) {
        return false;
    }
    firstTooth = toothOf(scan.paperCentre - (type.holeCount - 1) / 2.0 * comb.spacing, comb);
    firstTooth = std::min(firstTooth, lowest);
    firstTooth = std::max(firstTooth, highest - count + 1);
    return true;
}

struct TypeTrial {
    CombFit comb;
    bool fits;
    std::int32_t firstTooth;
    double score; // coherence, less a little for holes of another width than the type punches
};

// Holes in few columns keep to several bars' combs alike: then the width of the holes tells.
constexpr double HOLE_WIDTH_WEIGHT = 0.05;

TypeTrial tryType(const HoleScan& scan, const Sorted& sorted, const RollType& type,
                  const CombFit& comb, double dpi, double holeWidth) {
    TypeTrial trial{comb, false, 0, 0.0};
    trial.fits = trial.comb.coherence >= MIN_COHERENCE &&
                 placeBar(scan, sorted, trial.comb, type, trial.firstTooth);
    const double typeWidth = type.holeInches * dpi;
    trial.score = trial.comb.coherence -
                  HOLE_WIDTH_WEIGHT * std::min(1.0, std::fabs(holeWidth / typeWidth - 1));
    return trial;
}

// Gives each music hole its tracker hole and meaning (meanings: the bar's, by hole number);
// returns how many turned out off the comb.
std::uint32_t numberBlock(const HoleScan& scan, RollMusic& music, const CombFit& comb,
                          const std::vector<HoleMeaning>& meanings, std::size_t first,
                          std::size_t last) {
    const TrackerFit& fit = music.fit;
    std::uint32_t off = 0;
    for (std::size_t i = first; i < last; ++i) {
        PlacedHole& hole = music.placed[i];
        if (hole.kind != HoleKind::Music) {
            continue;
        }
        const double x = scan.figures[i].straightColumn;
        const std::int32_t tooth = toothOf(x, comb);
        const double residual = x - comb.offset - tooth * comb.spacing;
        hole.trackerHole = static_cast<std::uint32_t>(tooth - fit.firstTooth + 1);
        hole.meaning = hole.trackerHole < meanings.size()
                           ? meanings[hole.trackerHole]
                           : holeMeaning(*fit.type, hole.trackerHole);
        if (std::fabs(residual) > MOST_RESIDUAL * comb.spacing ||
            hole.meaning.role == HoleRole::None) {
            hole.kind = HoleKind::OffComb;
            ++off;
        }
    }
    return off;
}

void numberHoles(const HoleScan& scan, RollMusic& music, const CombFit& comb) {
    const std::size_t count = scan.figures.size();
    std::vector<HoleMeaning> meanings;
    for (std::uint32_t hole = 0; hole <= music.fit.type->holeCount; ++hole) {
        meanings.push_back(holeMeaning(*music.fit.type, hole));
    }
    std::vector<std::uint32_t> off(blockCount(count, NUMBER_BLOCK), 0);
    forEachBlock(count, NUMBER_BLOCK, [&](std::size_t block, std::size_t first, std::size_t last) {
        off[block] = numberBlock(scan, music, comb, meanings, first, last);
    });
    for (const std::uint32_t blockOff : off) {
        music.counts[static_cast<int>(HoleKind::Music)] -= blockOff;
        music.counts[static_cast<int>(HoleKind::OffComb)] += blockOff;
    }
}

} // namespace

RollMusic placeHoles(const HoleScan& scan, const RollType* type, double dpi) {
    RollMusic music{};
    music.fit.dpi = dpi;
    const Sorted sorted = sortOutDust(scan, music);
    if (sorted.bins.empty()) {
        music.fit.problem = FitProblem::NoHoles;
    } else {
        const RollType* best = nullptr;
        TypeTrial bestTrial{};
        double bestSeen = 0;
        const std::vector<CombFit> combs = fitCombs(sorted.bins, dpi);
        for (std::uint32_t t = 0; t < ROLL_TYPE_COUNT; ++t) {
            const TypeTrial trial =
                tryType(scan, sorted, ROLL_TYPES[t], combs[t], dpi, music.fit.holeWidth);
            bestSeen = std::max(bestSeen, trial.comb.coherence);
            const bool wanted = type == nullptr ? trial.fits : type == &ROLL_TYPES[t];
            if (wanted && (best == nullptr || trial.score > bestTrial.score)) {
                if (best != nullptr) {
                    music.fit.otherCoherence =
                        std::max(music.fit.otherCoherence, bestTrial.comb.coherence);
                }
                best = &ROLL_TYPES[t];
                bestTrial = trial;
            } else {
                music.fit.otherCoherence = std::max(music.fit.otherCoherence, trial.comb.coherence);
            }
        }
        if (best != nullptr) {
            music.fit.type = best;
            music.fit.spacing = bestTrial.comb.spacing;
            music.fit.offset = bestTrial.comb.offset;
            music.fit.coherence = bestTrial.comb.coherence;
            music.fit.firstTooth = bestTrial.firstTooth;
        }
        if (best == nullptr || !bestTrial.fits) {
            music.fit.problem = bestSeen < MIN_COHERENCE && type == nullptr
                                    ? FitProblem::NoComb
                                    : FitProblem::TypeDoesNotFit;
        } else {
            numberHoles(scan, music, bestTrial.comb);
        }
    }
    return music;
}

const char* fitProblemText(FitProblem problem) {
    switch (problem) {
    case FitProblem::NoHoles:
        return "no holes: nothing bright on the paper but dust and tears";
    case FitProblem::NoComb:
        return "holes on no comb: their centres keep to no tracker bar's spacing";
    case FitProblem::TypeDoesNotFit:
        return "the roll type does not fit: its tracker bar's spacing or width does not match the "
               "holes";
    case FitProblem::None:
        break;
    }
    return "";
}

const char* holeKindName(HoleKind kind) {
    constexpr const char* NAMES[] = {"hole", "dust", "tear", "off"};
    return NAMES[static_cast<int>(kind)];
}
