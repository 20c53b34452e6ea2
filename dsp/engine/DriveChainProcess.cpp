// The drive chain's per-sample processing: the 16-sample control step and the glides, drive and
// dynamic drive, the three routes through the shaping, the defended bands, and the final soft clip.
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

constexpr double kLn10Over20 = 0.11512925464970228;
const double kSixDb = std::pow(10.0, 0.3); // the BRUTAL clip's +6 dB headroom

using kerv::vesk::dsp::flushed;

// A biquad step whose state follows the signal when the filter is the identity, so a band that
// becomes active later starts from the recent past.
inline double emphasisStep(const EqBiquad& c, BiquadState& s, double x, bool identity) noexcept
{
    if (!identity)
        return biquadProcessUnflushed(c, s, x);
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = x;
    return x;
}

// The exact inverse of the biquad c (direct form I, no flushing); the identity passes with its
// state following.
inline double inverseStep(const EqBiquad& c, BiquadState& s, double x, bool identity) noexcept
{
    const double y = identity ? x : (x + c.a1 * s.x1 + c.a2 * s.x2 - c.b1 * s.y1 - c.b2 * s.y2) / c.b0;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// A rational tanh that reaches exactly 1 above 4.97.
inline double softTanh(double t) noexcept
{
    if (t > 4.97)
        return 1.0;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    return t * (t6 + 378.0 * t4 + 17325.0 * t2 + 135135.0) / (28.0 * t6 + 3150.0 * t4 + 62370.0 * t2 + 135135.0);
}

inline double glideToward(double value, double target, double coef, double snap) noexcept
{
    if (value == target)
        return value;
    const double v = value + (target - value) * coef;
    return std::fabs(v - target) < snap ? target : v;
}

#if defined(__SSE2__)
// emphasisStep and inverseStep on both channels at once (channel 0 low lane, channel 1 high lane):
// the same operations in the same order, so each lane equals the scalar step bit for bit.
using kerv::vesk::pair::make;
using kerv::vesk::pair::store;

inline __m128d emphasisStepPair(const EqBiquad& c, BiquadState& s0, BiquadState& s1, __m128d x, bool identity) noexcept
{
    if (identity)
    {
        s0.x2 = s0.x1;
        s1.x2 = s1.x1;
        store(s0.x1, s1.x1, x);
        s0.y2 = s0.y1;
        s1.y2 = s1.y1;
        store(s0.y1, s1.y1, x);
        return x;
    }
    const __m128d x1 = make(s0.x1, s1.x1), x2 = make(s0.x2, s1.x2);
    const __m128d y1 = make(s0.y1, s1.y1), y2 = make(s0.y2, s1.y2);
    const __m128d y = _mm_sub_pd(_mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(c.b0), x), _mm_mul_pd(_mm_set1_pd(c.b1), x1)),
                                                       _mm_mul_pd(_mm_set1_pd(c.b2), x2)),
                                            _mm_mul_pd(_mm_set1_pd(c.a1), y1)),
                                 _mm_mul_pd(_mm_set1_pd(c.a2), y2));
    store(s0.x2, s1.x2, x1);
    store(s0.x1, s1.x1, x);
    store(s0.y2, s1.y2, y1);
    store(s0.y1, s1.y1, y);
    return y;
}

inline __m128d inverseStepPair(const EqBiquad& c, BiquadState& s0, BiquadState& s1, __m128d x, bool identity) noexcept
{
    const __m128d x1 = make(s0.x1, s1.x1), x2 = make(s0.x2, s1.x2);
    const __m128d y1 = make(s0.y1, s1.y1), y2 = make(s0.y2, s1.y2);
    const __m128d y = identity
        ? x
        : _mm_div_pd(_mm_sub_pd(_mm_sub_pd(_mm_add_pd(_mm_add_pd(x, _mm_mul_pd(_mm_set1_pd(c.a1), x1)),
                                                      _mm_mul_pd(_mm_set1_pd(c.a2), x2)),
                                           _mm_mul_pd(_mm_set1_pd(c.b1), y1)),
                                _mm_mul_pd(_mm_set1_pd(c.b2), y2)),
                     _mm_set1_pd(c.b0));
    store(s0.x2, s1.x2, x1);
    store(s0.x1, s1.x1, x);
    store(s0.y2, s1.y2, y1);
    store(s0.y1, s1.y1, y);
    return y;
}
#endif

