// The plain reference of the benchmarks that draw through the screen's plotter: one plotter call
// per dot of a rectangle, the least a panel of that size can cost.
#pragma once

#include "screen/ScreenRaster.h"

namespace bench {

/// Plots level 0 in mode 1 on every dot of columns c0..c1 × rows r0..r1. Kept out of line and out
/// of interprocedural analysis, so that its plots go through the plotter's call as a layer's do
/// instead of being inlined into the loop.
__attribute__((noipa)) inline void plotRectangle(const vantle::DotPlotter& plot, int c0, int r0, int c1, int r1)
{
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            plot(c, r, 0.0f, 1);
}

} // namespace bench
