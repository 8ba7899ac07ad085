// The text and JSON forms of a roll's holes.
#include "tools/velm/roll/roll_report.h"

#include "tools/velm/roll/roll_notes.h"
#include "tools/velm/roll/roll_threads.h"
#include "tools/velm/shown_text.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace {

void appendFormatted(std::string& text, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

void appendFormatted(std::string& text, const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length > 0) {
        text.append(buffer,
                    std::min<std::size_t>(static_cast<std::size_t>(length), sizeof buffer - 1));
    }
}

std::string meaningText(const PlacedHole& placed) {
    switch (placed.meaning.role) {
    case HoleRole::Note:
        return "note " + std::to_string(placed.meaning.note) + " " + noteName(placed.meaning.note);
    case HoleRole::Sustain:
        return "sustain pedal";
    case HoleRole::Soft:
        return "soft pedal";
    case HoleRole::None:
        break;
    }
    return "no note";
}

const char* meaningJson(HoleRole role) {
    constexpr const char* NAMES[] = {"none", "note", "sustain", "soft"};
    return NAMES[static_cast<int>(role)];
}

} // namespace

std::string noteName(std::uint32_t note) {
    constexpr const char* NAMES[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                     "F#", "G",  "G#", "A",  "A#", "B"};
    return std::string(NAMES[note % 12]) + std::to_string(static_cast<int>(note / 12) - 1);
}

std::string fitText(const TrackerFit& fit) {
    std::string text;
    if (fit.type == nullptr) {
        return "none";
    }
    appendFormatted(
        text, "%s, spacing %.2f px (%.2f to the inch at %.0f dpi), offset %.2f px, fit %.3f",
        fit.type->title, fit.spacing, fit.dpi / fit.spacing, fit.dpi, fit.offset, fit.coherence);
    appendFormatted(text, " (the other types %.3f)", fit.otherCoherence);
    return text;
}

std::string dustText(const TrackerFit& fit) {
    std::string text;
    appendFormatted(
        text, "regions under %llu px (a quarter of the typical hole, %u px wide, squared)",
        static_cast<unsigned long long>(fit.dustArea), static_cast<unsigned>(fit.holeWidth));
    return text;
}

namespace {

struct Figures {
    bool music;
    std::uint32_t firstLine;
    std::uint32_t lastLine;
    std::size_t notes;
    std::size_t pedals;
};

Figures figuresOf(const HoleScan& scan, const RollMusic& music) {
    Figures figures{music.fit.problem == FitProblem::None, 0, 0, 0, 0};
    if (!figures.music) {
        return figures;
    }
    figures.firstLine = UINT32_MAX;
    auto placed = music.placed.begin();
    for (const HoleFigure& hole : scan.figures) {
        if ((placed++)->kind == HoleKind::Music) {
            figures.firstLine = std::min(figures.firstLine, hole.firstLine);
            figures.lastLine = std::max(figures.lastLine, hole.lastLine);
        }
    }
    const RollNotes notes = rollNotes(scan, music);
    figures.notes = notes.notes.size();
    figures.pedals = notes.pedals.size();
    return figures;
}

} // namespace

std::string figuresText(const HoleScan& scan, const RollMusic& music) {
    const Figures figures = figuresOf(scan, music);
    std::string text;
    if (!figures.music) {
        text += std::string("music:         none: ") + fitProblemText(music.fit.problem) + "\n";
    } else {
        appendFormatted(text, "first hole:    line %u\nlast hole:     line %u\n",
                        static_cast<unsigned>(figures.firstLine),
                        static_cast<unsigned>(figures.lastLine));
        appendFormatted(text, "holes:         %u, off the tracker bar %u\n", music.counts[0],
                        music.counts[3]);
        appendFormatted(text, "notes:         %u, pedal strokes %u\n",
                        static_cast<unsigned>(figures.notes),
                        static_cast<unsigned>(figures.pedals));
        text += "tracker:       " + fitText(music.fit) + "\n";
    }
    appendFormatted(text, "dust:          %u, %s\n", music.counts[1], dustText(music.fit).c_str());
    appendFormatted(text, "tears:         %u\n", music.counts[2]);
    return text;
}

