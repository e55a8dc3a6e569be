/*
 * Holds parameter ids in a sorted list without duplicates, beside a parallel list of values:
 * values_[i] belongs to ids_[i]. The ids are taken from the tree once, at construction; refresh()
 * then rereads only the values, while get() and set() find an id by binary search.
 */
#include "norve/editor/param_cache.hpp"

#include <algorithm>

#include "norve/core/params.hpp"

namespace norve_editor {

ParamCache::ParamCache(std::shared_ptr<norve_core::Params> params) : params_(std::move(params)) {
    if (params_ == nullptr) return;
    for (const norve_core::ParamInfo& info : params_->param_infos()) ids_.push_back(info.id);
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    values_.assign(ids_.size(), 0.0);
    refresh();
}

// lower_bound gives the first id not below the one asked for, so it must still be compared for
// equality.
std::optional<double> ParamCache::get(uint32_t id) const {
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id) return std::nullopt;
    return values_[static_cast<size_t>(it - ids_.begin())];
}

bool ParamCache::refresh() {
    if (params_ == nullptr) return false;
    bool changed = false;
    for (size_t i = 0; i < ids_.size(); ++i) {
        // An id the tree gives no value for reads as 0.
        double v = params_->get_normalized(ids_[i]).value_or(0.0);
        // Compared bitwise in effect: a NaN that stays NaN is no change.
        if (!(v == values_[i]) && !(v != v && values_[i] != values_[i])) {
            values_[i] = v;
            changed = true;
        }
    }
    return changed;
}

// With a tree present, the next refresh() overwrites what is set here. A new id goes in at the
// same index in both lists, which keeps them sorted and paired.
void ParamCache::set(uint32_t id, double normalized) {
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    size_t i = static_cast<size_t>(it - ids_.begin());
    if (it == ids_.end() || *it != id) {
        ids_.insert(it, id);
        values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(i), normalized);
        return;
    }
    values_[i] = normalized;
}

}  // namespace norve_editor
