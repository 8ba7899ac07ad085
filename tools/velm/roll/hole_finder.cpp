// Connected bright regions from run lists. The strips beyond the paper at each end of a line are
// taken off before joining, their widths followed from line to line as the paper's edges; what a
// strip reaches beyond its followed edge is a tear in the paper and is joined like any region.
#include "tools/velm/roll/hole_finder.h"

#include "tools/velm/roll/roll_threads.h"

#include "app/viewer_state.h"
#include "scan/passed_pages.h"
#include "scan/scan_format.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// How far an edge may stray from where it is followed and still be the edge: ragged paper.
constexpr double EDGE_TOLERANCE = 4.0;
// How quickly a followed edge takes up a new width (a share per line).
constexpr double EDGE_FOLLOW = 1.0 / 16;
// After this many lines in a row away from the followed edge, the paper itself has moved.
constexpr std::uint32_t EDGE_RESET_LINES = 1000;

struct Edge {
    bool known;
    double width; // of the strip beyond the paper at this end
    std::uint32_t strayLines;
};

// Follows one end's strip; returns where the paper really begins, measured from that end: what
// the strip reaches past it belongs to a tear.
std::uint32_t followEdge(Edge& edge, std::uint32_t width) {
    if (!edge.known) {
        if (width == 0) {
            return 0;
        }
        edge = Edge{true, static_cast<double>(width), 0};
        return width;
    }
    const double distance = width - edge.width;
    if (std::fabs(distance) <= EDGE_TOLERANCE || ++edge.strayLines > EDGE_RESET_LINES) {
        edge.width =
            edge.strayLines > EDGE_RESET_LINES ? width : edge.width + distance * EDGE_FOLLOW;
        edge.strayLines = 0;
        return width;
    }
    return std::min(width, static_cast<std::uint32_t>(edge.width + EDGE_TOLERANCE));
}

struct Interval {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t region;
    bool edge; // part of a strip past the followed edge
};

constexpr std::uint32_t NONE = UINT32_MAX;

struct OpenRegion {
    Hole hole;
    double sumColumns;
    double sumStraight;
    double sumLines;
    std::uint32_t seenLine;  // the last line it had a run in
    std::uint32_t lastStart; // its leftmost run's start on that line: regions close in its order
    std::uint32_t piece;     // its piece of the chunk, if it is one
    std::uint32_t topRun;    // one of its runs on the chunk's first line, if it has one
};

// The widths of a line's strips beyond the paper, from each end; left is NO_PAPER for a line
// with nothing but light. As a LinePaper, where its paper begins as the edges were followed to it,
// and the paper's wander there.
struct LineStrips {
    std::uint32_t left;
    std::uint32_t right;
};
struct LinePaper {
    std::uint32_t left;
    std::uint32_t right;
    double drift;
};
constexpr std::uint32_t NO_PAPER = UINT32_MAX;

// A region of a chunk that reaches its first or last line: the chunks' pieces of one region are
// joined once every chunk is walked. A run on such a line names its piece.
struct PieceRun {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t piece;
};

// A chunk's lines [first, end) walked on their own: the regions that closed within it, in the
// order they closed, and its pieces.
struct Chunk {
    std::uint32_t first;
    std::uint32_t end;
    std::uint32_t scanLines; // the whole scan's
    std::vector<Hole> holes;
    std::vector<HoleFigure> figures;
    std::vector<std::uint32_t> lastStarts; // one per hole or figure
    std::vector<OpenRegion> pieces;
    std::vector<PieceRun> top;      // its first line's runs, when a chunk lies above
    std::vector<PieceRun> bottom;   // its last line's runs, when a chunk lies below
    std::vector<LineStrips> strips; // its lines' strips, measured, until the edges are followed
};

// Two lines' intervals, each array as long as a line can hold, so the walk never grows them.
struct Walk {
    std::vector<OpenRegion> regions;
    std::vector<std::uint32_t> freeRegions;
    std::vector<Interval> previous;
    std::vector<Interval> current;
    std::uint32_t previousCount = 0;
    std::uint32_t currentCount = 0;
    std::vector<BrightRun> runs;
    std::vector<std::uint32_t> topParent; // the first line's runs joined, as sets
    std::vector<std::uint32_t> topPiece;  // a set's piece, by its root
    bool keepHoles = false;
    bool chunkAbove = false;
    bool chunkBelow = false;
    std::uint32_t lineCount = 0;
    Chunk* chunk = nullptr;
    std::vector<OpenRegion>* again = nullptr; // set when lines are walked again for the sums
};

std::uint32_t topRoot(Walk& walk, std::uint32_t run) {
    while (walk.topParent[run] != run) {
        run = walk.topParent[run] = walk.topParent[walk.topParent[run]];
    }
    return run;
}

std::uint32_t newRegion(Walk& walk, std::uint32_t line, const Interval& run) {
    std::uint32_t index;
    if (walk.freeRegions.empty()) {
        index = static_cast<std::uint32_t>(walk.regions.size());
        walk.regions.emplace_back();
    } else {
        index = walk.freeRegions.back();
        walk.freeRegions.pop_back();
    }
    OpenRegion& region = walk.regions[index];
    region = OpenRegion{};
    region.hole.firstLine = line;
    region.hole.firstColumn = run.start;
    region.hole.lastColumn = run.end - 1;
    region.seenLine = NONE;
    region.piece = NONE;
    region.topRun = NONE;
    return index;
}

void addRun(OpenRegion& region, std::uint32_t line, const Interval& run, double drift) {
    const double count = run.end - run.start;
    const double middle = (run.start + run.end - 1) / 2.0;
    Hole& hole = region.hole;
    hole.lastLine = line;
    hole.firstColumn = std::min(hole.firstColumn, run.start);
    hole.lastColumn = std::max(hole.lastColumn, run.end - 1);
    hole.area += run.end - run.start;
    hole.tear = hole.tear || run.edge;
    region.sumColumns += count * middle;
    region.sumStraight += count * (middle - drift);
    region.sumLines += count * line;
    region.lastStart = region.seenLine == line ? region.lastStart : run.start;
    region.seenLine = line;
}

