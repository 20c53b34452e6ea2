// The Saturn saturator in four modes: a chain of up to ten filter sections, a curve blended from
// two stored model records at a fixed drive position, and up to ten sections behind it.
#pragma once

#include "stages/Stage.h"
#include "stages/TabulatedShape.h"

#include <array>

namespace kerv::vesk {

class SaturnStage final : public Stage
{
public:
    static constexpr int kModeCount = 4;
    static constexpr int kMaxSections = 10;

    /// Mode 0 "Saturn Warm Tape", 1 "Saturn Warm Tube", 2 "Saturn Clean Tube", 3 "Saturn Gentle
    /// Sat"; clamped to 0..3. Filters are identity and the curve is empty until prepare.
    explicit SaturnStage(int mode);

    /// The display name of the mode.
    const char* name() const override;
    /// Designs the sections at the rate, tabulates the blended curve, resets. Allocates on the
    /// first call only.
    void prepare(double newSampleRate) override;
    /// Zeroes every section memory of both channels.
    void reset() override;
    /// The pre sections in order on the channel's memories (channel & 1).
    double pre(int channel, double x) override;
    /// The tabulated curve; only after prepare.
    double shape(double x) override;
    /// The post sections in order on the channel's memories (channel & 1).
    double post(int channel, double x) override;

    /// Normalised section coefficients {b0, b1, b2, a1, a2}.
    struct Section { double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; };
    /// Designs one section of type 0..6 (see the model data) at rate; frequency clamped to 1..0.49·rate.
    static Section designSection(int type, double frequency, double gainDb, double q, double rate) noexcept;

    int mode = 0;       ///< 0..3
    int preCount = 0;   ///< sections in use in front of the curve, 0..10
    int postCount = 0;  ///< sections in use behind the curve, 0..10
    std::array<Section, kMaxSections> preSections {};  ///< identity until prepared
    std::array<Section, kMaxSections> postSections {}; ///< identity until prepared
    TabulatedShape curve;                              ///< the blended curve; empty until prepared

private:
    struct Memory { double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0; };
    std::array<std::array<Memory, kMaxSections>, 2> preMemory {};
    std::array<std::array<Memory, kMaxSections>, 2> postMemory {};
};

} // namespace kerv::vesk
