// Channel: a queue that worker threads fill and the editor loop drains. The loop owns no
// thread of its own; it takes whatever has arrived each time it runs (see Subscription).
// Any thread may send; draining belongs to the loop's thread. Sending never waits for the
// loop, only for the queue's short lock.
#pragma once

#include <mutex>
#include <vector>

namespace norve_gui {

template <class T>
class Channel {
public:
    void send(T value) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(value));
    }
    // Everything sent so far, in sending order.
    std::vector<T> drain() {
        std::vector<T> out;
        std::lock_guard lock(mutex_);
        out.swap(queue_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<T> queue_;
};

}  // namespace norve_gui
