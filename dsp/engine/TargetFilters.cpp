// The four targets' filters in the drive chain: the slot design every 16 samples (attack emphasis
// and de-emphasis, defend cuts), the defend split, the zone lanes and the EQ boost path.
#include "engine/DriveChain.h"

#if defined(__SSE2__)
#include "stages/SimdPair.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ravelstrike {
namespace {

// Designs and runs the filters around the drive stage. In the slot design a main-chain boost
// becomes an emphasis plus the inverse of a de-emphasis, and a cut becomes a defend bell; zone
// targets also get lanes of their own, run one after another. The EQ boost acts in two ways: for
// boosts it weakens the de-emphasis, for cuts it feeds a separate parallel path. Both read
// eqBoostWeight, which designEqBoost advances, so a new weight reaches the slot only with the next
// slot design.
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfLn2 = 0.34657359027997264;

// A gain too close to 0 would design the identity; keep its sign (+ for 0) at 1e-6.
inline double awayFromZero(double d) noexcept
{
    if (std::fabs(d) < 1e-6)
        return d < 0.0 ? -1e-6 : 1e-6;
    return d;
}

// The cut depth before the BRUTAL expansion.
inline double unexpandedDepth(double u) noexcept
{
    // The two branches meet at 24, where both give 12. A depth of 30 gives 6 * 1.5 + 12 = 21.
    return u > 24.0 ? (u - 24.0) / (2.0 / 3.0) + 12.0 : u * 0.5;
}

inline void clearStates(std::array<BiquadState, 4>& s) noexcept { s.fill(BiquadState {}); }

} // namespace

// Gives the dB of a boost that the de-emphasis should leave in the sound. The cap comes before the
// scaling: with g = 9, a cap of 6 and both factors at 1 the result is 6, or 7.5 for character 2.
double DriveChain::attackEqBoostDb(int k) const noexcept
{
    const auto i = static_cast<std::size_t>(k);
    const double g = glided[i].glideGainDb;
    // The negated comparison makes a NaN gain return 0 too, as cuts do.
    if (!(g > 0.0) || eqBoostSmoothed == 0.0)
        return 0.0;
    const double capFactor = character == 2 ? 1.25 : 1.0;
    return std::min(g, capFactor * eqBoostCapDb) * eqBoostSmoothed * eqBoostWeight[i];
}

// An input added to designTargetFilters must be added here as well, or the cache would keep
// returning a design made with its old value.
DriveChain::TargetDesignKey DriveChain::targetDesignKey() const noexcept
{
    static_assert(sizeof(TargetDesignKey) == 30 * 8, "the key compares as bytes: no padding");
    TargetDesignKey key;
    for (std::size_t k = 0; k < 4; ++k)
    {
        key.glided[3 * k] = glided[k].glideLogFocus;
        key.glided[3 * k + 1] = glided[k].glideWidth;
        key.glided[3 * k + 2] = glided[k].glideGainDb;
        key.zoneType[k] = zoneType[k];
    }
    key.eqBoostWeight = eqBoostWeight;
    key.sampleRate = sampleRate;
    key.eqBoostSmoothed = eqBoostSmoothed;
    key.eqBoostCapDb = eqBoostCapDb;
    key.driveDb = driveDb;
    key.trimDb = trimDb;
    key.character = character;
    key.stageType = stageType;
    key.specialStageTypes[0] = specialStageTypes[0];
    key.specialStageTypes[1] = specialStageTypes[1];
    key.mainLane = mainLane;
    return key;
}

void DriveChain::designTargetFiltersCached(TargetEqSlot& out) noexcept
{
    // With the same inputs the level estimates the design reads hit their cache with the values
    // the last design stored, so the design would repeat itself exactly.
    if (lastDesignValid)
    {
        const TargetDesignKey key = targetDesignKey();
        // Comparing bits treats 0.0 and -0.0 as different, which only costs a redesign.
        if (std::memcmp(&key, &lastDesignKey, sizeof key) == 0)
        {
            out = lastDesign;
            return;
        }
    }
    designTargetFilters(out);
}

