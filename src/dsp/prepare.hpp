// Cabinet response preparation: one background thread per engine ("Quorva cabinet
// preparation") that builds convolution responses from requests and hands them back to the
// audio thread, and that performs the last release of every response and user impulse the
// engine lets go of, so the audio thread never frees one.
//
// Per side there is a pending slot (the newest request) and a ready slot (the newest built
// response), each behind a mutex that the audio thread only try-locks: a busy slot is not an
// error, the engine simply tries again at the next block. Responses built by the caller
// (reset, offline rendering) are adopted through the retire list, which the worker drains and
// keeps until it holds the last reference. Impulse references the engine drops on the audio
// thread go back through a preallocated lock-free ring (give_back()), which the worker drains
// the same way.
//
// Threads: new/drop and adopt() on the host's main thread (or when rendering offline);
// submit(), take() and give_back() on the audio thread, never waiting or allocating.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/convolver.hpp"
#include "ir.hpp"

namespace dsp::prepare {

// One request; a plain value that owns a reference to the impulse of a user job.
struct Job {
    enum class Kind : uint8_t { Model = 0, User = 1 };
    Kind kind = Kind::Model;
    uint64_t speaker = 0;  // model jobs
    uint32_t side = 0;     // user jobs: 0 left, 1 right (the channel taken from the file)
    uint64_t microphone = 0;
    std::shared_ptr<const ir::Impulse> impulse;  // user jobs
    uint64_t size = 0;
    float position = 0.0f, distance = 0.0f, tilt = 0.0f;
    size_t partition = 64;  // B of the convolver that will play the response
    uint64_t generation = 0;
    float sample_rate = 48000.0f;

    // Allocates and takes far longer than a block: never on the audio thread.
    std::shared_ptr<const convolver::Response> build() const;
};

using ResponsePtr = std::shared_ptr<const convolver::Response>;
using ImpulsePtr = std::shared_ptr<const ir::Impulse>;

// True when two jobs build bit-for-bit the same response (their generations may differ).
bool same_response(const Job& a, const Job& b);

// Jobs built one after another on the caller's thread. Both paths usually sit on the same
// cabinet, and building its response takes most of a render's start-up, so a job that gives
// the previous job's response shares it instead of building a copy. `fresh` tells the caller
// whether the response is new (and so still to be adopted by the preparer, once).
struct BuiltHere {
    ResponsePtr response;
    bool fresh = false;
};
struct BuildInOrder {
    std::optional<Job> last;
    ResponsePtr last_response;
    BuiltHere build(const Job& job);
};

// Single-producer single-consumer ring of impulse references; the slots are allocated once
// and moving a shared pointer in or out allocates nothing.
class ImpulseRing {
public:
    static constexpr size_t CAPACITY = 64;

    // Producer: false (and the reference untouched) when the ring is full.
    bool push(ImpulsePtr& impulse);
    bool has_room(size_t count = 1) const;
    // Consumer: moves every waiting reference into out.
    void drain(std::vector<ImpulsePtr>& out);

private:
    std::array<ImpulsePtr, CAPACITY> slots_;
    std::atomic<size_t> head_{0};  // next to read (consumer)
    std::atomic<size_t> tail_{0};  // next to write (producer)
};

struct Built {
    uint64_t generation;
    ResponsePtr response;
};

struct Shared {
    std::array<std::mutex, 2> ready_lock;
    std::array<std::optional<Built>, 2> ready;
    std::array<std::mutex, 2> pending_lock;
    std::array<std::optional<Job>, 2> pending;
    std::mutex retire_lock;
    std::vector<std::pair<ResponsePtr, ImpulsePtr>> retire;
    ImpulseRing returned;
    std::atomic<bool> stop{false};
    // The idle worker's wait: a pause between looks at the slots, cut short when the owner
    // stops it (so ending an engine does not wait out the pause). Never used on the audio
    // thread, which only try-locks the slots.
    std::mutex idle_lock;
    std::condition_variable idle;
};

// The worker's body: builds pending jobs, publishes them and releases what only it holds.
void worker_loop(std::shared_ptr<Shared> shared);

class Preparer {
public:
    static constexpr const char* THREAD_NAME = "Quorva cabinet ";  // "Quorva cabinet preparation", cut to 15 bytes

    Preparer();  // starts the worker; without one, jobs stay unbuilt and nothing is reported
    ~Preparer();
    Preparer(const Preparer&) = delete;
    Preparer& operator=(const Preparer&) = delete;

    // Audio thread. Replaces the side's pending job; false when the slot was busy.
    bool submit(uint32_t side, Job&& job);
    // Audio thread. The side's newest built response, if one is ready and the slot free.
    std::optional<Built> take(uint32_t side);
    // Audio thread. Hands an impulse reference to the worker for release; false (and the
    // reference kept by the caller) when the ring is full. Without a worker the reference is
    // simply dropped.
    bool give_back(ImpulsePtr& impulse);
    // Whether give_back() would accept count references now.
    bool can_give_back(size_t count = 1) const;
    // Main thread (or offline rendering): keeps a response the caller built, and the job's
    // impulse, for release on the worker.
    void adopt(const ResponsePtr& response, const Job& job);

    bool has_worker() const { return worker_.joinable(); }

private:
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace dsp::prepare
