// The editor's copy of the parameter values: normalised values by id, taken from the
// parameter tree before every display tick, plus the shared tree itself.
//
// Views and faces read the copy, never the tree's atomics one by one, so one frame sees
// one consistent set of values and the frame loop can tell whether anything moved since
// the last tick (refresh() answers that). An id the tree does not hold reads as absent.
// Editor thread only; refresh() allocates only the first time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace norve_core {
class Params;
}

namespace norve_editor {

class ParamCache {
public:
    ParamCache() = default;  // no tree: every id absent
    explicit ParamCache(std::shared_ptr<norve_core::Params> params);

    const std::shared_ptr<norve_core::Params>& params() const { return params_; }
    std::optional<double> get(uint32_t id) const;
    double value_or_zero(uint32_t id) const { return get(id).value_or(0.0); }
    // Reads every value again; true when any value differs from the previous copy.
    bool refresh();
    // Puts a value into the copy without touching the tree (offline tools and tests).
    void set(uint32_t id, double normalized);

private:
    std::shared_ptr<norve_core::Params> params_;
    std::vector<uint32_t> ids_;  // sorted
    std::vector<double> values_;
};

}  // namespace norve_editor