void renameRuns(Interval* runs, std::uint32_t count, std::uint32_t from, std::uint32_t into) {
    for (std::uint32_t i = 0; i < count; ++i) {
        runs[i].region = runs[i].region == from ? into : runs[i].region;
    }
}

// What source holds joins target, as two regions that meet do.
void joinFigures(OpenRegion& target, const OpenRegion& source) {
    Hole& hole = target.hole;
    hole.firstLine = std::min(hole.firstLine, source.hole.firstLine);
    hole.firstColumn = std::min(hole.firstColumn, source.hole.firstColumn);
    hole.lastColumn = std::max(hole.lastColumn, source.hole.lastColumn);
    hole.area += source.hole.area;
    hole.tear = hole.tear || source.hole.tear;
    target.sumColumns += source.sumColumns;
    target.sumStraight += source.sumStraight;
    target.sumLines += source.sumLines;
    if (source.hole.lastLine > hole.lastLine) {
        target.lastStart = source.lastStart;
    } else if (source.hole.lastLine == hole.lastLine) {
        target.lastStart = std::min(target.lastStart, source.lastStart);
    }
    target.seenLine = std::max(target.seenLine, source.seenLine);
    hole.lastLine = std::max(hole.lastLine, source.hole.lastLine);
}

// Region from joins into region into; every run that named from names into afterwards.
void mergeRegions(Walk& walk, std::uint32_t into, std::uint32_t from) {
    OpenRegion& target = walk.regions[into];
    const OpenRegion& source = walk.regions[from];
    joinFigures(target, source);
    if (source.topRun != NONE) {
        if (target.topRun == NONE) {
            target.topRun = source.topRun;
        } else {
            walk.topParent[topRoot(walk, source.topRun)] = topRoot(walk, target.topRun);
        }
    }
    renameRuns(walk.previous.data(), walk.previousCount, from, into);
    renameRuns(walk.current.data(), walk.currentCount, from, into);
    walk.freeRegions.push_back(from);
}

HoleFigure figureOf(const Hole& hole) {
    return {hole.straightColumn,
            hole.firstLine,
            hole.lastLine,
            static_cast<std::uint32_t>(std::min<std::uint64_t>(hole.area, UINT32_MAX)),
            static_cast<std::uint16_t>(hole.lastColumn - hole.firstColumn + 1),
            hole.tear};
}

// A region as long as the scan is a strip beyond the paper: a paired scan's inner edges.
bool isStrip(const OpenRegion& region, std::uint32_t lineCount) {
    return region.hole.firstLine == 0 && region.hole.lastLine + 1 == lineCount;
}

// A closed region as a hole kept in holes or figures; with its start on its last line.
void keepRegion(const OpenRegion& region, std::uint32_t lineCount, bool keepHoles,
                std::vector<Hole>& holes, std::vector<HoleFigure>& figures,
                std::vector<std::uint32_t>& lastStarts) {
    Hole hole = region.hole;
    const double area = static_cast<double>(hole.area);
    hole.centreColumn = region.sumColumns / area;
    hole.straightColumn = region.sumStraight / area;
    hole.centreLine = region.sumLines / area;
    if (isStrip(region, lineCount)) {
        return;
    }
    if (keepHoles) {
        holes.push_back(hole);
    } else {
        figures.push_back(figureOf(hole));
    }
    lastStarts.push_back(region.lastStart);
}

std::uint32_t makePiece(Walk& walk, OpenRegion& region) {
    region.piece = static_cast<std::uint32_t>(walk.chunk->pieces.size());
    walk.chunk->pieces.push_back(region);
    if (region.topRun != NONE) {
        walk.topPiece[topRoot(walk, region.topRun)] = region.piece;
    }
    return region.piece;
}

// A region that reached the chunk's first line may go on above it: it waits as a piece.
void closeRegion(Walk& walk, std::uint32_t index) {
    OpenRegion& region = walk.regions[index];
    Chunk& chunk = *walk.chunk;
    if (walk.again != nullptr) {
        walk.again->push_back(region);
    } else if (region.topRun != NONE) {
        makePiece(walk, region);
    } else {
        keepRegion(region, walk.lineCount, walk.keepHoles, chunk.holes, chunk.figures,
                   chunk.lastStarts);
    }
    walk.freeRegions.push_back(index);
}

// Joins the line's intervals (walk.current, each with no region yet) to the previous line's.
void joinLine(Walk& walk, std::uint32_t line, double drift) {
    Interval* const previous = walk.previous.data();
    const std::uint32_t previousCount = walk.previousCount;
    std::uint32_t first = 0; // the first previous interval that can still overlap
    for (std::uint32_t i = 0; i < walk.currentCount; ++i) {
        Interval& run = walk.current[i];
        while (first < previousCount && previous[first].end <= run.start) {
            ++first;
        }
        bool joined = false;
        for (std::uint32_t j = first; j < previousCount && previous[j].start < run.end; ++j) {
            const std::uint32_t other = previous[j].region;
            if (!joined) {
                run.region = other;
                joined = true;
            } else if (other != run.region) {
                mergeRegions(walk, run.region, other);
            }
        }
        if (!joined) {
            run.region = newRegion(walk, line, run);
        }
        addRun(walk.regions[run.region], line, run, drift);
    }
    for (std::uint32_t j = 0; j < previousCount; ++j) {
        OpenRegion& region = walk.regions[previous[j].region];
        if (region.seenLine != line) {
            region.seenLine = line; // closed once, however many runs named it
            closeRegion(walk, previous[j].region);
        }
    }
    std::swap(walk.previous, walk.current);
    walk.previousCount = walk.currentCount;
    walk.currentCount = 0;
}

struct Paper {
    Edge left{};
    Edge right{};
};

void addInterval(Walk& walk, std::uint32_t start, std::uint32_t end, bool edge) {
    walk.current[walk.currentCount++] = {start, end, 0, edge};
}

