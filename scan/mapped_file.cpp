#include "scan/mapped_file.h"

#include "app/viewer_state.h"

void releaseMappedFile(const BYTE* view, HANDLE mapping, HANDLE file) {
    // Nothing is left to do when a release fails, so the results are not examined.
    if (view != nullptr) {
        (void)UnmapViewOfFile(view);
    }
    if (mapping != nullptr) {
        (void)CloseHandle(mapping);
    }
    if (file != nullptr && file != INVALID_HANDLE_VALUE) {
        (void)CloseHandle(file);
    }
}

void releaseLineIndex() {
    std::uint32_t* const index = viewerState.lineIndex;
    viewerState.lineIndex = nullptr;
    if (index != nullptr) {
        (void)HeapFree(viewerState.heap, 0, index);
    }
}
