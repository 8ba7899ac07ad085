// How many pages of a range this process holds in memory right now, read from its page map
// (bit 63 of each page's entry). A file's page in the system's cache but not in the process
// does not count, which is what tells a view whose pages were given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

inline std::size_t presentPages(const void* start, std::size_t bytes) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(start) / page;
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes + page - 1) / page;
    const int map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0) {
        return SIZE_MAX; // fails any test that expects pages to be gone
    }
    std::size_t present = 0;
    for (std::uintptr_t at = first; at < end; ++at) {
        std::uint64_t entry = 0;
        if (pread(map, &entry, sizeof entry, static_cast<off_t>(at * sizeof entry)) !=
            static_cast<ssize_t>(sizeof entry)) {
            present = SIZE_MAX;
            break;
        }
        present += static_cast<std::size_t>(entry >> 63);
    }
    close(map);
    return present;
}