// How wide the strips beyond the paper are at each end of a line of count runs.
LineStrips stripsOfLine(const BrightRun* runs, std::uint32_t count, std::uint32_t lineLength) {
    if (count == 1 && runs[0].start == 0 && runs[0].end == lineLength) {
        return {NO_PAPER, 0}; // nothing but light: no paper in this line
    }
    const bool leftStrip = count > 0 && runs[0].start == 0;
    const bool rightStrip = count > 0 && runs[count - 1].end == lineLength;
    return {leftStrip ? runs[0].end : 0, rightStrip ? lineLength - runs[count - 1].start : 0};
}

// The line's runs less the strips beyond the paper, as far as the paper's followed edges.
void paperRuns(Walk& walk, std::uint32_t count, std::uint32_t lineLength, const LinePaper& paper) {
    const BrightRun* runs = walk.runs.data();
    if (paper.left == NO_PAPER) {
        return;
    }
    std::uint32_t from = 0;
    const bool leftStrip = count > 0 && runs[0].start == 0;
    const bool rightStrip = count > 0 && runs[count - 1].end == lineLength;
    if (leftStrip) {
        if (runs[0].end > paper.left) {
            addInterval(walk, paper.left, runs[0].end, true);
        }
        from = 1;
    }
    for (std::uint32_t i = from; i < count - (rightStrip ? 1 : 0); ++i) {
        addInterval(walk, runs[i].start, runs[i].end, false);
    }
    if (rightStrip && count - 1 >= from && lineLength - paper.right > runs[count - 1].start) {
        addInterval(walk, runs[count - 1].start, lineLength - paper.right, true);
    }
}

// Follows the edges down the strips' widths, line by line, into where each line's paper begins
// and how far it wandered. Its state at every FOLLOW_STEP-th line is kept, so that any line's
// paper can be followed again from the nearest such line above it, to the same bits.
struct EdgeFollower {
    Paper paper;
    double drift = 0.0; // a line without both edges keeps the last line's
    bool edgesFound = false;
    double paperCentre = 0.0;
    double widestDrift = 0.0;
};
constexpr std::uint32_t FOLLOW_STEP = 128; // a walk again starts within this of a kept state

LinePaper followLine(EdgeFollower& follower, LineStrips strips, std::uint32_t lineLength) {
    Paper& paper = follower.paper;
    LinePaper line{strips.left, strips.right, 0.0};
    double centre = -1.0;
    if (line.left != NO_PAPER) {
        line.left = followEdge(paper.left, line.left);
        line.right = followEdge(paper.right, line.right);
        if (paper.left.known && paper.right.known) {
            centre = (paper.left.width + (lineLength - paper.right.width)) / 2.0;
        }
    }
    if (centre >= 0 && !follower.edgesFound) {
        follower.edgesFound = true;
        follower.paperCentre = centre;
    }
    follower.drift = centre >= 0 ? centre - follower.paperCentre : follower.drift;
    follower.widestDrift = std::max(follower.widestDrift, std::fabs(follower.drift));
    line.drift = follower.drift;
    return line;
}

void followEdges(EdgeFollower& follower, std::vector<EdgeFollower>& kept, Chunk& chunk,
                 std::uint32_t lineLength) {
    for (std::uint32_t i = chunk.first; i < chunk.end; ++i) {
        if (i % FOLLOW_STEP == 0) {
            kept[i / FOLLOW_STEP] = follower;
        }
        (void)followLine(follower, chunk.strips[i - chunk.first], lineLength);
    }
    std::vector<LineStrips>().swap(chunk.strips);
}

// A fault maps the cached pages around it as well, up to a whole 2 MiB block of the file's cache,
// so pages go back only in whole blocks: none given back is mapped again by the next fault ahead.
constexpr std::uint64_t FAULT_WINDOW = std::uint64_t{2} << 20;

std::uint64_t windowStart(std::uint64_t offset) {
    const std::uint64_t view = reinterpret_cast<std::uintptr_t>(viewerState.view);
    return std::max(view, (view + offset) & ~(FAULT_WINDOW - 1)) - view;
}

// The chunks' passes leave their pages to the search, which gives them back behind the chunks all
// walked; a walk again gives back the blocks it has passed itself.
template <typename LineWork>
void walkLines(std::uint32_t first, std::uint32_t end, bool release, LineWork&& work) {
    PassedPages passed{viewerState.view, windowStart(viewerState.lineIndex[first])};
    for (std::uint32_t line = first; line < end; ++line) {
        const std::uint64_t behind = windowStart(viewerState.lineIndex[line]);
        if (release && behind > passed.released) {
            releasePages(passed, behind);
        }
        work(line);
    }
    if (release && end > first) { // another walk may read a page or two of it again
        releasePages(passed, viewerState.lineIndex[end - 1]);
    }
}

void measureStrips(Chunk& chunk, std::uint32_t lineLength) {
    std::vector<BrightRun> runs(lineLength / 2 + 2);
    chunk.strips.resize(chunk.end - chunk.first);
    walkLines(chunk.first, chunk.end, false, [&](std::uint32_t line) {
        if (line + 1 < chunk.scanLines) {
            const BrightEnds ends = brightEndsOfLine(line, lineLength);
            chunk.strips[line - chunk.first] = {ends.left == lineLength ? NO_PAPER : ends.left,
                                                ends.left == lineLength ? 0 : ends.right};
        } else { // the last line's bytes may run on past its words
            const std::uint32_t count =
                brightRunsOfLine(line, lineLength, chunk.scanLines, runs.data());
            chunk.strips[line - chunk.first] = stripsOfLine(runs.data(), count, lineLength);
        }
    });
}

// The follower as it came to the chunk's first line, from the kept state nearest above it.
EdgeFollower followerAt(const Chunk& chunk, std::uint32_t lineLength,
                        const std::vector<EdgeFollower>& kept, std::vector<BrightRun>& runs,
                        bool release) {
    const std::uint32_t from = chunk.first / FOLLOW_STEP * FOLLOW_STEP;
    EdgeFollower follower = kept[from / FOLLOW_STEP];
    walkLines(from, chunk.first, release, [&](std::uint32_t line) {
        const std::uint32_t count =
            brightRunsOfLine(line, lineLength, chunk.scanLines, runs.data());
        (void)followLine(follower, stripsOfLine(runs.data(), count, lineLength), lineLength);
    });
    return follower;
}

