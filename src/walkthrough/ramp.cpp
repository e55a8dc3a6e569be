/*
 * Works out the values of gliding parameters at a sample position. build_ramp reads forward from
 * one param event, collects the legs that join on to it and decides whether they form one sweep or
 * stay apart. value_at evaluates a finished ramp from the position alone, with no running state.
 * apply_ramps writes those values to the parameters and erases finished ramps from the shared map,
 * while next_ramp_end finds the next sample at which one ends.
 */
#include "walkthrough/ramp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "params.hpp"

namespace walkthrough {

namespace {

constexpr uint64_t TICKS_PER_SECOND = 60;

// Whether the event at j continues a chain whose last breakpoint is `last`.
bool continues(const Action::Param& p, std::pair<double, double> last, double time) {
    return p.end && p.end_value && p.value == last.second && std::abs(time - last.first) <= 1e-9;
}

// A chain that turns (no flat leg, some leg against its predecessor) is swept as one motion.
bool turns(const std::vector<std::pair<double, double>>& points) {
    if (points.size() < 3) return false;
    double previous = 0;
    bool turned = false;
    for (size_t j = 1; j < points.size(); ++j) {
        const double step = points[j].second - points[j - 1].second;
        // One flat leg refuses the whole chain. A chain accepted here therefore has a total
        // distance above zero, which build_ramp divides by.
        if (step == 0) return false;
        if (j > 1 && std::signbit(step) != std::signbit(previous)) turned = true;
        previous = step;
    }
    return turned;
}

}  // namespace

uint64_t saturate(double value) {
    // The negated test also sends NaN to 0; casting NaN, or a value of 2^64 or more, to an integer
    // would be undefined.
    if (!(value > 0)) return 0;
    if (value >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

uint64_t position_of(double time, double rate) { return saturate(std::round(time * rate)); }

std::optional<Ramp> build_ramp(std::span<const Cue> events, size_t index) {
    const auto* first = std::get_if<Action::Param>(&events[index].action.kind);
    if (!first || !first->end || !first->end_value) return std::nullopt;
    Ramp ramp;
    ramp.id = first->id;
    ramp.start_value = first->value;
    ramp.breakpoints = {{events[index].time, first->value}, {*first->end, *first->end_value}};
    for (size_t j = index + 1; j < events.size(); ++j) {
        const auto& kind = events[j].action.kind;
        if (std::holds_alternative<Action::Press>(kind) || std::holds_alternative<Action::Release>(kind)) break;
        const auto* p = std::get_if<Action::Param>(&kind);
        if (!p || p->id != ramp.id) continue;
        // Events on other parameters are passed over, but the first one on this parameter that
        // does not join on ends the search.
        if (!continues(*p, ramp.breakpoints.back(), events[j].time)) break;
        ramp.breakpoints.emplace_back(*p->end, *p->end_value);
        ramp.merged.push_back(j);
    }
    auto& points = ramp.breakpoints;
    if (turns(points)) {
        // Each inner breakpoint moves to where the distance travelled so far puts it, so the
        // sweep keeps one speed profile across its turns.
        double total = 0;
        for (size_t j = 1; j < points.size(); ++j) total += std::abs(points[j].second - points[j - 1].second);
        const double t0 = points.front().first, span = points.back().first - t0;
        double travelled = 0;
        for (size_t j = 1; j + 1 < points.size(); ++j) {
            // Points (0 s, 0), (1 s, 5), (4 s, 0) give total 10 and span 4, so the middle one
            // moves from 1 s to 4 * 5 / 10 = 2 s.
            travelled += std::abs(points[j].second - points[j - 1].second);
            points[j].first = t0 + span * travelled / total;
        }
        ramp.smooth = true;
    } else {
        points.resize(2);
        ramp.merged.clear();
        ramp.smooth = false;
    }
    ramp.end_time = points.back().first;
    return ramp;
}

double Ramp::value_at(uint64_t position, uint32_t rate) const {
    // Tested before quantizing, because the last tick may lie before end_time and would give a
    // value short of the end.
    if (end_time <= static_cast<double>(position) / rate) return breakpoints.back().second;
    const auto tick = static_cast<uint64_t>(static_cast<unsigned __int128>(position) * TICKS_PER_SECOND / rate);
    const double tq = static_cast<double>(tick) / TICKS_PER_SECOND;
    size_t segment = 0;
    for (size_t j = 0; j + 1 < breakpoints.size(); ++j)
        if (breakpoints[j].first <= tq) segment = j;
    const auto [t0, v0] = breakpoints[segment];
    const auto [t1, v1] = breakpoints[segment + 1];
    // The tick can precede the first breakpoint, since it is rounded down; the clamp then holds
    // the start value.
    const double u = std::clamp((tq - t0) / (t1 - t0), 0.0, 1.0);
    double eased;
    if (smooth) eased = (1.0 - std::cos(std::numbers::pi * u)) / 2.0;
    else eased = u >= 1.0 ? 1.0 : 1.0 - (1.0 + 3.0 * u) * std::pow(1.0 - u, 3);
    return v0 + (v1 - v0) * eased;
}

void apply_ramps(Ramps& ramps, params::ProParams& params, uint64_t position, uint32_t rate, double t) {
    for (auto it = ramps.begin(); it != ramps.end();) {
        // Written before the erase below, so a ramp that ends now still delivers its last value.
        params.set_plain(it->first, it->second.value_at(position, rate));
        if (it->second.end_time <= t) it = ramps.erase(it);
        else ++it;
    }
}

std::optional<uint64_t> next_ramp_end(const Ramps& ramps, uint32_t rate, uint64_t position) {
    std::optional<uint64_t> next;
    for (const auto& [id, ramp] : ramps) {
        const uint64_t end = position_of(ramp.end_time, rate);
        if (end > position && (!next || end < *next)) next = end;
    }
    return next;
}

}  // namespace walkthrough
