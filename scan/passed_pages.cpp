#include "scan/passed_pages.h"

void releasePages(PassedPages& passed, std::uint64_t upTo) {
    if (upTo > passed.released) {
        // Bytes that are not a mapping stay as they are; either way there is nothing to undo.
        (void)VirtualUnlock(const_cast<BYTE*>(passed.fileBytes + passed.released),
                            static_cast<SIZE_T>(upTo - passed.released));
    }
    passed.released = upTo;
}
