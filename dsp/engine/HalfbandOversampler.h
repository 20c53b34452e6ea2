// Four-times up- and downsampling of one channel around the drive chain's shaping: two cascaded
// halfband stages (31 and 11 taps, Kaiser-windowed sinc) in polyphase form on mirrored rings.
#pragma once

#include <array>
#include <cstdint>

namespace ravelstrike {

/// The inner 2x stage between the 2x and the 4x rate; used only by HalfbandOversampler.
struct ShortHalfband
{
    std::array<double, 6> g {};          ///< odd taps
    std::array<double, 12> upRing {};    ///< mirrored ring of the last 6 inputs at the 2x rate
    std::array<double, 12> downRing1 {}; ///< first sample of each 4x pair
    std::array<double, 12> downRing2 {}; ///< second sample of each 4x pair
    std::int32_t upIndex = 0;            ///< 0..5
    std::int32_t downIndex = 0;          ///< 0..5

    /// One 2x sample in, two 4x samples out.
    void upsample(double x, double& first, double& second) noexcept;
    /// Two 4x samples in, one 2x sample out.
    double downsample(double x0, double x1) noexcept;
};

/// One channel's 4x oversampler. Call design once (preparation time), then any number of resets
/// and per-sample up/downsample pairs; up then down delays by exactly 18 base-rate samples with
/// unity gain at low frequencies. Allocates nothing.
class HalfbandOversampler
{
public:
    static constexpr int kLatency = 18; ///< base-rate samples of an up/down round trip

    /// Computes both tap sets (independent of the rate) and clears all state.
    void design() noexcept;
    /// Clears every ring, index and the held value; the taps stay.
    void reset() noexcept;
    /// One base-rate sample in, four sub-samples out.
    void upsample(double x, double out[4]) noexcept;
    /// Four sub-samples in, one base-rate sample out.
    double downsample(const double in[4]) noexcept;

private:
    std::array<double, 16> h {};         // odd taps of the outer filter
    std::array<double, 32> upRing {};    // last 16 base-rate inputs
    std::array<double, 32> downRingB {}; // the inner stage's second value of each previous call
    std::array<double, 32> downRingA {}; // the inner stage's first value of each call
    std::int32_t upIndex = 0;
    std::int32_t downIndex = 0;
    ShortHalfband inner;
    double heldB = 0.0;
};

} // namespace ravelstrike
