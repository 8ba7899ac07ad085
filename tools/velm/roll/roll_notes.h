// A roll's holes as a player hears them: one note per hole, the chained holes of a held note
// (short holes close together in one column) joined into one, the pedal holes as pedal spans.
#pragma once

#include "tools/velm/roll/midi_file.h"
#include "tools/velm/roll/tracker_geometry.h"

#include <vector>

struct RollNotes {
    std::vector<LineNote> notes;   // by start line
    std::vector<LinePedal> pedals; // by start line
    std::uint32_t joined;          // holes joined into the note before them
};

RollNotes rollNotes(const HoleScan& scan, const RollMusic& music);
