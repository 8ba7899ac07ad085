// The MIDI file's own bytes: its two tracks, and the order of the events that fall on one tick,
// which decides whether a repeated note sounds again.
#include "tools/velm/roll/midi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Heard {
    std::uint32_t tick;
    std::vector<int> bytes; // status and data
};

// The music track's channel events, with their absolute ticks.
std::vector<Heard> musicEvents(const std::string& file) {
    std::size_t at = 14; // past the header chunk
    const auto length = [&](std::size_t from) {
        return (std::uint32_t(std::uint8_t(file[from])) << 24) |
               (std::uint32_t(std::uint8_t(file[from + 1])) << 16) |
               (std::uint32_t(std::uint8_t(file[from + 2])) << 8) | std::uint8_t(file[from + 3]);
    };
    at += 8 + length(at + 4); // past the tempo track
    EXPECT_EQ(file.substr(at, 4), "MTrk");
    const std::size_t end = at + 8 + length(at + 4);
    EXPECT_EQ(end, file.size());
    at += 8;
    std::vector<Heard> heard;
    std::uint32_t tick = 0;
    while (at < end) {
        std::uint32_t delta = 0;
        do {
            delta = (delta << 7) | (std::uint8_t(file[at]) & 0x7F);
        } while (std::uint8_t(file[at++]) & 0x80);
        tick += delta;
        const int status = std::uint8_t(file[at]);
        if (status == 0xFF) { // a meta event: its type, length and data
            at += 3 + std::uint8_t(file[at + 2]);
            continue;
        }
        heard.push_back({tick, {status, std::uint8_t(file[at + 1]), std::uint8_t(file[at + 2])}});
        at += 3;
    }
    return heard;
}

TEST(MidiFile, EventsAtOneTickGoOffsFirstNotesBeforePedalsEqualEndsInTheirOrder) {
    // Given in no order of their ticks; at tick 480 a note ends and sounds again, a pedal lifts
    // and another goes down; at 960 two notes end, listed 61 then 59.
    const std::vector<LineNote> notes = {
        {61, 480, 960}, {60, 0, 480}, {59, 100, 960}, {60, 480, 700}};
    const std::vector<LinePedal> pedals = {{67, 480, 1000}, {64, 0, 480}};
    std::string file;
    ASSERT_TRUE(midiFileBytes(notes, pedals, 480.0, "test", file));
    EXPECT_EQ(file.substr(0, 14), std::string("MThd\0\0\0\6\0\1\0\2\1\xE0", 14));
    const std::vector<Heard> expected = {
        {0, {0x90, 60, 80}},  {0, {0xB0, 64, 127}},  {100, {0x90, 59, 80}}, {480, {0x80, 60, 0}},
        {480, {0xB0, 64, 0}}, {480, {0x90, 61, 80}}, {480, {0x90, 60, 80}}, {480, {0xB0, 67, 127}},
        {700, {0x80, 60, 0}}, {960, {0x80, 61, 0}},  {960, {0x80, 59, 0}},  {1000, {0xB0, 67, 0}},
    };
    const std::vector<Heard> heard = musicEvents(file);
    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].tick, expected[i].tick) << "event " << i;
        EXPECT_EQ(heard[i].bytes, expected[i].bytes) << "event " << i;
    }
}

TEST(MidiFile, ATempoThatDoesNotFitThreeBytesIsRefused) {
    std::string file = "kept";
    EXPECT_FALSE(midiFileBytes({}, {}, 0.02, "test", file));
    EXPECT_EQ(file, "kept");
    EXPECT_TRUE(midiFileBytes({}, {}, 480.0, "test", file));
    EXPECT_TRUE(musicEvents(file).empty());
}

} // namespace
