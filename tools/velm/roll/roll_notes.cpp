// Joining a column's holes into notes as the holes come, in whatever order they were found: a
// column's holes do not overlap, so each either continues the column's note or starts the next.
// The holes are first sorted out by column, keeping their order, so that the columns are joined
// each on its own, on the threads.
#include "tools/velm/roll/roll_notes.h"

#include "tools/velm/roll/line_sort.h"
#include "tools/velm/roll/roll_threads.h"

#include <algorithm>

namespace {

// The holes are sorted out by column in blocks of this many, each block on its own.
constexpr std::size_t BLOCK_HOLES = 1 << 13;

struct Span {
    std::uint32_t start;
    std::uint32_t end;
};

struct Column {
    std::vector<LineNote> notes; // notes and pedal strokes alike, the last still open to holes
    std::uint32_t joined;
};

// A block's music holes, column after column, each column's in the order of the holes: column
// c's are spans[first[c]] up to spans[first[c + 1]].
struct BlockSpans {
    std::vector<Span> spans;
    std::vector<std::uint32_t> first;
};

BlockSpans sortOutBlock(const HoleScan& scan, const RollMusic& music, std::size_t columns,
                        std::size_t from, std::size_t to) {
    BlockSpans block{{}, std::vector<std::uint32_t>(columns + 1, 0)};
    for (std::size_t i = from; i < to; ++i) {
        const PlacedHole& place = music.placed[i];
        if (place.kind == HoleKind::Music) {
            ++block.first[place.trackerHole + 1];
        }
    }
    for (std::size_t c = 1; c <= columns; ++c) {
        block.first[c] += block.first[c - 1];
    }
    block.spans.resize(block.first[columns]);
    std::vector<std::uint32_t> at(block.first.begin(), block.first.end() - 1);
    for (std::size_t i = from; i < to; ++i) {
        const PlacedHole& place = music.placed[i];
        if (place.kind == HoleKind::Music) {
            const HoleFigure& hole = scan.figures[i];
            block.spans[at[place.trackerHole]++] = {hole.firstLine, hole.lastLine + 1};
        }
    }
    return block;
}

// One column's holes, block after block, as notes of number (a note or a controller).
// joinLines: a bridge of paper shorter than this between two holes of a column is a chain's.
Column joinColumn(const std::vector<BlockSpans>& blocks, std::size_t c, std::uint8_t number,
                  double joinLines) {
    Column column{{}, 0};
    for (const BlockSpans& block : blocks) {
        for (std::uint32_t i = block.first[c]; i < block.first[c + 1]; ++i) {
            const Span hole = block.spans[i];
            LineNote* note = column.notes.empty() ? nullptr : &column.notes.back();
            if (note != nullptr && hole.start <= note->end + joinLines &&
                hole.end + joinLines >= note->start) {
                note->start = std::min(note->start, hole.start);
                note->end = std::max(note->end, hole.end);
                ++column.joined;
                continue;
            }
            column.notes.push_back({number, hole.start, hole.end});
        }
    }
    return column;
}

// The columns' notes by start line, then by note (or controller): which lists the columns in
// order of their note, and the sort keeps the order of equal starts. Notes of one number that
// start together come out as their columns and holes put them: their events are alike at one
// tick, so the MIDI file is the same in any order of them.
template <typename Out>
std::vector<Out> mergeColumns(const std::vector<Column>& columns,
                              const std::vector<std::uint32_t>& which) {
    std::size_t total = 0;
    for (const std::uint32_t c : which) {
        total += columns[c].notes.size();
    }
    std::vector<LineNote> notes;
    notes.reserve(total);
    for (const std::uint32_t c : which) {
        notes.insert(notes.end(), columns[c].notes.begin(), columns[c].notes.end());
    }
    sortByLine(notes, [](const LineNote& note) { return note.start; });
    std::vector<Out> out;
    out.reserve(total);
    for (const LineNote& note : notes) {
        out.push_back({note.note, note.start, note.end});
    }
    return out;
}

} // namespace

RollNotes rollNotes(const HoleScan& scan, const RollMusic& music) {
    const RollType& type = *music.fit.type;
    const double joinLines =
        type.chains ? CHAIN_JOIN_BRIDGES * CHAIN_BRIDGE_INCHES * music.fit.dpi : 0.0;
    const std::size_t columnCount = type.holeCount + 1;
    const std::size_t count = scan.figures.size();
    std::vector<BlockSpans> blocks(blockCount(count, BLOCK_HOLES));
    forEachBlock(count, BLOCK_HOLES, [&](std::size_t block, std::size_t from, std::size_t to) {
        blocks[block] = sortOutBlock(scan, music, columnCount, from, to);
    });
    std::vector<Column> columns(columnCount);
    forEachIndex(columnCount, [&](std::size_t c) {
        columns[c] =
            joinColumn(blocks, c, holeMeaning(type, static_cast<std::uint32_t>(c)).note, joinLines);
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
