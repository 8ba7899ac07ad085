// In velm, demo --from-midi hands its arguments to velm-from-midi, which reads the music.
#include "tools/velm/commands.h"
#include "tools/velm/helper_program.h"
#include "tools/velm/options.h"
#include "tools/velm/roll/demo_from_midi.h"

int demoFromMidi(const DemoFromMidi& request, const DemoSettings&, const char*, bool) {
#ifdef VELM_FROM_MIDI_PROGRAM
    return runHelperProgram("demo", VELM_FROM_MIDI_PROGRAM, request.argc, request.argv);
#else
    (void)request;
    reportError("demo", "this build of velm has no MIDI support (libsmf), so it cannot punch a "
                        "roll from music.");
    return EXIT_TROUBLE;
#endif
}
