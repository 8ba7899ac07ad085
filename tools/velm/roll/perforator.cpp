// The perforated roll: a plan of punches, specks and tears made once, then each line's bright
// intervals (the strips beyond the paper, tears, holes, specks) encoded as the layout's runs.
#include "tools/velm/roll/perforator.h"

#include "app/viewer_state.h"
#include "scan/scan_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::uint32_t STRIP = 40;           // light beyond each paper edge, before wander
constexpr double WANDER = 10.0;               // pixels the paper wanders either way
constexpr std::uint32_t WANDER_PERIOD = 6000; // lines to wander there and back
constexpr double LEADER_SECONDS = 1.0;        // paper before the music
constexpr double TRAILER_SECONDS = 0.5;       // and after it
constexpr std::uint32_t SHORTEST_HOLE = 2;    // lines

std::uint32_t lineAt(const Perforation& roll, double seconds) {
    return roll.leader +
           static_cast<std::uint32_t>(std::lround(std::max(0.0, seconds) * roll.linesPerSecond));
}

// A held note as a chain: holes of a chain hole's length with bridges between, the last one
// ending with the note.
void punchChain(Perforation& roll, const Punch& note, std::vector<Punch>& out) {
    const double dpi = roll.settings.dpi;
    const auto hole = static_cast<std::uint32_t>(std::lround(CHAIN_HOLE_INCHES * dpi));
    const auto bridge = static_cast<std::uint32_t>(std::lround(CHAIN_BRIDGE_INCHES * dpi));
    const std::uint32_t length = note.end - note.start;
    if (!roll.settings.type->chains || length <= 2 * hole + bridge) {
        out.push_back(note);
        return;
    }
    const std::uint32_t links = (length + bridge) / (hole + bridge);
    for (std::uint32_t i = 0; i < links; ++i) {
        const std::uint32_t start = note.start + i * (hole + bridge);
        out.push_back({note.hole, start, i + 1 == links ? note.end : start + hole, note.shift});
    }
}

// Notes of one hole that overlap or leave less than a rest the reader would hear are kept
// apart by shortening the earlier one.
std::uint32_t shortestRest(const Perforation& roll) {
    return static_cast<std::uint32_t>(CHAIN_JOIN_BRIDGES * CHAIN_BRIDGE_INCHES *
                                      roll.settings.dpi) +
           2;
}

void addPunches(Perforation& roll, std::vector<Punch> notes) {
    std::sort(notes.begin(), notes.end(), [](const Punch& a, const Punch& b) {
        return a.hole != b.hole ? a.hole < b.hole : a.start < b.start;
    });
    const std::uint32_t rest = shortestRest(roll);
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        Punch& note = notes[i];
        const Punch& next = notes[i + 1];
        if (next.hole == note.hole && next.start < note.end + rest) {
            note.end = std::max(note.start + 1, next.start > rest ? next.start - rest : 0);
        }
    }
    for (const Punch& note : notes) {
        if (note.end > note.start) {
            punchChain(roll, note, roll.punches);
        }
    }
}

bool planGeometry(Perforation& roll, std::string& error) {
    const PerforatorSettings& settings = roll.settings;
    const RollType& type = *settings.type;
    roll.spacing = settings.dpi / type.holesPerInch;
    roll.holeWidth = static_cast<std::uint32_t>(std::lround(type.holeInches * settings.dpi));
    roll.paperWidth = static_cast<std::uint32_t>(std::lround(type.paperInches * settings.dpi));
    const std::uint32_t lineLength = roll.paperWidth + 2 * STRIP;
    const std::uint32_t halves = settings.layout == DemoLayout::Single ? 1 : 2;
    roll.scan.width = (lineLength + halves - 1) / halves;
    roll.scan.layout = settings.layout;
    roll.scan.seed = settings.seed;
    if (roll.scan.width > MAX_SCAN_WIDTH) {
        error = "at " + std::to_string(settings.dpi) + " dpi the roll is " +
                std::to_string(lineLength) + " pixels wide, more than a scan's " +
                std::to_string(MAX_SCAN_WIDTH * halves) + " in this layout";
        return false;
    }
    roll.linesPerSecond = linesPerSecondAt(DEMO_ROLL_TEMPO, settings.dpi);
    roll.leader = static_cast<std::uint32_t>(std::lround(LEADER_SECONDS * roll.linesPerSecond));
    return true;
}