void DriveChain::designTargetFilters(TargetEqSlot& out) noexcept
{
    lastDesignKey = targetDesignKey();
    compensationValid = false; // reset ends with a full design
    initSlot(out);
    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        const std::uint32_t bit = 1u << k;
        const double centre = std::exp(glided[i].glideLogFocus);
        const double width = glided[i].glideWidth;
        const double g = glided[i].glideGainDb;
        // A cut stays in the main chain even if the target has a zone type; only a zone target
        // that is not cutting leaves it.
        const bool mainChain = zoneType[i] < 0 || g < 0.0;

        if (mainChain && g < 0.0)
        {
            out.defendMask |= bit;
            out.emphasisIdentity |= bit;
            out.deemphasisIdentity |= bit;
            if (character != 2)
            {
                out.defend[i] = designTargetEq(centre, width, g, sampleRate);
                continue;
            }
            // The BRUTAL bell: twice the expanded cut, narrower for the shallow cuts, with a
            // denominator that does not depend on the gain.
            const double m = unexpandedDepth(-g);
            // A cut of 24 dB gives m = 12 and t = 0, so the width factor below is 0.7; 30 dB gives
            // m = 21, t = 0.75 and a factor of 0.85; from 32 dB on it stays at 0.9.
            const double t = std::clamp((m - 12.0) / 12.0, 0.0, 1.0);
            const double gb = 2.0 * g;
            // The upper limit is applied last and keeps w at or below 0.9 pi, so sin(w), a divisor
            // below, stays above 0.
            const double f = std::min(std::max(centre, 10.0), 0.45 * sampleRate);
            const double w = 2.0 * kPi * f / sampleRate;
            const double sw = std::sin(w);
            const double alpha = sw * std::sinh(std::min(12.0, kHalfLn2 * (0.7 + 0.2 * t) * width * w / sw));
            // The bell's gain is exactly v at the centre and 1 at DC and Nyquist. A 6 dB cut gives
            // gb = -12 and v of about 0.25.
            const double v = std::pow(10.0, gb / 20.0);
            EqBiquad& c = out.defend[i];
            c.b0 = (1.0 + v * alpha) / (1.0 + alpha);
            c.b1 = -2.0 * std::cos(w) / (1.0 + alpha);
            c.b2 = (1.0 - v * alpha) / (1.0 + alpha);
            c.a1 = c.b1;
            c.a2 = (1.0 - alpha) / (1.0 + alpha);
            out.brutalBellMask |= bit;
            continue;
        }

        // A zone target gets a 0 dB design here because its real emphasis runs in its lane. Its e
        // is 0 and its gB equals g, so the de-emphasis below is a plain copy.
        out.emphasis[i] = designTargetEq(centre, width, mainChain ? g : 0.0, sampleRate);
        if (out.emphasis[i].isIdentity())
            out.emphasisIdentity |= bit;
        const double e = mainChain ? attackEqBoostDb(k) : 0.0;
        const double gB = mainChain ? estimateLevelChange(g, k) : g;
        // With nothing to shift the gain, the copy lets the inverse undo the emphasis exactly.
        // Otherwise the de-emphasis removes the estimated level change less the wanted boost: gB =
        // 6 and e = 2 design it at 4 dB.
        if (e == 0.0 && gB == g)
            out.deemphasis[i] = out.emphasis[i];
        else
            out.deemphasis[i] = designTargetEq(centre, width, awayFromZero(gB - e), sampleRate);
        if (out.deemphasis[i].isIdentity())
            out.deemphasisIdentity |= bit;
        out.inverse[i] = inverseOf(out.deemphasis[i]);
    }
    lastDesign = out;
    lastDesignValid = true;
}

