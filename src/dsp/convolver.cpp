#include "dsp/convolver.hpp"

#include <algorithm>
#include <cstring>

#include "norve/core/fail.hpp"

namespace dsp::convolver {

namespace {

// acc += a * b over n bins, split real/imaginary arrays: the loop the compiler vectorises.
void multiply_add(float* __restrict acc_re, float* __restrict acc_im, const float* __restrict a_re,
                  const float* __restrict a_im, const float* __restrict b_re, const float* __restrict b_im, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        acc_re[k] += a_re[k] * b_re[k] - a_im[k] * b_im[k];
        acc_im[k] += a_re[k] * b_im[k] + a_im[k] * b_re[k];
    }
}

}  // namespace

Response::Response(std::span<const float> taps, size_t b)
    : b_(b), partitions_((taps.size() + b - 1) / b), spectra_(partitions_ * 2 * (b + 1)), head_(b, 0.0f) {
    fft::RealFft<float> fft(2 * b);
    std::vector<float> chunk(2 * b);
    std::vector<std::complex<float>> spectrum(b + 1);
    for (size_t l = 0; l < partitions_; ++l) {
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        const size_t start = l * b;
        const size_t count = std::min(b, taps.size() - start);
        std::copy_n(taps.data() + start, count, chunk.begin());
        fft.forward(chunk.data(), spectrum.data());
        float* re = spectra_.data() + l * 2 * bins();
        float* im = re + bins();
        for (size_t k = 0; k < bins(); ++k) re[k] = spectrum[k].real(), im[k] = spectrum[k].imag();
    }
    for (size_t k = 0; k < std::min(b, taps.size()); ++k) head_[b - 1 - k] = taps[k];
}

Convolver::Convolver(size_t b, size_t p)
    : b_(b),
      delay_length_(std::max<size_t>(p, 1)),
      fft_(2 * b),
      window_(2 * b),
      delay_re_(delay_length_ * (b + 1)),
      delay_im_(delay_length_ * (b + 1)),
      acc_re_(b + 1),
      acc_im_(b + 1),
      time_(2 * b),
      block_out_(b),
      incoming_out_(b),
      current_tail_(b),
      incoming_tail_(b) {
    if (fft_.size() != 2 * b_ || fft_.bins() != b_ + 1) norve_core::fail("planned sizes match");
}

void Convolver::set_response(std::shared_ptr<const Response> response) {
    if ((fill_ == 0 && history_ == 0) || !(current_ || incoming_)) {
        current_ = std::move(response);
        pending_.reset();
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
}

bool Convolver::plays_like(const Convolver& other) const {
    return current_ && current_ == other.current_ && !incoming_ && !pending_ && !other.incoming_ &&
           !other.pending_ && b_ == other.b_ && delay_length_ == other.delay_length_;
}

void Convolver::follow(const Convolver& leader) {
    if (b_ != leader.b_ || delay_length_ != leader.delay_length_) return;
    std::copy(leader.window_.begin(), leader.window_.end(), window_.begin());
    std::copy(leader.current_tail_.begin(), leader.current_tail_.end(), current_tail_.begin());
    fill_ = leader.fill_;
    head_index_ = leader.head_index_;
    const size_t reach = current_ ? std::max<size_t>(current_->partitions(), 1) : 1;
    history_ = std::min(leader.history_, reach);
    // The newest `history_` spectra end at the head index; the ring may wrap once.
    const size_t bins = b_ + 1;
    const size_t oldest = (delay_length_ + head_index_ + 1 - history_) % delay_length_;
    const size_t first = std::min(history_, delay_length_ - oldest);
    for (auto [to, from] : {std::pair{&delay_re_, &leader.delay_re_}, std::pair{&delay_im_, &leader.delay_im_}}) {
        std::copy_n(from->begin() + oldest * bins, first * bins, to->begin() + oldest * bins);
        std::copy_n(from->begin(), (history_ - first) * bins, to->begin());
    }
}

void Convolver::push_input() {
    head_index_ = (head_index_ + 1) % delay_length_;
    history_ = std::min(delay_length_, history_ + 1);
    const size_t bins = b_ + 1;
    fft_.forward_split(window_.data(), delay_re_.data() + head_index_ * bins, delay_im_.data() + head_index_ * bins);
    std::copy(window_.begin() + b_, window_.end(), window_.begin());
}

void Convolver::multiply(const Response& response, size_t skip) {
    const size_t bins = b_ + 1;
    std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
    std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
    const size_t end = std::min({history_ + skip, delay_length_, response.partitions()});
    for (size_t l = skip; l < end; ++l) {
        const size_t slot = (delay_length_ + skip + head_index_ - l) % delay_length_;
        multiply_add(acc_re_.data(), acc_im_.data(), response.re(l), response.im(l), delay_re_.data() + slot * bins,
                     delay_im_.data() + slot * bins, bins);
    }
    acc_im_[0] = 0.0f;
    acc_im_[b_] = 0.0f;
}

// The second half of the inverse transform of the accumulator: the contribution to each
// sample of the current block. (Our inverse transform is already scaled by 1/2B.)
void Convolver::inverse_into(float* target) {
    fft_.inverse_split(acc_re_.data(), acc_im_.data(), time_.data());
    std::copy(time_.begin() + b_, time_.end(), target);
}

float Convolver::head_dot(const Response& response, size_t i) const {
    const float* head = response.head();
    const float* input = window_.data() + i + 1;
    float sum = 0.0f;
    for (size_t k = 0; k < b_; ++k) sum += head[k] * input[k];
    return sum;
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
                if (pending_) {
                    multiply(*pending_, 0);
                    inverse_into(incoming_out_.data());
                    for (size_t i = 0; i < b_; ++i) {
                        const float w = static_cast<float>(i + 1) / static_cast<float>(b_);
                        block_out_[i] = incoming_out_[i] * w + (1.0f - w) * block_out_[i];
                    }
                    current_ = std::move(pending_);
                }
            } else {
                std::fill(block_out_.begin(), block_out_.end(), 0.0f);
                if (pending_) current_ = std::move(pending_);
            }
            std::copy(block_out_.begin(), block_out_.end(), p);
            done += b_;
            continue;
        }

        if (fill_ == 0) {
            if (pending_) incoming_ = std::move(pending_);
            if (current_) {
                multiply(*current_, 1);
                inverse_into(current_tail_.data());
            } else {
                std::fill(current_tail_.begin(), current_tail_.end(), 0.0f);
            }
            if (incoming_) {
                multiply(*incoming_, 1);
                inverse_into(incoming_tail_.data());
            }
        }
        const size_t count = std::min(remaining, b_ - fill_);
        for (size_t j = 0; j < count; ++j) {
            const size_t i = fill_;
            fill_ = i + 1;
            window_[b_ + i] = p[j];
            float y = current_ ? head_dot(*current_, i) + current_tail_[i] : 0.0f;
            if (incoming_) {
                const float w = static_cast<float>(i + 1) / static_cast<float>(b_);
                const float y_new = head_dot(*incoming_, i) + incoming_tail_[i];
                y = y_new * w + (1.0f - w) * y;
            }
            p[j] = y;
        }
        done += count;
        if (fill_ == b_) {
            push_input();
            fill_ = 0;
            if (incoming_) current_ = std::move(incoming_);
        }
    }
}

}  // namespace dsp::convolver