// A channel's front after the target emphasis: the lane's or stage's pre, the defend split and
// the dynamic drive gain.
inline double frontAfterEmphasis(DriveChain& d, int channel, double x, const TargetEqSlot& slot, Stage* stage) noexcept
{
    if (d.mainLane != nullptr)
        x = d.mainLane->pre(channel, x);
    else if (stage != nullptr)
        x = stage->pre(channel, x);
    return d.applyTargetEq(channel, x, slot) * d.dynGain;
}

// A channel's back before the inverse target filters: the dynamic drive undone, the defended band
// added back (through the lane's oversampled colour at BRUTAL), the lane's or stage's post.
inline double backBeforeDeemphasis(DriveChain& d, int channel, double w, const TargetEqSlot& slot,
                                   const TargetEqSlot& delayedSlot, Stage* stage, double& defended, double& wet,
                                   const double* framePostBand = nullptr) noexcept
{
    constexpr std::uint32_t ringMask = DriveChain::kRing - 1;
    const auto ch = static_cast<std::size_t>(channel);
    if (d.dynamicDrive)
        w *= d.dynGainInv;

    const double delayedBand = d.defendRing[ch][(d.ringIndex - 18u) & ringMask];
    double postBand = delayedBand;
    if (d.character == 2)
    {
        // The defended band keeps the lane's oversampled colour, not its distortion.
        if (framePostBand != nullptr)
            postBand = *framePostBand;
        else if (!d.oversamplingOff)
        {
            double sub[4];
            d.defendOversampler[ch].upsample(d.defendRing[ch][d.ringIndex & ringMask], sub);
            if (d.mainLane != nullptr)
                for (double& u : sub)
                    u = d.mainLane->postOversampled(channel, u);
            postBand = d.defendOversampler[ch].downsample(sub);
        }
        else if (d.mainLane != nullptr)
            postBand = d.mainLane->postOversampled(channel, delayedBand);
    }
    defended = 0.0;
    if (slot.defendMask != 0 || delayedSlot.defendMask != 0)
    {
        defended = d.character == 2 ? postBand : delayedBand;
        w += defended;
    }
    wet = w;

    if (d.mainLane != nullptr)
        w = d.mainLane->post(channel, w);
    else if (stage != nullptr)
        w = stage->post(channel, w);
    return w;
}

// The DC blocker at the end of a channel.
inline double dcBlocked(DriveChain& d, int channel, double w) noexcept
{
    double& dc = d.dcState[static_cast<std::size_t>(channel)];
    dc = flushed(dc + (w - dc) * d.dcCoefficient);
    return w - dc;
}

} // namespace

bool DriveChain::anyZoneActive() const noexcept
{
    for (int n = 0; n < zoneCount; ++n)
        if (zoneActive[static_cast<std::size_t>(zoneTargets[static_cast<std::size_t>(n)] & 3)])
            return true;
    return false;
}

void DriveChain::controlStep(std::int64_t n, bool scopeActive) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        double& coef = targetGlideCoef[i];
        coef += ((fastGlide[i] ? fastTargetGlide : targetGlide) - coef) * glideCoefRate;
        TargetGlide& g = glided[i];
        g.glideLogFocus = glideToward(g.glideLogFocus, std::log(targets[i].focusHz), coef, 1e-7);
        g.glideWidth = glideToward(g.glideWidth, targets[i].widthOct, coef, 1e-7);
        g.glideGainDb = glideToward(g.glideGainDb, effectiveTargetDb(k), coef, 1e-6);
    }
    if (eqBoostActive)
        designEqBoost();
    designTargetFiltersCached(eqSlots[static_cast<std::size_t>((n >> 4) & 7)]);
    if (zoneCount > 0)
        designZoneBands();
    if (scopeActive)
        designBandMeters();
}

void DriveChain::updateDynamicDrive(std::int64_t n) noexcept
{
    if ((n & 3) == 0)
    {
        double d = 0.0;
        if (envSlow > 3e-5)
            d = std::clamp(20.0 * std::log10((envFast + 1e-12) / envSlow), 0.0, 12.0);
        const double offset = character == 2 ? 6.0 - d : -d;
        dynGainTarget = std::exp(offset * dynamicsWeight * kLn10Over20);
        dynGainInvTarget = 1.0 / dynGainTarget;
    }
    dynGain += (dynGainTarget - dynGain) * dynGlide;
    dynGainInv += (dynGainInvTarget - dynGainInv) * dynGlide;
    clipScale = dynGainInv * kSixDb;
    clipScaleInv = 1.0 / clipScale;
}

