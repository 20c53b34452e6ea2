// The drive chain's per-sample processing: the 16-sample control step and the glides, drive and
// dynamic drive, both channels at once through the front, the routes of the shaping, the defended
// bands and the back, and the final soft clip.
#include "engine/DriveChain.h"
#include "stages/DenormalGuard.h"
#include "stages/DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include "stages/SimdPair.h"
#endif

namespace ravelstrike {
namespace {

// This is ln(10) / 20, so exp(dB * kLn10Over20) equals 10^(dB / 20): 6 dB gives exp(0.6908), about
// 1.995.
constexpr double kLn10Over20 = 0.11512925464970228;
const double kSixDb = std::pow(10.0, 0.3); // the BRUTAL clip's +6 dB headroom

using kerv::vesk::dsp::flushed;
#if defined(__SSE2__)
using kerv::vesk::pair::make;
using kerv::vesk::pair::store;
#endif

// A rational tanh that reaches exactly 1 above 4.97.
inline double softTanh(double t) noexcept
{
    // Only the upper side is capped. The one caller passes a magnitude less 1 and only when that
    // is positive, so a large negative t does not arise.
    if (t > 4.97)
        return 1.0;
    // The quotient stays close to tanh up to the cap: t = 1 gives 152839 / 200683, about 0.7616.
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    return t * (t6 + 378.0 * t4 + 17325.0 * t2 + 135135.0) / (28.0 * t6 + 3150.0 * t4 + 62370.0 * t2 + 135135.0);
}

// One step of a one-pole glide. Without the snap the value would keep creeping and the equality
// test would not let it rest on the target.
inline double glideToward(double value, double target, double coef, double snap) noexcept
{
    if (value == target)
        return value;
    const double v = value + (target - value) * coef;
    return std::fabs(v - target) < snap ? target : v;
}

} // namespace

// The & 3 keeps the looked-up index within the four activity flags, and only the first zoneCount
// entries of zoneTargets are read.
bool DriveChain::anyZoneActive() const noexcept
{
    for (int n = 0; n < zoneCount; ++n)
        if (zoneActive[static_cast<std::size_t>(zoneTargets[static_cast<std::size_t>(n)] & 3)])
            return true;
    return false;
}

// Process calls this when n is a multiple of 16, before it picks the sample's slot, so the slot is
// filled by the time front reads it.
void DriveChain::controlStep(std::int64_t n, bool scopeActive) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        double& coef = targetGlideCoef[i];
        // The coefficient glides too, so switching a target between the fast and the normal rate
        // bends its movement gradually instead of changing speed at once.
        coef += ((fastGlide[i] ? fastTargetGlide : targetGlide) - coef) * glideCoefRate;
        TargetGlide& g = glided[i];
        // The focus glides as a logarithm, so equal steps are equal frequency ratios; the target
        // must be above zero for the logarithm to be finite.
        g.glideLogFocus = glideToward(g.glideLogFocus, std::log(targets[i].focusHz), coef, 1e-7);
        g.glideWidth = glideToward(g.glideWidth, targets[i].widthOct, coef, 1e-7);
        g.glideGainDb = glideToward(g.glideGainDb, effectiveTargetDb(k), coef, 1e-6);
    }
    if (eqBoostActive)
        designEqBoost();
    // Eight slots of 16 samples hold 128 samples of filter history, so the design that was in
    // force 18 samples ago is still intact when back needs it. At n = 32 this fills slot 2, while
    // the delayed side still reads slot 0.
    designTargetFiltersCached(eqSlots[static_cast<std::size_t>((n >> 4) & 7)]);
    if (zoneCount > 0)
        designZoneBands();
    if (scopeActive)
        designBandMeters();
}

void DriveChain::updateDynamicDrive(std::int64_t n) noexcept
{
    // The logarithm and exponential run on every fourth sample only; the glides below run on each
    // call and smooth the steps between.
    if ((n & 3) == 0)
    {
        double d = 0.0;
        // d is how far the fast envelope stands above the slow one, held to 0..12 dB. With envFast
        // 0.2 and envSlow 0.1 it is about 6 dB; a slow envelope at or below 3e-5 counts as silence
        // and leaves d at 0.
        if (envSlow > 3e-5)
            d = std::clamp(20.0 * std::log10((envFast + 1e-12) / envSlow), 0.0, 12.0);
        // Character 2 runs from +6 dB on a steady signal down to -6 dB on the strongest attack;
        // the others run from 0 to -12 dB. dynamicsWeight scales the result before it becomes a
        // gain.
        const double offset = character == 2 ? 6.0 - d : -d;
        dynGainTarget = std::exp(offset * dynamicsWeight * kLn10Over20);
        dynGainInvTarget = 1.0 / dynGainTarget;
    }
    dynGain += (dynGainTarget - dynGain) * dynGlide;
    // The inverse glides toward its own target, so dynGain * dynGainInv settles at 1 but need not
    // equal it during a move.
    dynGainInv += (dynGainInvTarget - dynGainInv) * dynGlide;
    // The clip level follows the inverse gain, which keeps characterShape's knee tied to the level
    // before the dynamic gain. At dynGainInv = 0.5 the scale is about 1.
    clipScale = dynGainInv * kSixDb;
    clipScaleInv = 1.0 / clipScale;
}

