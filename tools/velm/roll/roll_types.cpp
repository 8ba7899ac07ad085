// The roll types. Facts of the bars:
// - 88-note: the American makers' 1908 convention, 11 1/4 inch paper and 9 holes to the inch;
//   the note holes run from the bass (left, hole 1 of the notes = A0) to the treble (C8); the
//   sustaining pedal's hole lies just left of the note holes, the soft pedal's (hammer rail)
//   just right of them (Mechanical Music Digest, "88-Note Tracker Bar Assignments", J. A. Tuttle,
//   2000-09-27; J. Dyer on the 9-per-inch margins left for extra controls, 2021-03-13).
// - 65-note: the older scale, 6 holes to the inch on the same 11 1/4 inch paper, notes A1 to
//   C#7, no pedal holes (its pedals were the player's own; MMD, R. Vance, 1998-06-20).
// Hole widths are typical punches, not a standard: they only shape the demo's rolls.
#include "tools/velm/roll/roll_types.h"

#include <cstring>
#include <string>

// clang-format off
const RollType ROLL_TYPES[] = {
    // name       title                       per inch  holes first notes lowest sustain soft paper  hole   chains
    {"88-note", "88-note roll (9 to the inch)", 9.0,    90,   2,    88,   21,    1,      90,  11.25, 0.066, true},
    {"65-note", "65-note roll (6 to the inch)", 6.0,    65,   1,    65,   33,    0,      0,   11.25, 0.10,  false},
};
// clang-format on
const std::uint32_t ROLL_TYPE_COUNT = sizeof ROLL_TYPES / sizeof ROLL_TYPES[0];

const RollType* findRollType(const char* name) {
    for (const RollType& type : ROLL_TYPES) {
        if (std::strcmp(type.name, name) == 0) {
            return &type;
        }
    }
    return nullptr;
}

const char* rollTypeNames() {
    static std::string names;
    if (names.empty()) {
        for (const RollType& type : ROLL_TYPES) {
            names += names.empty() ? "" : ", ";
            names += type.name;
        }
    }
    return names.c_str();
}

HoleMeaning holeMeaning(const RollType& type, std::uint32_t hole) {
    if (hole != 0 && hole == type.sustainHole) {
        return {HoleRole::Sustain, CONTROLLER_SUSTAIN};
    }
    if (hole != 0 && hole == type.softHole) {
        return {HoleRole::Soft, CONTROLLER_SOFT};
    }
    if (hole >= type.firstNoteHole && hole < type.firstNoteHole + type.noteCount) {
        return {HoleRole::Note,
                static_cast<std::uint8_t>(type.lowestNote + hole - type.firstNoteHole)};
    }
    return {HoleRole::None, 0};
}

std::uint32_t holeOfNote(const RollType& type, std::uint32_t note) {
    if (note < type.lowestNote || note >= type.lowestNote + type.noteCount) {
        return 0;
    }
    return type.firstNoteHole + note - type.lowestNote;
}