void recordTop(Walk& walk) {
    for (std::uint32_t j = 0; j < walk.previousCount; ++j) {
        const Interval& run = walk.previous[j];
        walk.regions[run.region].topRun = j;
        walk.topParent.push_back(j);
        walk.chunk->top.push_back({run.start, run.end, NONE});
    }
    walk.topPiece.assign(walk.previousCount, NONE);
}

void walkChunk(Chunk& chunk, std::uint32_t lineLength, const std::vector<EdgeFollower>& kept,
               bool keepHoles, std::vector<OpenRegion>* again = nullptr) {
    Walk walk;
    walk.chunk = &chunk;
    walk.keepHoles = keepHoles;
    walk.lineCount = chunk.scanLines;
    walk.again = again;
    walk.chunkAbove = again == nullptr && chunk.first > 0;
    walk.chunkBelow = again == nullptr && chunk.end < walk.lineCount;
    walk.runs.resize(lineLength / 2 + 2);
    walk.previous.resize(lineLength / 2 + 2);
    walk.current.resize(lineLength / 2 + 2);
    EdgeFollower follower = followerAt(chunk, lineLength, kept, walk.runs, again != nullptr);
    walkLines(chunk.first, chunk.end, again != nullptr, [&](std::uint32_t line) {
        const std::uint32_t count =
            brightRunsOfLine(line, lineLength, walk.lineCount, walk.runs.data());
        const LinePaper paper =
            followLine(follower, stripsOfLine(walk.runs.data(), count, lineLength), lineLength);
        paperRuns(walk, count, lineLength, paper);
        joinLine(walk, line, paper.drift);
        if (line == chunk.first && walk.chunkAbove) {
            recordTop(walk);
        }
    });
    // The last line's regions close at the end of the scan, or go on in the chunk below.
    for (std::uint32_t j = 0; j < walk.previousCount; ++j) {
        const Interval& run = walk.previous[j];
        OpenRegion& region = walk.regions[run.region];
        if (walk.chunkBelow) {
            const std::uint32_t piece =
                region.piece == NONE ? makePiece(walk, region) : region.piece;
            chunk.bottom.push_back({run.start, run.end, piece});
        } else if (region.seenLine != walk.lineCount) {
            region.seenLine = walk.lineCount;
            closeRegion(walk, run.region);
        }
    }
    for (std::uint32_t j = 0; j < chunk.top.size(); ++j) {
        chunk.top[j].piece = walk.topPiece[topRoot(walk, j)];
    }
}

// The pieces that meet across each line between two chunks are one region: joined as sets.
std::uint32_t pieceRoot(std::vector<std::uint32_t>& parent, std::uint32_t piece) {
    while (parent[piece] != piece) {
        piece = parent[piece] = parent[parent[piece]];
    }
    return piece;
}

void meetPieces(const std::vector<PieceRun>& above, std::uint32_t aboveBase,
                const std::vector<PieceRun>& below, std::uint32_t belowBase,
                std::vector<std::uint32_t>& parent) {
    std::uint32_t first = 0;
    for (const PieceRun& run : below) {
        while (first < above.size() && above[first].end <= run.start) {
            ++first;
        }
        for (std::uint32_t j = first; j < above.size() && above[j].start < run.end; ++j) {
            const std::uint32_t a = pieceRoot(parent, aboveBase + above[j].piece);
            const std::uint32_t b = pieceRoot(parent, belowBase + run.piece);
            parent[std::max(a, b)] = std::min(a, b);
        }
    }
}

// The regions that crossed a line between chunks, whole, in the order they closed.
struct Stitched {
    std::vector<Hole> holes;
    std::vector<HoleFigure> figures;
    std::vector<std::uint32_t> lastStarts;
};

bool closesEarlier(const OpenRegion& a, const OpenRegion& b) {
    return a.hole.lastLine != b.hole.lastLine ? a.hole.lastLine < b.hole.lastLine
                                              : a.lastStart < b.lastStart;
}

// Lines walked again as one walk, for the regions that lie within them.
struct Stretch {
    std::uint32_t first;
    std::uint32_t end;
    std::vector<std::uint32_t> regions;
};

// A stretch takes in a region only while it stays this long (or as long as its first region):
// regions that overlap one after another down the roll would otherwise make one stretch of it,
// walked on one thread. A stretch that starts amid other regions finds only pieces of them, which
// never close where a region it walks again does.
constexpr std::uint32_t LONGEST_STRETCH = 65536;
// Each walk again holds a block or two of the file's pages while it reads them: a few at a time.
constexpr std::size_t AGAIN_WORKERS = 2;

bool opensStretch(const std::vector<Stretch>& stretches, const Hole& hole) {
    if (stretches.empty() || hole.firstLine >= stretches.back().end) {
        return true;
    }
    const Stretch& last = stretches.back();
    return hole.lastLine + 1 - last.first > std::max(LONGEST_STRETCH, last.end - last.first);
}

// Added up over its pieces, a region's sums would come out in another order than one walk adds
// them, which the last bits of its straight centre would show: the lines of such regions are
// walked again whole, for sums that are one walk's to the bit. regions are in closing order.
void sumAgain(std::vector<OpenRegion>& regions, std::uint32_t lineLength,
              const std::vector<EdgeFollower>& kept, std::uint32_t lineCount) {
    std::vector<std::uint32_t> byFirstLine;
    for (std::uint32_t i = 0; i < regions.size(); ++i) {
        if (!isStrip(regions[i], lineCount)) { // dropped: its sums are never read
            byFirstLine.push_back(i);
        }
    }
    std::sort(byFirstLine.begin(), byFirstLine.end(), [&](std::uint32_t a, std::uint32_t b) {
        return regions[a].hole.firstLine < regions[b].hole.firstLine;
    });
    std::vector<Stretch> stretches;
    for (const std::uint32_t i : byFirstLine) {
        const Hole& hole = regions[i].hole;
        if (opensStretch(stretches, hole)) {
            stretches.push_back({hole.firstLine, hole.lastLine + 1, {}});
        }
        stretches.back().end = std::max(stretches.back().end, hole.lastLine + 1);
        stretches.back().regions.push_back(i);
    }
    const auto walkAgain = [&](std::size_t k) {
        Chunk chunk{};
        chunk.first = stretches[k].first;
        chunk.end = stretches[k].end;
        chunk.scanLines = lineCount;
        std::vector<OpenRegion> whole; // as they closed
        walkChunk(chunk, lineLength, kept, false, &whole);
        for (const std::uint32_t i : stretches[k].regions) {
            OpenRegion& region = regions[i];
            const auto found = std::lower_bound(whole.begin(), whole.end(), region, closesEarlier);
            if (found != whole.end() && found->hole.area == region.hole.area) {
                region.sumColumns = found->sumColumns;
                region.sumStraight = found->sumStraight;
                region.sumLines = found->sumLines;
            }
        }
    };
    forEachIndex(stretches.size(), walkAgain, AGAIN_WORKERS);
}

