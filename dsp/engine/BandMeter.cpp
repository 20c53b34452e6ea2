// The drive chain's per-target band meters: how loud each target's band enters the shaping and how
// much of it leaves as something other than a linear copy, fitted from three delayed copies.
#include "engine/DriveChain.h"
#include "stages/DspMath.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {
namespace {

using kerv::vesk::dsp::flushed;

// Moves m towards the product by the given fraction: from 0 with product 1 and smoothing 0.1 it
// goes to 0.1, then 0.19. A NaN that gets in stays in, which is why the readers test for finite
// values.
inline void average(double& m, double product, double smoothing) noexcept
{
    m = flushed(m + (product - m) * smoothing);
}

// Residual in dB of the least-squares fit of the wet band from d, r1, r2: −60 clean, 0 when the
// distortion is as loud as the linear part.
double residualDb(const BandMeter& m) noexcept
{
    const double fit[] = { m.dd, m.dr1, m.dr2, m.r1r1, m.r1r2, m.r2r2, m.dw, m.r1w, m.r2w, m.ww, m.energy };
    for (double v : fit)
        if (!std::isfinite(v))
            return -60.0;
    // Too little energy for a meaningful fit reads as −60, the same as a clean band.
    if (!(m.ww >= 1e-11 && m.energy >= 1e-14))
        return -60.0;
    // Scales each reference to unit power, so the 1e-6 added to the diagonal below weighs the same
    // at any signal level. That term keeps the matrix solvable when the copies are linearly
    // dependent, as three delays of one sine are.
    const double sd = 1.0 / std::sqrt(std::max(m.dd, 1e-30));
    const double s1 = 1.0 / std::sqrt(std::max(m.r1r1, 1e-30));
    const double s2 = 1.0 / std::sqrt(std::max(m.r2r2, 1e-30));
    const double r00 = m.dd * sd * sd + 1e-6, r01 = m.dr1 * sd * s1, r02 = m.dr2 * sd * s2;
    const double r11 = m.r1r1 * s1 * s1 + 1e-6, r12 = m.r1r2 * s1 * s2, r22 = m.r2r2 * s2 * s2 + 1e-6;
    const double b0 = m.dw * sd, b1 = m.r1w * s1, b2 = m.r2w * s2;

    // Cholesky factor of the 3 × 3 matrix; the floors keep each root, and so each divisor, above
    // zero.
    const double l00 = std::sqrt(std::max(r00, 1e-11));
    const double l10 = r01 / l00, l20 = r02 / l00;
    const double l11 = std::sqrt(std::max(r11 - l10 * l10, 1e-11));
    const double l21 = (r12 - l20 * l10) / l11;
    const double l22 = std::sqrt(std::max(r22 - l20 * l20 - l21 * l21, 1e-11));
    // Forward substitution is enough: the sum of the squared z is the wet energy the fit explains,
    // so the fit's coefficients are never needed.
    const double z0 = b0 / l00;
    const double z1 = (b1 - l10 * z0) / l11;
    const double z2 = (b2 - l20 * z0 - l21 * z1) / l22;
    const double explained = std::clamp(z0 * z0 + z1 * z1 + z2 * z2, 0.0, m.ww);
    // Unexplained over explained energy: with ww = 1, explained 0.99 gives about −20 dB and 0.5
    // gives 0 dB. Anything less explained is held at 0.
    const double r = 10.0 * std::log10((m.ww - explained + 1e-30) / (explained + 1e-30));
    return std::isfinite(r) ? std::clamp(r, -60.0, 0.0) : -60.0;
}

} // namespace

// Follows the gliding focus and width by replacing coefficients only; filter states, averages and
// history run on.
void DriveChain::designBandMeters() noexcept
{
    const double sr = sampleRate;
    for (std::size_t k = 0; k < 4; ++k)
    {
        BandMeter& m = bandMeters[k];
        const double centre = std::exp(glided[k].glideLogFocus);
        m.band = designBandPass(centre, glided[k].glideWidth, sr);
        // A quarter period in samples: 48 kHz and 1 kHz give 12. The cap of 1023 keeps the double
        // delay, 2046, inside the 2048-sample history.
        const double quarter = std::clamp(sr / (4.0 * centre), 1.0, 1023.0);
        m.window = static_cast<std::int32_t>(std::lround(quarter));
        // The averaging time is five periods of the centre but at least 20 ms: 50 ms at 100 Hz, 20
        // ms from 250 Hz up.
        m.smoothing = 1.0 - std::exp(-1.0 / (std::max(0.02, 5.0 / centre) * sr));
        if (scope != nullptr)
            scope->centreHz[k].store(static_cast<float>(centre), std::memory_order_relaxed);
    }
}

