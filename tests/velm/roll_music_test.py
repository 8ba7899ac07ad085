#!/usr/bin/python3
"""The roll's music end to end: MIDI pieces punched into rolls by velm demo --from-midi, read back
by velm midi, and compared note by note (pitch, start and end within one scan line's time), for
each roll type and layout, clean and with dust, tears, ragged edges and holes a pixel off; the
files load in mido and fluidsynth plays them; bad input writes nothing. Run with velm's path."""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

import mido

VELM = sys.argv[1]
LINES_PER_SECOND = 480.0  # the demo's roll tempo, 8 feet a minute, at 300 dpi
LINE = 1 / LINES_PER_SECOND
LEADER = 1.0  # the demo's paper before the music, in seconds
TICKS_PER_SECOND = 960  # the pieces' own resolution: 480 ticks a beat at 120 beats a minute
ROLL_TYPES = {"88-note": (21, 108, True), "65-note": (33, 97, False)}
LAYOUTS = ["single", "twin-array", "bi-colour"]
SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# Pieces as (notes, pedals): notes (pitch, start, end) and pedals (controller, down, up) in seconds.
def scale(low, high):
    return [(n, 0.1 + i * 0.125, 0.1 + i * 0.125 + 0.09) for i, n in enumerate(range(low, high + 1))], []


def chords(low, high):
    notes = []
    for i, root in enumerate(range(low, high - 7, 5)):
        for step in (0, 4, 7):
            notes.append((root + step, 0.2 + i * 0.9, 0.2 + i * 0.9 + 0.8))
    return notes, []


def repeats(low, high):
    middle = (low + high) // 2
    return [(middle, 0.1 + k * 0.125, 0.1 + k * 0.125 + 0.0625) for k in range(16)], []


def held(low, high):
    # Long notes that a roll punches as chains, under notes that move.
    notes = [(low + 3, 0.1, 4.1), (low + 10, 0.5, 3.0), (high - 2, 1.0, 1.9)]
    notes += [(low + 20 + k, 0.3 + k * 0.25, 0.5 + k * 0.25) for k in range(12)]
    return notes, []


def pedalled(low, high):
    notes = [(low + 30 + k, 0.2 + k * 0.3, 0.4 + k * 0.3) for k in range(10)]
    return notes, [(64, 0.15, 1.4), (64, 1.7, 3.2), (67, 0.5, 2.5)]


PIECES = {"scale": scale, "chords": chords, "repeats": repeats, "held": held, "pedal": pedalled}


def write_midi(path, notes, pedals):
    events = []
    for pitch, start, end in notes:
        events.append((round(start * TICKS_PER_SECOND), 1, mido.Message("note_on", note=pitch, velocity=80)))
        events.append((round(end * TICKS_PER_SECOND), 0, mido.Message("note_off", note=pitch, velocity=0)))
    for control, down, up in pedals:
        events.append((round(down * TICKS_PER_SECOND), 1, mido.Message("control_change", control=control, value=127)))
        events.append((round(up * TICKS_PER_SECOND), 0, mido.Message("control_change", control=control, value=0)))
    events.sort(key=lambda e: (e[0], e[1]))
    midi = mido.MidiFile(type=1, ticks_per_beat=480)
    tempo = mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=500000)])
    track = mido.MidiTrack()
    now = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    midi.tracks += [tempo, track]
    midi.save(path)


def read_midi(path):
    """Notes and pedal spans in seconds, as any player reads the file."""
    midi = mido.MidiFile(path)
    notes, pedals, sounding, down, now = [], [], {}, {}, 0.0
    for message in midi:
        now += message.time
        if message.type == "note_on" and message.velocity > 0:
            sounding[message.note] = now
        elif message.type in ("note_on", "note_off") and message.note in sounding:
            notes.append((message.note, sounding.pop(message.note), now))
        elif message.type == "control_change" and message.control in (64, 67):
            if message.value >= 64:
                down[message.control] = now
            elif message.control in down:
                pedals.append((message.control, down.pop(message.control), now))
    return midi.type, sorted(notes, key=lambda n: (n[1], n[0])), sorted(pedals, key=lambda p: (p[1], p[0]))


def velm(*arguments):
    return subprocess.run([VELM, *arguments], capture_output=True, text=True)


def same_music(expected, got, what):
    """Every note back, with its pitch, start and end within one line (after the leader)."""
    expected = sorted(expected, key=lambda n: (n[1], n[0]))
    check(len(got) == len(expected), f"{what}: {len(got)} back of {len(expected)}")
    wrong = [(e, g) for e, g in zip(expected, got)
             if e[0] != g[0] or abs(g[1] - e[1] - LEADER) > LINE + 1e-9 or abs(g[2] - e[2] - LEADER) > LINE + 1e-9]
    check(not wrong, f"{what}: {len(wrong)} notes changed, first {wrong[:1]}")


def round_trip(folder, name, piece, roll_type, layout, defects=()):
    low, high, has_pedals = ROLL_TYPES[roll_type]
    notes, pedals = piece(low, high)
    source, roll, back = (os.path.join(folder, f"{name}.{ext}") for ext in ("mid", "velm", "back.mid"))
    write_midi(source, notes, pedals)
    made = velm("demo", roll, "--from-midi", source, "--roll-type", roll_type, "--layout", layout, "--force", *defects)
    check(made.returncode == 0, f"{name}: demo failed: {made.stderr}")
    if pedals and not has_pedals:
        check("has no pedal holes" in made.stderr, f"{name}: dropped pedals not reported")
    played = velm("midi", roll, "-o", back, "--force")
    check(played.returncode == 0, f"{name}: midi failed: {played.stderr}")
    if played.returncode != 0:
        return None
    check(roll_type in played.stdout and "480.0 lines a second" in played.stdout, f"{name}: report {played.stdout}")
    kind, got_notes, got_pedals = read_midi(back)
    check(kind == 1, f"{name}: MIDI format {kind}")
    same_music(notes, got_notes, name)
    same_music(pedals if has_pedals else [], got_pedals, name + " pedals")
    return back