Stitched stitchPieces(const std::vector<Chunk>& chunks, std::uint32_t lineLength,
                      const std::vector<EdgeFollower>& kept, bool keepHoles) {
    std::vector<std::uint32_t> bases;
    std::vector<OpenRegion> pieces;
    for (const Chunk& chunk : chunks) {
        bases.push_back(static_cast<std::uint32_t>(pieces.size()));
        pieces.insert(pieces.end(), chunk.pieces.begin(), chunk.pieces.end());
    }
    std::vector<std::uint32_t> parent(pieces.size());
    for (std::uint32_t i = 0; i < parent.size(); ++i) {
        parent[i] = i;
    }
    for (std::size_t k = 1; k < chunks.size(); ++k) {
        meetPieces(chunks[k - 1].bottom, bases[k - 1], chunks[k].top, bases[k], parent);
    }
    // A set's root is its first piece, so each region gathers its pieces from the top down.
    std::vector<std::uint32_t> roots;
    for (std::uint32_t i = 0; i < pieces.size(); ++i) {
        const std::uint32_t root = pieceRoot(parent, i);
        if (root == i) {
            roots.push_back(i);
        } else {
            joinFigures(pieces[root], pieces[i]);
        }
    }
    std::vector<OpenRegion> regions;
    for (const std::uint32_t root : roots) {
        regions.push_back(pieces[root]);
    }
    std::sort(regions.begin(), regions.end(), closesEarlier);
    const std::uint32_t lineCount = chunks.empty() ? 0 : chunks[0].scanLines;
    sumAgain(regions, lineLength, kept, lineCount);
    Stitched stitched;
    for (const OpenRegion& region : regions) {
        keepRegion(region, lineCount, keepHoles, stitched.holes, stitched.figures,
                   stitched.lastStarts);
    }
    return stitched;
}

// Regions close line by line, and on one line in the order of their leftmost runs there.
template <typename Item>
bool closesBefore(const Item& a, std::uint32_t aStart, const Item& b, std::uint32_t bStart) {
    return a.lastLine != b.lastLine ? a.lastLine < b.lastLine : aStart < bStart;
}

// The chunks' regions and the stitched ones in the order one walk down the scan closes them:
// each chunk takes the stitched ones that close after its first region and before the next
// chunk's, so that the chunks are copied out side by side.
template <typename Item, typename Out>
void gatherInOrder(std::vector<Chunk>& chunks, std::vector<Item> Chunk::*items,
                   const std::vector<Item>& stitched, const std::vector<std::uint32_t>& starts,
                   Out& out) {
    const std::size_t count = chunks.size();
    std::vector<std::size_t> from(count + 1, stitched.size());
    for (std::size_t k = count; k-- > 1;) {
        const std::vector<Item>& mine = chunks[k].*items;
        const auto before = [&](std::size_t j) {
            return closesBefore(stitched[j], starts[j], mine[0], chunks[k].lastStarts[0]);
        };
        std::size_t low = 0;
        for (std::size_t high = from[k + 1]; !mine.empty() && low < high;) {
            const std::size_t middle = (low + high) / 2;
            low = before(middle) ? middle + 1 : low;
            high = before(middle) ? high : middle;
        }
        from[k] = mine.empty() ? from[k + 1] : low;
    }
    from[0] = 0;
    std::vector<std::size_t> offsets(count + 1, 0);
    for (std::size_t k = 0; k < count; ++k) {
        offsets[k + 1] = offsets[k] + (chunks[k].*items).size() + (from[k + 1] - from[k]);
    }
    out.resize(offsets[count]);
    forEachIndex(count, [&](std::size_t k) {
        std::vector<Item>& mine = chunks[k].*items;
        Item* at = out.data() + offsets[k];
        std::size_t next = from[k];
        for (std::size_t i = 0; i < mine.size(); ++i) {
            while (next < from[k + 1] &&
                   closesBefore(stitched[next], starts[next], mine[i], chunks[k].lastStarts[i])) {
                *at++ = stitched[next++];
            }
            *at++ = mine[i];
        }
        while (next < from[k + 1]) {
            *at++ = stitched[next++];
        }
        std::vector<Item>().swap(mine);
    });
}

// Lines per chunk: enough chunks for every worker to have several, none too short to pay, and
// about a block of the file each, so that the chunks in hand hold few pages. Whole steps of the
// edge follower's kept states, so that a chunk's walk starts from one.
constexpr std::uint32_t SHORTEST_CHUNK = 4096;
constexpr std::uint32_t CHUNKS_A_WORKER = 4;
constexpr std::uint64_t CHUNK_BYTES = std::uint64_t{1} << 20;
// A roll of short lines still has many chunks at a time between the walk and the chunks walked.
constexpr std::uint64_t LONGEST_CHUNK = 16384;

std::uint32_t chunkLinesFor(std::uint32_t lineCount, std::uint64_t fileSize) {
    const std::uint32_t wanted = rollWorkers() * CHUNKS_A_WORKER;
    const std::uint64_t lineBytes = std::max<std::uint64_t>(1, fileSize / std::max(lineCount, 1u));
    const std::uint64_t lines = std::min<std::uint64_t>(
        {(lineCount + wanted - 1) / wanted, std::max<std::uint64_t>(1, CHUNK_BYTES / lineBytes),
         LONGEST_CHUNK});
    const std::uint64_t steps = (lines + FOLLOW_STEP - 1) / FOLLOW_STEP;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(SHORTEST_CHUNK, steps * FOLLOW_STEP));
}

