// Small per-sample helpers shared by the stages and lanes: one-pole coefficients, the flush of
// tiny recursive values, and the attack/release envelope follower.
#pragma once

#include <cmath>

namespace kerv::vesk::dsp {

inline constexpr double kPi = 3.14159265358979323846;

/// Per-sample glide coefficient for a time constant in ms at a rate in Hz.
inline double timeCoefficient(double ms, double rate) noexcept
{
    return 1.0 - std::exp(-1.0 / (0.001 * ms * rate));
}

/// One-pole low-pass coefficient for a corner in Hz at a rate in Hz (no clamp).
inline double onePoleCoefficient(double hz, double rate) noexcept
{
    return 1.0 - std::exp(-2.0 * kPi * hz / rate);
}

/// The floor below which the stages', lanes' and chain's recursive states are stored as 0.
inline constexpr double kStateFloor = 1e-25;

/// 0 for magnitudes below the floor (kStateFloor, or the one a filter names, such as the dry
/// allpasses' 1e-30), so recursive state never decays into denormals; NaN passes.
inline double flushed(double v, double floor = kStateFloor) noexcept
{
    return std::fabs(v) < floor ? 0.0 : v;
}

/// One step of an envelope follower: attack coefficient when rising, release when falling; flushed.
inline void follow(double& envelope, double v, double attack, double release) noexcept
{
    envelope = flushed(envelope + (v - envelope) * (v > envelope ? attack : release));
}

} // namespace kerv::vesk::dsp
