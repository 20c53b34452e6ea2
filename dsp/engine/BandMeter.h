// Per-target meter state of a drive chain: the band-passed reference and wet signals, their
// running correlations and the reference history the residual fit reads.
#pragma once

#include "engine/EqBiquad.h"

#include <array>
#include <cstdint>

namespace ravelstrike {

/// One target's meter. Value-initialised (every field 0) is the cleared state the chain's reset
/// gives it; the 16-sample design step fills band, window and smoothing.
struct BandMeter
{
    static constexpr int kHistorySize = 2048; ///< history length, indexed by scopeRingIndex & 2047

    EqBiquad band { 0.0, 0.0, 0.0, 0.0, 0.0 }; ///< band-pass at the target; all 0 until designed
    BiquadState refState {};                ///< band-pass state on the reference signal
    BiquadState wetState {};                ///< band-pass state on the wet signal
    std::int32_t window = 0;                ///< W: a quarter period of the centre, 1..1023 once designed
    double smoothing = 0.0;                 ///< one-pole coefficient of the averages
    double energy = 0.0;                    ///< copy of dd after each sample
    double dd = 0.0, dr1 = 0.0, dr2 = 0.0;  ///< ⟨d·d⟩, ⟨d·r1⟩, ⟨d·r2⟩
    double r1r1 = 0.0, r1r2 = 0.0;          ///< ⟨r1·r1⟩, ⟨r1·r2⟩
    double r2r2 = 0.0;                      ///< ⟨r2·r2⟩
    double dw = 0.0, r1w = 0.0, r2w = 0.0, ww = 0.0; ///< ⟨d·w⟩, ⟨r1·w⟩, ⟨r2·w⟩, ⟨w·w⟩
    std::array<float, kHistorySize> history {}; ///< band-passed reference d

    /// Clears everything, coefficients included (the band then outputs 0). Allocates nothing.
    void clear() noexcept
    {
        band = { 0.0, 0.0, 0.0, 0.0, 0.0 };
        refState = {};
        wetState = {};
        window = 0;
        smoothing = energy = dd = dr1 = dr2 = r1r1 = r1r2 = r2r2 = dw = r1w = r2w = ww = 0.0;
        history.fill(0.0f);
    }
};

} // namespace ravelstrike