bool DriveChain::CompensationKey::operator==(const CompensationKey& o) const noexcept
{
    // The two doubles are compared by their bits, so a NaN matches itself and does not force a new
    // look-up on each block, while 0.0 and -0.0 count as different.
    return lane == o.lane && stage == o.stage && table == o.table && character == o.character
           && stageType == o.stageType && count == o.count && oversamplingOff == o.oversamplingOff
           && std::memcmp(&rate, &o.rate, sizeof rate) == 0 && std::memcmp(&step, &o.step, sizeof step) == 0;
}

void DriveChain::updateCompensation(SampleContext& ctx) noexcept
{
    // The look-ups are pure in the drive while the configuration holds, so the same drive bits
    // give the same compensation.
    double c = compensationDb;
    const bool same = compensationValid && std::memcmp(&driveDb, &compensationDriveDb, sizeof driveDb) == 0;
    // A lane takes the drive itself through setDrive, on each sample even when the compensation is
    // reused, because the cache covers only the level look-ups.
    if (mainLane != nullptr)
    {
        if (!same)
        {
            c = mainLane->levelAtDrive(driveDb);
            c += correctionAt(driveDb);
        }
        mainLane->setDrive(driveDb);
    }
    else if (!same)
    {
        // Without a lane or stage the compensation is the correction alone.
        c = 0.0;
        if (ctx.stage != nullptr)
            c = ctx.stage->levelAtDrive(driveDb);
        c += correctionAt(driveDb);
    }
    if (!same)
    {
        compensationDriveDb = driveDb;
        compensationDb = c;
        compensationValid = true;
    }
    // A second cache on the result avoids the power when a new drive gives the same compensation.
    // -6 dB becomes a gain of about 0.501.
    if (c != compCacheDb)
    {
        compCacheDb = c;
        compCacheGain = std::pow(10.0, c / 20.0);
    }
    if (driveDb != driveCacheDb)
    {
        driveCacheDb = driveDb;
        driveCacheGain = std::pow(10.0, driveDb / 20.0);
    }
    // The context carries both gains to shapeBoth and shapeOne, so this must run before the
    // shaping of the same sample.
    ctx.compGain = compCacheGain;
    ctx.driveGain = driveCacheGain;
}

double DriveChain::characterShape(double s) const noexcept
{
    if (!characterShaping)
        return s;
    // The square term has the same sign for both halves of the wave, which makes the curve
    // asymmetric: 0.4 becomes 0.44 and -0.4 becomes -0.36. The DC this adds is taken out by the
    // blocker in back.
    if (character == 0)
        return s + 0.25 * s * s;
    if (character != 2)
        return s;
    // The knee is worked out on the magnitude in units of clipScale, and the result is scaled back
    // at the end. Up to 0.52 the sample passes unchanged.
    const double a = std::fabs(s) * clipScaleInv;
    if (a <= 0.52)
        return s;
    // A parabola joins the straight part to the ceiling: 0.6 gives 0.6 - 0.0064 / 0.32 = 0.58, and
    // 0.68 gives exactly 0.6 with zero slope, so neither the value nor the slope jumps at either
    // end.
    const double v = a >= 0.68 ? 0.6 : a - (a - 0.52) * (a - 0.52) / 0.32;
    return (s < 0.0 ? -v : v) * clipScale;
}

// Stands in time for the oversampler's delay when oversampling is off, so the shaped signal still
// meets the delayed slot and the defended band 18 samples late. It must run once per channel and
// sample, because process moves ringIndex on only after both channels.
double DriveChain::delayedShapingInput(int channel, double x) noexcept
{
    auto& ring = delayRing[static_cast<std::size_t>(channel)];
    const double u = ring[(ringIndex - 18u) & (kRing - 1)];
    ring[ringIndex & (kRing - 1)] = x;
    return u;
}

