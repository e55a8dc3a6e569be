/*
 * Divides work into index ranges for worker threads and supplies their default number.
 */
#include "calibrate/parallel.hpp"

#include <unistd.h>

namespace calibrate {

std::vector<Chunk> chunks(size_t items, size_t threads) {
    std::vector<Chunk> out;
    if (items == 0) return out;
    // Rounding up can leave threads without a chunk: 5 items on 4 threads make 2, 2, 1.
    const size_t size = (items + std::max<size_t>(threads, 1) - 1) / std::max<size_t>(threads, 1);
    for (size_t begin = 0; begin < items; begin += size) out.push_back({begin, std::min(begin + size, items)});
    return out;
}

size_t online_processors() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<size_t>(n) : 1;
}

}  // namespace calibrate