bool DriveChain::CompensationKey::operator==(const CompensationKey& o) const noexcept
{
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
    ctx.compGain = compCacheGain;
    ctx.driveGain = driveCacheGain;
}

double DriveChain::characterShape(double s) const noexcept
{
    if (!characterShaping)
        return s;
    if (character == 0)
        return s + 0.25 * s * s;
    if (character != 2)
        return s;
    const double a = std::fabs(s) * clipScaleInv;
    if (a <= 0.52)
        return s;
    const double v = a >= 0.68 ? 0.6 : a - (a - 0.52) * (a - 0.52) / 0.32;
    return (s < 0.0 ? -v : v) * clipScale;
}

double DriveChain::channelFront(int channel, double x, const SampleContext& ctx, ChannelMeter& meter) noexcept
{
    const auto ch = static_cast<std::size_t>(channel);
    const TargetEqSlot& slot = *ctx.slot;
    for (std::size_t k = 0; k < 4; ++k)
        x = emphasisStep(slot.emphasis[k], emphasisState[ch][k], x, (slot.emphasisIdentity >> k) & 1u);
    meter.driven = frontAfterEmphasis(*this, channel, x, slot, ctx.stage);
    return meter.driven;
}

double DriveChain::delayedShapingInput(int channel, double x) noexcept
{
    auto& ring = delayRing[static_cast<std::size_t>(channel)];
    const double u = ring[(ringIndex - 18u) & (kRing - 1)];
    ring[ringIndex & (kRing - 1)] = x;
    return u;
}

double DriveChain::shapeOne(int channel, double u, const SampleContext& ctx) noexcept
{
    if (mainLane != nullptr)
        return mainLane->shape(channel, u);
    if (ctx.stage != nullptr)
        return ctx.stage->shape(u * ctx.driveGain);
    return u * ctx.driveGain;
}

double DriveChain::plainRoute(int channel, double x, const SampleContext& ctx) noexcept
{
    if (oversamplingOff)
        return characterShape(shapeOne(channel, delayedShapingInput(channel, x), ctx)) * ctx.compGain;
    HalfbandOversampler& os = mainOversampler[static_cast<std::size_t>(channel)];
    double sub[4];
    os.upsample(x, sub);
    if (mainLane == nullptr && ctx.stage != nullptr)
    {
        // The stage's curve on the four sub-samples at once.
        for (double& u : sub)
            u *= ctx.driveGain;
        ctx.stage->shapeBlock(sub, 4);
        for (double& u : sub)
            u = characterShape(u);
    }
    else
        for (double& u : sub)
            u = characterShape(shapeOne(channel, u, ctx));
    return os.downsample(sub) * ctx.compGain;
}

double DriveChain::zoneRoute(int channel, double x, const SampleContext& ctx) noexcept
{
    auto one = [&](double u) noexcept {
        return processZoneLanes(channel, characterShape(shapeOne(channel, u, ctx)) * ctx.compGain);
    };
    if (oversamplingOff)
        return one(delayedShapingInput(channel, x));
    HalfbandOversampler& os = mainOversampler[static_cast<std::size_t>(channel)];
    double sub[4];
    os.upsample(x, sub);
    for (double& u : sub)
        u = one(u);
    return os.downsample(sub);
}

double DriveChain::channelBack(int channel, double w, const SampleContext& ctx, ChannelMeter& meter) noexcept
{
    const auto ch = static_cast<std::size_t>(channel);
    w = backBeforeDeemphasis(*this, channel, w, *ctx.slot, *ctx.delayedSlot, ctx.stage, meter.defended, meter.wet);

    const TargetEqSlot& d = *ctx.delayedSlot;
    for (int k = 3; k >= 0; --k)
    {
        const auto i = static_cast<std::size_t>(k);
        w = inverseStep(d.deemphasis[i], deemphasisState[ch][i], w, (d.deemphasisIdentity >> k) & 1u);
    }
    return dcBlocked(*this, channel, w);
}