// A lane already knows its drive from setDrive, so the drive gain is applied here only for a
// stage, or as a plain gain when there is neither.
double DriveChain::shapeOne(int channel, double u, const SampleContext& ctx) noexcept
{
    if (mainLane != nullptr)
        return mainLane->shape(channel, u);
    if (ctx.stage != nullptr)
        return ctx.stage->shape(u * ctx.driveGain);
    return u * ctx.driveGain;
}

void DriveChain::front(const double in[2], const SampleContext& ctx, ChannelMeter meter[2]) noexcept
{
    // The target emphasis; an identity band's state follows the signal, so a band that becomes
    // active later starts from the recent past.
    const TargetEqSlot& slot = *ctx.slot;
    double x[2];
#if defined(__SSE2__)
    __m128d e = make(in[0], in[1]);
    for (std::size_t k = 0; k < 4; ++k)
    {
        // Bit k of the mask marks band k as identity: the signal then passes unaltered and only
        // the band's memory is updated.
        if ((slot.emphasisIdentity >> k) & 1u)
            kerv::vesk::pair::followPair(emphasisState[k], e);
        else
            e = kerv::vesk::pair::biquadPair(slot.emphasis[k], emphasisState[k], e, 0.0);
    }
    store(x[0], x[1], e);
#else
    for (std::size_t c = 0; c < 2; ++c)
    {
        x[c] = in[c];
        for (std::size_t k = 0; k < 4; ++k)
            x[c] = pairChannelStep(slot.emphasis[k], emphasisState[k], c, x[c], (slot.emphasisIdentity >> k) & 1u);
    }
#endif
    // The lane's or stage's pre (channel 0 first), the defend split and the dynamic drive gain.
    if (mainLane != nullptr)
        mainLane->preFrame(x);
    else if (ctx.stage != nullptr)
        ctx.stage->preFrame(x);
    applyTargetEq(x, slot);
    // The gain is applied here whether or not dynamicDrive is on, but back undoes it only when it
    // is on, so dynGain has to rest at 1 while the feature is off.
    meter[0].driven = x[0] * dynGain;
    meter[1].driven = x[1] * dynGain;
}

void DriveChain::shapeBoth(const double x[2], const SampleContext& ctx, bool zones, double w[2]) noexcept
{
    // Every route shapes channel 0's (sub-)samples before channel 1's.
    if (oversamplingOff)
    {
        for (int c = 0; c < 2; ++c)
        {
            // The order is drive and curve, character, then compensation. The character curve is
            // nonlinear, so moving the gain in front of it would change the sound.
            const double s = characterShape(shapeOne(c, delayedShapingInput(c, x[c]), ctx)) * ctx.compGain;
            w[c] = zones ? processZoneLanes(c, s) : s;
        }
        return;
    }
    double frame[2][4];
    mainOversampler.upsample(x[0], x[1], frame);
    // The zone lanes take compensated sub-samples, so the gain goes in before them and is not
    // applied again after downsampling.
    if (zones)
    {
        for (int c = 0; c < 2; ++c)
            for (double& u : frame[c])
                u = processZoneLanes(c, characterShape(shapeOne(c, u, ctx)) * ctx.compGain);
        mainOversampler.downsample(frame, w[0], w[1]);
        return;
    }
    if (mainLane != nullptr)
        mainLane->processFrame(frame); // the lane shapes both channels' sub-samples in one call
    else
    {
        for (auto& channel : frame)
            for (double& u : channel)
                u *= ctx.driveGain;
        if (ctx.stage != nullptr)
            ctx.stage->shapeBlock(&frame[0][0], 8); // the curve is static: all eight at once
    }
    if (characterShaping)
        for (auto& channel : frame)
            for (double& u : channel)
                u = characterShape(u);
    mainOversampler.downsample(frame, w[0], w[1]);
    // The compensation is a plain gain and can wait until after downsampling here, which costs one
    // multiply per channel instead of four.
    w[0] *= ctx.compGain;
    w[1] *= ctx.compGain;
}

