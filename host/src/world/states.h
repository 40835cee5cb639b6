// The state every frame reads, in columns apart from the vessel records.
#ifndef FLEET_HOST_WORLD_STATES_H
#define FLEET_HOST_WORLD_STATES_H

#include <cstdint>
#include <memory>
#include <vector>

#include "Orbitersdk.h"

namespace fleet {
namespace detail {

// The state every frame reads, one row per vessel slot, column by column, so that a pass over
// all positions reads positions only. Rows are allocated in blocks that never move, so each
// Vessel record's pos/vel/R/avel can refer to its row.
class VesselStates {
public:
    static constexpr std::uint32_t kBlockBits = 10;
    static constexpr std::uint32_t kBlock = 1u << kBlockBits;
    struct Block {
        VECTOR3 pos[kBlock];
        VECTOR3 vel[kBlock];
        MATRIX3 R[kBlock];
        VECTOR3 avel[kBlock];
        unsigned char busy[kBlock];   // has thrusters or a parent: the frame reads its record
    };
    Block& Row(std::uint32_t slot, std::uint32_t* at) {
        while ((slot >> kBlockBits) >= blocks_.size()) blocks_.push_back(std::make_unique<Block>());
        *at = slot & (kBlock - 1);
        return *blocks_[slot >> kBlockBits];
    }
    Block& At(std::uint32_t slot, std::uint32_t* at) {   // a row that exists
        *at = slot & (kBlock - 1);
        return *blocks_[slot >> kBlockBits];
    }
    const VECTOR3& Pos(std::uint32_t slot) const { return blocks_[slot >> kBlockBits]->pos[slot & (kBlock - 1)]; }
    const VECTOR3& Vel(std::uint32_t slot) const { return blocks_[slot >> kBlockBits]->vel[slot & (kBlock - 1)]; }

private:
    std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_STATES_H
