// A stage that plays back one measured transfer curve of the catalogue: the input scaled down by
// 12 dB, linear interpolation found through a bucket index, and a 15 Hz DC blocker behind.
#pragma once

#include "stages/CurveCatalogue.h"
#include "stages/Stage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kerv::vesk {

class MeasuredStage final : public Stage
{
public:
    static constexpr int kBuckets = 8192; ///< the index holds kBuckets + 1 entries

    /// Plays catalogue curve `curveIndex` (stage type − 11), clamped to 0..63.
    explicit MeasuredStage(int curveIndex);

    /// The curve's name.
    const char* name() const override;
    /// Builds the bucket index, sets the DC blocker for the rate and the linear path, resets.
    /// Allocates on the first call only.
    void prepare(double newSampleRate) override;
    /// Zeroes the DC blocker memories of both channels.
    void reset() override;
    /// The curve at x·10^(−12/20); the end values beyond the curve's range; NaN gives 0. With
    /// small-signal mode on, inputs below 1e-5 after scaling take the linear path. After prepare.
    double shape(double x) override;
    void shapeBlock(double* x, int n) override;
    /// DC blocker (15 Hz once prepared, coefficient 0.998 before) on the channel's memories.
    double post(int channel, double x) override;
    /// Turns the linear path for tiny inputs on or off.
    void setSmallSignalMode(bool on) override;

    /// The curve at u (curve units, before the −12 dB scaling); after prepare.
    double curveValue(double u) const noexcept;

    bool smallSignalMode = false;          ///< linear path for |u| < 1e-5 on
    double linearGain = 0.0;               ///< slope of the curve at 0; 0 until prepared
    double linearOffset = 0.0;             ///< value of the curve at 0; 0 until prepared
    const MeasuredCurve* curve = nullptr;  ///< the catalogue record, never null once constructed
    std::vector<std::int32_t> bucketIndex; ///< first candidate point per bucket; sized at prepare
    double xMin = -16.0, xMax = 16.0, xRange = 32.0; ///< the curve's input range once prepared
    double dcCoefficient = 0.998;          ///< DC blocker pole; e^(−2π·15/rate) once prepared

private:
    struct Memory { double x1 = 0.0, y1 = 0.0; };
    std::array<Memory, 2> memory {};
};

} // namespace kerv::vesk
