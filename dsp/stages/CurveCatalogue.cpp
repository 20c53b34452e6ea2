// Access to the measured-curve catalogue, whose records and points are generated data.
#include "stages/CurveCatalogue.h"

#include <algorithm>

namespace kerv::vesk {
namespace curvedata {
extern const MeasuredCurve kCatalogue[kMeasuredCurveCount];
}

const MeasuredCurve& measuredCurve(int index) noexcept
{
    return curvedata::kCatalogue[std::clamp(index, 0, kMeasuredCurveCount - 1)];
}

} // namespace kerv::vesk
