// The state every frame reads, in columns apart from the vessel records.
#ifndef FLEET_HOST_WORLD_STATES_H
#define FLEET_HOST_WORLD_STATES_H

#include <cstdint>
#include <memory>
#include <vector>

#include "Orbitersdk.h"

namespace fleet {
namespace detail {

// What the frame does with a row of state.
enum RowMode : unsigned char {
    kNoVessel = 0,     // no vessel in the row (yet, or any more): the frame passes it by
    kCoasting,         // the vessel flies on its row alone, without turning: the frame reads
                       // neither its record nor its attitude
    kCoastingTurning,  // flies on its row alone, and turns (its angular velocity is not zero)
    kCoastingListed,   // coasts as well, but among the listed vessels: its last coast was declined
    kFromRecord,      // flown from its record (thrusters, a parent, landed, joining, refused, ...)
};
// The rows whose vessels the frame takes in list order, from the list of them.
inline bool Listed(RowMode m) { return m == kCoastingListed || m == kFromRecord; }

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
        RowMode mode[kBlock];   // a new block's rows hold no vessel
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
    RowMode& Mode(std::uint32_t slot) { return blocks_[slot >> kBlockBits]->mode[slot & (kBlock - 1)]; }
    const VECTOR3& Pos(std::uint32_t slot) const { return blocks_[slot >> kBlockBits]->pos[slot & (kBlock - 1)]; }
    const VECTOR3& Vel(std::uint32_t slot) const { return blocks_[slot >> kBlockBits]->vel[slot & (kBlock - 1)]; }
    std::size_t Blocks() const { return blocks_.size(); }
    Block& BlockAt(std::size_t i) { return *blocks_[i]; }

private:
    std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_STATES_H