std::vector<Chunk> cutChunks(std::uint32_t lineCount, std::uint32_t chunkLines) {
    std::vector<Chunk> chunks;
    for (std::uint32_t first = 0; first < lineCount;
         first += std::min(chunkLines, lineCount - first)) {
        chunks.push_back(Chunk{});
        chunks.back().first = first;
        chunks.back().end = first + std::min(chunkLines, lineCount - first);
        chunks.back().scanLines = lineCount;
    }
    return chunks;
}

} // namespace

// The three steps of every chunk, each chunk's after the one before: its strips measured and its
// regions found on any thread, its edges followed in order from the top on one, meanwhile. A
// chunk is measured once its lines are validated: the lines may still be coming from the walk.
struct HoleSearchState {
    std::vector<Chunk> chunks;
    std::vector<EdgeFollower> kept; // the follower at every FOLLOW_STEP-th line
    std::uint32_t lineLength = 0;
    bool keepHoles = false;
    HoleScan scan{};
    std::unique_ptr<std::atomic<bool>[]> measured;
    std::unique_ptr<std::atomic<bool>[]> followed;
    std::atomic<std::size_t> nextMeasure{0};
    std::atomic<std::size_t> nextWalk{0};
    std::atomic<std::uint32_t> ready{0}; // lines validated whose bytes are known to end
    std::atomic<bool> over{false};       // the walk is over: lineCount is the scan's
    std::atomic<bool> cancelled{false};
    std::uint32_t lineCount = 0;
    std::atomic<std::uint32_t> events{0}; // moves whenever there may be new work
    // The file's pages go back in whole blocks once every chunk above them is walked.
    std::mutex releasing;
    std::vector<bool> walked;
    std::vector<std::uint32_t> firsts;       // each chunk's first line, as it was cut
    std::atomic<std::size_t> walkedAbove{0}; // chunks from the top all walked
    PassedPages passed{};
    std::atomic<std::uint64_t> heldFrom{0}; // passed.released
    std::vector<std::thread> threads;
};