void DriveChain::process(float* left, float* right, int count) noexcept
{
    const kerv::vesk::dsp::DenormalGuard guard;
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
    if (sampleCounter == 0 || !(key == compensationKey)) // a reset, or a new configuration
    {
        compensationKey = key;
        compensationValid = false;
    }

    for (int i = 0; i < count; ++i)
    {
        const std::int64_t n = sampleCounter + i;
        const double in[2] = { static_cast<double>(left[i]), static_cast<double>(right[i]) };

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

        double y[2];
        double boost[2] = { 0.0, 0.0 };
        ChannelMeter meter[2];
        const bool zones = anyZoneActive();
        if (mainLane != nullptr && !oversamplingOff && !zones)
        {
            // Frame route: the lane shapes both channels' sub-samples in one call.
            double frame[2][4];
#if defined(__SSE2__)
            // Both channels' target filters at once; the lane's pre and post keep their channel order.
            const TargetEqSlot& slot = *ctx.slot;
            __m128d e = make(in[0], in[1]);
            for (std::size_t k = 0; k < 4; ++k)
                e = emphasisStepPair(slot.emphasis[k], emphasisState[0][k], emphasisState[1][k], e,
                                     (slot.emphasisIdentity >> k) & 1u);
            double front[2];
            store(front[0], front[1], e);
            for (int c = 0; c < 2; ++c)
            {
                meter[c].driven = frontAfterEmphasis(*this, c, front[c], slot, ctx.stage);
                mainOversampler[static_cast<std::size_t>(c)].upsample(meter[c].driven, frame[c]);
            }
#else
            for (int c = 0; c < 2; ++c)
                mainOversampler[static_cast<std::size_t>(c)].upsample(channelFront(c, in[c], ctx, meter[c]), frame[c]);
#endif
            mainLane->processFrame(frame);
            for (auto& channel : frame)
                for (double& u : channel)
                    u = characterShape(u);
#if defined(__SSE2__)
            double back[2];
            // At BRUTAL both channels' defended bands take the lane's oversampled colour in one call.
            double postBand[2];
            if (character == 2)
            {
                double sub[2][4];
                for (std::size_t c = 0; c < 2; ++c)
                    defendOversampler[c].upsample(defendRing[c][ringIndex & (kRing - 1)], sub[c]);
                mainLane->postOversampledFrame(sub);
                for (std::size_t c = 0; c < 2; ++c)
                    postBand[c] = defendOversampler[c].downsample(sub[c]);
            }
            for (int c = 0; c < 2; ++c)
            {
                const double w = mainOversampler[static_cast<std::size_t>(c)].downsample(frame[c]) * ctx.compGain;
                back[c] = backBeforeDeemphasis(*this, c, w, slot, *ctx.delayedSlot, ctx.stage, meter[c].defended,
                                               meter[c].wet, character == 2 ? &postBand[c] : nullptr);
            }
            const TargetEqSlot& delayed = *ctx.delayedSlot;
            __m128d w = make(back[0], back[1]);
            for (int k = 3; k >= 0; --k)
            {
                const auto i = static_cast<std::size_t>(k);
                w = inverseStepPair(delayed.deemphasis[i], deemphasisState[0][i], deemphasisState[1][i], w,
                                    (delayed.deemphasisIdentity >> k) & 1u);
            }
            store(back[0], back[1], w);
            for (int c = 0; c < 2; ++c)
                y[c] = dcBlocked(*this, c, back[c]);
#else
            for (int c = 0; c < 2; ++c)
            {
                const double w = mainOversampler[static_cast<std::size_t>(c)].downsample(frame[c]) * ctx.compGain;
                y[c] = channelBack(c, w, ctx, meter[c]);
            }
#endif
        }
        else
            for (int c = 0; c < 2; ++c)
            {
                const double x = channelFront(c, in[c], ctx, meter[c]);
                const double w = zones ? zoneRoute(c, x, ctx) : plainRoute(c, x, ctx);
                y[c] = channelBack(c, w, ctx, meter[c]);
            }
        if (eqBoostActive)
            for (int c = 0; c < 2; ++c)
                boost[c] = eqBoostSample(c, in[c]);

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
            const double a = std::fabs(o);
            if (a > 1.0)
                o = std::copysign(1.0 + softTanh(a - 1.0), o);
            io[c][i] = static_cast<float>(o);
        }

        if (eqBoostActive && eqBoostAmount == 0.0 && eqBoostSmoothed == 0.0)
            eqBoostActive = false;

        if (scopeActive)
            meterSample(0.5 * (meter[0].driven + meter[1].driven), 0.5 * (meter[0].defended + meter[1].defended),
                        0.5 * (meter[0].wet + meter[1].wet));
    }

    sampleCounter += count;
    if (scopeActive)
        meterBlock(count);
    if (resetPending)
        reset(); // clears the mark too
}

} // namespace ravelstrike
