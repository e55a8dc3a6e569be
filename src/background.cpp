#include "background.hpp"

#include <pthread.h>

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "pin.hpp"

namespace background {

namespace {

constexpr size_t THREAD_NAME_BYTES = 15;  // what Linux keeps of a thread's name

struct Listed {
    std::jthread thread;
    std::atomic<bool> finished{false};  // set by the body's thread as its last step
};

class List;
std::atomic<List*> existing{nullptr};

class List {
public:
    List() { existing.store(this, std::memory_order_release); }
    ~List() {
        existing.store(nullptr, std::memory_order_release);
        stop_all();
    }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    std::error_code start(std::string name, std::function<void(std::stop_token)> body) {
        const std::lock_guard guard(lock_);
        // Threads that have ended are joined here, so the list stays as short as what runs.
        std::erase_if(threads_, [](const Listed& listed) { return listed.finished.load(std::memory_order_acquire); });
        Listed& listed = threads_.emplace_back();
        try {
            listed.thread = std::jthread(
                [&finished = listed.finished, name = std::move(name), body = std::move(body)](std::stop_token stop) mutable {
                    ::pthread_setname_np(::pthread_self(), name.c_str());
                    body(std::move(stop));
                    body = nullptr;  // what the body holds is released on its own thread
                    finished.store(true, std::memory_order_release);
                });
        } catch (const std::system_error& e) {
            threads_.pop_back();
            return e.code();
        }
        return {};
    }

    void stop_all() {
        std::list<Listed> stopping;
        {
            const std::lock_guard guard(lock_);
            stopping.splice(stopping.end(), threads_);
        }
        // Every stop first, so that all of them wind down together; then each is joined.
        for (Listed& listed : stopping) listed.thread.request_stop();
        stopping.clear();
    }

private:
    std::mutex lock_;
    std::list<Listed> threads_;  // nodes stay put: a running body's flag is in one
};

List& list() {
    static List threads;
    return threads;
}

}  // namespace

std::error_code start(const char* name, std::function<void(std::stop_token)> body) {
    pin::keep_loaded();
    return list().start(std::string(name).substr(0, THREAD_NAME_BYTES), std::move(body));
}

void stop_all() {
    if (List* threads = existing.load(std::memory_order_acquire)) threads->stop_all();
}

}  // namespace background
