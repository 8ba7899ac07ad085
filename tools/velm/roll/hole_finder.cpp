// Connected bright regions from run lists. The strips beyond the paper at each end of a line are
// taken off before joining, their widths followed from line to line as the paper's edges; what a
// strip reaches beyond its followed edge is a tear in the paper and is joined like any region.
#include "tools/velm/roll/hole_finder.h"

#include "app/viewer_state.h"
#include "scan/passed_pages.h"
#include "scan/scan_format.h"

#include <algorithm>
#include <cmath>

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

struct OpenRegion {
    Hole hole;
    double sumColumns;
    double sumStraight;
    double sumLines;
    std::uint32_t seenLine; // the last line it had a run in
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
    bool keepHoles = false;
    HoleScan* scan = nullptr;
};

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
    region.seenLine = line;
}

void renameRuns(Interval* runs, std::uint32_t count, std::uint32_t from, std::uint32_t into) {
    for (std::uint32_t i = 0; i < count; ++i) {
        runs[i].region = runs[i].region == from ? into : runs[i].region;
    }
}

// Region from joins into region into; every run that named from names into afterwards.
void mergeRegions(Walk& walk, std::uint32_t into, std::uint32_t from) {
    OpenRegion& target = walk.regions[into];
    const OpenRegion& source = walk.regions[from];
    Hole& hole = target.hole;
    hole.firstLine = std::min(hole.firstLine, source.hole.firstLine);
    hole.firstColumn = std::min(hole.firstColumn, source.hole.firstColumn);
    hole.lastColumn = std::max(hole.lastColumn, source.hole.lastColumn);
    hole.area += source.hole.area;
    hole.tear = hole.tear || source.hole.tear;
    target.sumColumns += source.sumColumns;
    target.sumStraight += source.sumStraight;
    target.sumLines += source.sumLines;
    target.seenLine = std::max(target.seenLine, source.seenLine);
    hole.lastLine = std::max(hole.lastLine, source.hole.lastLine);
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

void closeRegion(Walk& walk, std::uint32_t index) {
    OpenRegion& region = walk.regions[index];
    Hole hole = region.hole;
    const double area = static_cast<double>(hole.area);
    hole.centreColumn = region.sumColumns / area;
    hole.straightColumn = region.sumStraight / area;
    hole.centreLine = region.sumLines / area;
    // A region as long as the scan is a strip beyond the paper: a paired scan's inner edges.
    const bool strip = hole.firstLine == 0 && hole.lastLine + 1 == walk.scan->lineCount;
    if (!strip && walk.keepHoles) {
        walk.scan->holes.push_back(hole);
    } else if (!strip) {
        walk.scan->figures.push_back(figureOf(hole));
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

// The line's runs less the strips beyond the paper; returns the paper's middle column, or a
// negative number when the edges are not known.
double splitStrips(Walk& walk, Paper& paper, std::uint32_t count, std::uint32_t lineLength) {
    const BrightRun* runs = walk.runs.data();
    if (count == 1 && runs[0].start == 0 && runs[0].end == lineLength) {
        return -1.0; // nothing but light: no paper in this line
    }
    std::uint32_t from = 0;
    const bool leftStrip = count > 0 && runs[0].start == 0;
    const bool rightStrip = count > 0 && runs[count - 1].end == lineLength;
    const std::uint32_t leftPaper = followEdge(paper.left, leftStrip ? runs[0].end : 0);
    const std::uint32_t rightPaper =
        followEdge(paper.right, rightStrip ? lineLength - runs[count - 1].start : 0);
    if (leftStrip) {
        if (runs[0].end > leftPaper) {
            addInterval(walk, leftPaper, runs[0].end, true);
        }
        from = 1;
    }
    for (std::uint32_t i = from; i < count - (rightStrip ? 1 : 0); ++i) {
        addInterval(walk, runs[i].start, runs[i].end, false);
    }
    if (rightStrip && count - 1 >= from && lineLength - rightPaper > runs[count - 1].start) {
        addInterval(walk, runs[count - 1].start, lineLength - rightPaper, true);
    }
    if (!paper.left.known || !paper.right.known) {
        return -1.0;
    }
    return (paper.left.width + (lineLength - paper.right.width)) / 2.0;
}

HoleScan walkHoles(std::uint32_t lineLength, std::uint32_t lineCount, bool keepHoles) {
    HoleScan scan{};
    scan.lineLength = lineLength;
    scan.lineCount = lineCount;
    scan.paperCentre = lineLength / 2.0;
    Walk walk;
    walk.scan = &scan;
    walk.keepHoles = keepHoles;
    walk.runs.resize(lineLength / 2 + 2);
    walk.previous.resize(lineLength / 2 + 2);
    walk.current.resize(lineLength / 2 + 2);
    Paper paper;
    double drift = 0.0; // a line without both edges keeps the last line's
    // Each line is read once: its pages go back to the system behind the walk.
    PassedPages passed{viewerState.view, 0};
    for (std::uint32_t line = 0; line < lineCount; ++line) {
        releasePassedPages(passed, viewerState.lineIndex[line]);
        const std::uint32_t count = brightRunsOfLine(line, lineLength, lineCount, walk.runs.data());
        const double centre = splitStrips(walk, paper, count, lineLength);
        if (centre >= 0 && !scan.edgesFound) {
            scan.edgesFound = true;
            scan.paperCentre = centre;
        }
        drift = centre >= 0 ? centre - scan.paperCentre : drift;
        scan.widestDrift = std::max(scan.widestDrift, std::fabs(drift));
        joinLine(walk, line, drift);
    }
    releasePages(passed, viewerState.fileSize);
    // The last line's regions close at the end of the scan.
    for (std::uint32_t j = 0; j < walk.previousCount; ++j) {
        const std::uint32_t region = walk.previous[j].region;
        if (walk.regions[region].seenLine != lineCount) {
            walk.regions[region].seenLine = lineCount;
            closeRegion(walk, region);
        }
    }
    return scan;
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

HoleScan findHoles(std::uint32_t lineLength, std::uint32_t lineCount) {
    HoleScan scan = walkHoles(lineLength, lineCount, true);
    std::sort(scan.holes.begin(), scan.holes.end(), [](const Hole& a, const Hole& b) {
        return a.firstLine != b.firstLine ? a.firstLine < b.firstLine
                                          : a.firstColumn < b.firstColumn;
    });
    for (const Hole& hole : scan.holes) {
        scan.figures.push_back(figureOf(hole));
    }
    return scan;
}

HoleScan findHoleFigures(std::uint32_t lineLength, std::uint32_t lineCount) {
    return walkHoles(lineLength, lineCount, false);
}
