/*
 * Runs a tree of parameters in which each set owns its own and points to nested sets. A derived
 * set fills it with add, nest and persist, then seal flattens the whole tree into one sorted
 * index. Operations by id go through find on that index, so they miss every parameter until seal
 * has run, and the index goes stale after rebase. Operations on the whole set recurse through the
 * tree instead, own parameters before nested ones. Persisted fields travel separately, matched by
 * key and not by id.
 */
#include "norve/core/params.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "norve/core/fail.hpp"

namespace norve_core {

namespace {

// Every parameter with its id, sorted by id; equal ids keep their order in the tree, so a
// collision names its two parameters in that order.
std::vector<std::pair<uint32_t, Param*>> sorted_by_id(const std::vector<Param*>& all) {
    std::vector<std::pair<uint32_t, Param*>> index;
    index.reserve(all.size());
    for (Param* p : all) index.emplace_back(p->id(), p);
    std::stable_sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return index;
}

// Sorted by id, a collision is two neighbours: n log n without copying a description (every
// pair compared was a visible part of the start-up of a command that builds a tree or two).
void fail_on_collision(const std::vector<std::pair<uint32_t, Param*>>& index) {
    for (size_t i = 1; i < index.size(); ++i) {
        if (index[i - 1].first == index[i].first) {
            fail(fmt::format(
                "duplicate parameter ID {}: '{}' and '{}' (likely a parent / nested-struct collision; the "
                "per-struct compile-time check can't see across nested types)",
                index[i].first, index[i - 1].second->info().name, index[i].second->info().name));
        }
    }
}


}  // namespace

ParamInfo make_info(const ParamSpec& spec) {
    ParamInfo info{
        .range = LinearRange{spec.min, spec.max},
        .name = spec.name,
        .short_name = spec.name,
        .group = "",
        .default_value = spec.default_value,
        .id = spec.id,
        .flags = flags::automatable | flags::sample_accurate,
        .midi = MidiAssignment{},
        .display = DisplayKind::Float,
        .unit = spec.unit,
    };
    if (spec.kind != ParamKind::Float) {
        // The casts cut toward zero, so a spec from 0 to 3.7 gives the range 0 to 3.
        info.range = IntRange{static_cast<int64_t>(spec.min), static_cast<int64_t>(spec.max)};
        info.display = spec.kind == ParamKind::Switch ? DisplayKind::Switch : DisplayKind::Integer;
    }
    return info;
}

std::unique_ptr<Param> make_param(const ParamSpec& spec) {
    switch (spec.kind) {
        case ParamKind::Float: return std::make_unique<FloatParam>(make_info(spec));
        case ParamKind::Switch: return std::make_unique<BoolParam>(make_info(spec));
        case ParamKind::Choice: return std::make_unique<IntParam>(make_info(spec));
    }
    // Reached only by a value outside the three enumerators. ParamSet::add dereferences the result
    // at once, so a new kind needs its own case above.
    return nullptr;
}

void append_rebased(std::vector<ParamInfo>& out, const std::vector<ParamInfo>& infos, uint32_t offset) {
    for (ParamInfo info : infos) {
        // Ids wrap inside 24 bits: 0xFFFFFF moved by 2 becomes 1.
        info.id = (info.id + offset) & 0xFFFFFFu;
        out.push_back(std::move(info));
    }
}

// The reference stays valid while params_ grows, because the vector moves the owning pointers and
// not the parameters.
Param& ParamSet::add(const ParamSpec& spec) {
    params_.push_back(make_param(spec));
    return *params_.back();
}

// Keeps a bare pointer, so the nested set must outlive this one. The name becomes its key in the
// persisted block.
void ParamSet::nest(std::string name, ParamSet& set) { nested_.emplace_back(std::move(name), &set); }

void ParamSet::persist(std::string key, custom_state::PersistField& field) {
    persisted_.emplace_back(std::move(key), &field);
}

// Changes the ids but not index_, here or in the nested sets; find works with the old ids until
// seal runs again.
void ParamSet::rebase(uint32_t offset) {
    for (auto& p : params_) p->rebase(offset);
    for (auto& [name, set] : nested_) set->rebase(offset);
}

void ParamSet::walk(std::vector<Param*>& out) const {
    for (const auto& p : params_) out.push_back(p.get());
    for (const auto& [name, set] : nested_) set->walk(out);
}

void ParamSet::seal() {
    // Nested sets are sealed too, so each can answer by id on its own with its current ids.
    for (auto& [name, set] : nested_) set->seal();
    // The lookup's own sort is the one the collision check reads.
    std::vector<Param*> all;
    walk(all);
    auto index = sorted_by_id(all);
    fail_on_collision(index);
    index_ = std::move(index);
}

Param* ParamSet::find(uint32_t id) const {
    // Lands on the first entry whose id is not below the wanted one. With ids 10, 20 and 30, a
    // search for 25 stops at 30 and the equality test turns it into null; a search for 40 gives
    // end, which must be tested before it is dereferenced.
    auto it = std::lower_bound(index_.begin(), index_.end(), id, [](const auto& e, uint32_t key) { return e.first < key; });
    return it != index_.end() && it->first == id ? it->second : nullptr;
}

std::vector<ParamInfo> ParamSet::param_infos() const {
    std::vector<ParamInfo> out;
    append_param_infos(out);
    return out;
}

void ParamSet::append_param_infos(std::vector<ParamInfo>& out) const {
    for (const auto& p : params_) out.push_back(p->info());
    for (const auto& [name, set] : nested_) set->append_param_infos(out);
}

// Counts the tree and not index_, so the result is right before seal as well.
size_t ParamSet::count() const {
    size_t n = params_.size();
    for (const auto& [name, set] : nested_) n += set->count();
    return n;
}

std::optional<double> ParamSet::get_normalized(uint32_t id) const {
    if (Param* p = find(id)) return p->get_normalized();
    return std::nullopt;
}

// An unknown id is ignored without a report, as in set_plain.
void ParamSet::set_normalized(uint32_t id, double normalized) {
    if (Param* p = find(id)) p->set_normalized(normalized);
}

// Reads the value back after the write, so the caller gets what the parameter now holds. An
// unknown id gives 0.0, which looks the same as a real zero.
double ParamSet::set_normalized_returning_plain(uint32_t id, double normalized) {
    set_normalized(id, normalized);
    return get_plain(id).value_or(0.0);
}

double ParamSet::set_normalized_returning_normalized(uint32_t id, double normalized) {
    set_normalized(id, normalized);
    return get_normalized(id).value_or(0.0);
}

std::optional<double> ParamSet::get_plain(uint32_t id) const {
    if (Param* p = find(id)) return p->get_plain();
    return std::nullopt;
}

void ParamSet::set_plain(uint32_t id, double value) {
    if (Param* p = find(id)) p->set_plain(value);
}

// Formats the value passed in; the parameter's current value plays no part.
std::optional<std::string> ParamSet::format_value(uint32_t id, double value) const {
    if (Param* p = find(id)) return p->format(value);
    return std::nullopt;
}

void ParamSet::snap_smoothers() {
    for (auto& p : params_) p->snap_smoother();
    for (auto& [name, set] : nested_) set->snap_smoothers();
}

void ParamSet::set_sample_rate(double rate) {
    for (auto& p : params_) p->set_sample_rate(rate);
    for (auto& [name, set] : nested_) set->set_sample_rate(rate);
}

// The two lists run in parallel: values[i] belongs to ids[i], in host order.
CollectedValues ParamSet::collect_values() const {
    std::vector<Param*> all;
    walk(all);
    CollectedValues out;
    out.ids.reserve(all.size());
    out.values.reserve(all.size());
    for (Param* p : all) {
        out.ids.push_back(p->id());
        out.values.push_back(p->get_plain());
    }
    return out;
}

// Pairs are applied in order, so the last of two with the same id wins. Smoothers are not snapped
// here, unlike in plugin_state::apply_state.
void ParamSet::restore_values(std::span<const std::pair<uint32_t, double>> values) {
    for (const auto& [id, value] : values) set_plain(id, value);
}

custom_state::Bytes ParamSet::serialize_persist() const {
    custom_state::Bytes out;
    // A set with neither persisted fields nor nested sets contributes no bytes at all.
    if (persisted_.empty() && nested_.empty()) return out;
    // The count is fixed up front and must equal the number of begin_entry calls below.
    custom_state::BlockWriter block(out, static_cast<uint32_t>(persisted_.size() + nested_.size()));
    for (const auto& [key, field] : persisted_) {
        block.begin_entry(key);
        field->persist_write(out);
    }
    for (const auto& [name, set] : nested_) {
        // The entry is written even when the nested set yields no bytes, since the count above
        // includes it.
        block.begin_entry(name);
        auto payload = set->serialize_persist();
        out.insert(out.end(), payload.begin(), payload.end());
    }
    block.finish();
    return out;
}

// Reads a count, then a key, a length and a payload for each entry. The first read that fails ends
// the load quietly, and entries already handled keep their new values.
void ParamSet::load_persist(std::span<const uint8_t> bytes) {
    custom_state::StateCursor cursor(bytes);
    auto count = cursor.read_u32();
    if (!count || *count == 0) return;
    for (uint32_t i = 0; i < *count; ++i) {
        auto key = custom_state::StateField::read_string(cursor);
        if (!key) return;
        auto length = cursor.read_u32();
        if (!length) return;
        // Taking the payload before the key is looked up moves the cursor past it, so an entry
        // with an unknown key is skipped and the next one still reads correctly.
        auto payload = cursor.take(*length);
        if (!payload) return;
        // Each reader gets a cursor of its own that covers exactly this payload.
        custom_state::StateCursor value(*payload);
        // Fields are searched before nested sets, so a key used by both goes to the field.
        auto field = std::find_if(persisted_.begin(), persisted_.end(), [&](const auto& e) { return e.first == *key; });
        if (field != persisted_.end()) {
            field->second->persist_read(value);
            after_persist_read(*key);
            continue;
        }
        auto set = std::find_if(nested_.begin(), nested_.end(), [&](const auto& e) { return e.first == *key; });
        // The nested set calls its own after_persist_read for its fields; this set's hook does not
        // run for them.
        if (set != nested_.end()) set->second->load_persist(*payload);
    }
}

// Sorts a fresh walk of the tree instead of reading index_, so it also works before seal or after
// a rebase.
void ParamSet::assert_no_id_collisions() const {
    std::vector<Param*> all;
    walk(all);
    fail_on_collision(sorted_by_id(all));
}

}  // namespace norve_core
