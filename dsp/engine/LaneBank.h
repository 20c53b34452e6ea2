// The lane bank of a drive chain: it appends the product stages to the chain's stage list and
// creates, once, every lane the chain can use, registering them in the chain's lane tables.
#pragma once

#include "engine/DriveChain.h"
#include "stages/AmpLane.h"

#include <array>
#include <memory>
#include <vector>

namespace ravelstrike {

/// The lanes of one chain, owned here; the chain only points at them, so the bank must outlive
/// every use of its chain's lanes. Destroyed lane list first, then the amp target lanes, then
/// the amp lanes (the reverse of the field order).
struct LaneBank
{
    std::array<std::unique_ptr<AmpLane>, 4> ampLanes;                         ///< main lanes of amp types 0..3
    std::array<std::array<std::unique_ptr<AmpLane>, 4>, 4> ampTargetLanes;    ///< [amp type][target]
    std::vector<std::unique_ptr<kerv::ravelstrike::RsLane>> lanes;            ///< every other lane, in creation order
    bool built = false;                                                       ///< the lanes exist
};

/// Appends the 21 product stages when the chain's list holds none yet, then (once per bank) creates
/// and registers every lane, preparing and selecting the chain's lanes after each registration.
/// Preparing thread only; allocates.
void buildLaneBank(DriveChain& chain, LaneBank& bank);

/// The six characterised stages of the target types 1, 3, 5, 6, 7, 8 at 48 kHz, shared by every
/// bank in the process; built once on first use (thread-safe), read-only afterwards.
const std::array<std::unique_ptr<Stage>, 6>& previewStages();

} // namespace ravelstrike