bool planMusic(Perforation& roll, const MidiMusic& music, std::string& error) {
    const RollType& type = *roll.settings.type;
    std::vector<Punch> notes;
    for (const TimedNote& note : music.notes) {
        const std::uint32_t hole = holeOfNote(type, note.note);
        if (hole == 0) {
            error = "note " + std::to_string(note.note) + " at " +
                    std::to_string(note.start).substr(0, 6) + " s is outside the " + type.name +
                    " roll's range";
            return false;
        }
        const std::uint32_t start = lineAt(roll, note.start);
        const std::int32_t shift =
            roll.settings.offset ? static_cast<std::int32_t>(randomBelow(roll.random, 3)) - 1 : 0;
        notes.push_back(
            {hole, start, std::max(lineAt(roll, note.end), start + SHORTEST_HOLE), shift});
    }
    for (const PedalSpan& pedal : music.pedals) {
        const std::uint32_t hole =
            pedal.controller == CONTROLLER_SUSTAIN ? type.sustainHole : type.softHole;
        if (hole == 0) {
            ++roll.droppedPedals;
            continue;
        }
        const std::uint32_t start = lineAt(roll, pedal.start);
        notes.push_back({hole, start, std::max(lineAt(roll, pedal.end), start + SHORTEST_HOLE), 0});
    }
    addPunches(roll, notes);
    std::sort(roll.punches.begin(), roll.punches.end(),
              [](const Punch& a, const Punch& b) { return a.start < b.start; });
    std::uint32_t last = roll.leader;
    for (const Punch& punch : roll.punches) {
        last = std::max(last, punch.end);
    }
    const double lines = last + TRAILER_SECONDS * roll.linesPerSecond;
    if (lines > MAX_SCAN_LINES) {
        error = "the music is too long for one scan at this dpi";
        return false;
    }
    roll.scan.lines = static_cast<std::uint32_t>(lines);
    return true;
}

double paperMiddle(const Perforation& roll, std::uint32_t line, std::uint32_t lineLength);

bool nearAHole(const Perforation& roll, const Speck& speck, std::uint32_t lineLength) {
    const double middle = paperMiddle(roll, speck.line, lineLength);
    const double centreHole = (roll.settings.type->holeCount + 1) / 2.0;
    const double reach = roll.holeWidth / 2.0 + speck.size + 3;
    for (const Punch& punch : roll.punches) {
        const double centre = middle + (punch.hole - centreHole) * roll.spacing;
        if (punch.start <= speck.line + speck.size + 2 && speck.line <= punch.end + 2 &&
            std::fabs(centre - (speck.column + speck.size / 2.0)) < reach) {
            return true;
        }
    }
    return false;
}

void planDefects(Perforation& roll) {
    const std::uint32_t lineLength =
        roll.scan.width * (roll.settings.layout == DemoLayout::Single ? 1 : 2);
    for (std::uint32_t i = 0; i < roll.settings.dust; ++i) {
        roll.specks.push_back({randomBelow(roll.random, roll.scan.lines - 4),
                               STRIP + 20 + randomBelow(roll.random, lineLength - 2 * STRIP - 40),
                               1 + randomBelow(roll.random, 4)});
    }
    // A speck in or beside a hole would be part of it: dust lands on the paper only.
    std::erase_if(roll.specks,
                  [&](const Speck& speck) { return nearAHole(roll, speck, lineLength); });
    std::sort(roll.specks.begin(), roll.specks.end(),
              [](const Speck& a, const Speck& b) { return a.line < b.line; });
    for (std::uint32_t i = 0; i < roll.settings.tears; ++i) {
        const std::uint32_t start = randomBelow(roll.random, roll.scan.lines);
        roll.tears.push_back({start, start + 30 + randomBelow(roll.random, 170),
                              randomBelow(roll.random, 2) == 1, 10 + randomBelow(roll.random, 40)});
    }
}

// Where the paper's middle is on a line.
double paperMiddle(const Perforation& roll, std::uint32_t line, std::uint32_t lineLength) {
    const double phase = 2 * std::numbers::pi * (line % WANDER_PERIOD) / WANDER_PERIOD;
    return lineLength / 2.0 + std::round(WANDER * std::sin(phase + roll.settings.seed));
}

struct Bright {
    std::uint32_t start;
    std::uint32_t end;
};

// A round punch is narrower near its ends, like a circle's chord.
std::uint32_t widthAt(const Perforation& roll, const Punch& punch, std::uint32_t line) {
    const double radius = roll.holeWidth / 2.0;
    const std::uint32_t fromEnd = std::min(line - punch.start, punch.end - 1 - line);
    if (fromEnd >= radius) {
        return roll.holeWidth;
    }
    const double d = radius - (fromEnd + 0.5);
    const double chord = 2.0 * std::sqrt(std::max(0.0, radius * radius - d * d));
    return std::clamp(static_cast<std::uint32_t>(chord + 0.5), 1u, roll.holeWidth);
}

void tearDepths(const Perforation& roll, std::uint32_t line, std::uint32_t& left,
                std::uint32_t& right) {
    for (const Tear& tear : roll.tears) {
        if (line >= tear.start && line < tear.end) {
            // A notch deepest in its middle.
            const std::uint32_t half = (tear.end - tear.start) / 2 + 1;
            const std::uint32_t away =
                line < tear.start + half ? line - tear.start : tear.end - line;
            const std::uint32_t depth = tear.depth * std::min(away, half) / half;
            (tear.right ? right : left) = std::max(tear.right ? right : left, depth);
        }
    }
}

