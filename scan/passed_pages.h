// Giving a mapped file's pages back to the system once a reader has gone past them, so that one
// pass over a huge scan does not leave all of it in the process. The bytes stay readable: the
// mapping reads them again from the file if they are touched later.
#pragma once

#include "platform/win32_api.h"

#include <cstdint>

// Pages go back in steps of at least this many bytes, so that the calls cost nothing beside the
// reading they follow.
constexpr std::uint64_t PAGE_RELEASE_STEP = std::uint64_t{16} << 20;

struct PassedPages {
    const BYTE* fileBytes;  // the start of the mapping
    std::uint64_t released; // bytes before this offset have been given back
};

// Gives back [released, upTo) and moves released there.
void releasePages(PassedPages& passed, std::uint64_t upTo);

// The same once a whole step lies behind upTo; cheap enough to ask once a line.
inline void releasePassedPages(PassedPages& passed, std::uint64_t upTo) {
    if (upTo - passed.released >= PAGE_RELEASE_STEP) {
        releasePages(passed, upTo);
    }
}
