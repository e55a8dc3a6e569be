#include "dsp/prepare.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "dsp/irs.hpp"

namespace dsp::prepare {

std::shared_ptr<const convolver::Response> Job::build() const {
    std::vector<float> taps;
    if (kind == Kind::User && impulse && impulse->samples) {
        taps = irs::user_response(*impulse->samples, impulse->channels, side,
                                  static_cast<float>(impulse->sample_rate), sample_rate);
    } else {
        taps = irs::model_response(speaker, microphone, size, position, distance, tilt, sample_rate);
    }
    return std::make_shared<const convolver::Response>(taps, partition);
}

bool same_response(const Job& a, const Job& b) {
    if (a.partition != b.partition || a.sample_rate != b.sample_rate) return false;
    // What build() reads: a user job without samples falls back to the model fields.
    auto user = [](const Job& j) { return j.kind == Job::Kind::User && j.impulse && j.impulse->samples; };
    if (user(a) != user(b)) return false;
    if (user(a)) {
        // The channel taken is min(side, channels - 1): both sides of a mono file match.
        if (a.impulse != b.impulse) return false;
        const uint32_t top = std::max<uint32_t>(a.impulse->channels, 1) - 1;
        return std::min(a.side, top) == std::min(b.side, top);
    }
    return a.speaker == b.speaker && a.microphone == b.microphone && a.size == b.size && a.position == b.position &&
           a.distance == b.distance && a.tilt == b.tilt;
}

BuiltHere BuildInOrder::build(const Job& job) {
    if (last && last_response && same_response(*last, job)) return {last_response, false};
    last = job;
    last_response = job.build();
    return {last_response, true};
}

bool ImpulseRing::push(ImpulsePtr& impulse) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) >= CAPACITY) return false;
    slots_[tail % CAPACITY] = std::move(impulse);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

bool ImpulseRing::has_room(size_t count) const {
    return tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire) + count <= CAPACITY;
}

void ImpulseRing::drain(std::vector<ImpulsePtr>& out) {
    size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    for (; head != tail; ++head) {
        out.push_back(std::move(slots_[head % CAPACITY]));
        head_.store(head + 1, std::memory_order_release);
    }
}

namespace {

// Releases every held reference that nobody else holds any more.
template <class T>
void release_unshared(std::vector<std::shared_ptr<T>>& held) {
    std::erase_if(held, [](const std::shared_ptr<T>& p) { return !p || p.use_count() < 2; });
}

// Builds one side's pending job, if there is one; true when there was. Both sides usually
// ask for the same cabinet one after the other: the builder hands the second the first one's
// response, so both convolvers play one object (and the engine may run one of them).
bool build_side(Shared& shared, uint32_t side, BuildInOrder& builder, std::vector<ResponsePtr>& responses,
                std::vector<ImpulsePtr>& impulses) {
    std::optional<Job> job;
    {
        std::lock_guard guard(shared.pending_lock[side]);
        job = std::exchange(shared.pending[side], std::nullopt);
    }
    if (!job) return false;
    auto [response, fresh] = builder.build(*job);
    if (fresh) responses.push_back(response);
    if (job->kind == Job::Kind::User && job->impulse) impulses.push_back(job->impulse);
    std::optional<Built> stale;
    {
        std::lock_guard guard(shared.ready_lock[side]);
        stale = std::exchange(shared.ready[side], Built{job->generation, std::move(response)});
    }
    return true;
}

}  // namespace

void worker_loop(std::shared_ptr<Shared> shared) {
    std::vector<ResponsePtr> responses;
    std::vector<ImpulsePtr> impulses;
    BuildInOrder builder;
    while (!shared->stop.load(std::memory_order_acquire)) {
        {
            std::lock_guard guard(shared->retire_lock);
            for (auto& [response, impulse] : shared->retire) {
                responses.push_back(std::move(response));
                if (impulse) impulses.push_back(std::move(impulse));
            }
            shared->retire.clear();
        }
        shared->returned.drain(impulses);
        release_unshared(responses);
        release_unshared(impulses);
        if (shared->stop.load(std::memory_order_acquire)) break;

        bool built = build_side(*shared, 0, builder, responses, impulses);
        if (shared->stop.load(std::memory_order_acquire)) break;
        built = build_side(*shared, 1, builder, responses, impulses) || built;
        if (!built) {
            // Idle: the builder lets go of the last response, so it can be released.
            builder = {};
            std::unique_lock lock(shared->idle_lock);
            shared->idle.wait_for(lock, std::chrono::milliseconds(5),
                                  [&] { return shared->stop.load(std::memory_order_acquire); });
        }
    }
    builder = {};
    responses.clear();
    impulses.clear();
}

Preparer::Preparer() : shared_(std::make_shared<Shared>()) {
    // Room for the retire list, so adopting rarely grows it.
    shared_->retire.reserve(8);
    try {
        worker_ = std::thread([shared = shared_]() mutable {
            pthread_setname_np(pthread_self(), THREAD_NAME);
            worker_loop(std::move(shared));
        });
    } catch (const std::system_error&) {
        // No worker: paths keep the responses built at reset.
    }
}

Preparer::~Preparer() {
    {
        const std::lock_guard guard(shared_->idle_lock);
        shared_->stop.store(true, std::memory_order_release);
    }
    shared_->idle.notify_one();
    if (worker_.joinable()) worker_.join();
    // Whatever the audio side gave back after the worker's last pass is released here.
    std::vector<ImpulsePtr> rest;
    shared_->returned.drain(rest);
}

bool Preparer::submit(uint32_t side, Job&& job) {
    std::unique_lock guard(shared_->pending_lock[side], std::try_to_lock);
    if (!guard.owns_lock()) return false;
    shared_->pending[side] = std::move(job);
    return true;
}

std::optional<Built> Preparer::take(uint32_t side) {
    std::unique_lock guard(shared_->ready_lock[side], std::try_to_lock);
    if (!guard.owns_lock()) return std::nullopt;
    return std::exchange(shared_->ready[side], std::nullopt);
}

bool Preparer::give_back(ImpulsePtr& impulse) {
    if (!impulse) return true;
    if (!has_worker()) {
        impulse.reset();
        return true;
    }
    return shared_->returned.push(impulse);
}

bool Preparer::can_give_back(size_t count) const { return !has_worker() || shared_->returned.has_room(count); }

void Preparer::adopt(const ResponsePtr& response, const Job& job) {
    if (!has_worker()) return;
    std::lock_guard guard(shared_->retire_lock);
    shared_->retire.emplace_back(response, job.kind == Job::Kind::User ? job.impulse : nullptr);
}

}  // namespace dsp::prepare
