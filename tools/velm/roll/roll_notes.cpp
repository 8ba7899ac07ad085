// Joining a column's holes into notes.
#include "tools/velm/roll/roll_notes.h"

#include <algorithm>

namespace {

struct ColumnHole {
    std::uint32_t trackerHole;
    std::uint32_t start;
    std::uint32_t end;
    HoleMeaning meaning;
};

} // namespace

RollNotes rollNotes(const HoleScan& scan, const RollMusic& music) {
    std::vector<ColumnHole> holes;
    for (std::size_t i = 0; i < scan.holes.size(); ++i) {
        const PlacedHole& placed = music.placed[i];
        if (placed.kind == HoleKind::Music) {
            holes.push_back({placed.trackerHole, scan.holes[i].firstLine,
                             scan.holes[i].lastLine + 1, placed.meaning});
        }
    }
    std::sort(holes.begin(), holes.end(), [](const ColumnHole& a, const ColumnHole& b) {
        return a.trackerHole != b.trackerHole ? a.trackerHole < b.trackerHole : a.start < b.start;
    });
    const RollType& type = *music.fit.type;
    // A bridge of paper shorter than this between two holes of a column is a chain's.
    const double joinLines =
        type.chains ? CHAIN_JOIN_BRIDGES * CHAIN_BRIDGE_INCHES * music.fit.dpi : 0.0;
    RollNotes notes{};
    for (std::size_t i = 0; i < holes.size();) {
        ColumnHole note = holes[i++];
        while (i < holes.size() && holes[i].trackerHole == note.trackerHole &&
               holes[i].start <= note.end + joinLines) {
            note.end = std::max(note.end, holes[i++].end);
            ++notes.joined;
        }
        if (note.meaning.role == HoleRole::Note) {
            notes.notes.push_back({note.meaning.note, note.start, note.end});
        } else {
            notes.pedals.push_back({note.meaning.note, note.start, note.end});
        }
    }
    std::sort(notes.notes.begin(), notes.notes.end(), [](const LineNote& a, const LineNote& b) {
        return a.start != b.start ? a.start < b.start : a.note < b.note;
    });
    std::sort(notes.pedals.begin(), notes.pedals.end(),
              [](const LinePedal& a, const LinePedal& b) { return a.start < b.start; });
    return notes;
}
