// The product stages' filter designs, curves and per-sample filters and detectors.
#include "stages/ProductStages.h"
#include "stages/VectorMath.h"
#include "stages/DspMath.h"

#if defined(__SSE2__)
#include "stages/SimdPair.h"
#endif

#include <algorithm>
#include <cmath>

namespace kerv::ravelstrike {
namespace {

constexpr double kInverseTwoPi = 0.15915494309189535;
constexpr double kTwoPi = 6.283185307179586;

inline unsigned side(int channel) noexcept { return static_cast<unsigned>(channel) & 1u; }

// Per-sample one-pole coefficient of a time constant in seconds.
inline double smoothingCoefficient(double rate, double seconds) { return 1.0 - std::exp(-1.0 / (rate * seconds)); }

// A follower value stored as 0 once it is too small to matter.
using kerv::vesk::dsp::flushed;

// The staircase shared by the crush curves: q steps per unit whose risers are smoothed by s.
inline double staircase(double y, double q, double s) noexcept
{
    // The slope is 1 − s·cos(2πt): flat treads at whole t when s is 1, and a plain straight line
    // when s is 0. With q = 4, y = 0.25 gives t = 1, where the sine vanishes and 0.25 comes back
    // unchanged.
    const double t = q * y;
    return (t - vesk::fastSine(kTwoPi * t) * s * kInverseTwoPi) / q;
}

} // namespace

// ---- Hot Tape ----

void HotTapeStage::prepare(double newSampleRate)
{
    Stage::prepare(newSampleRate);
    const double r = newSampleRate;
    emphasis.setShelf(emphasisHz, emphasisGainDb, r, true);
    // A negative de-emphasis frequency or gain means "mirror the emphasis". With an emphasis of 6
    // dB and a de-emphasis gain of −1, this shelf gets −6 dB and undoes the first one.
    deemphasis.setShelf(deemphasisHz < 0.0 ? emphasisHz : deemphasisHz,
                        -(deemphasisGainDb < 0.0 ? emphasisGainDb : deemphasisGainDb), r, true);
    bump.setPeak(bumpHz, 0.9, bumpGainDb, r);
    preBump.setPeak(bumpHz, 0.9, preBumpGainDb, r);
    lowPass.setLowPass(lowPassHz, 0.6, r);
    attackCoefficient = smoothingCoefficient(r, attackSeconds);
    releaseCoefficient = smoothingCoefficient(r, releaseSeconds);
    reset();
}

void HotTapeStage::reset()
{
    emphasis.clear();
    deemphasis.clear();
    bump.clear();
    preBump.clear();
    lowPass.clear();
    envelope.fill(0.0);
}

double HotTapeStage::pre(int channel, double x)
{
    // At exactly 0 dB the bump filter is bypassed and its memories stand still. preFrame makes the
    // same choice, so the two entry points stay interchangeable.
    if (preBumpGainDb == 0.0)
        return emphasis.process(channel, x);
    return emphasis.process(channel, preBump.process(channel, x));
}

double HotTapeStage::shape(double x)
{
    const double k2 = 2.0 * knee;
    // Odd curve that approaches ±1 for large inputs; a larger knee stays linear for longer and
    // then bends more sharply. With knee 1, an input of 1 gives 1/√2, about 0.707.
    return x / std::pow(1.0 + std::pow(std::fabs(x), k2), 1.0 / k2);
}

void HotTapeStage::shapeBlock(double* x, int n)
{
    const double k2 = 2.0 * knee;
    // The divisor of shape is built in d for up to eight samples at a time. The magnitude is taken
    // first because a fractional power of a negative number is NaN; the sign survives in v, which
    // is only divided.
    vesk::inChunks<8>(x, n, [k2](double* v, int m) {
        double d[8];
        for (int i = 0; i < m; ++i)
            d[i] = std::fabs(v[i]);
        kerv::vesk::vmath::pow(d, k2, m);
        for (int i = 0; i < m; ++i)
            d[i] += 1.0;
        kerv::vesk::vmath::pow(d, 1.0 / k2, m);
        for (int i = 0; i < m; ++i)
            v[i] /= d[i];
    });
}

void HotTapeStage::preFrame(double x[2])
{
#if defined(__SSE2__)
    namespace vp = vesk::pair;
    __m128d v = vp::make(x[0], x[1]);
    if (preBumpGainDb != 0.0)
        v = vp::process(preBump, v);
    vp::store(x[0], x[1], vp::process(emphasis, v));
#else
    Stage::preFrame(x);
#endif
}

void HotTapeStage::postFrame(double x[2])
{
#if defined(__SSE2__)
    namespace vp = vesk::pair;
    double y[2];
    // Both channels pass the filters together, but each keeps its own envelope below, so the
    // compression is not linked. The arithmetic has to stay in step with post, which runs the same
    // chain for one channel.
    vp::store(y[0], y[1], vp::process(lowPass, vp::process(bump, vp::process(deemphasis, vp::make(x[0], x[1])))));
    for (unsigned c = 0; c < 2; ++c)
    {
        const double e = std::fabs(y[c]);
        double& env = envelope[c];
        env = flushed(env + (e - env) * (e > env ? attackCoefficient : releaseCoefficient));
        x[c] = env > threshold ? y[c] * std::exp((1.0 / ratio - 1.0) * std::log(env / threshold)) : y[c];
    }
#else
    Stage::postFrame(x);
#endif
}

double HotTapeStage::post(int channel, double x)
{
    const double y = lowPass.process(channel, bump.process(channel, deemphasis.process(channel, x)));
    // The level is measured after the filters, so the bump and the low-pass influence the
    // compression.
    const double e = std::fabs(y);
    double& env = envelope[side(channel)];
    env = flushed(env + (e - env) * (e > env ? attackCoefficient : releaseCoefficient));
    // The gain is (env/threshold)^(1/ratio − 1). With ratio 2 and an envelope at four times the
    // threshold it is 4^(−0.5) = 0.5, leaving twice the threshold. At the threshold it is 1, so
    // the gain sets in without a jump.
    if (env > threshold)
        return y * std::exp((1.0 / ratio - 1.0) * std::log(env / threshold));
    return y;
}

// ---- Punch ----

void PunchStage::prepare(double newSampleRate)
{
    Stage::prepare(newSampleRate);
    const double r = newSampleRate;
    prePeak.setPeak(presenceHz, 0.7, presenceBoostDb, r);
    // Takes back the boost made ahead of the curve, so the two peaks together leave presenceNetDb:
    // a boost of 6 dB and a net of 2 dB give −4 dB here. The curve itself still sees the full
    // boost.
    postPeak.setPeak(presenceHz, 0.7, presenceNetDb - presenceBoostDb, r);
    preShelf.setShelf(lowShelfHz, -lowCutDb, r, false);
    // The same scheme reversed: lows are cut before the curve and restored after it, for a total
    // of lowNetDb.
    postShelf.setShelf(lowShelfHz, lowNetDb + lowCutDb, r, false);
    fastAttack = smoothingCoefficient(r, 0.001);
    fastRelease = smoothingCoefficient(r, 0.025);
    slowAttack = smoothingCoefficient(r, 0.02);
    slowRelease = smoothingCoefficient(r, 0.25);
    gainAttack = smoothingCoefficient(r, 0.001);
    gainRelease = smoothingCoefficient(r, 0.02);
    // One millisecond in samples, 48 at 48 kHz; the lower bound keeps a block from being empty at
    // very low rates.
    blockLength = std::max(1, static_cast<int>(std::round(r * 0.001)));
    reset();
}

void PunchStage::reset()
{
    prePeak.clear();
    postPeak.clear();
    preShelf.clear();
    postShelf.clear();
    fastEnvelope = slowEnvelope = gainDb = blockPeak = 0.0;
    // ringIndex may stay where it is: the ring is read only for its maximum, so the position at
    // which writing resumes makes no difference.
    peakRing.fill(0.0);
    linkedLevel = 0.0;
    blockCount = 0;
    gainFactor = 1.0;
}

double PunchStage::pre(int channel, double x)
{
    // Channel 1 only leaves its level behind; channel 0 runs the detector on the larger of the two
    // and sets the gain used by both. When channel 0 is called first, the level it sees from
    // channel 1 is one sample old.
    if (side(channel) != 0)
    {
        linkedLevel = std::fabs(x);
    }
    else
    {
        const double a = std::max(std::fabs(x), linkedLevel);
        // A sliding peak without a full sample history: the maximum of the unfinished block and of
        // the finished blocks kept in the ring.
        blockPeak = std::max(blockPeak, a);
        double v = blockPeak;
        if (++blockCount >= blockLength)
        {
            peakRing[static_cast<size_t>(ringIndex)] = blockPeak;
            ringIndex = (ringIndex + 1) % static_cast<int>(peakRing.size());
            blockPeak = 0.0;
            blockCount = 0;
            // The finished block has just entered the ring, so the loop below still counts its
            // peak.
            v = 0.0;
        }
        for (double p : peakRing)
            v = std::max(v, p);

        fastEnvelope = flushed(fastEnvelope + (v - fastEnvelope) * (v > fastEnvelope ? fastAttack : fastRelease));
        slowEnvelope = flushed(slowEnvelope + (v - slowEnvelope) * (v > slowEnvelope ? slowAttack : slowRelease));
        // The rise is relative to the slow envelope, so loud and quiet hits count alike, and the
        // floor keeps silence from dividing by zero. Fast 0.15 over slow 0.1 gives about 0.5, half
        // of transientDb; from twice the slow level upwards the full amount applies, and a falling
        // level gives none.
        const double rise = (fastEnvelope - slowEnvelope) / (slowEnvelope + detectorFloor);
        const double target = std::min(1.0, std::max(0.0, rise)) * transientDb;
        gainDb = flushed(gainDb + (target - gainDb) * (target > gainDb ? gainAttack : gainRelease));
        gainFactor = std::exp(gainDb * std::log(10.0) / 20.0);
    }
    return preShelf.process(channel, prePeak.process(channel, x * gainFactor));
}

namespace {

// Punch's exponents in products, square roots and a cube root: whole numbers of the form 2^m or
// 3·2^m up to 24 (the stages use 4, 8 and 12). n is the exponent, odd its part without the 3.
struct PunchPowers
{
    // The declaration order matters, since odd is computed from n, and whole from both. For 12,
    // odd is 4, a power of two, so whole holds; for 10, odd stays 10 and the library powers are
    // used.
    int n = 0, odd = 0;
    bool whole = false;
    explicit PunchPowers(double p) noexcept
        : n(static_cast<int>(p)), odd(n % 3 == 0 ? n / 3 : n),
          whole(static_cast<double>(n) == p && n >= 1 && n <= 24 && (odd & (odd - 1)) == 0)
    {
    }
    // |u|^n + 1, whole exponents only.
    double base(double u) const noexcept
    {
        // Raises by repeated squaring, multiplying in the squares whose bit is set in n: for 12
        // these are a⁴ and a⁸.
        const double a = std::fabs(u);
        double power = 1.0, square = a;
        for (int e = n; e > 0; e >>= 1, square *= square)
            if ((e & 1) != 0)
                power *= square;
        return power + 1.0;
    }
    // The square roots of the root, after its cube root (if any).
    double squareRoots(double root) const noexcept
    {
        // Each pass halves the exponent still owed: odd = 4 takes two square roots, which after a
        // cube root make the twelfth root.
        for (int m = odd; m > 1; m >>= 1)
            root = std::sqrt(root);
        return root;
    }
};

} // namespace

void PunchStage::shapeBlock(double* x, int n)
{
    const double p = exponent;
    const PunchPowers powers(p);
    // Without a factor of 3 there is no cube root to gain from the vector power, so the per-sample
    // curve does the work.
    if (powers.whole && powers.odd == powers.n)
    {
        shapeEach(*this, x, n); // square roots alone
        return;
    }
    // Called only for its side effect of refreshing curveOffset; the loop below subtracts that
    // value and would otherwise use one from an earlier bias or exponent.
    shape(0.0); // the curve's offset for the present bias and exponent
    vesk::inChunks<8>(x, n, [this, p, &powers](double* v, int m) {
        double root[8];
        for (int i = 0; i < m; ++i)
        {
            v[i] += bias;
            // base already includes the + 1, while the other branch stores the bare magnitude and
            // adds the 1 after the vector power.
            root[i] = powers.whole ? powers.base(v[i]) : std::fabs(v[i]);
        }
        if (!powers.whole)
        {
            kerv::vesk::vmath::pow(root, p, m);
            for (int i = 0; i < m; ++i)
                root[i] += 1.0;
        }
        // (|u|^p + 1)^(1/p): the cube root (or the whole root) from the vector powers.
        kerv::vesk::vmath::pow(root, powers.whole ? 1.0 / 3.0 : 1.0 / p, m);
        // v still holds the signed, biased input, so the division restores the sign that the
        // magnitudes dropped.
        for (int i = 0; i < m; ++i)
            v[i] = v[i] / (powers.whole ? powers.squareRoots(root[i]) : root[i]) - curveOffset;
    });
}

double PunchStage::shape(double x)
{
    const double p = exponent;
    // Whole-number exponents of the form 2^m or 3·2^m up to 24 (the stages use 4, 8 and 12) in
    // products, square roots and a cube root, within a few ULP of the two library powers.
    const PunchPowers powers(p);
    auto f = [p, &powers](double u) {
        if (powers.whole)
        {
            double root = powers.base(u);
            if (powers.odd != powers.n)
                root = std::cbrt(root);
            return u / powers.squareRoots(root);
        }
        return u / std::pow(std::pow(std::fabs(u), p) + 1.0, 1.0 / p);
    };
    // The offset is the curve's value at the bias, so an input of 0 gives 0. It is recomputed only
    // when the bias or the exponent has changed, which spares a second curve evaluation per
    // sample.
    if (!(bias == curveOffsetBias && p == curveOffsetExponent))
    {
        curveOffsetBias = bias;
        curveOffsetExponent = p;
        curveOffset = f(bias);
    }
    return f(x + bias) - curveOffset;
}

double PunchStage::post(int channel, double x)
{
    return postShelf.process(channel, postPeak.process(channel, x));
}

// ---- Lo-Fi Crush ----

void LoFiCrushStage::prepare(double newSampleRate)
{
    Stage::prepare(newSampleRate);
    // The share of a hold period that passes per sample: holding at 12 kHz with a 48 kHz rate
    // gives 0.25, a new value every fourth sample.
    holdStep = holdHz / newSampleRate;
    lowPass.setLowPass(lowPassHz, 0.6, newSampleRate);
    reset();
}

void LoFiCrushStage::reset()
{
    // Starting at 1 makes the first sample be captured at once, instead of playing the cleared
    // held value.
    phase.fill(1.0);
    held.fill(0.0);
    lowPass.clear();
}

double LoFiCrushStage::shape(double x)
{
    const double y = curveSelect > 0.0 ? x / (std::fabs(x) + 1.0) : vesk::tanhPade(x);
    return staircase(y, steps, smoothing);
}

void LoFiCrushStage::shapeBlock(double* x, int n)
{
    shapeEach(*this, x, n);
}

double LoFiCrushStage::post(int channel, double x)
{
    // At a step of 1 or more each sample would be captured anyway, so holding is skipped. Below 1,
    // phase stays under 2 after the addition, and a single subtraction brings it back into range.
    if (holdStep < 1.0)
    {
        const unsigned c = side(channel);
        phase[c] += holdStep;
        if (phase[c] >= 1.0)
        {
            phase[c] -= 1.0;
            held[c] = x;
        }
        x = held[c];
    }
    return lowPass.process(channel, x);
}

// ---- Blown ----

void BlownStage::prepare(double newSampleRate)
{
    Stage::prepare(newSampleRate);
    // The curve's output for an input of 0, subtracted in shape so that silence stays at zero. It
    // depends on offset and drive and has to be recomputed when either changes.
    dcTerm = vesk::tanhPade(offset * drive);
    highPass.setHighPass(highPassHz, 0.9, newSampleRate);
    peak.setPeak(peakHz, 1.2, peakGainDb, newSampleRate);
    reset();
}

void BlownStage::reset()
{
    highPass.clear();
    peak.clear();
}

double BlownStage::shape(double x)
{
    // Subtracting the saturated core leaves a soft dead zone: small inputs nearly cancel, large
    // ones lose about core. With core 0.5, an input of 0.05 leaves about 0.0002 and an input of 5
    // about 4.5. The offset then shifts this residue off centre, making the final saturation
    // asymmetric.
    return vesk::tanhPade((x - vesk::tanhPade(x / core) * core + offset) * drive) - dcTerm;
}

void BlownStage::shapeBlock(double* x, int n)
{
#if defined(__SSE2__)
    // shape in two lanes, branch-free (a saturated curve costs what any other does).
    namespace vp = vesk::pair;
    const __m128d a = vp::splat(core), g = vp::splat(drive), c = vp::splat(offset), dc = vp::splat(dcTerm);
    vp::eachPair(x, n, [&](__m128d v) {
        const __m128d u = _mm_mul_pd(_mm_add_pd(_mm_sub_pd(v, _mm_mul_pd(vp::tanhPade(_mm_div_pd(v, a)), a)), c), g);
        return _mm_sub_pd(vp::tanhPade(u), dc);
    });
#else
    shapeEach(*this, x, n);
#endif
}

double BlownStage::post(int channel, double x)
{
    return peak.process(channel, highPass.process(channel, x));
}

// ---- Octave ----

void OctaveStage::prepare(double newSampleRate)
{
    Stage::prepare(newSampleRate);
    highPass.setHighPass(30.0, 0.707, newSampleRate);
    reset();
}

void OctaveStage::reset()
{
    highPass.clear();
}

double OctaveStage::shape(double x)
{
    // Positive inputs keep their value whatever the mix, while negative ones are scaled by 1 −
    // 2·mix: unchanged at 0, silenced at 0.5, fully folded upwards at 1, where both half-waves
    // look alike and the pitch of a sine doubles.
    return vesk::tanhPade((std::fabs(x) * mix + (1.0 - mix) * x) * drive);
}

void OctaveStage::shapeBlock(double* x, int n)
{
#if defined(__SSE2__)
    // shape in two lanes, branch-free.
    namespace vp = vesk::pair;
    const __m128d m = vp::splat(mix), rest = vp::splat(1.0 - mix), g = vp::splat(drive);
    vp::eachPair(x, n, [&](__m128d v) {
        return vp::tanhPade(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(vp::abs(v), m), _mm_mul_pd(rest, v)), g));
    });
#else
    shapeEach(*this, x, n);
#endif
}

} // namespace kerv::ravelstrike
