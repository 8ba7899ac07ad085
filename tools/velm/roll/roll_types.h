// The kinds of piano roll velm knows: what each tracker hole of a roll type's bar means, and how
// far apart the holes are. One row per roll type.
#pragma once

#include <cstdint>

// What a tracker hole does when the paper uncovers it.
enum class HoleRole : std::uint8_t { None, Note, Sustain, Soft };

struct RollType {
    const char* name;  // as --roll-type takes it
    const char* title; // for reports
    double holesPerInch;
    std::uint32_t holeCount;     // tracker holes across the bar, numbered 1 .. holeCount
    std::uint32_t firstNoteHole; // the hole of the lowest note
    std::uint32_t noteCount;     // note holes, one semitone apart, from firstNoteHole on
    std::uint8_t lowestNote;     // MIDI note of firstNoteHole
    std::uint32_t sustainHole;   // 0: none
    std::uint32_t softHole;      // 0: none
    double paperInches;          // the paper's width
    double holeInches;           // a note hole's width across the roll, as punched
    bool chains;                 // long notes are punched as chains of short holes
};

extern const RollType ROLL_TYPES[];
extern const std::uint32_t ROLL_TYPE_COUNT;

// The row named name, or null.
const RollType* findRollType(const char* name);
// "88-note, 65-note": the names --roll-type takes, for messages and help.
const char* rollTypeNames();

struct HoleMeaning {
    HoleRole role;
    std::uint8_t note; // Note: the MIDI note; Sustain: 64; Soft: 67
};
// What tracker hole number (1-based) means on this roll type.
HoleMeaning holeMeaning(const RollType& type, std::uint32_t hole);
// The tracker hole that plays MIDI note, or 0 when the roll type has none for it.
std::uint32_t holeOfNote(const RollType& type, std::uint32_t note);

// MIDI controllers the pedal holes drive.
constexpr std::uint8_t CONTROLLER_SUSTAIN = 64;
constexpr std::uint8_t CONTROLLER_SOFT = 67;

// Chained holes: a hole this long (in inches along the roll) and then a bridge of paper this
// long, again and again, sound as one held note; a wider gap in one column is a new note.
constexpr double CHAIN_HOLE_INCHES = 0.06;
constexpr double CHAIN_BRIDGE_INCHES = 0.02;
// Gaps up to this many bridges long join two holes of one column into one note.
constexpr double CHAIN_JOIN_BRIDGES = 1.75;
