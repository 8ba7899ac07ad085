// The kernel services of the WebAssembly build, where the scan code runs in a browser page: the
// process heap is the module's own malloc, and a scan held there is the module's own memory.
#include "platform/win32_api.h"

#include <cstdlib>

namespace {
// Any non-null value serves: there is one heap.
char wasmHeap;
} // namespace

HANDLE GetProcessHeap() {
    return &wasmHeap;
}

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    (void)heap, (void)flags;
    return std::malloc(bytes);
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
    (void)heap, (void)flags;
    std::free(block);
    return TRUE;
}

// The page holds the scan in the module's memory, not a mapping: there is nothing to give back.
BOOL VirtualUnlock(LPVOID address, SIZE_T bytes) {
    (void)address, (void)bytes;
    return FALSE;
}
