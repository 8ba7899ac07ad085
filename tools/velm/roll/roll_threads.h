// The roll's analysis spread over the machine's cores: each piece of work writes only its own
// result, so what comes out is the same on any number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

inline std::uint32_t rollWorkers() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
}

// Runs task(context) on up to helpers of the kept helper threads while this thread runs it too,
// and returns when every helper that took it has finished. The helpers stay for the next call:
// starting and ending a thread for each took about a millisecond for the machine's cores, most
// of it mapping and unmapping their stacks. Calls from several threads take turns; a task must
// not call it again.
void runOnHelpers(std::size_t helpers, void (*task)(void*), void* context);

// Calls work(i) for every i below count, on up to rollWorkers() threads, this one among them.
template <typename Work> void forEachIndex(std::size_t count, Work&& work) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    const std::size_t threads = std::min<std::size_t>(rollWorkers(), count);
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
