// The helper threads of the roll's analysis, started when first wanted and kept until the program
// ends, each waiting for the next task.
#include "tools/velm/roll/roll_threads.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

struct HelperPool {
    std::mutex turns; // one call at a time
    std::mutex lock;  // guards what follows
    std::condition_variable wake;
    std::condition_variable finished;
    std::vector<std::thread> threads;
    std::uint64_t generation = 0; // counts the tasks handed out
    void (*task)(void*) = nullptr;
    void* context = nullptr;
    std::size_t open = 0; // helpers the task may still take
    std::size_t busy = 0; // helpers that took it and have not finished
};

// Never freed: the helpers wait on it until the process ends.
HelperPool& helperPool() {
    static HelperPool* pool = new HelperPool;
    return *pool;
}

// seen is the generation before the task the helper is started for, which it takes too.
void helpLoop(HelperPool& pool, std::uint64_t seen) {
    std::unique_lock<std::mutex> guard(pool.lock);
    while (true) {
        pool.wake.wait(guard, [&] { return pool.generation != seen; });
        seen = pool.generation;
        if (pool.open == 0) {
            continue;
        }
        --pool.open;
        ++pool.busy;
        void (*task)(void*) = pool.task;
        void* context = pool.context;
        guard.unlock();
        task(context);
        guard.lock();
        if (--pool.busy == 0) {
            pool.finished.notify_all();
        }
    }
}

} // namespace

void runOnHelpers(std::size_t helpers, void (*task)(void*), void* context) {
    HelperPool& pool = helperPool();
    std::lock_guard<std::mutex> turn(pool.turns);
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        while (pool.threads.size() < helpers) {
            pool.threads.emplace_back(helpLoop, std::ref(pool), pool.generation);
            pool.threads.back().detach();
        }
        pool.task = task;
        pool.context = context;
        pool.open = helpers;
        ++pool.generation;
    }
    pool.wake.notify_all();
    task(context);
    // The task is done with once this thread's share returns: helpers that have not taken it by
    // now would find nothing left to do.
    std::unique_lock<std::mutex> guard(pool.lock);
    pool.open = 0;
    pool.finished.wait(guard, [&] { return pool.busy == 0; });
}
