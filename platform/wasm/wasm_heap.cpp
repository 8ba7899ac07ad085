// The heap service for the WebAssembly build, where the scan code runs in a browser page: the
// process heap is the module's own malloc.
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
