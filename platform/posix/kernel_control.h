// Control of the kernel services for tests and the headless screen: injected faults, counts of
// live resources for leak checks, and releasing everything between tests.
#pragma once

#include <cstddef>

struct KernelCounts {
    std::size_t files;
    std::size_t mappings;
    std::size_t views;
    std::size_t heapBlocks;
};

KernelCounts kernelCounts();
// The next HeapAlloc returns null.
void failNextHeapAlloc();
// The next CreateFileMappingA returns null.
void failNextMapping();
// The next MapViewOfFileEx returns null.
void failNextView();
// Closes every file and mapping, unmaps every view, frees every heap block and clears the
// faults. Every kernel handle and block from before is invalid afterwards.
void resetKernel();