// Runs both channels in place through the defend cuts in series and stores what they removed in
// defendRing, so the output plus the ring entry gives the input back.
void DriveChain::applyTargetEq(double x[2], const TargetEqSlot& slot) noexcept
{
    const std::uint32_t at = ringIndex & (kRing - 1);
    if (slot.defendMask == 0)
    {
        // Without a cut the ring still needs its zeros, or an old difference would stay in this
        // slot. Clearing the flags makes the next cut start from zeroed states.
        defendLive = { false, false };
        defendRing[0][at] = 0.0;
        defendRing[1][at] = 0.0;
        return;
    }
    if (!defendLive[0] || !defendLive[1])
    {
        // A channel whose states were unused starts them from 0 (the pair's channels start together).
        for (BiquadStatePair& s : defendState)
            for (std::size_t ch = 0; ch < 2; ++ch)
                if (!defendLive[ch])
                    s.x1[ch] = s.x2[ch] = s.y1[ch] = s.y2[ch] = 0.0;
        defendLive = { true, true };
    }
    // Bands that do not defend leave their state following the signal, so a band that starts
    // later begins from its past.
#if defined(__SSE2__)
    using namespace kerv::vesk;
    const __m128d in = pair::make(x[0], x[1]);
    __m128d y = in;
    for (std::size_t k = 0; k < 4; ++k)
    {
        if (slot.defendMask & (1u << k))
            y = pair::biquadPair(slot.defend[k], defendState[k], y, 0.0);
        else
            pair::followPair(defendState[k], y);
    }
    pair::store(defendRing[0][at], defendRing[1][at], _mm_sub_pd(in, y));
    pair::store(x[0], x[1], y);
#else
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        double y = x[ch];
        for (std::size_t k = 0; k < 4; ++k)
            y = pairChannelStep(slot.defend[k], defendState[k], ch, y, (slot.defendMask & (1u << k)) == 0);
        // Must come before x is overwritten, since the difference needs the uncut input.
        defendRing[ch][at] = x[ch] - y;
        x[ch] = y;
    }
#endif
}

// Designs the lanes' filters at the processing rate, not at the sampleRate used for the slot. No
// level estimate enters the de-emphasis; the lanes correct their level through zoneComp instead.
void DriveChain::designZoneBands() noexcept
{
    const double r = processingRate();
    for (int n = 0; n < zoneCount; ++n)
    {
        const int k = zoneTargets[static_cast<std::size_t>(n)];
        const auto i = static_cast<std::size_t>(k);
        const double centre = std::exp(glided[i].glideLogFocus);
        const double width = glided[i].glideWidth;
        const double g = glided[i].glideGainDb;
        zoneEmphasis[i] = designTargetEq(centre, width, g, r);
        const double e = attackEqBoostDb(k);
        zoneDeemphasis[i] = e == 0.0 ? zoneEmphasis[i] : designTargetEq(centre, width, awayFromZero(g - e), r);
        zoneInverse[i] = inverseOf(zoneDeemphasis[i]);
        zoneDefending[i] = g < 0.0;
    }
}

void DriveChain::updateZoneLanes() noexcept
{
    // Only drive above 12 dB reaches the zones: 18 dB gives 6 dB here, a gain of about 2.
    const double zoneDrive = std::max(0.0, driveDb - 12.0);
    for (int n = 0; n < zoneCount; ++n)
    {
        const auto i = static_cast<std::size_t>(zoneTargets[static_cast<std::size_t>(n)]);
        if (RsLane* lane = targetLanes[i])
        {
            lane->setDrive(zoneDrive);
            // The lane is given its drive directly, so the gain in front of it stays 1; a plain
            // stage needs the drive as a factor on its input.
            zoneDriveGain[i] = 1.0;
            zoneComp[i] = std::pow(10.0, lane->levelAtDrive(zoneDrive) / 20.0);
            zoneSmall[i] = lane->smallSignalGain() * zoneComp[i];
        }
        else if (const Stage* stage = stageAt(zoneType[i]))
        {
            zoneDriveGain[i] = std::pow(10.0, zoneDrive / 20.0);
            zoneComp[i] = std::pow(10.0, stage->levelAtDrive(zoneDrive) / 20.0);
            zoneSmall[i] = zoneDriveGain[i] * stage->smallSignalGain * zoneComp[i];
        }
    }
    for (int n = 0; n < zoneCount; ++n)
    {
        const int k = zoneTargets[static_cast<std::size_t>(n)];
        const auto i = static_cast<std::size_t>(k);
        const double wanted = (muted[i] || effectiveTargetDb(k) < 0.0) ? 0.0 : 1.0;
        // The min and max stop the fade exactly on its goal, so the exact test for 1.0 in
        // processZoneLanes works.
        if (zoneFade[i] != wanted)
            zoneFade[i] = wanted > zoneFade[i] ? std::min(wanted, zoneFade[i] + zoneFadeStep)
                                               : std::max(wanted, zoneFade[i] - zoneFadeStep);
        if (zoneFade[i] <= 0.0 && wanted <= 0.0)
            zoneActive[i] = false;
        else
        {
            if (!zoneActive[i])
            {
                // Filter memory from before the pause would otherwise sound in the fade-in.
                for (std::size_t ch = 0; ch < 2; ++ch)
                {
                    zoneEmphasisState[ch][i] = {};
                    zoneDeemphasisState[ch][i] = {};
                }
                if (targetLanes[i] != nullptr)
                    targetLanes[i]->reset();
            }
            zoneActive[i] = true;
        }
    }
}

