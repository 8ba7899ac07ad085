// Sorting a roll's notes and events by a line number, keeping the order of equal lines: a radix
// sort, eleven bits at a time, which takes a few passes where a comparison sort takes twenty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sorts items by key(item), a std::uint32_t, keeping the order of items with equal keys.
template <typename T, typename Key> void sortByLine(std::vector<T>& items, Key key) {
    constexpr std::uint32_t BITS = 11;
    constexpr std::uint32_t DIGITS = 1u << BITS;
    std::uint32_t highest = 0;
    bool inOrder = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        highest |= key(items[i]);
        inOrder = inOrder && (i == 0 || key(items[i - 1]) <= key(items[i]));
    }
    if (inOrder) {
        return;
    }
    std::vector<T> spare(items.size());
    for (std::uint32_t shift = 0; shift < 32 && (highest >> shift) != 0; shift += BITS) {
        std::vector<std::size_t> at(DIGITS + 1, 0);
        for (const T& item : items) {
            ++at[((key(item) >> shift) & (DIGITS - 1)) + 1];
        }
        for (std::uint32_t digit = 1; digit <= DIGITS; ++digit) {
            at[digit] += at[digit - 1];
        }
        for (const T& item : items) {
            spare[at[(key(item) >> shift) & (DIGITS - 1)]++] = item;
        }
        items.swap(spare);
    }
}
