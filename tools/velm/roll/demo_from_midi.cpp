// Writing a roll punched from music: the plan first, so that bad music writes nothing, then the
// lines in big blocks through velm's output file.
#include "tools/velm/roll/demo_from_midi.h"

#include "app/viewer_state.h"
#include "scan/scan_format.h"
#include "tools/velm/commands.h"
#include "tools/velm/options.h"
#include "tools/velm/output_file.h"
#include "tools/velm/roll/perforator.h"
#include "tools/velm/roll/roll_analysis.h"
#include "tools/velm/shown_text.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t BLOCK_BYTES = std::size_t{8} << 20;

bool writeRoll(Perforation& roll, OutputFile& output) {
    std::vector<BYTE> block(BLOCK_BYTES);
    const std::uint32_t most = rollLineBytesMost(roll);
    if (block.size() < most + HEADER_SIZE) {
        block.resize(most + HEADER_SIZE);
    }
    demoHeader(roll.scan, block.data());
    std::size_t used = HEADER_SIZE;
    for (std::uint32_t line = 0; line < roll.scan.lines; ++line) {
        if (block.size() - used < most) {
            if (!writeOutput(output, block.data(), used)) {
                return false;
            }
            used = 0;
        }
        used += nextRollLine(roll, line, block.data() + used);
    }
    return writeOutput(output, block.data(), used);
}

} // namespace

int demoFromMidi(const DemoFromMidi& request, const DemoSettings& settings, const char* outPath,
                 bool force) {
    const RollType* type = nullptr;
    if (!settleRollType("demo", request.typeName, type)) {
        return EXIT_TROUBLE;
    }
    MidiMusic music;
    std::string error;
    const std::string shown = shownText(request.path);
    if (!readMidiFile(request.path, music, error)) {
        reportError("demo", "%s %s.", shown.c_str(), error.c_str());
        return EXIT_INVALID;
    }
    const PerforatorSettings perforator{type != nullptr ? type : &ROLL_TYPES[0],
                                        request.dpi,
                                        settings.layout,
                                        settings.seed,
                                        request.dust,
                                        request.tears,
                                        request.ragged,
                                        request.jitter};
    static Perforation roll;
    if (!planPerforation(music, perforator, roll, error)) {
        reportError("demo", "%s: %s.", shown.c_str(), error.c_str());
        return EXIT_INVALID;
    }
    if (roll.droppedPedals > 0) {
        std::fprintf(
            stderr,
            "velm demo: the %s roll has no pedal holes, so %u pedal changes of %s are left out.\n",
            perforator.type->name, static_cast<unsigned>(roll.droppedPedals), shown.c_str());
    }
    OutputFile output;
    const bool created = namesStandardOutput(outPath)
                             ? createStandardOutput("demo", request.path, "the scan", output)
                             : createOutput("demo", outPath, request.path, force, output);
    if (!created) {
        return EXIT_TROUBLE;
    }
    output.failed = !writeRoll(roll, output) || output.failed;
    return finishOutput("demo", output) ? EXIT_OK : EXIT_TROUBLE;
}