def defects_are_set_apart(folder):
    """Dust, tears, ragged edges and holes a pixel off change no note and add none."""
    for roll_type in ROLL_TYPES:
        for layout in LAYOUTS:
            low, high, _ = ROLL_TYPES[roll_type]
            notes = scale(low, high)[0] + [(n, s + 12, e + 12) for n, s, e in held(low, high)[0]]
            name = f"defects-{roll_type}-{layout}"
            source, roll, back = (os.path.join(folder, f"{name}.{ext}") for ext in ("mid", "velm", "back.mid"))
            write_midi(source, notes, [])
            made = velm("demo", roll, "--from-midi", source, "--roll-type", roll_type, "--layout", layout,
                        "--dust", "400", "--tears", "40", "--ragged", "--jitter", "--seed", "7", "--force")
            check(made.returncode == 0, f"{name}: demo failed: {made.stderr}")
            holes = json.loads(velm("holes", roll, "--json").stdout)
            check(len(holes["dust"]) > 100 and len(holes["tears"]) > 10,
                  f"{name}: {len(holes['dust'])} dust, {len(holes['tears'])} tears found")
            info = json.loads(velm("info", "--holes", "--json", roll).stdout)
            check(info["music"]["notes"] == len(notes) and info["music"]["rollType"] == roll_type
                  and info["dust"] == len(holes["dust"]) and info["tears"] == len(holes["tears"]),
                  f"{name}: info --holes gives {info.get('music')}, {info.get('dust')} dust")
            check(velm("midi", roll, "-o", back, "--force").returncode == 0, f"{name}: midi failed")
            same_music(notes, read_midi(back)[1], name)


def plays(folder, midi_file):
    wav = os.path.join(folder, "played.wav")
    subprocess.run(["fluidsynth", "-ni", "-g", "1", "-F", wav, "-r", "22050", SOUNDFONT, midi_file],
                   capture_output=True, check=False)
    with wave.open(wav) as sound:
        frames = sound.readframes(sound.getnframes())
    samples = memoryview(frames).cast("h")
    loudest = max(abs(s) for s in samples) if len(samples) else 0
    check(loudest > 1000, f"fluidsynth's rendering is silent (loudest sample {loudest})")


def write_noise_scan(path, width=3455, lines=2000, seed=5):
    """A scan of holes at random columns on paper with edges: on no comb at all."""
    generator = random.Random(seed)
    holes = [(generator.randrange(lines - 40), generator.randrange(60, width - 80)) for _ in range(150)]
    with open(path, "wb") as stream:
        header = bytearray(52)
        struct.pack_into("<HHHHH", header, 38, 300, width, 0, 80, 0)
        struct.pack_into("<I", header, 48, lines)
        stream.write(header)
        for line in range(lines):
            bright = sorted([(0, 40)] + [(x, x + 20) for top, x in holes if top <= line < top + 30] + [(width - 40, width)])
            runs, column = [], 0
            for start, end in bright:
                start = max(start, column)
                if end <= start:
                    continue
                runs += [start - column, end - start]
                column = end
            if column < width:
                runs.append(width - column)
            stream.write(struct.pack(f"<{len(runs) + 1}H", *runs, 0))


def bad_input(folder):
    """Each a clear sentence, exit status 1, nothing written."""
    out = os.path.join(folder, "bad.out")
    empty, roll = os.path.join(folder, "empty.mid"), os.path.join(folder, "empty.velm")
    write_midi(empty, [], [])
    check(velm("demo", roll, "--from-midi", empty, "--force").returncode == 0, "a roll without music")
    noise = os.path.join(folder, "noise.velm")
    write_noise_scan(noise)
    standard = os.path.join(folder, "standard.velm")
    scale_midi = os.path.join(folder, "scale.mid")
    write_midi(scale_midi, scale(21, 108)[0], [])
    velm("demo", standard, "--from-midi", scale_midi, "--force")
    text = os.path.join(folder, "text.mid")
    with open(text, "w") as stream:
        stream.write("not music\n")
    cases = [
        (["midi", roll, "-o", out], "no holes"),
        (["holes", roll, "-o", out], "no holes"),
        (["midi", noise, "-o", out], "holes on no comb"),
        (["midi", standard, "--roll-type", "65-note", "-o", out], "the roll type does not fit"),
        (["demo", out, "--from-midi", text], "is not a Standard MIDI File"),
        (["demo", out, "--from-midi", scale_midi, "--roll-type", "65-note"], "outside the 65-note roll's range"),
    ]
    check("music:         none: no holes" in velm("info", "--holes", roll).stdout, "info --holes on no holes")
    for arguments, message in cases:
        result = velm(*arguments)
        check(result.returncode == 1, f"{arguments[0]} {message}: exit {result.returncode}")
        check(message in result.stderr, f"{arguments[0]}: {result.stderr!r} lacks {message!r}")
        check(not os.path.exists(out), f"{arguments[0]} {message}: wrote {out}")


def main():
    with tempfile.TemporaryDirectory() as folder:
        last = None
        for roll_type in ROLL_TYPES:
            for layout in LAYOUTS:
                for name, piece in PIECES.items():
                    last = round_trip(folder, f"{name}-{roll_type}-{layout}", piece, roll_type, layout) or last
        defects_are_set_apart(folder)
        plays(folder, last)
        bad_input(folder)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