namespace {

void tell(HoleSearchState& steps) {
    steps.events.fetch_add(1, std::memory_order_release);
    steps.events.notify_all();
}

// Where the pages still held begin: the block of the first line of the first chunk not walked.
void givePagesBack(HoleSearchState& steps, std::size_t k) {
    {
        const std::lock_guard<std::mutex> lock(steps.releasing);
        steps.walked[k] = true;
        std::size_t above = steps.walkedAbove.load();
        while (above < steps.walked.size() && steps.walked[above]) {
            ++above;
        }
        steps.walkedAbove.store(above, std::memory_order_release);
        const std::uint32_t lines = steps.over ? steps.lineCount : steps.ready.load();
        const bool all =
            above == steps.firsts.size() || (steps.over && steps.firsts[above] >= lines);
        if (all || steps.firsts[above] < lines) { // all walked: the pages go back to the end
            const std::uint64_t upTo =
                all ? viewerState.fileSize
                    : windowStart(viewerState.lineIndex[steps.firsts[above]]);
            if (upTo > steps.passed.released) {
                releasePages(steps.passed, upTo);
                steps.heldFrom.store(upTo, std::memory_order_release);
            }
        }
    }
    tell(steps);
}

// Whether chunk k's lines are all validated.
bool chunkReady(const HoleSearchState& steps, std::size_t k) {
    return steps.over.load(std::memory_order_acquire) ||
           steps.ready.load(std::memory_order_acquire) >= steps.chunks[k].end;
}

// Once the walk is over, a chunk taken is cut to the scan's lines: an open-ended scan may stop
// short of its header's count.
void cutToScan(HoleSearchState& steps, std::size_t k) {
    Chunk& chunk = steps.chunks[k];
    if (steps.over.load(std::memory_order_acquire)) {
        chunk.first = std::min(chunk.first, steps.lineCount);
        chunk.end = std::min(chunk.end, steps.lineCount);
        chunk.scanLines = steps.lineCount;
    }
}

// Claims the next of a step's chunks if it can be taken now.
bool claim(std::atomic<std::size_t>& next, std::size_t k) {
    return next.compare_exchange_strong(k, k + 1);
}

// Walks the chunks that are followed, else measures those that are validated, until every walk
// is taken; a walk goes first, so that the pages behind go back soon.
void measureAndWalk(HoleSearchState& steps) {
    const std::size_t count = steps.chunks.size();
    for (;;) {
        const std::uint32_t seen = steps.events.load(std::memory_order_acquire);
        if (steps.cancelled.load(std::memory_order_acquire)) {
            return;
        }
        const std::size_t w = steps.nextWalk.load();
        if (w >= count) {
            return;
        }
        if (steps.followed[w].load(std::memory_order_acquire)) {
            if (claim(steps.nextWalk, w)) {
                Chunk& chunk = steps.chunks[w];
                if (chunk.end > chunk.first) {
                    walkChunk(chunk, steps.lineLength, steps.kept, steps.keepHoles);
                }
                givePagesBack(steps, w);
            }
            continue;
        }
        const std::size_t m = steps.nextMeasure.load();
        if (m < count && chunkReady(steps, m)) {
            if (claim(steps.nextMeasure, m)) {
                cutToScan(steps, m);
                measureStrips(steps.chunks[m], steps.lineLength);
                steps.measured[m].store(true, std::memory_order_release);
                tell(steps);
            }
            continue;
        }
        steps.events.wait(seen, std::memory_order_acquire);
    }
}

void followAll(HoleSearchState& steps) {
    EdgeFollower follower;
    follower.paperCentre = steps.scan.paperCentre;
    for (std::size_t k = 0; k < steps.chunks.size(); ++k) {
        for (;;) {
            const std::uint32_t seen = steps.events.load(std::memory_order_acquire);
            if (steps.cancelled.load(std::memory_order_acquire)) {
                return;
            }
            if (steps.measured[k].load(std::memory_order_acquire)) {
                break;
            }
            steps.events.wait(seen, std::memory_order_acquire);
        }
        followEdges(follower, steps.kept, steps.chunks[k], steps.lineLength);
        steps.followed[k].store(true, std::memory_order_release);
        tell(steps);
    }
    steps.scan.edgesFound = follower.edgesFound;
    steps.scan.paperCentre = follower.paperCentre;
    steps.scan.widestDrift = follower.widestDrift;
}

void followThenWalk(HoleSearchState& steps) {
    followAll(steps);
    measureAndWalk(steps);
}

// Readies the chunks of a scan of up to lineCount lines; nothing is walked yet.
void prepareSearch(HoleSearchState& steps, std::uint32_t lineLength, std::uint32_t lineCount,
                   std::uint32_t chunkLines) {
    steps.lineLength = lineLength;
    steps.scan.lineLength = lineLength;
    steps.scan.paperCentre = lineLength / 2.0;
    steps.chunks = cutChunks(
        lineCount, chunkLines != 0 ? chunkLines : chunkLinesFor(lineCount, viewerState.fileSize));
    const std::size_t count = steps.chunks.size();
    steps.kept.resize(lineCount / FOLLOW_STEP + 1);
    steps.measured.reset(new std::atomic<bool>[count]);
    steps.followed.reset(new std::atomic<bool>[count]);
    for (std::size_t k = 0; k < count; ++k) {
        steps.measured[k] = false;
        steps.followed[k] = false;
    }
    steps.walked.assign(count, false);
    for (const Chunk& chunk : steps.chunks) {
        steps.firsts.push_back(chunk.first);
    }
    steps.passed = PassedPages{viewerState.view, 0};
}

// Starts the helpers: one follows the edges before it walks, the rest measure and walk.
void startHelpers(HoleSearchState& steps, std::size_t helpers) {
    for (std::size_t t = 0; t < helpers; ++t) {
        steps.threads.emplace_back(t == 0 ? followThenWalk : measureAndWalk, std::ref(steps));
    }
}

void stopSearch(HoleSearchState& steps) {
    steps.cancelled.store(true, std::memory_order_release);
    tell(steps);
    for (std::thread& thread : steps.threads) {
        thread.join();
    }
    steps.threads.clear();
}

// Every chunk's steps done: the pieces stitched and the holes gathered in one walk's order.
HoleScan gatherSearch(HoleSearchState& steps) {
    std::vector<Chunk>& chunks = steps.chunks;
    chunks.erase(std::remove_if(chunks.begin(), chunks.end(),
                                [](const Chunk& chunk) { return chunk.end == chunk.first; }),
                 chunks.end());
    for (Chunk& chunk : chunks) {
        chunk.scanLines = steps.lineCount;
    }
    HoleScan scan = steps.scan;
    scan.lineCount = steps.lineCount;
    const Stitched stitched = stitchPieces(chunks, steps.lineLength, steps.kept, steps.keepHoles);
    if (steps.keepHoles) {
        gatherInOrder(chunks, &Chunk::holes, stitched.holes, stitched.lastStarts, scan.holes);
    } else {
        gatherInOrder(chunks, &Chunk::figures, stitched.figures, stitched.lastStarts, scan.figures);
    }
    PassedPages all{viewerState.view, 0}; // what the walks again read
    releasePages(all, viewerState.fileSize);
    return scan;
}

// The steps of every chunk in order, on this thread alone.
void walkInTurn(HoleSearchState& steps) {
    EdgeFollower follower;
    follower.paperCentre = steps.scan.paperCentre;
    for (std::size_t k = 0; k < steps.chunks.size(); ++k) {
        cutToScan(steps, k);
        Chunk& chunk = steps.chunks[k];
        measureStrips(chunk, steps.lineLength);
        followEdges(follower, steps.kept, chunk, steps.lineLength);
        if (chunk.end > chunk.first) {
            walkChunk(chunk, steps.lineLength, steps.kept, steps.keepHoles);
        }
        givePagesBack(steps, k);
    }
    steps.scan.edgesFound = follower.edgesFound;
    steps.scan.paperCentre = follower.paperCentre;
    steps.scan.widestDrift = follower.widestDrift;
}

HoleScan walkHoles(std::uint32_t lineLength, std::uint32_t lineCount, bool keepHoles,
                   std::uint32_t chunkLines) {
    HoleSearchState steps;
    steps.keepHoles = keepHoles;
    prepareSearch(steps, lineLength, lineCount, chunkLines);
    steps.lineCount = lineCount;
    steps.ready = lineCount;
    steps.over = true;
    const std::size_t threads = std::min<std::size_t>(rollWorkers(), steps.chunks.size());
    if (threads <= 1) {
        walkInTurn(steps);
    } else {
        startHelpers(steps, threads - 1);
        measureAndWalk(steps);
        for (std::thread& thread : steps.threads) {
            thread.join();
        }
    }
    return gatherSearch(steps);
}

} // namespace

std::uint32_t brightRunsOfLine(std::uint32_t line, std::uint32_t lineLength,
                               std::uint32_t lineCount, BrightRun* out) {
    const BYTE* const view = viewerState.view;
    const std::uint32_t start = viewerState.lineIndex[line];
    std::uint32_t end = viewerState.fileSize;
    if (line + 1 < lineCount) {
        end = std::min(end, viewerState.lineIndex[line + 1] - 2); // less the line-end word
    }
    end = std::max(end, start);
    const bool paired = isPairedLayout(viewerState.formatFlags);
    const bool secondStartsOn = (viewerState.formatFlags & FLAG_TWIN_ARRAY) != 0;
    std::uint32_t count = 0;
    std::uint32_t column = 0;
    std::uint32_t at = start;
    // As the renderer walks a line: each half stops at its own width or the line's end, and the
    // second half carries on from the column where the first stopped.
    for (std::uint32_t half = 0; half < (paired ? 2u : 1u); ++half) {
        const std::uint32_t limit = paired ? lineLength / 2 : lineLength;
        bool on = half == 1 && secondStartsOn;
        for (std::uint32_t pixels = 0; pixels < limit && column < lineLength && end - at >= 2;
             on = !on) {
            const std::uint32_t n = readWord(view, at);
            at += 2;
            pixels += n;
            const std::uint32_t stop = std::min(lineLength, column + n);
            if (on && stop > column) {
                if (count > 0 && out[count - 1].end == column) {
                    out[count - 1].end = stop; // the halves meet in one bright stretch
                } else {
                    out[count++] = {column, stop};
                }
            }
            column += n;
        }
    }
    return count;
}

