// What velm says about a roll's holes: the tracker fit, the dust threshold and one line (or one
// JSON object) a hole, as text that goes to standard output or a file alike.
#pragma once

#include "tools/velm/roll/hole_finder.h"
#include "tools/velm/roll/tracker_geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// "C4" for MIDI note 60.
std::string noteName(std::uint32_t note);

// The fit in words, e.g. "88-note roll (9 to the inch), spacing 33.33 px (9.00 to the inch at
// 300 dpi), fit 0.99 (best other 0.12)".
std::string fitText(const TrackerFit& fit);
std::string dustText(const TrackerFit& fit);

// The roll's musical figures for velm info --holes: first and last hole, holes, notes, the
// tracker fit, dust and tears, as aligned text lines or as the members of a JSON object.
std::string figuresText(const HoleScan& scan, const RollMusic& music);
std::string figuresJson(const HoleScan& scan, const RollMusic& music);

// The report of velm holes, one line (or one JSON object) a hole, handed to sink a piece at a
// time in order, so that a roll's hundreds of thousands of holes are never held as one text.
// False as soon as sink refuses a piece (returns false).
using TextSink = std::function<bool(std::string_view)>;
bool writeHolesText(const char* shownPath, const HoleScan& scan, const RollMusic& music,
                    const TextSink& sink);
bool writeHolesJson(const char* path, const HoleScan& scan, const RollMusic& music,
                    const TextSink& sink);
