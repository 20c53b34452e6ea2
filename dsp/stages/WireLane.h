// The pass-through lane: the main lane of the target-only stage types, so that a chain of such a
// type processes nothing in its main path.
#pragma once

#include "stages/RsLane.h"

namespace ravelstrike {

/// A lane that passes every sample unchanged; every other operation is the lane default.
class WireLane final : public kerv::ravelstrike::RsLane
{
public:
    /// Returns x unchanged, any channel.
    double processSample(int channel, double x) override
    {
        (void) channel;
        return x;
    }
};

} // namespace ravelstrike