namespace {

HoleScan sortedHoles(HoleScan scan) {
    std::sort(scan.holes.begin(), scan.holes.end(), [](const Hole& a, const Hole& b) {
        return a.firstLine != b.firstLine ? a.firstLine < b.firstLine
                                          : a.firstColumn < b.firstColumn;
    });
    for (const Hole& hole : scan.holes) {
        scan.figures.push_back(figureOf(hole));
    }
    return scan;
}

} // namespace

BrightEnds brightEndsOfLine(std::uint32_t line, std::uint32_t lineLength) {
    const BYTE* const words = viewerState.view + viewerState.lineIndex[line];
    const std::uint32_t count =
        (viewerState.lineIndex[line + 1] - 2 - viewerState.lineIndex[line]) / 2;
    const bool paired = isPairedLayout(viewerState.formatFlags);
    const bool secondStartsOn = (viewerState.formatFlags & FLAG_TWIN_ARRAY) != 0;
    // The first half ends with the word that brings it to its width; each half starts dark but
    // a twin array's second, and its words take turns.
    std::uint32_t firstHalf = count;
    if (paired) {
        std::uint32_t pixels = 0;
        for (firstHalf = 0; firstHalf < count && pixels < lineLength / 2; ++firstHalf) {
            pixels += readWord(words, 2 * firstHalf);
        }
    }
    const auto bright = [&](std::uint32_t i) {
        return i < firstHalf ? (i & 1) != 0 : secondStartsOn != (((i - firstHalf) & 1) != 0);
    };
    // Dark words of no pixels join the bright ones around them.
    BrightEnds ends{0, 0};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t pixels = readWord(words, 2 * i);
        if (!bright(i) && pixels != 0) {
            break;
        }
        ends.left += bright(i) ? pixels : 0;
    }
    for (std::uint32_t i = count; i-- > 0;) {
        const std::uint32_t pixels = readWord(words, 2 * i);
        if (!bright(i) && pixels != 0) {
            break;
        }
        ends.right += bright(i) ? pixels : 0;
    }
    return ends;
}

HoleScan findHoles(std::uint32_t lineLength, std::uint32_t lineCount, std::uint32_t chunkLines) {
    return sortedHoles(walkHoles(lineLength, lineCount, true, chunkLines));
}

HoleScan findHoleFigures(std::uint32_t lineLength, std::uint32_t lineCount,
                         std::uint32_t chunkLines) {
    return walkHoles(lineLength, lineCount, false, chunkLines);
}

namespace {

// The walk waits while it is far ahead of the chunks walked, so that few of the file's pages are
// held at a time; only while the first chunk not walked is validated, so that the wait ends.
constexpr std::uint64_t HELD_BYTES = std::uint64_t{12} << 20;

void holdBack(HoleSearchState& steps, std::uint64_t position) {
    for (;;) {
        const std::uint32_t seen = steps.events.load(std::memory_order_acquire);
        const std::size_t above = steps.walkedAbove.load(std::memory_order_acquire);
        if (steps.cancelled || above >= steps.chunks.size() ||
            position - steps.heldFrom.load(std::memory_order_acquire) <= HELD_BYTES ||
            steps.ready.load() < steps.chunks[above].end) {
            return;
        }
        steps.events.wait(seen, std::memory_order_acquire);
    }
}

} // namespace

HoleSearch::HoleSearch() = default;

HoleSearch::~HoleSearch() {
    if (state != nullptr) {
        stopSearch(*state);
    }
}

void startHoleSearch(HoleSearch& search, bool keepHoles) {
    search.keepHoles = keepHoles;
    search.state.reset();
    if (rollWorkers() > 1) { // on one core the holes are found after the walk
        search.state = std::make_unique<HoleSearchState>();
        search.state->keepHoles = keepHoles;
    }
}

void holeSearchWalked(HoleSearch& search, const ScanWalk& walk) {
    HoleSearchState* const steps = search.state.get();
    if (steps == nullptr) {
        return;
    }
    if (steps->measured == nullptr) { // the walk's first lines: the scan's size is known
        prepareSearch(*steps, walk.lineLength, walk.lineCount, 0);
        startHelpers(*steps, std::clamp<std::size_t>(steps->chunks.size(), 1, rollWorkers() - 1));
    }
    steps->ready.store(std::max(walk.lines, 1u) - 1, std::memory_order_release);
    tell(*steps);
    holdBack(*steps, walk.position);
}

void holeSearchWalkEnded(HoleSearch& search, const ScanResult& result) {
    HoleSearchState* const steps = search.state.get();
    if (steps == nullptr || steps->measured == nullptr) {
        return;
    }
    if (result.error != ScanError::None) {
        stopSearch(*steps);
        return;
    }
    steps->lineCount = result.lineCount;
    steps->over.store(true, std::memory_order_release);
    tell(*steps);
}

HoleScan finishHoleSearch(HoleSearch& search, std::uint32_t lineLength, std::uint32_t lineCount,
                          bool valid) {
    const std::unique_ptr<HoleSearchState> steps = std::move(search.state);
    if (steps == nullptr) {
        return !valid             ? HoleScan{}
               : search.keepHoles ? findHoles(lineLength, lineCount)
                                  : findHoleFigures(lineLength, lineCount);
    }
    if (!valid || steps->measured == nullptr || !steps->over || steps->cancelled) {
        stopSearch(*steps);
        return HoleScan{};
    }
    measureAndWalk(*steps);
    for (std::thread& thread : steps->threads) {
        thread.join();
    }
    steps->threads.clear();
    HoleScan scan = gatherSearch(*steps);
    if (search.keepHoles) {
        return sortedHoles(std::move(scan));
    }
    return scan; // moved: a copy of every figure took longer than gathering them
}
