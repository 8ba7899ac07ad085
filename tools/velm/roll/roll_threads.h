// The roll's analysis spread over the machine's cores: each piece of work writes only its own
// result, so what comes out is the same on any number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

inline std::uint32_t rollWorkers() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
}

// Calls work(i) for every i below count, on up to rollWorkers() threads, this one among them.
template <typename Work> void forEachIndex(std::size_t count, Work&& work) {
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < std::min<std::size_t>(rollWorkers(), count); ++t) {
        helpers.emplace_back(worker);
    }
    worker();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}
