// One cabinet path of the engine: what its convolver plays (a model placement or a user
// impulse), what was last requested from the preparation worker, the convolver itself and
// the generation counters that tell a fresh response from a stale one.
//
// Keys compare like the settings snapshot: model fields by value (a NaN always differs),
// user keys by the identity of the impulse object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "dsp/convolver.hpp"
#include "engine/settings.hpp"
#include "ir.hpp"

namespace engine {

struct CabinetKey {
    enum class Kind : uint8_t { Model, User };
    Kind kind = Kind::Model;
    PathSettings model{};                        // model keys
    std::shared_ptr<const ir::Impulse> impulse;  // user keys

    static CabinetKey of_model(const PathSettings& p) { return {Kind::Model, p, nullptr}; }
    static CabinetKey of_user(std::shared_ptr<const ir::Impulse> i) { return {Kind::User, {}, std::move(i)}; }

    bool operator==(const CabinetKey& o) const {
        if (kind != o.kind) return false;
        return kind == Kind::User ? impulse == o.impulse : model == o.model;
    }
};

struct CabinetPath {
    std::optional<CabinetKey> active;     // none: the cabinet is switched off
    std::optional<CabinetKey> requested;  // the last request that was accepted
    dsp::convolver::Convolver convolver{64, 1};
    uint64_t generation = 0;
    uint64_t applied = 0;
};

}  // namespace engine
