#include "dsp/convolver.hpp"

#include <algorithm>
#include <cstring>

#include "dsp/sliding_dot.hpp"
#include "dsp/vector_lanes.hpp"
#include "dsp/wider_vectors.hpp"
#include "norve/core/fail.hpp"

namespace dsp::convolver {

size_t far_start(size_t b) { return 2 * b <= FAR_SIZE ? 2 * FAR_SIZE : SIZE_MAX; }

namespace {

// Spectra of consecutive chunks of `size` taps from `from` on, each zero-padded to 2 x size,
// stored as [re bins][im bins] per chunk, each part padded with zeros to spectrum_stride().
std::vector<float> chunk_spectra(std::span<const float> taps, size_t from, size_t size, size_t count) {
    const size_t bins = spectrum_stride(size + 1);
    std::vector<float> spectra(count * 2 * bins);
    if (count == 0) return spectra;
    fft::RealFft<float> fft(2 * size);
    std::vector<float> chunk(2 * size);
    for (size_t l = 0; l < count; ++l) {
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        const size_t start = from + l * size;
        const size_t n = std::min(size, taps.size() - start);
        std::copy_n(taps.data() + start, n, chunk.begin());
        float* re = spectra.data() + l * 2 * bins;
        fft.forward_split(chunk.data(), re, re + bins);
    }
    return spectra;
}

}  // namespace

Response::Response(std::span<const float> taps, size_t b) : b_(b), head_(b, 0.0f) {
    const size_t far = far_start(b);
    const size_t near_taps = std::min(taps.size(), far);
    partitions_ = (near_taps + b - 1) / b;
    spectra_ = chunk_spectra(taps.first(near_taps), 0, b, partitions_);
    if (taps.size() > far) {
        far_partitions_ = (taps.size() - far + FAR_SIZE - 1) / FAR_SIZE;
        far_spectra_ = chunk_spectra(taps, far, FAR_SIZE, far_partitions_);
    }
    for (size_t k = 0; k < std::min(b, taps.size()); ++k) head_[b - 1 - k] = taps[k];
}

Convolver::Convolver(size_t b, size_t p, VectorLevel level)
    : b_(b),
      stride_(spectrum_stride(b + 1)),
      level_(std::min(level, widest_vector_level())),
      room_(std::max<size_t>(p, 1)),
      near_length_(std::max<size_t>(std::min(p, far_start(b) / b), 1)),
      fft_(2 * b, level_),
      window_(2 * b),
      delay_re_(near_length_ * stride_),
      delay_im_(near_length_ * stride_),
      acc_re_(stride_),
      acc_im_(stride_),
      time_(2 * b),
      block_out_(b),
      incoming_out_(b),
      current_tail_(b),
      incoming_tail_(b),
      head_out_(b),
      incoming_head_out_(b) {
    if (fft_.size() != 2 * b_ || fft_.bins() != b_ + 1) norve_core::fail("planned sizes match");
    const size_t room = room_ * b;
    if (far_start(b) != SIZE_MAX && room > far_start(b)) {
        Far& f = far_;
        f.partitions = (room - far_start(b) + FAR_SIZE - 1) / FAR_SIZE;
        f.ring = f.partitions + 1;
        f.ticks = FAR_SIZE / b;
        f.level = level_;
        f.fft = fft::RealFft<float>(2 * FAR_SIZE, level_);
        if (f.fft.size() != 2 * FAR_SIZE || f.fft.bins() != FAR_SIZE + 1) norve_core::fail("planned sizes match");
        f.window = Buffer(2 * FAR_SIZE);
        f.delay_re.resize(f.ring * FAR_STRIDE);
        f.delay_im.resize(f.ring * FAR_STRIDE);
        for (size_t w = 0; w < 2; ++w) {
            f.acc_re[w] = Buffer(FAR_STRIDE);
            f.acc_im[w] = Buffer(FAR_STRIDE);
            f.out[w] = Buffer(FAR_SIZE);
        }
        f.time = Buffer(2 * FAR_SIZE);
    }
}

void Convolver::set_response(std::shared_ptr<const Response> response) {
    if ((fill_ == 0 && history_ == 0) || !(current_ || incoming_)) {
        pending_.reset();
        make_current(std::move(response));
    } else {
        pending_ = std::move(response);
    }
}

void Convolver::reset() {
    std::fill(window_.begin(), window_.end(), 0.0f);
    fill_ = 0;
    history_ = 0;
    if (incoming_) current_ = std::move(incoming_);
    if (pending_) current_ = std::move(pending_);
    clear_far();
}

void Convolver::visit_buffers(BufferVisitor& visit) {
    fft_.visit_buffers(visit);
    for (Buffer* b : {&window_, &delay_re_, &delay_im_}) visit(b->data(), b->size());
    Far& f = far_;
    f.fft.visit_buffers(visit);
    for (Buffer* b : {&f.window, &f.delay_re, &f.delay_im, &f.acc_re[0], &f.acc_re[1], &f.acc_im[0], &f.acc_im[1],
                      &f.time, &f.out[0], &f.out[1]})
        visit(b->data(), b->size());
}

void Convolver::clear_far() {
    Far& f = far_;
    if (f.partitions == 0) return;
    std::fill(f.window.begin(), f.window.end(), 0.0f);
    f.silence_out(0);
    f.silence_out(1);
    f.tick = 0;
    f.history = 0;
    f.clear_sum(0);  // with no history the current response's sum is empty
}

bool Convolver::plays_like(const Convolver& other) const {
    return current_ && current_ == other.current_ && current_->far_partitions() == 0 && !incoming_ && !pending_ &&
           !other.incoming_ && !other.pending_ && b_ == other.b_ &&
           near_length_ == other.near_length_ && far_.partitions == other.far_.partitions;
}

void Convolver::follow(const Convolver& leader) {
    if (b_ != leader.b_ || near_length_ != leader.near_length_ || far_.partitions != leader.far_.partitions)
        return;
    std::copy(leader.window_.begin(), leader.window_.end(), window_.begin());
    std::copy(leader.current_tail_.begin(), leader.current_tail_.end(), current_tail_.begin());
    fill_ = leader.fill_;
    head_index_ = leader.head_index_;
    const size_t reach = current_ ? std::max<size_t>(current_->partitions(), 1) : 1;
    history_ = std::min(leader.history_, reach);
    // The newest `history_` spectra end at the head index; the ring may wrap once.
    const size_t bins = stride_;
    const size_t oldest = (near_length_ + head_index_ + 1 - history_) % near_length_;
    const size_t first = std::min(history_, near_length_ - oldest);
    for (auto [to, from] : {std::pair{&delay_re_, &leader.delay_re_}, std::pair{&delay_im_, &leader.delay_im_}}) {
        std::copy_n(from->begin() + oldest * bins, first * bins, to->begin() + oldest * bins);
        std::copy_n(from->begin(), (history_ - first) * bins, to->begin());
    }
    // The far part keeps the leader's period position and input; its past spectra are not
    // copied (the shared response has none to play), so its history starts again here.
    Far& f = far_;
    if (f.partitions > 0) {
        const Far& g = leader.far_;
        std::copy(g.window.begin(), g.window.end(), f.window.begin());
        f.tick = g.tick;
        f.head = g.head;
        f.history = 0;
        f.silence_out(0);
        f.silence_out(1);
        f.clear_sum(0);
    }
}

void Convolver::push_input() {
    head_index_ = (head_index_ + 1) % near_length_;
    history_ = std::min(near_length_, history_ + 1);
    fft_.forward_split(window_.data(), delay_re_.data() + head_index_ * stride_, delay_im_.data() + head_index_ * stride_);
    std::copy(window_.begin() + b_, window_.end(), window_.begin());
}

namespace {

// The products summed over partitions first..end-1 into acc: partition l (its spectrum at
// spectra + (l - first) * 2 * stride, imaginary parts `stride` after the real ones) meets the
// input spectrum in ring slot `newest` minus (l - first), wrapping (the ring holds at least
// end - first spectra). The sum starts from +0 (near part) or from acc itself (far part).
// A chunk of bins is summed over every partition in registers before it is stored, instead
// of the whole accumulator being read and written once per partition; each bin still adds its
// products in partition order, so every sum is the same to the bit. Bins are computed in whole
// vectors up to the padded stride (the padding holds zeros and its sums are not read).
using lanes::Lanes;
using lanes::load;
using lanes::store;

struct Sum {
    float* acc_re;
    float* acc_im;
    bool from_acc;
    const float* spectra;
    size_t first, end;
    const float* delay_re;
    const float* delay_im;
    size_t newest, ring, stride;
};

// Partition sums of bins k0 .. k0 + K - 1 in vectors of K lanes, v of them.
template <size_t K>
struct Part {
    typename Lanes<K>::V re, im;
};

template <size_t K>
[[gnu::always_inline]] inline void start(const Sum& s, Part<K>& p, size_t k0) {
    if (s.from_acc) {
        load(p.re, s.acc_re + k0), load(p.im, s.acc_im + k0);
    } else {
        p.re = typename Lanes<K>::V{}, p.im = typename Lanes<K>::V{};
    }
}
template <size_t K>
[[gnu::always_inline]] inline void add(Part<K>& p, const float* a_re, const float* a_im, const float* b_re,
                                       const float* b_im) {
    typename Lanes<K>::V ar, ai, br, bi;
    load(ar, a_re), load(ai, a_im), load(br, b_re), load(bi, b_im);
    p.re += ar * br - ai * bi;
    p.im += ar * bi + ai * br;
}

// N vectors of L bins from bin k0, then (T > 0) one of T bins.
template <size_t L, size_t N, size_t T>
[[gnu::always_inline]] inline void sum_chunk(const Sum& s, size_t k0) {
    Part<L> part[N > 0 ? N : 1];
    Part<(T > 0 ? T : 4)> tail;
    constexpr size_t at_tail = N * L;
    for (size_t v = 0; v < N; ++v) start(s, part[v], k0 + v * L);
    if constexpr (T > 0) start(s, tail, k0 + at_tail);
    const float* a = s.spectra + k0;
    for (size_t l = s.first, slot = s.newest; l < s.end; ++l, slot = slot == 0 ? s.ring - 1 : slot - 1) {
        const float* a_re = a;
        const float* a_im = a + s.stride;
        const float* b_re = s.delay_re + slot * s.stride + k0;
        const float* b_im = s.delay_im + slot * s.stride + k0;
        for (size_t v = 0; v < N; ++v) add(part[v], a_re + v * L, a_im + v * L, b_re + v * L, b_im + v * L);
        if constexpr (T > 0) add(tail, a_re + at_tail, a_im + at_tail, b_re + at_tail, b_im + at_tail);
        a += 2 * s.stride;
    }
    for (size_t v = 0; v < N; ++v) store(s.acc_re + k0 + v * L, part[v].re), store(s.acc_im + k0 + v * L, part[v].im);
    if constexpr (T > 0) store(s.acc_re + k0 + at_tail, tail.re), store(s.acc_im + k0 + at_tail, tail.im);
}

// The last `count` (0..N) whole vectors from bin k0 with the tail of T bins, as one chunk.
template <size_t L, size_t N, size_t T>
[[gnu::always_inline]] inline void sum_last(const Sum& s, size_t k0, size_t count) {
    if constexpr (N > 0) {
        if (count < N) return sum_last<L, N - 1, T>(s, k0, count);
    }
    if constexpr (N > 0 || T > 0) sum_chunk<L, N, T>(s, k0);
}

// Chunks of C vectors; the last takes up to C + 1 and the bins past the last whole vector in
// the narrowest vector that holds them, so no short chain of one vector trails behind and
// little of the padding is summed.
template <size_t L, size_t C>
[[gnu::always_inline]] inline void sum_partitions(const Sum& s, size_t bins) {
    const size_t whole = bins / L, rest = bins % L;
    size_t v = 0;
    for (; whole - v > C + 1; v += C) sum_chunk<L, C, 0>(s, v * L);
    if (rest == 0) return sum_last<L, C + 1, 0>(s, v * L, whole - v);
    if (rest <= 4) return sum_last<L, C + 1, 4>(s, v * L, whole - v);
    if constexpr (L >= 16) {
        if (rest <= 8) return sum_last<L, C + 1, 8>(s, v * L, whole - v);
    }
    sum_last<L, C + 1, L>(s, v * L, whole - v);
}

// Accumulators per level: as many as leave registers for the operands.
void sum_partitions_plain(const Sum& s, size_t bins) { sum_partitions<4, 4>(s, bins); }
[[gnu::target("avx2")]] void sum_partitions_avx2(const Sum& s, size_t bins) { sum_partitions<8, 4>(s, bins); }
[[gnu::target("avx512f")]] void sum_partitions_avx512(const Sum& s, size_t bins) { sum_partitions<16, 4>(s, bins); }

constexpr void (*SUM_BY_LEVEL[])(const Sum&, size_t) = {sum_partitions_plain, sum_partitions_avx2,
                                                         sum_partitions_avx512};

}  // namespace

size_t spectrum_stride(size_t bins) { return (bins + 15) / 16 * 16; }

void Convolver::multiply(const Response& response, size_t skip) {
    const size_t end = std::min({history_ + skip, near_length_, response.partitions()});
    // No partition: the sums are zeros, and a response without any has no spectrum to point at.
    const Sum sum{acc_re_.data(), acc_im_.data(), false, end > skip ? response.re(skip) : nullptr, skip, std::max(skip, end),
                  delay_re_.data(), delay_im_.data(), head_index_, near_length_, stride_};
    SUM_BY_LEVEL[size_t(level_)](sum, b_ + 1);
    acc_im_[0] = 0.0f;
    acc_im_[b_] = 0.0f;
}

// The second half of the inverse transform of the accumulator: the contribution to each
// sample of the current block. (Our inverse transform is already scaled by 1/2B.)
void Convolver::inverse_into(float* target) {
    fft_.inverse_split(acc_re_.data(), acc_im_.data(), time_.data());
    std::copy(time_.begin() + b_, time_.end(), target);
}

// Adds the far part's output for this block (which: 0 current, 1 fading in).
void Convolver::add_far(float* target, const Response& response, size_t which) const {
    if (!plays_far(response)) return;
    const float* from = far_.out[which].data() + far_.tick * b_;
    for (size_t i = 0; i < b_; ++i) target[i] += from[i];
}

void Convolver::Far::accumulate(size_t w, const Response& response, size_t from, size_t to, size_t newest) {
    if (from >= to) return;
    const Sum sum{acc_re[w].data(), acc_im[w].data(), true, response.far_re(from), from, to, delay_re.data(),
                  delay_im.data(), (ring + newest - from) % ring, ring, FAR_STRIDE};
    SUM_BY_LEVEL[size_t(level)](sum, FAR_SIZE + 1);
}

void Convolver::Far::emit(size_t w) {
    acc_im[w][0] = 0.0f;
    acc_im[w][FAR_SIZE] = 0.0f;
    fft.inverse_split(acc_re[w].data(), acc_im[w].data(), time.data());
    std::copy(time.begin() + FAR_SIZE, time.end(), out[w].begin());
    out_silent[w] = false;
    clear_sum(w);
}

// The output of far partition j for this period comes from the spectrum of the periods two
// and three back, one older than the newest kept (head). The ring holds one spectrum more
// than the room, so the oldest one the room reaches is still there.
void Convolver::prime(const Response& response) {
    if (!plays_far(response)) return;
    Far& f = far_;
    const size_t count = std::min({f.history > 0 ? f.history - 1 : 0, f.partitions, response.far_partitions()});
    f.clear_sum(1);
    if (count == 0) {
        f.silence_out(1);
        return;
    }
    f.accumulate(1, response, 0, count, (f.head + f.ring - 1) % f.ring);
    f.emit(1);
}

// A response with far partitions takes the slot prime() prepared; one without plays no far
// output.
void Convolver::became_current() {
    Far& f = far_;
    if (f.partitions == 0) return;
    if (current_ && plays_far(*current_)) {
        std::swap(f.out[0], f.out[1]);
        std::swap(f.out_silent[0], f.out_silent[1]);
        std::swap(f.acc_re[0], f.acc_re[1]);
        std::swap(f.acc_im[0], f.acc_im[1]);
        std::swap(f.done[0], f.done[1]);
    } else {
        f.silence_out(0);
    }
}

void Convolver::make_current(std::shared_ptr<const Response> response) {
    if (response) prime(*response);
    current_ = std::move(response);
    became_current();
}

void Convolver::far_tick(const float* block) {
    Far& f = far_;
    if (f.partitions == 0) return;
    std::copy_n(block, b_, f.window.begin() + FAR_SIZE + f.tick * b_);
    const Response* r = current_ && plays_far(*current_) ? current_.get() : nullptr;

    // This block's share of the products for the next period: an even part of what is left,
    // so a response that became current within the period catches up by its end.
    if (r) {
        const size_t count = std::min({f.history, f.partitions, r->far_partitions()});
        const size_t left = f.ticks - f.tick;
        const size_t from = std::min(f.done[0], count);
        const size_t to = from + (count - from + left - 1) / left;
        f.accumulate(0, *r, from, to, f.head);
        f.done[0] = to;
    }

    if (f.tick + 1 < f.ticks) {
        ++f.tick;
        return;
    }
    // Period done: the next period's output, then this period's spectrum joins the kept ones
    // and a new sum starts.
    f.tick = 0;
    if (r) {
        f.emit(0);
    } else {
        f.silence_out(0);
    }
    f.head = (f.head + 1) % f.ring;
    f.history = std::min(f.ring, f.history + 1);
    f.fft.forward_split(f.window.data(), f.delay_re.data() + f.head * FAR_STRIDE, f.delay_im.data() + f.head * FAR_STRIDE);
    std::copy(f.window.begin() + FAR_SIZE, f.window.end(), f.window.begin());
}

void Convolver::process(float* samples, size_t n) {
    size_t done = 0;
    while (done < n) {
        const size_t remaining = n - done;
        float* p = samples + done;
        if (fill_ == 0 && remaining >= b_) {
            std::copy_n(p, b_, window_.begin() + b_);
            push_input();
            if (current_) {
                multiply(*current_, 0);
                inverse_into(block_out_.data());
                add_far(block_out_.data(), *current_, 0);
                if (pending_) {
                    std::shared_ptr<const Response> fading = std::move(pending_);
                    prime(*fading);
                    multiply(*fading, 0);
                    inverse_into(incoming_out_.data());
                    add_far(incoming_out_.data(), *fading, 1);
                    for (size_t i = 0; i < b_; ++i) {
                        const float w = static_cast<float>(i + 1) / static_cast<float>(b_);
                        block_out_[i] = incoming_out_[i] * w + (1.0f - w) * block_out_[i];
                    }
                    current_ = std::move(fading);
                    became_current();
                }
            } else {
                std::fill(block_out_.begin(), block_out_.end(), 0.0f);
                if (pending_) make_current(std::move(pending_));
            }
            std::copy(block_out_.begin(), block_out_.end(), p);
            far_tick(window_.data());  // after push_input the first half holds this block
            done += b_;
            continue;
        }

        if (fill_ == 0) {
            if (pending_) {
                incoming_ = std::move(pending_);
                prime(*incoming_);
            }
            if (current_) {
                multiply(*current_, 1);
                inverse_into(current_tail_.data());
                add_far(current_tail_.data(), *current_, 0);
            } else {
                std::fill(current_tail_.begin(), current_tail_.end(), 0.0f);
            }
            if (incoming_) {
                multiply(*incoming_, 1);
                inverse_into(incoming_tail_.data());
                add_far(incoming_tail_.data(), *incoming_, 1);
            }
        }
        // Every output of this run needs only inputs up to its own, so the run's inputs go
        // into the window first and the head sums of its outputs are computed side by side.
        const size_t count = std::min(remaining, b_ - fill_);
        const size_t first = fill_;
        std::copy_n(p, count, window_.begin() + b_ + first);
        fill_ = first + count;
        if (current_) sliding_dot(current_->head(), b_, window_.data() + first + 1, head_out_.data(), count);
        if (incoming_) sliding_dot(incoming_->head(), b_, window_.data() + first + 1, incoming_head_out_.data(), count);
        for (size_t j = 0; j < count; ++j) {
            const size_t i = first + j;
            float y = current_ ? head_out_[j] + current_tail_[i] : 0.0f;
            if (incoming_) {
                const float w = static_cast<float>(i + 1) / static_cast<float>(b_);
                const float y_new = incoming_head_out_[j] + incoming_tail_[i];
                y = y_new * w + (1.0f - w) * y;
            }
            p[j] = y;
        }
        done += count;
        if (fill_ == b_) {
            push_input();
            fill_ = 0;
            if (incoming_) {
                current_ = std::move(incoming_);
                became_current();
            }
            far_tick(window_.data());
        }
    }
}

}  // namespace dsp::convolver
