// Joining a column's holes into notes as the holes come, in whatever order they were found: a
// column's holes do not overlap, so each either continues the column's note or starts the next.
#include "tools/velm/roll/roll_notes.h"

#include <algorithm>

namespace {

struct ColumnNote {
    bool open;
    std::uint32_t start;
    std::uint32_t end;
    HoleMeaning meaning;
};

void endNote(RollNotes& notes, const ColumnNote& note) {
    if (note.meaning.role == HoleRole::Note) {
        notes.notes.push_back({note.meaning.note, note.start, note.end});
    } else {
        notes.pedals.push_back({note.meaning.note, note.start, note.end});
    }
}

} // namespace

RollNotes rollNotes(const HoleScan& scan, const RollMusic& music) {
    const RollType& type = *music.fit.type;
    // A bridge of paper shorter than this between two holes of a column is a chain's.
    const double joinLines =
        type.chains ? CHAIN_JOIN_BRIDGES * CHAIN_BRIDGE_INCHES * music.fit.dpi : 0.0;
    std::vector<ColumnNote> columns(type.holeCount + 1, ColumnNote{});
    RollNotes notes{};
    auto placed = music.placed.begin();
    for (const HoleFigure& hole : scan.figures) {
        const PlacedHole& place = *placed++;
        if (place.kind != HoleKind::Music) {
            continue;
        }
        const std::uint32_t start = hole.firstLine;
        const std::uint32_t end = hole.lastLine + 1;
        ColumnNote& note = columns[place.trackerHole];
        if (note.open && start <= note.end + joinLines && end + joinLines >= note.start) {
            note.start = std::min(note.start, start);
            note.end = std::max(note.end, end);
            ++notes.joined;
            continue;
        }
        if (note.open) {
            endNote(notes, note);
        }
        note = {true, start, end, place.meaning};
    }
    for (const ColumnNote& note : columns) {
        if (note.open) {
            endNote(notes, note);
        }
    }
    std::sort(notes.notes.begin(), notes.notes.end(), [](const LineNote& a, const LineNote& b) {
        return a.start != b.start ? a.start < b.start : a.note < b.note;
    });
    std::sort(notes.pedals.begin(), notes.pedals.end(), [](const LinePedal& a, const LinePedal& b) {
        return a.start != b.start ? a.start < b.start : a.controller < b.controller;
    });
    return notes;
}
