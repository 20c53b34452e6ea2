// The speaker-cabinet equaliser of the amp types: eight biquad sections designed from the cabinet
// part of the amp row and scaled by an amount that glides once every 16 samples.
#pragma once

#include "stages/AmpModel.h"

#include <array>

namespace ravelstrike {

/// Cabinet filter for two channels, single precision in and out. Audio thread only (or the
/// preparing thread); nothing allocates. The owner sets the public fields, then calls reset.
class CabFilter
{
public:
    static constexpr int kSections = 8; ///< high-pass, 4 peaks, 2 low-passes, high shelf

    CabFilter() noexcept;

    /// Every section the identity, memories cleared.
    void clear() noexcept;
    /// Takes the target amount at once, clears memories and the counter, copies the cabinet list of
    /// ampType (with the BRUTAL changes at character 2) and designs when the amount is above 0.
    void reset() noexcept;
    /// Designs the sections from a cabinet list at an amount 0..1 and a rate in Hz.
    void design(const CabinetList& list, double amountNow, double rate) noexcept;
    /// Equalises n samples in place; right may be nullptr for a single channel. The amount glides
    /// towards targetAmount once every 16 samples of the filter's own counter.
    void processBlock(float* left, float* right, int n) noexcept;

    /// The coefficients of section i (0..7, clamped) as last designed.
    const AmpBiquad& section(int i) const noexcept;

    double sampleRate = 48000.0;   ///< Hz, set by the owner when it prepares
    double smoothing;              ///< glide coefficient per 16 samples; set with the rate
    double amount = 0.0;           ///< current amount 0..1
    double targetAmount = 0.0;     ///< amount 0..1 the filter glides to
    int ampType = 0;               ///< 0..3 (clamped on use)
    int character = 1;             ///< 0 gentle, 1 normal, 2 brutal
    unsigned counter = 0;          ///< sample counter, kept modulo the 16-sample glide period

private:
    void clearMemories() noexcept;

    std::array<AmpBiquad, kSections> sections {};
    std::array<std::array<AmpBiquadMemory, kSections>, 2> memories {};
    CabinetList list {};
};

} // namespace ravelstrike