// Each active zone takes the output of the one before it, so the order of zoneTargets affects the
// sound.
double DriveChain::processZoneLanes(int channel, double s) noexcept
{
    const auto ch = static_cast<std::size_t>(channel & 1);
    double y = s;
    for (int n = 0; n < zoneCount; ++n)
    {
        const auto i = static_cast<std::size_t>(zoneTargets[static_cast<std::size_t>(n)]);
        if (!zoneActive[i])
            continue;
        const double in = y;
        const double a = biquadProcessUnflushed(zoneEmphasis[i], zoneEmphasisState[ch][i], in);
        double z;
        if (RsLane* lane = targetLanes[i])
            z = lane->processSample(channel, a) * zoneComp[i];
        else if (Stage* stage = stageAt(zoneType[i]))
            z = stage->shape(a * zoneDriveGain[i]) * zoneComp[i];
        else
            z = a;
        if (!zoneDefending[i])
            y = biquadProcess(zoneInverse[i], zoneDeemphasisState[ch][i], z);
        else
            y = z + (in - a) * zoneSmall[i]; // the cut band passes at the zone's small-signal gain
        // Blends with the zone's own input: at 0.25 a quarter of the change is heard. At 0 the
        // zone equals its input and can be skipped without a jump.
        if (zoneFade[i] != 1.0)
            y = (y - in) * zoneFade[i] + in;
    }
    return y;
}

void DriveChain::designEqBoost() noexcept
{
    const double r = processingRate();
    // A time constant of 20 ms for one call per 16 samples. At 48 kHz c is about 0.983, so a call
    // covers about 1.7 % of the remaining way.
    const double c = std::exp(-16.0 / (0.02 * sampleRate));
    eqBoostCount = 0;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const double g = glided[k].glideGainDb;
        const double wanted = (eqBoostOn[k] && g != 0.0) ? 1.0 : 0.0;
        double& weight = eqBoostWeight[k];
        // A boost goes straight to full weight unless its switch has just changed; then
        // eqBoostChanged keeps it on the glide below until it arrives.
        if (g > 0.0 && eqBoostOn[k] && !eqBoostChanged[k])
            weight = 1.0;
        else
        {
            if (weight == 0.0 && wanted > 0.0)
                for (std::size_t ch = 0; ch < 2; ++ch)
                    eqBoostBandState[ch][k] = {};
            weight = eqBoostSnap ? wanted : weight + (wanted - weight) * (1.0 - c);
            // The glide only approaches its goal, so the last bit is jumped. That lets
            // eqBoostChanged clear and a weight of 0 take its band off the list.
            if (std::fabs(weight - wanted) < 1e-4)
                weight = wanted;
            if (weight == wanted)
                eqBoostChanged[k] = false;
        }
        // Only cuts need a band here, as boosts get theirs through attackEqBoostDb. A band
        // switched off stays listed until its weight reaches 0, so it fades out.
        if (weight > 0.0 && g < 0.0)
        {
            const double m = character == 2 ? unexpandedDepth(std::fabs(g)) : std::fabs(g);
            eqBoostBands[k] = designTargetEq(std::exp(glided[k].glideLogFocus), glided[k].glideWidth,
                                             std::min(m, eqBoostCapDb), r);
            eqBoostList[static_cast<std::size_t>(eqBoostCount++)] = static_cast<std::int32_t>(k);
        }
    }
    eqBoostSnap = false;
    if (r != eqBoostRate)
    {
        eqBoostRate = r;
        const double w = 126.23308873684526 / r; // 2π·20.0906 Hz
        const double alpha = std::sin(w) / 1.422603001719349;
        const double cw = std::cos(w);
        eqBoostHighPass.b0 = (1.0 + cw) / 2.0 / (1.0 + alpha);
        // b1 is minus twice b0 and b2 equals b0, so the three sum to 0 and a constant offset is
        // blocked.
        eqBoostHighPass.b1 = -(1.0 + cw) / (1.0 + alpha);
        eqBoostHighPass.b2 = eqBoostHighPass.b0;
        eqBoostHighPass.a1 = -2.0 * cw / (1.0 + alpha);
        eqBoostHighPass.a2 = (1.0 - alpha) / (1.0 + alpha);
    }
}