void DriveChain::meterSample(double drivenMono, double defendedMono, double wetMono) noexcept
{
    scopeRing[scopeRingIndex & (kRing - 1)] = drivenMono;
    // The reference is the driven signal from 18 samples ago plus the current defended signal. The
    // masked index relies on kRing being a power of two.
    double ref = scopeRing[(scopeRingIndex - 18u) & (kRing - 1)] + defendedMono;
    double wet = wetMono;
    ++scopeRingIndex;

    const TargetEqSlot& slot = eqSlots[static_cast<std::size_t>(meterSlot & (kSlots - 1))];
    // Reference and wet pass through the same inverse filters with separate states, so this step
    // adds no linear difference between them.
    for (int k = 3; k >= 0; --k)
    {
        const auto i = static_cast<std::size_t>(k);
        const bool identity = (slot.deemphasisIdentity >> k) & 1u;
        // The inverse of the de-emphasis as the chain runs it; an identity's memory follows.
        ref = identity ? biquadFollow(scopeDeemphasisState[i][0], ref) : biquadProcess(slot.inverse[i], scopeDeemphasisState[i][0], ref);
        wet = identity ? biquadFollow(scopeDeemphasisState[i][1], wet) : biquadProcess(slot.inverse[i], scopeDeemphasisState[i][1], wet);
    }

    constexpr std::uint32_t mask = BandMeter::kHistorySize - 1;
    for (BandMeter& m : bandMeters)
    {
        const double d = biquadProcess(m.band, m.refState, ref);
        const double w = biquadProcess(m.band, m.wetState, wet);
        // Stored before the delayed reads, so a window of 0, before any design, reads back the
        // current sample.
        m.history[scopeRingIndex & mask] = static_cast<float>(d);
        const auto window = static_cast<std::uint32_t>(std::max(0, m.window));
        // At the centre frequency r1 lags d by about 90 degrees, so a mix of the two can match any
        // gain and phase shift of the wet band. r2 lags by twice that.
        const double r1 = m.history[(scopeRingIndex - window) & mask];
        const double r2 = m.history[(scopeRingIndex - 2u * window) & mask];
        const double a = m.smoothing;
        average(m.dd, d * d, a);
        average(m.dr1, d * r1, a);
        average(m.dr2, d * r2, a);
        average(m.dw, d * w, a);
        average(m.r1r1, r1 * r1, a);
        average(m.r1r2, r1 * r2, a);
        average(m.r1w, r1 * w, a);
        average(m.r2r2, r2 * r2, a);
        average(m.r2w, r2 * w, a);
        average(m.ww, w * w, a);
        m.energy = m.dd;
    }
}

void DriveChain::meterBlock(int count) noexcept
{
    if (scope == nullptr)
        return;
    // A count of 0 gives a level step of 0 and a decay factor of 1.
    count = std::max(0, count);
    scope->countDown(count);
    // Taking the block length into the exponent keeps the 150 ms and 60 ms time constants the same
    // for any block size. At 48 kHz, 480 samples give a step of about 0.065 and a decay of about
    // 0.85.
    const double levelStep = 1.0 - std::exp(-count / (0.15 * sampleRate));
    const double excessDecay = std::exp(-count / (0.06 * sampleRate));
    for (std::size_t k = 0; k < 4; ++k)
    {
        const BandMeter& m = bandMeters[k];
        const double residual = residualDb(m);
        double levelDb = -120.0;
        // A non-finite energy is skipped: it would stay in the averages for good.
        if (std::isfinite(m.energy))
        {
            levelDb = std::clamp(10.0 * std::log10(m.energy + 1e-24), -120.0, 0.0);
            double& avg = bandLevelAvgDb[k];
            // An average still at the floor jumps to the level, so that sound after silence does
            // not show as a huge excess.
            if (avg < -119.0)
                avg = levelDb;
            avg += levelStep * (levelDb - avg);
            // Rises at once and falls slowly. With the average at −30, a level of −18 and a step
            // of 0.065, the average moves to about −29.2 and the excess reads 11.2; a quiet block
            // after it still shows about 9.5.
            bandExcessDb[k] = std::max(std::clamp(levelDb - avg, 0.0, 30.0), excessDecay * bandExcessDb[k]);
        }
        // For a non-finite energy these publish −60, −120 and the excess left from the last good
        // block.
        scope->residualDb[k].store(static_cast<float>(residual), std::memory_order_relaxed);
        scope->bandLevelDb[k].store(static_cast<float>(levelDb), std::memory_order_relaxed);
        scope->targetAmountDb[k].store(static_cast<float>(bandExcessDb[k]), std::memory_order_relaxed);
    }
}

} // namespace ravelstrike
