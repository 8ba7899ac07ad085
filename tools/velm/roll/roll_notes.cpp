// Joining a column's holes into notes as the holes come, in whatever order they were found: a
// column's holes do not overlap, so each either continues the column's note or starts the next.
// The holes are first sorted out by column, keeping their order, so that the columns are joined
// each on its own, on the threads.
#include "tools/velm/roll/roll_notes.h"

#include "tools/velm/roll/line_sort.h"
#include "tools/velm/roll/roll_threads.h"

#include <algorithm>

namespace {

// The holes are counted and sorted out in blocks of this many.
constexpr std::size_t BLOCK_HOLES = 1 << 13;

struct Span {
    std::uint32_t start;
    std::uint32_t end;
};

struct Column {
    std::vector<LineNote> notes; // notes and pedal strokes alike, the last still open to holes
    std::uint32_t joined;
};

// Every music hole's lines, column after column, each column's in the order of the holes; first
// gives where each column's start (one more entry than columns, the last the total).
using Spans = std::vector<Span, UnwrittenAllocator<Span>>;

Spans spansByColumn(const HoleScan& scan, const RollMusic& music, std::size_t columns,
                    std::vector<std::size_t>& first) {
    const std::size_t count = scan.figures.size();
    const std::size_t blocks = blockCount(count, BLOCK_HOLES);
    // A block's count of holes in each column, then where its holes of that column go.
    std::vector<std::size_t> at(blocks * columns, 0);
    forEachBlock(count, BLOCK_HOLES, [&](std::size_t block, std::size_t from, std::size_t to) {
        std::size_t* own = &at[block * columns];
        for (std::size_t i = from; i < to; ++i) {
            const PlacedHole& place = music.placed[i];
            if (place.kind == HoleKind::Music) {
                ++own[place.trackerHole];
            }
        }
    });
    first.assign(columns + 1, 0);
    std::size_t total = 0;
    for (std::size_t column = 0; column < columns; ++column) {
        first[column] = total;
        for (std::size_t block = 0; block < blocks; ++block) {
            const std::size_t held = at[block * columns + column];
            at[block * columns + column] = total;
            total += held;
        }
    }
    first[columns] = total;
    Spans spans(total);
    forEachBlock(count, BLOCK_HOLES, [&](std::size_t block, std::size_t from, std::size_t to) {
        std::size_t* own = &at[block * columns];
        for (std::size_t i = from; i < to; ++i) {
            const PlacedHole& place = music.placed[i];
            if (place.kind == HoleKind::Music) {
                const HoleFigure& hole = scan.figures[i];
                spans[own[place.trackerHole]++] = {hole.firstLine, hole.lastLine + 1};
            }
        }
    });
    return spans;
}

// One column's holes as notes of number (a note or a controller). joinLines: a bridge of paper
// shorter than this between two holes of a column is a chain's.
Column joinColumn(const Span* spans, std::size_t count, std::uint8_t number, double joinLines) {
    Column column{{}, 0};
    for (std::size_t i = 0; i < count; ++i) {
        const Span hole = spans[i];
        LineNote* note = column.notes.empty() ? nullptr : &column.notes.back();
        if (note != nullptr && hole.start <= note->end + joinLines &&
            hole.end + joinLines >= note->start) {
            note->start = std::min(note->start, hole.start);
            note->end = std::max(note->end, hole.end);
            ++column.joined;
        } else {
            column.notes.push_back({number, hole.start, hole.end});
        }
    }
    return column;
}

// The columns' notes by start line, then by note (or controller): which lists the columns in
// order of their note, and the sort keeps the order of equal starts.
template <typename Out>
std::vector<Out> mergeColumns(const std::vector<Column>& columns,
                              const std::vector<std::uint32_t>& which) {
    std::size_t total = 0;
    for (const std::uint32_t c : which) {
        total += columns[c].notes.size();
    }
    std::vector<Out> out;
    out.reserve(total);
    for (const std::uint32_t c : which) {
        for (const LineNote& note : columns[c].notes) {
            out.push_back({note.note, note.start, note.end});
        }
    }
    sortByLine(out, [](const Out& item) { return item.start; });
    return out;
}

} // namespace

RollNotes rollNotes(const HoleScan& scan, const RollMusic& music) {
    const RollType& type = *music.fit.type;
    const double joinLines =
        type.chains ? CHAIN_JOIN_BRIDGES * CHAIN_BRIDGE_INCHES * music.fit.dpi : 0.0;
    const std::size_t columnCount = type.holeCount + 1;
    std::vector<std::size_t> first;
    const Spans spans = spansByColumn(scan, music, columnCount, first);
    std::vector<Column> columns(columnCount);
    forEachIndex(columnCount, [&](std::size_t c) {
        columns[c] = joinColumn(spans.data() + first[c], first[c + 1] - first[c],
                                holeMeaning(type, static_cast<std::uint32_t>(c)).note, joinLines);
    });
    RollNotes notes{};
    std::vector<std::uint32_t> noteColumns;
    std::vector<std::uint32_t> pedalColumns;
    for (std::uint32_t c = 0; c < columnCount; ++c) {
        notes.joined += columns[c].joined;
        const HoleRole role = holeMeaning(type, c).role;
        if (role == HoleRole::Note) {
            noteColumns.push_back(c);
        } else if (role != HoleRole::None) {
            pedalColumns.push_back(c);
        }
    }
    const auto byNote = [&](std::uint32_t a, std::uint32_t b) {
        return holeMeaning(type, a).note < holeMeaning(type, b).note;
    };
    std::stable_sort(noteColumns.begin(), noteColumns.end(), byNote);
    std::stable_sort(pedalColumns.begin(), pedalColumns.end(), byNote);
    notes.notes = mergeColumns<LineNote>(columns, noteColumns);
    notes.pedals = mergeColumns<LinePedal>(columns, pedalColumns);
    return notes;
}
