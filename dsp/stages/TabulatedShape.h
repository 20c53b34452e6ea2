// The curve container shared by the modelled stages: any model curve is sampled into a fine table
// over ±4 and a coarse table over ±64 at prepare time, so that a shape costs one table lookup.
#pragma once

#include <cmath>
#include <vector>

namespace kerv::vesk {

struct TabulatedShape
{
    static constexpr int kFineSize = 4097;   ///< points at −4 + 8·i/4096
    static constexpr int kCoarseSize = 2561; ///< points at −64 + 0.05·i

    std::vector<double> fineTable;   ///< empty until filled
    std::vector<double> coarseTable; ///< empty until filled
    double slopeBelow = 0.0;         ///< continuation slope below −64
    double slopeAbove = 0.0;         ///< continuation slope above 64

    /// Samples `curve` (callable double → double) at every table point. Allocates on the first
    /// fill only (prepare time); a refill reuses the tables.
    template <typename Curve>
    void fill(Curve&& curve)
    {
        fineTable.resize(kFineSize);
        coarseTable.resize(kCoarseSize);
        for (int i = 0; i < kFineSize; ++i)
            fineTable[static_cast<size_t>(i)] = curve(-4.0 + 8.0 * i / 4096.0);
        for (int i = 0; i < kCoarseSize; ++i)
            coarseTable[static_cast<size_t>(i)] = curve(-64.0 + 128.0 * i / 2560.0);
        slopeBelow = (coarseTable[1] - coarseTable[0]) / 0.05;
        slopeAbove = (coarseTable[2560] - coarseTable[2559]) / 0.05;
    }

    /// The curve at any x, interpolated linearly, continued linearly beyond ±64; filled tables only.
    double operator()(double x) const noexcept
    {
        if (x > -4.0 && x < 4.0)
        {
            const double p = (x + 4.0) * 512.0;
            const size_t i = static_cast<size_t>(std::fmin(std::floor(p), 4095.0));
            return fineTable[i] + (fineTable[i + 1] - fineTable[i]) * (p - static_cast<double>(i));
        }
        if (x <= -64.0)
            return coarseTable[0] + (x + 64.0) * slopeBelow;
        if (x < 64.0)
        {
            const double p = (x + 64.0) * 20.0;
            const size_t i = static_cast<size_t>(std::fmin(std::floor(p), 2559.0));
            return coarseTable[i] + (coarseTable[i + 1] - coarseTable[i]) * (p - static_cast<double>(i));
        }
        return coarseTable[2560] + (x - 64.0) * slopeAbove;
    }
};

} // namespace kerv::vesk