void DriveChain::defendedColour(double band[2]) noexcept
{
    // At BRUTAL the defended bands keep the lane's oversampled colour, not its distortion; else
    // they come back as they were taken out, 18 samples late like the shaping.
    constexpr std::uint32_t ringMask = kRing - 1;
    // This delayed copy is the result for characters other than 2, and the input of the lane's
    // colour when oversampling is off.
    for (std::size_t c = 0; c < 2; ++c)
        band[c] = defendRing[c][(ringIndex - 18u) & ringMask];
    if (character != 2)
        return;
    if (!oversamplingOff)
    {
        // These reads are not delayed, unlike the ones above: the oversampling path or its equal
        // FIR adds the delay itself, and reading 18 back would count it twice.
        const double in0 = defendRing[0][ringIndex & ringMask], in1 = defendRing[1][ringIndex & ringMask];
        if (mainLane != nullptr && mainLane->coloursDefendedBand())
        {
            double sub[2][4];
            defendOversampler.upsample(in0, in1, sub);
            mainLane->postOversampledFrame(sub);
            defendOversampler.downsample(sub, band[0], band[1]);
        }
        else // the round trip alone, as the FIR it equals (a configuration change resets both paths)
            defendRoundTrip.process(in0, in1, band[0], band[1]);
    }
    else if (mainLane != nullptr)
        for (int c = 0; c < 2; ++c)
            band[c] = mainLane->postOversampled(c, band[c]);
}

void DriveChain::back(double w[2], const SampleContext& ctx, const double band[2], ChannelMeter meter[2]) noexcept
{
    // The dynamic drive undone, the defended band added back, the lane's or stage's post.
    const bool defends = ctx.slot->defendMask != 0 || ctx.delayedSlot->defendMask != 0;
    for (int c = 0; c < 2; ++c)
    {
        double v = dynamicDrive ? w[c] * dynGainInv : w[c];
        meter[c].defended = defends ? band[c] : 0.0;
        // Either slot's mask is enough to add the band, because it arrives 18 samples late: after
        // a defend is switched off, the delayed slot still calls for the part already taken out.
        if (defends)
            v += band[c];
        // The wet meter is read before the post stage, the inverse filters and the DC blocker.
        meter[c].wet = v;
        w[c] = v;
    }
    if (mainLane != nullptr)
        mainLane->postFrame(w);
    else if (ctx.stage != nullptr)
        ctx.stage->postFrame(w);
    // The inverse target filters (1/b0 kept in the slot), last target first, and the DC blocker.
    const TargetEqSlot& d = *ctx.delayedSlot;
#if defined(__SSE2__)
    __m128d v = make(w[0], w[1]);
    // The inverses run in the opposite order to front's emphasis and use the slot in force when
    // this sample went in, so moving targets still cancel.
    for (int k = 3; k >= 0; --k)
    {
        const auto i = static_cast<std::size_t>(k);
        if ((d.deemphasisIdentity >> k) & 1u)
            kerv::vesk::pair::followPair(deemphasisState[i], v);
        else
            v = kerv::vesk::pair::biquadPair(d.inverse[i], deemphasisState[i], v, 0.0);
    }
    // dc is a slow average of the signal, updated first and then subtracted; flushing keeps it
    // from lingering as a denormal.
    __m128d dc = make(dcState[0], dcState[1]);
    dc = kerv::vesk::pair::flush(_mm_add_pd(dc, _mm_mul_pd(_mm_sub_pd(v, dc), _mm_set1_pd(dcCoefficient))));
    store(dcState[0], dcState[1], dc);
    store(w[0], w[1], _mm_sub_pd(v, dc));
#else
    for (std::size_t c = 0; c < 2; ++c)
    {
        double v = w[c];
        for (int k = 3; k >= 0; --k)
        {
            const auto i = static_cast<std::size_t>(k);
            v = pairChannelStep(d.inverse[i], deemphasisState[i], c, v, (d.deemphasisIdentity >> k) & 1u);
        }
        double& dc = dcState[c];
        dc = flushed(dc + (v - dc) * dcCoefficient);
        w[c] = v - dc;
    }
#endif
}