void DriveChain::resetEqBoost() noexcept
{
    eqBoostOversampler.reset();
    for (auto& s : eqBoostBandState)
        clearStates(s);
    eqBoostHighPassState.fill(BiquadState {});
    for (auto& ring : eqBoostRing)
        ring.fill(0.0);
    eqBoostSnap = true;
}

// The reset must come first: it sets eqBoostSnap, which the design uses up to put the weights on
// their goals without a glide.
void DriveChain::startEqBoost() noexcept
{
    eqBoostActive = true;
    resetEqBoost();
    designEqBoost();
}

// Outputs only the signal to be added, without the input itself. The bands work in parallel on the
// same input, and each contributes its output minus that input, so a flat band adds nothing.
void DriveChain::eqBoostSample(const double in[2], double out[2]) noexcept
{
    // Per (sub-)sample of both channels: the bands' weighted excess, then the high-pass.
    auto boost = [this](double u[2]) noexcept {
#if defined(__SSE2__)
        using namespace kerv::vesk;
        constexpr double floor = dsp::kStateFloor;
        const __m128d v = pair::make(u[0], u[1]);
        __m128d s = _mm_setzero_pd();
        for (int n = 0; n < eqBoostCount; ++n)
        {
            const auto k = static_cast<std::size_t>(eqBoostList[static_cast<std::size_t>(n)]);
            const __m128d band = pair::biquad(eqBoostBands[k], eqBoostBandState[0][k], eqBoostBandState[1][k], v, floor);
            s = _mm_add_pd(s, _mm_mul_pd(pair::splat(eqBoostWeight[k]), _mm_sub_pd(band, v)));
        }
        pair::store(u[0], u[1], pair::biquad(eqBoostHighPass, eqBoostHighPassState[0], eqBoostHighPassState[1], s, floor));
#else
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            double s = 0.0;
            for (int n = 0; n < eqBoostCount; ++n)
            {
                const auto k = static_cast<std::size_t>(eqBoostList[static_cast<std::size_t>(n)]);
                s += eqBoostWeight[k] * (biquadProcess(eqBoostBands[k], eqBoostBandState[ch][k], u[ch]) - u[ch]);
            }
            u[ch] = biquadProcess(eqBoostHighPass, eqBoostHighPassState[ch], s);
        }
#endif
    };
    if (oversamplingOff)
    {
        double u[2];
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            auto& ring = eqBoostRing[ch];
            // Reads the input of 18 samples ago. The mask keeps the index valid when the unsigned
            // subtraction wraps: ringIndex 5 reads slot kRing - 13.
            u[ch] = ring[(ringIndex - 18u) & (kRing - 1)];
            ring[ringIndex & (kRing - 1)] = in[ch];
        }
        boost(u);
        out[0] = u[0];
        out[1] = u[1];
        return;
    }
    double frame[2][4];
    eqBoostOversampler.upsample(in[0], in[1], frame);
    for (int j = 0; j < 4; ++j)
    {
        double u[2] = { frame[0][j], frame[1][j] };
        boost(u);
        frame[0][j] = u[0];
        frame[1][j] = u[1];
    }
    eqBoostOversampler.downsample(frame, out[0], out[1]);
}

} // namespace ravelstrike
