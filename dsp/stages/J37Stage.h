// The J-37 tape saturator: three emphasis sections, a measured tape curve held flat beyond its
// extremes, and the exact inverse de-emphasis behind it.
#pragma once

#include "stages/Stage.h"
#include "stages/TabulatedShape.h"

#include <array>

namespace kerv::vesk {

class J37Stage final : public Stage
{
public:
    J37Stage() = default;

    /// "J-37 (Dirtiest 7.5)".
    const char* name() const override;
    /// Designs the emphasis pair for the rate, finds the curve's extremes, tabulates it, resets.
    /// Allocates on the first call only.
    void prepare(double newSampleRate) override;
    /// Zeroes all six section memories of both channels.
    void reset() override;
    /// The three emphasis sections in order (channel & 1).
    double pre(int channel, double x) override;
    /// The held, tabulated curve minus its value at 0; only after prepare.
    double shape(double x) override;
    /// The three de-emphasis sections in order (channel & 1); inverts pre.
    double post(int channel, double x) override;

    /// First-order section {b0, b1, a1}: y = b0·x + b1·x1 − a1·y1.
    struct Section { double b0 = 1.0, b1 = 0.0, a1 = 0.0; };
    std::array<Section, 3> emphasis {};   ///< identity until prepared
    std::array<Section, 3> deEmphasis {}; ///< the inverses of `emphasis`
    TabulatedShape curve;                 ///< the held curve; empty until prepared
    double bias = 0.0;                    ///< tabulated curve at 0
    double lowerLimit = -64.0;            ///< stage input of the curve's minimum (held below it)
    double upperLimit = 64.0;             ///< stage input of the curve's maximum (held above it)

    /// The measured curve on its warped axis at stage input v (no hold).
    static double lookup(double v) noexcept;

private:
    struct Memory { double x1 = 0.0, y1 = 0.0; };
    std::array<std::array<Memory, 3>, 2> preMemory {};
    std::array<std::array<Memory, 3>, 2> postMemory {};
};

} // namespace kerv::vesk
