// A roll's holes and their music, from a scan opened for a velm command: what holes, midi and
// info --holes share.
#pragma once

#include "tools/velm/roll/demo_from_midi.h"
#include "tools/velm/roll/hole_finder.h"
#include "tools/velm/roll/tracker_geometry.h"
#include "tools/velm/tool_scan.h"

struct RollAnalysis {
    HoleScan scan;
    RollMusic music;
};

// Reads --roll-type's value: true with type null for "auto" or no value; false (having said why)
// for a name the table does not hold.
bool settleRollType(const char* command, const char* name, const RollType*& type);

// Finds and places the held scan's holes, keeping each whole only when everyHole is set (for a
// list of them): otherwise only what the fit and the notes need.
RollAnalysis analyseRoll(const ToolScan& scan, const RollType* type, std::uint32_t dpi,
                         bool everyHole);

// Opens path as openToolScan does, finding its holes (each whole when everyHole is set) behind the
// validation walk; the search is over unless the verdict is Valid, and then finishRollAnalysis
// places them.
ScanVerdict openRollScan(const char* path, ToolScan& scan, HoleSearch& search, bool everyHole);
RollAnalysis finishRollAnalysis(HoleSearch& search, const ToolScan& scan, const RollType* type,
                                std::uint32_t dpi);

// True when the fit found music; otherwise says why as "velm COMMAND: FILE: problem".
bool reportFitProblem(const char* command, const char* path, const RollAnalysis& analysis);
