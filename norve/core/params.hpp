// The framework's parameter interface and the generic parameter set that implements it.
//
// A set holds its own parameters (in host order), then its nested sets (each mounted at an
// id offset), and its persisted non-parameter fields. Host order is: own parameters first,
// then every nested set's parameters in nesting order. Reads dispatch by id to the first
// parameter that has it; ids are unique across a tree (assert_no_id_collisions).
//
// Value operations (get/set plain and normalised) take no lock and allocate nothing, so the
// audio thread may call them; the list and text operations allocate and are main-thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norve/core/custom_state.hpp"
#include "norve/core/param.hpp"

namespace norve_core {

struct CollectedValues {
    std::vector<uint32_t> ids;
    std::vector<double> values;
};

// The parameter interface; the order of the operations is the order of the interface's slots.
class Params {
public:
    virtual ~Params() = default;
    virtual std::vector<ParamInfo> param_infos() const = 0;                                   // 0
    virtual void append_param_infos(std::vector<ParamInfo>& out) const = 0;                   // 1
    virtual size_t count() const = 0;                                                         // 2
    virtual std::vector<uint32_t> meter_ids() const = 0;                                      // 3
    virtual std::optional<double> get_normalized(uint32_t id) const = 0;                      // 4
    virtual void set_normalized(uint32_t id, double normalized) = 0;                          // 5
    virtual double set_normalized_returning_plain(uint32_t id, double normalized) = 0;        // 6
    virtual double set_normalized_returning_normalized(uint32_t id, double normalized) = 0;   // 7
    virtual std::optional<double> get_plain(uint32_t id) const = 0;                           // 8
    virtual void set_plain(uint32_t id, double value) = 0;                                    // 9
    virtual std::optional<std::string> format_value(uint32_t id, double value) const = 0;     // 10
    virtual std::optional<double> parse_value(uint32_t id, std::string_view text) const = 0;  // 11
    virtual void snap_smoothers() = 0;                                                        // 12
    virtual void set_sample_rate(double rate) = 0;                                            // 13
    virtual CollectedValues collect_values() const = 0;                                       // 14
    virtual void restore_values(std::span<const std::pair<uint32_t, double>> values) = 0;     // 15
    virtual custom_state::Bytes serialize_persist() const = 0;                                // 16
    virtual void load_persist(std::span<const uint8_t> bytes) = 0;                            // 17
    virtual void assert_no_id_collisions() const = 0;                                         // 18
};

// How a set's parameters are described in a table: kind, local id, name, range, default, unit.
enum class ParamKind : uint8_t { Float, Switch, Choice };

struct ParamSpec {
    ParamKind kind;
    uint32_t id;
    const char* name;
    double min;
    double max;
    double default_value;
    Unit unit = Unit::None;
};

// The description record of a table entry: automatable, split at changes, no MIDI, short
// name equal to the name, empty group.
ParamInfo make_info(const ParamSpec& spec);
std::unique_ptr<Param> make_param(const ParamSpec& spec);

// Appends descriptions with every id moved by offset (masked to 24 bits).
void append_rebased(std::vector<ParamInfo>& out, const std::vector<ParamInfo>& infos, uint32_t offset);

class ParamSet : public Params {
public:
    ParamSet() = default;
    ParamSet(const ParamSet&) = delete;
    ParamSet& operator=(const ParamSet&) = delete;

    std::vector<ParamInfo> param_infos() const override;
    void append_param_infos(std::vector<ParamInfo>& out) const override;
    size_t count() const override;
    std::vector<uint32_t> meter_ids() const override { return {}; }
    std::optional<double> get_normalized(uint32_t id) const override;
    void set_normalized(uint32_t id, double normalized) override;
    double set_normalized_returning_plain(uint32_t id, double normalized) override;
    double set_normalized_returning_normalized(uint32_t id, double normalized) override;
    std::optional<double> get_plain(uint32_t id) const override;
    void set_plain(uint32_t id, double value) override;
    std::optional<std::string> format_value(uint32_t id, double value) const override;
    std::optional<double> parse_value(uint32_t, std::string_view) const override { return std::nullopt; }
    void snap_smoothers() override;
    void set_sample_rate(double rate) override;
    CollectedValues collect_values() const override;
    void restore_values(std::span<const std::pair<uint32_t, double>> values) override;
    custom_state::Bytes serialize_persist() const override;
    void load_persist(std::span<const uint8_t> bytes) override;
    void assert_no_id_collisions() const override;

    // The parameter with this mounted id, or null. Lock-free and allocation-free.
    Param* find(uint32_t id) const;

    // Mounts the set: moves every id of it and its nested sets by offset (masked to 24
    // bits). The owner seals again afterwards.
    void rebase(uint32_t offset);

protected:
    // Construction helpers for derived sets, called in host order.
    Param& add(const ParamSpec& spec);
    void nest(std::string name, ParamSet& set);
    void persist(std::string key, custom_state::PersistField& field);
    // Builds the id lookup; call once the ids are final. Also runs the collision check.
    void seal();
    // Called after a persisted field has been read back (by key), for sets that count loads.
    virtual void after_persist_read(std::string_view) {}

private:
    void walk(std::vector<Param*>& out) const;

    std::vector<std::unique_ptr<Param>> params_;
    std::vector<std::pair<std::string, ParamSet*>> nested_;
    std::vector<std::pair<std::string, custom_state::PersistField*>> persisted_;
    std::vector<std::pair<uint32_t, Param*>> index_;  // sorted by id
};

}  // namespace norve_core