void lineIntervals(Perforation& roll, std::uint32_t line, std::uint32_t lineLength,
                   std::vector<Bright>& out) {
    const double middle = paperMiddle(roll, line, lineLength);
    std::uint32_t leftTear = 0;
    std::uint32_t rightTear = 0;
    tearDepths(roll, line, leftTear, rightTear);
    const std::uint32_t ragged = roll.settings.ragged ? 2 : 0;
    const auto left = static_cast<std::uint32_t>(middle - roll.paperWidth / 2.0) +
                      (ragged > 0 ? randomBelow(roll.random, ragged + 1) : 0) + leftTear;
    const auto right = static_cast<std::uint32_t>(middle + roll.paperWidth / 2.0) -
                       (ragged > 0 ? randomBelow(roll.random, ragged + 1) : 0) - rightTear;
    out.push_back({0, left});
    while (roll.nextPunch < roll.punches.size() && roll.punches[roll.nextPunch].start <= line) {
        roll.active.push_back(static_cast<std::uint32_t>(roll.nextPunch++));
    }
    std::erase_if(roll.active, [&](std::uint32_t i) { return roll.punches[i].end <= line; });
    const double centreHole = (roll.settings.type->holeCount + 1) / 2.0;
    for (const std::uint32_t i : roll.active) {
        const Punch& punch = roll.punches[i];
        const std::uint32_t width = widthAt(roll, punch, line);
        const double centre = middle + (punch.hole - centreHole) * roll.spacing + punch.shift;
        const auto start = static_cast<std::uint32_t>(std::lround(centre - width / 2.0));
        out.push_back({start, start + width});
    }
    for (const Speck& speck : roll.specks) {
        if (speck.line <= line && line < speck.line + speck.size) {
            out.push_back({speck.column, speck.column + speck.size});
        }
    }
    out.push_back({right, lineLength});
    std::sort(out.begin(), out.end(),
              [](const Bright& a, const Bright& b) { return a.start < b.start; });
}

void putWord(BYTE*& out, std::uint32_t value) {
    out[0] = static_cast<BYTE>(value & 0xFF);
    out[1] = static_cast<BYTE>(value >> 8);
    out += 2;
}

// One half's runs, [from, to) of the shown line: runs alternate from the half's first kind,
// meeting runs of one kind merged.
BYTE* encodeHalf(const std::vector<Bright>& bright, std::uint32_t from, std::uint32_t to,
                 bool startsOn, BYTE* out) {
    bool on = startsOn;
    std::uint32_t length = 0;
    std::uint32_t column = from;
    const auto add = [&](bool kind, std::uint32_t count) {
        if (count == 0) {
            return;
        }
        if (kind != on) {
            putWord(out, length);
            on = kind;
            length = 0;
        }
        length += count;
    };
    for (const Bright& interval : bright) {
        const std::uint32_t start = std::clamp(interval.start, column, to);
        const std::uint32_t end = std::clamp(interval.end, start, to);
        add(false, start - column);
        add(true, end - start);
        column = std::max(column, end);
    }
    add(false, to - column);
    putWord(out, length);
    return out;
}

} // namespace

double linesPerSecondAt(std::uint32_t rollTempo, double dpi) {
    return rollTempo / 10.0 * 12.0 / 60.0 * dpi; // tenths of a foot a minute, in inches a second
}

bool planPerforation(const MidiMusic& music, const PerforatorSettings& settings, Perforation& roll,
                     std::string& error) {
    roll = Perforation{};
    roll.settings = settings;
    roll.random = (std::uint64_t{settings.seed} + 1) * 0xD1B54A32D192ED03u;
    if (!planGeometry(roll, error) || !planMusic(roll, music, error)) {
        return false;
    }
    planDefects(roll);
    return true;
}

std::uint32_t rollLineBytesMost(const Perforation& roll) {
    const std::size_t intervals = roll.punches.size() + roll.specks.size() + 2;
    return static_cast<std::uint32_t>(2 * (2 * intervals + 3) * 2 + 2);
}

std::uint32_t nextRollLine(Perforation& roll, std::uint32_t line, BYTE* out) {
    static std::vector<Bright> bright;
    bright.clear();
    const bool paired = roll.settings.layout != DemoLayout::Single;
    const std::uint32_t width = roll.scan.width;
    lineIntervals(roll, line, paired ? 2 * width : width, bright);
    BYTE* end = encodeHalf(bright, 0, width, false, out);
    if (paired) {
        end = encodeHalf(bright, width, 2 * width, roll.settings.layout == DemoLayout::TwinArray,
                         end);
    }
    putWord(end, 0); // the line-end word, never read
    return static_cast<std::uint32_t>(end - out);
}