void DriveChain::process(float* left, float* right, int count) noexcept
{
    const kerv::vesk::dsp::DenormalGuard guard;
    // Bad pointers or a negative count become an empty block: the loop does not run, but the
    // configuration key and a pending reset are still handled.
    if (left == nullptr || right == nullptr || count < 0)
        count = 0;
    float* io[2] = { left, right };
    const bool scopeActive = scope != nullptr && scope->isActive();
    SampleContext ctx;
    ctx.stage = stageAt(stageType);
    CompensationKey key;
    key.lane = mainLane;
    key.stage = ctx.stage;
    key.table = correctionTable;
    key.character = character;
    key.stageType = stageType;
    key.count = correctionCount;
    key.oversamplingOff = oversamplingOff ? 1 : 0;
    key.rate = sampleRate;
    key.step = correctionStep;
    // The cached compensation depends on the drive alone only while these fields hold, so a change
    // in one of them drops it.
    if (sampleCounter == 0 || !(key == compensationKey)) // a reset, or a new configuration
    {
        compensationKey = key;
        compensationValid = false;
    }

    for (int i = 0; i < count; ++i)
    {
        // The control grid counts samples since the reset, not blocks: a block of 20 that starts
        // at 40 runs its control step at 48.
        const std::int64_t n = sampleCounter + i;
        const double in[2] = { static_cast<double>(left[i]), static_cast<double>(right[i]) };

        // One envelope pair follows the louder channel, so both channels get the same dynamic gain
        // and the stereo image stays put.
        const double e = std::max(std::fabs(in[0]), std::fabs(in[1]));
        envFast = flushed(envFast + (e - envFast) * (e > envFast ? fastAttack : fastRelease));
        envSlow = flushed(envSlow + (e - envSlow) * (e > envSlow ? slowAttack : slowRelease));

        if ((n & 15) == 0)
            controlStep(n, scopeActive);
        ctx.slot = &eqSlots[static_cast<std::size_t>((n >> 4) & 7)];
        // Unsigned arithmetic keeps the low bits of the signed shift for n < 18.
        meterSlot = static_cast<std::int32_t>((static_cast<std::uint64_t>(n - 18) >> 4) & 7u);
        ctx.delayedSlot = &eqSlots[static_cast<std::size_t>(meterSlot)];

        driveDb += (driveTargetDb - driveDb) * paramGlide;
        if (dynamicDrive)
            updateDynamicDrive(n);
        updateCompensation(ctx);

        if (!eqBoostActive && (eqBoostAmount > 0.0 || eqBoostSmoothed > 0.0))
            startEqBoost();
        if (eqBoostActive)
        {
            eqBoostSmoothed += (eqBoostAmount - eqBoostSmoothed) * paramGlide;
            // The snap lets the boost reach exactly 0, which the switch-off test at the end of the
            // sample depends on.
            if (std::fabs(eqBoostSmoothed - eqBoostAmount) < 1e-7)
                eqBoostSmoothed = eqBoostAmount;
        }

        if (levelCorrectionSmoothed != levelCorrectionDb)
        {
            levelCorrectionSmoothed += (levelCorrectionDb - levelCorrectionSmoothed) * paramGlide;
            if (std::fabs(levelCorrectionSmoothed - levelCorrectionDb) < 1e-12)
                levelCorrectionSmoothed = levelCorrectionDb;
            levelCorrectionGain = std::pow(10.0, levelCorrectionSmoothed / 20.0);
        }

        if (zoneCount > 0)
            updateZoneLanes();

        ChannelMeter meter[2];
        double x[2], y[2], band[2];
        front(in, ctx, meter);
        x[0] = meter[0].driven;
        x[1] = meter[1].driven;
        shapeBoth(x, ctx, anyZoneActive(), y);
        defendedColour(band);
        back(y, ctx, band, meter);
        double boost[2] = { 0.0, 0.0 };
        if (eqBoostActive)
            eqBoostSample(in, boost);

        // The rings are indexed by this during shaping and by the defended bands, so it advances
        // only once both are done.
        ++ringIndex;

        for (int c = 0; c < 2; ++c)
        {
            double o = eqBoostActive ? y[c] + boost[c] * eqBoostSmoothed : y[c];
            o *= levelCorrectionGain;
            // Tested before the clip, which would turn an infinity into a finite 2.
            if (!std::isfinite(o))
            {
                o = 0.0;
                resetPending = true;
            }
            // Up to 1 the sample is untouched; above, the excess goes through softTanh, so 1.5
            // becomes about 1.462 and the output stays within 2.
            const double a = std::fabs(o);
            if (a > 1.0)
                o = std::copysign(1.0 + softTanh(a - 1.0), o);
            io[c][i] = static_cast<float>(o);
        }

        // Tested after the sample is written, so the boost stops only once it contributes nothing.
        if (eqBoostActive && eqBoostAmount == 0.0 && eqBoostSmoothed == 0.0)
            eqBoostActive = false;

        if (scopeActive)
            meterSample(0.5 * (meter[0].driven + meter[1].driven), 0.5 * (meter[0].defended + meter[1].defended),
                        0.5 * (meter[0].wet + meter[1].wet));
    }

    sampleCounter += count;
    if (scopeActive)
        meterBlock(count);
    // A non-finite output is silenced at once, but the filters are cleared only here, after the
    // whole block.
    if (resetPending)
        reset(); // clears the mark too
}

} // namespace ravelstrike