std::string figuresJson(const HoleScan& scan, const RollMusic& music) {
    const Figures figures = figuresOf(scan, music);
    std::string text;
    if (!figures.music) {
        text += std::string(",\n  \"music\": null,\n  \"musicProblem\": ") +
                jsonText(fitProblemText(music.fit.problem));
    } else {
        appendFormatted(
            text,
            ",\n  \"music\": {\"firstHoleLine\": %u, \"lastHoleLine\": %u, \"holes\": %u, "
            "\"offTracker\": %u, \"notes\": %u, \"pedalStrokes\": %u, \"rollType\": \"%s\", "
            "\"spacing\": %.3f, \"holesPerInch\": %.3f, \"dpi\": %.0f, \"fit\": %.4f}",
            static_cast<unsigned>(figures.firstLine), static_cast<unsigned>(figures.lastLine),
            music.counts[0], music.counts[3], static_cast<unsigned>(figures.notes),
            static_cast<unsigned>(figures.pedals), music.fit.type->name, music.fit.spacing,
            music.fit.dpi / music.fit.spacing, music.fit.dpi, music.fit.coherence);
    }
    appendFormatted(text, ",\n  \"dust\": %u,\n  \"dustArea\": %llu,\n  \"tears\": %u",
                    music.counts[1], static_cast<unsigned long long>(music.fit.dustArea),
                    music.counts[2]);
    return text;
}

namespace {

// The holes are written a window of blocks at a time: the window's blocks formatted on the
// threads, then handed on in order, so that what is held is one window's text, not the roll's.
constexpr std::size_t REPORT_BLOCK = 2048;
constexpr std::size_t REPORT_WINDOW = 32; // blocks

// format(text, i) appends hole i's text; false when the sink refused a piece.
template <typename Format>
bool writeEachHole(std::size_t count, Format format, const TextSink& sink) {
    std::vector<std::string> texts(REPORT_WINDOW);
    for (std::size_t first = 0; first < count; first += REPORT_BLOCK * REPORT_WINDOW) {
        const std::size_t last = std::min(count, first + REPORT_BLOCK * REPORT_WINDOW);
        forEachBlock(last - first, REPORT_BLOCK,
                     [&](std::size_t block, std::size_t from, std::size_t to) {
                         texts[block].clear();
                         for (std::size_t i = first + from; i < first + to; ++i) {
                             format(texts[block], i);
                         }
                     });
        for (std::size_t block = 0; block < blockCount(last - first, REPORT_BLOCK); ++block) {
            if (!sink(texts[block])) {
                return false;
            }
        }
    }
    return true;
}

// A hole's line is made of numbers put straight into the text: as printf writes them, for the
// same bytes, but without parsing a format for each of a roll's hundreds of thousands of holes.
void put(std::string& text, std::string_view words) {
    text.append(words);
}

void putWhole(std::string& text, std::uint64_t number) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// As printf's "%.Nf" with N places.
void putFixed(std::string& text, double number, int places) {
    char digits[400];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, number, std::chars_format::fixed, places);
    text.append(digits, end.ec == std::errc{} ? end.ptr : digits);
}

// What goes before each of a hole's numbers (first and last line, first and last column, area,
// the centroid's column and line) and after the last, in each form of the report.
using HoleWords = const char* const[8];
constexpr HoleWords LINE_WORDS = {" lines ", "-", " columns ", "-", " area ", " centre ", ",", ""};
constexpr HoleWords JSON_WORDS = {",\n    {\"firstLine\": ",
                                  ", \"lastLine\": ",
                                  ", \"firstColumn\": ",
                                  ", \"lastColumn\": ",
                                  ", \"area\": ",
                                  ", \"centroid\": [",
                                  ", ",
                                  "]"};

void putHole(std::string& text, const Hole& hole, const HoleWords& words, int places) {
    const std::uint64_t whole[] = {hole.firstLine, hole.lastLine, hole.firstColumn, hole.lastColumn,
                                   hole.area};
    for (int i = 0; i < 5; ++i) {
        put(text, words[i]);
        putWhole(text, whole[i]);
    }
    put(text, words[5]);
    putFixed(text, hole.centreColumn, places);
    put(text, words[6]);
    putFixed(text, hole.centreLine, places);
    put(text, words[7]);
}

