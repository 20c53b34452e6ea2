// The catalogue of 64 measured transfer curves (stage types 11..74 in this order), constant,
// process-wide model data. Points are single precision, x ascending (equal neighbours mark steps).
#pragma once

#include <cstdint>

namespace kerv::vesk {

struct MeasuredCurve
{
    const char* name;    ///< display name, e.g. "Half 2"
    std::uint64_t count; ///< points, 3..56952
    const float* x;      ///< count inputs, never decreasing, −15.8658 .. 15.8594
    const float* y;      ///< count outputs
};

/// Curves in the catalogue.
inline constexpr int kMeasuredCurveCount = 64;

/// Curve `index` (0..63; stage type − 11). An index outside 0..63 is clamped.
const MeasuredCurve& measuredCurve(int index) noexcept;

} // namespace kerv::vesk
