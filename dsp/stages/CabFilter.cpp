// Cabinet filter design, the brutal cabinet changes and the gliding block processing.
#include "stages/CabFilter.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include "stages/SimdPair.h"
#endif

namespace ravelstrike {

// Filters one or two channels in place through a chain of biquads, with the cabinet faded in by an
// amount instead of switched. reset copies a cabinet row into list and takes the target at once;
// after that processBlock moves amount towards targetAmount whenever counter is 0 and redesigns
// the sections after a move that leaves it above 0. Both channels share the coefficients, but each
// has its own memories. A new ampType or character takes effect at the next reset, because list is
// not refreshed while processing.
CabFilter::CabFilter() noexcept
    : smoothing(1.0 - std::exp(-16.0 / (0.01 * 48000.0))),
      list(ampModelRow(0).cabinet)
{
    clear();
}

void CabFilter::clearMemories() noexcept
{
    memories = {};
}

void CabFilter::clear() noexcept
{
    sections.fill(AmpBiquad::identity());
    clearMemories();
}

const AmpBiquad& CabFilter::section(int i) const noexcept
{
    return sections[static_cast<size_t>(std::clamp(i, 0, kSections - 1))];
}

void CabFilter::reset() noexcept
{
    amount = targetAmount;
    clearMemories();
    counter = 0;
    // Copied afresh from the row on each reset, so the brutal factors below do not compound when
    // reset runs repeatedly.
    list = ampModelRow(std::clamp(ampType, 0, 3)).cabinet;
    if (character == 2)
    {
        list.highPassHz *= 1.25;
        list.peak1Db *= 1.8;
        list.peak2Db *= 1.8;
        list.peak3Db *= 1.8;
        list.peak4Db *= 1.8;
        list.lowPassHz *= 0.8;
        list.shelfDb *= 1.8;
    }
    // At amount 0 the old coefficients may stay, since processBlock filters nothing until a glide
    // step has raised the amount and designed new ones.
    if (amount > 0.0)
        design(list, amount, sampleRate);
}

void CabFilter::design(const CabinetList& l, double a, double fs) noexcept
{
    const double ln15 = std::log(15.0);
    // Moves the corner on a logarithmic scale from 15 Hz at a = 0 to the row's value at a = 1: a
    // 60 Hz row at a = 0.5 gives sqrt(15 · 60) = 30 Hz. The cap keeps the corner below half the
    // sample rate.
    const double hp = std::min(0.45 * fs, std::exp((std::log(l.highPassHz) - ln15) * a + ln15));
    sections[0] = AmpBiquad::highPass(hp, 0.707, fs);
    sections[1] = AmpBiquad::peak(l.peak1Hz, l.peak1Q, a * l.peak1Db, fs);
    sections[2] = AmpBiquad::peak(l.peak2Hz, 1.0, a * l.peak2Db, fs);
    sections[3] = AmpBiquad::peak(l.peak3Hz, l.peak3Q, a * l.peak3Db, fs);
    sections[4] = AmpBiquad::peak(l.peak4Hz, l.peak4Q, a * l.peak4Db, fs);
    const double top = std::log(std::min(0.45 * fs, 20000.0));
    const double lp = std::min(0.45 * fs, std::exp((std::log(l.lowPassHz) - top) * a + top));
    // The two Q values at one shared corner together form a fourth-order Butterworth low-pass.
    sections[5] = AmpBiquad::lowPass(lp, 0.5411961, fs);
    sections[6] = AmpBiquad::lowPass(lp, 1.306563, fs);
    sections[7] = AmpBiquad::highShelf(1500.0, 0.5, a * l.shelfDb, fs);
}

void CabFilter::processBlock(float* left, float* right, int n) noexcept
{
    if (left == nullptr || n <= 0)
        return;
    if (amount == 0.0 && targetAmount == 0.0)
    {
        // Counting goes on while idle, so the 16-sample grid does not shift: counter 10 with n =
        // 100 gives 110 & 15 = 14.
        counter = (counter + static_cast<unsigned>(n)) & 15u;
        return;
    }
#if defined(__SSE2__)
    // Both channels at once, each lane the scalar sections' steps, with the coefficients and
    // memories in registers for the whole block (a redesign reloads the coefficients).
    namespace vp = kerv::vesk::pair;
    std::array<vp::BiquadLanes, kSections> coefficients {};
    std::array<vp::BiquadMemoryLanes, kSections> lanes {};
    const auto load = [&] {
        for (std::size_t s = 0; s < kSections; ++s)
            coefficients[s] = vp::lanesOf(sections[s]);
    };
    load();
    for (std::size_t s = 0; s < kSections; ++s)
        lanes[s] = vp::lanesOf(memories[0][s], memories[1][s]);
#endif
    for (int i = 0; i < n; ++i)
    {
        if (counter == 0 && amount != targetAmount)
        {
            // Each step covers a fixed share of the remaining distance, so the snap below is what
            // ends the glide. Landing on exactly 0 also matters for the equality tests that skip
            // the filtering.
            amount += (targetAmount - amount) * smoothing;
            if (std::fabs(targetAmount - amount) < 0.0001)
                amount = targetAmount;
            if (amount > 0.0)
                design(list, amount, sampleRate);
            else
                clearMemories();
#if defined(__SSE2__)
            load();
            // The working lanes need zeroing as well, or the store after the loop would write the
            // old states back over the cleared memories.
            if (amount <= 0.0)
                lanes.fill(vp::BiquadMemoryLanes { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() });
#endif
        }
        if (amount != 0.0)
        {
            double l = left[i];
            double r = right != nullptr ? right[i] : 0.0; // without a right channel its memories see 0
#if defined(__SSE2__)
            __m128d v = vp::make(l, r);
            for (std::size_t s = 0; s < kSections; ++s)
                v = vp::biquad(coefficients[s], lanes[s], v, kerv::vesk::dsp::kStateFloor);
            l = vp::first(v);
            r = vp::second(v);
#else
            for (std::size_t s = 0; s < kSections; ++s)
            {
                l = memories[0][s].process(sections[s], l);
                r = memories[1][s].process(sections[s], r);
            }
#endif
            left[i] = static_cast<float>(l);
            if (right != nullptr)
                right[i] = static_cast<float>(r);
        }
        counter = (counter + 1u) & 15u;
    }
#if defined(__SSE2__)
    for (std::size_t s = 0; s < kSections; ++s)
        vp::store(memories[0][s], memories[1][s], lanes[s]);
#endif
}

} // namespace ravelstrike