void appendHoleLine(std::string& text, const Hole& hole, const PlacedHole& placed) {
    put(text, holeKindName(placed.kind));
    putHole(text, hole, LINE_WORDS, 1);
    if (placed.kind == HoleKind::Music) {
        put(text, " tracker ");
        putWhole(text, placed.trackerHole);
        put(text, " ");
        put(text, meaningText(placed));
    }
    text += '\n';
}

// Each member of a list follows ",\n    ", the first only "\n    ".
void appendHoleJson(std::string& text, const Hole& hole, const PlacedHole& placed) {
    putHole(text, hole, JSON_WORDS, 2);
    if (placed.kind == HoleKind::Music) {
        put(text, ", \"tracker\": ");
        putWhole(text, placed.trackerHole);
        put(text, ", \"role\": \"");
        put(text, meaningJson(placed.meaning.role));
        put(text, "\", \"note\": ");
        putWhole(text, placed.meaning.note);
    }
    text += '}';
}

} // namespace

bool writeHolesText(const char* shownPath, const HoleScan& scan, const RollMusic& music,
                    const TextSink& sink) {
    std::string text;
    appendFormatted(text, "%s: %u regions: %u holes, %u dust, %u tears, %u off the tracker bar\n",
                    shownPath, static_cast<unsigned>(scan.holes.size()), music.counts[0],
                    music.counts[1], music.counts[2], music.counts[3]);
    text += "tracker: " + fitText(music.fit) + "\n";
    text += "dust:    " + dustText(music.fit) + "\n";
    appendFormatted(text, "paper:   %s, middle at column %.1f, wandering up to %.1f px\n",
                    scan.edgesFound ? "edges followed" : "no edges seen", scan.paperCentre,
                    scan.widestDrift);
    return sink(text) && writeEachHole(
                             scan.holes.size(),
                             [&](std::string& into, std::size_t i) {
                                 appendHoleLine(into, scan.holes[i], music.placed[i]);
                             },
                             sink);
}

bool writeHolesJson(const char* path, const HoleScan& scan, const RollMusic& music,
                    const TextSink& sink) {
    std::string text = "{\n  \"path\": " + jsonText(path);
    appendFormatted(text, ",\n  \"lineLength\": %u,\n  \"lines\": %u",
                    static_cast<unsigned>(scan.lineLength), static_cast<unsigned>(scan.lineCount));
    const TrackerFit& fit = music.fit;
    if (fit.type != nullptr) {
        appendFormatted(
            text,
            ",\n  \"tracker\": {\"rollType\": \"%s\", \"dpi\": %.0f, \"spacing\": %.3f, "
            "\"holesPerInch\": %.3f, \"offset\": %.3f, \"fit\": %.4f, \"otherFit\": %.4f}",
            fit.type->name, fit.dpi, fit.spacing, fit.dpi / fit.spacing, fit.offset, fit.coherence,
            fit.otherCoherence);
    } else {
        text += ",\n  \"tracker\": null";
    }
    appendFormatted(text, ",\n  \"dustArea\": %llu,\n  \"holeWidth\": %u",
                    static_cast<unsigned long long>(fit.dustArea),
                    static_cast<unsigned>(fit.holeWidth));
    appendFormatted(text,
                    ",\n  \"paper\": {\"edgesFound\": %s, \"middle\": %.2f, \"widestDrift\": %.2f}",
                    scan.edgesFound ? "true" : "false", scan.paperCentre, scan.widestDrift);
    constexpr const char* LISTS[] = {"holes", "dust", "tears", "offTracker"};
    for (int kind = 0; kind < 4; ++kind) {
        appendFormatted(text, ",\n  \"%s\": [", LISTS[kind]);
        if (!sink(text)) {
            return false;
        }
        bool first = true; // the list's first member goes without the comma before it
        const auto members = [&](std::string_view piece) {
            const std::size_t skip = first && !piece.empty() ? 1 : 0;
            first = first && piece.empty();
            return sink(piece.substr(skip));
        };
        const bool written = writeEachHole(
            scan.holes.size(),
            [&](std::string& into, std::size_t i) {
                if (static_cast<int>(music.placed[i].kind) == kind) {
                    appendHoleJson(into, scan.holes[i], music.placed[i]);
                }
            },
            members);
        if (!written) {
            return false;
        }
        text.assign(1, ']');
    }
    text += "\n}\n";
    return sink(text);
}
