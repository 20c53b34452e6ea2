// The Decap A saturator: a measured transfer curve, tabulated at prepare, with its value at 0
// removed and an 11 ms DC blocker behind it.
#pragma once

#include "stages/Stage.h"
#include "stages/TabulatedShape.h"

#include <array>

namespace kerv::vesk {

class DecapAStage final : public Stage
{
public:
    DecapAStage() = default;

    /// "Decap A (his .16)".
    const char* name() const override;
    /// Sets the blocker for the rate, tabulates the curve, resets. Allocates on the first call only.
    void prepare(double newSampleRate) override;
    /// Zeroes the blocker memories of both channels.
    void reset() override;
    /// The tabulated curve minus its value at 0 (0 maps to 0); only after prepare.
    double shape(double x) override;
    /// DC blocker on the channel's memories (channel & 1); results below 1e-25 become 0.
    double post(int channel, double x) override;

    TabulatedShape curve;            ///< the measured curve at x·1.092·0.25; empty until prepared
    double blockerCoefficient = 0.0; ///< e^(−1/(0.011·rate)) once prepared
    double bias = 0.0;               ///< tabulated curve at 0

private:
    struct Memory { double x1 = 0.0, y1 = 0.0; };
    std::array<Memory, 2> memory {};
};

} // namespace kerv::vesk
