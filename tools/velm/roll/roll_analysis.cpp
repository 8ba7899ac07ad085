// Finding a held scan's music for the velm commands.
#include "tools/velm/roll/roll_analysis.h"

#include "tools/velm/options.h"
#include "tools/velm/shown_text.h"

#include <cstring>

bool settleRollType(const char* command, const char* name, const RollType*& type) {
    type = nullptr;
    if (name == nullptr || std::strcmp(name, "auto") == 0) {
        return true;
    }
    type = findRollType(name);
    if (type == nullptr) {
        reportError(command, "--roll-type must be auto or one of %s, not \"%s\".", rollTypeNames(),
                    shownText(name).c_str());
        return false;
    }
    return true;
}

RollAnalysis analyseRoll(const ToolScan& scan, const RollType* type, std::uint32_t dpi,
                         bool everyHole) {
    RollAnalysis analysis;
    const std::uint32_t length = scan.held.lineLength;
    const std::uint32_t count = scan.held.lineCount;
    analysis.scan = everyHole ? findHoles(length, count) : findHoleFigures(length, count);
    analysis.music = placeHoles(analysis.scan, type, dpi);
    return analysis;
}

namespace {

void searchWalked(void* search, const ScanWalk& walk) {
    holeSearchWalked(*static_cast<HoleSearch*>(search), walk);
}

void searchEnded(void* search, const ScanResult& result) {
    holeSearchWalkEnded(*static_cast<HoleSearch*>(search), result);
}

} // namespace

ScanVerdict openRollScan(const char* path, ToolScan& scan, HoleSearch& search, bool everyHole) {
    startHoleSearch(search, everyHole);
    const WalkWatch watch{searchWalked, searchEnded, &search};
    // On one core nothing follows the walk, which gives back its pages as it goes.
    const ScanVerdict verdict =
        openToolScan(path, scan, search.state != nullptr ? &watch : nullptr);
    if (verdict != ScanVerdict::Valid) {
        (void)finishHoleSearch(search, 0, 0, false);
    }
    return verdict;
}

RollAnalysis finishRollAnalysis(HoleSearch& search, const ToolScan& scan, const RollType* type,
                                std::uint32_t dpi) {
    RollAnalysis analysis;
    analysis.scan = finishHoleSearch(search, scan.held.lineLength, scan.held.lineCount, true);
    analysis.music = placeHoles(analysis.scan, type, dpi);
    return analysis;
}

bool reportFitProblem(const char* command, const char* path, const RollAnalysis& analysis) {
    const FitProblem problem = analysis.music.fit.problem;
    if (problem == FitProblem::None) {
        return true;
    }
    reportError(command, "%s: %s.", shownText(path).c_str(), fitProblemText(problem));
    return false;
}
