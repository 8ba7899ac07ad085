// The roll's analysis spread over the machine's cores: each piece of work writes only its own
// result, so what comes out is the same on any number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#ifdef __linux__
#include <sched.h>
#endif

// The cores this process may run on (taskset and cgroups included, where the system says).
inline std::uint32_t rollWorkers() {
    static const std::uint32_t workers = [] {
        std::uint32_t cores = std::thread::hardware_concurrency();
#ifdef __linux__
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            cores = static_cast<std::uint32_t>(CPU_COUNT(&set));
        }
#endif
        return std::clamp(cores, 1u, 64u);
    }();
    return workers;
}

// Runs task(context) on up to helpers of the kept helper threads while this thread runs it too,
// and returns when every helper that took it has finished. The helpers stay for the next call:
// starting and ending a thread for each took about a millisecond for the machine's cores, most
// of it mapping and unmapping their stacks. Calls from several threads take turns; a task must
// not call it again.
void runOnHelpers(std::size_t helpers, void (*task)(void*), void* context);

// Calls work(i) for every i below count, on up to rollWorkers() threads (or most, if fewer),
// this one among them.
template <typename Work>
void forEachIndex(std::size_t count, Work&& work, std::size_t most = SIZE_MAX) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    const std::size_t threads = std::min<std::size_t>({rollWorkers(), count, most});
    if (threads <= 1) {
        worker();
        return;
    }
    runOnHelpers(
        threads - 1, [](void* context) { (*static_cast<decltype(worker)*>(context))(); }, &worker);
}

constexpr std::size_t blockCount(std::size_t count, std::size_t blockSize) {
    return (count + blockSize - 1) / blockSize;
}

// Calls work(block, first, last) for each block [first, last) of blockSize indices that covers
// count, on threads as forEachIndex does.
template <typename Work> void forEachBlock(std::size_t count, std::size_t blockSize, Work&& work) {
    forEachIndex(blockCount(count, blockSize), [&](std::size_t block) {
        work(block, block * blockSize, std::min(count, (block + 1) * blockSize));
    });
}
