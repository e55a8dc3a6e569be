// Fork-join over knob cells: the items are cut into consecutive chunks of ceil(n / threads),
// one thread per chunk, each with its own rig built from its own copy of the calibration (a rig
// is never shared). The context (clips, mode, targets) is read by every worker and written by
// none, so there are no locks. Results come back in item order whatever order the threads end in.
//
// A worker that throws (out of memory while rendering, say) ends the whole call with its message
// once every thread has been joined; the tools print it as their error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "calibrate/rig.hpp"

namespace calibrate {

struct Chunk {
    size_t begin, end;
    bool operator==(const Chunk&) const = default;
};

// Consecutive chunks of ceil(n / threads) items, the last one possibly shorter.
std::vector<Chunk> chunks(size_t items, size_t threads);

// The number of online processors, or 1 when the system cannot tell.
size_t online_processors();

// work(rig, context, item) -> float for each item, spread over `threads` workers.
template <class Item, class Context, class Work>
std::variant<std::vector<float>, std::string> parallel(std::span<const Item> items, float rate,
                                                       const dsp::calibration::Calibration& calibration,
                                                       const Context& context, Work work,
                                                       size_t threads = online_processors()) {
    struct Worker {
        std::vector<float> results;
        std::string failure;
        bool failed = false;
    };
    const auto parts = chunks(items.size(), threads);
    std::vector<Worker> workers(parts.size());
    {
        std::vector<std::jthread> running;
        running.reserve(parts.size());
        for (size_t w = 0; w < parts.size(); ++w) {
            running.emplace_back([&, w] {
                Worker& me = workers[w];
                try {
                    const dsp::calibration::Calibration own = calibration;
                    Rig rig(own, rate);
                    for (size_t i = parts[w].begin; i < parts[w].end; ++i)
                        me.results.push_back(work(rig, context, items[i]));
                } catch (const std::exception& e) {
                    me.failed = true;
                    me.failure = e.what();
                }
            });
        }
    }  // joined here, in chunk order
    std::vector<float> out;
    out.reserve(items.size());
    for (Worker& w : workers) {
        if (w.failed) return std::move(w.failure);
        out.insert(out.end(), w.results.begin(), w.results.end());
    }
    return out;
}

}  // namespace calibrate
