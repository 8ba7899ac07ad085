// The line index written beside a scan (FILE.velmidx), so that a reader holding only the index and
// a few of the scan's bytes can find any line: the header as checked, the layout, the line length
// and count, and every line's offset. All words are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

// The index's head; the lines' offsets (one 32-bit word each) follow it.
constexpr std::uint32_t INDEX_VERSION = 1;
constexpr std::uint32_t INDEX_HEAD_SIZE = 96;
constexpr std::uint32_t INDEX_OFFSET_VERSION = 8;
constexpr std::uint32_t INDEX_OFFSET_HEADER = 12; // the scan's 52 header bytes
constexpr std::uint32_t INDEX_OFFSET_SCAN_SIZE = 64;
constexpr std::uint32_t INDEX_OFFSET_FORMAT_FLAGS = 72;
constexpr std::uint32_t INDEX_OFFSET_LAYOUT = 76;
constexpr std::uint32_t INDEX_OFFSET_LINE_LENGTH = 80;
constexpr std::uint32_t INDEX_OFFSET_LINE_COUNT = 84;
constexpr std::uint32_t INDEX_OFFSET_SCAN_STAMP = 88;  // of the scan's size and header
constexpr std::uint32_t INDEX_OFFSET_LINES_STAMP = 92; // of the offsets that follow

enum class IndexLayout : std::uint32_t { Single, TwinArray, BiColour };

// What a reader may find wrong with an index; indexErrorText gives the message for each.
enum class IndexError : std::uint8_t { None, NotAnIndex, UnknownVersion, Damaged, Stale };
constexpr int INDEX_ERROR_COUNT = 5;

const char* indexErrorText(IndexError error);

IndexLayout indexLayoutOf(std::uint32_t formatFlags);

// FNV-1a over bytes, carried on from stamp (start with INDEX_STAMP_START).
constexpr std::uint32_t INDEX_STAMP_START = 2166136261u;
std::uint32_t stampBytes(std::uint32_t stamp, const std::uint8_t* bytes, std::size_t count);
// The stamp that ties an index to its scan: the scan's size and its header.
std::uint32_t scanStamp(std::uint64_t scanSize, const std::uint8_t* header);

// Fills the head for a scan that passed validation: header (52 bytes), its size, derived flags,
// line length and the lines shown with their offsets.
void fillIndexHead(std::uint8_t* head, const std::uint8_t* header, std::uint64_t scanSize,
                   std::uint32_t formatFlags, std::uint32_t lineLength, std::uint32_t lineCount,
                   const std::uint32_t* lineOffsets);

// Checks an index read whole (its head, then the offsets, in bytes), on its own: its kind,
// version, size, stamp of the offsets and that the offsets go forward inside the scan.
IndexError checkIndex(const std::uint8_t* index, std::size_t size);
// Checks that a sound index belongs to the scan whose size and header a reader has in hand.
IndexError checkIndexMatches(const std::uint8_t* index, std::uint64_t scanSize,
                             const std::uint8_t* header);
