// Swarm and Quake: band split, envelopes, grains and density, and the lane's level tables.
#include "stages/AliveLane.h"
#include "stages/DspMath.h"
#include "stages/SimdPair.h"
#include "stages/VectorMath.h"

#include <algorithm>


namespace ravelstrike {
namespace {

using kerv::vesk::dsp::follow;
using kerv::vesk::dsp::timeCoefficient;

using kerv::vesk::tanhPade;

// Distorts a driven signal in three bands, with grains in the high band steered by a density that
// follows the signal level. prepare sets coefficients and clears state, then setDrive must supply
// the gain and knee before samples are shaped. A sample passes through shape and shapeTail, which
// calls densityStep and then grainStep; with SSE2, processFrame takes shapePair and shapeTailPair
// for both channels at once. Both paths share the filters and the channels array and follow the
// same formulas, so a change to one has to be made in the other. The level tables are read apart
// from the audio path.
constexpr double kPi = 3.14159265358979323846;

// Filled by position, so the values must stay in the order in which ModeRow declares its fields.
constexpr AliveLane::ModeRow kModeRows[2] = {
    { 0.58, 0.59, 0.47, 0.27, 0.59, 1.0, 0.7, 2.6 },   // Swarm
    { 0.54, 0.48, 0.5, 0.4, 0.23, 1.35, 0.76, 6.0 },   // Quake
};

// Five knots per table. base counts for each character, brutal and gentle are added for their own
// character, and gentleMode is a further correction that only levelAtDrive applies.
struct LevelTables
{
    AliveLane::LevelRow base, brutal, gentle, gentleMode;
};

// For the first mode at 18 dB, base lies halfway between -8.6 and -10.5, at -9.55. BRUTAL adds the
// midpoint of 0.1 and -1.6, which is -0.75, for -10.3 in total.
constexpr LevelTables kLevels[2] = {
    { { 0.8, -8.6, -10.5, -11.4, -12.0 }, { -0.2, 0.1, -1.6, -0.5, 1.9 },
      { 0.3, 0.0, -4.1, -5.0, -3.7 }, { -0.73, 3.22, 3.3, -1.37, -6.66 } },
    { { 1.1, -8.9, -10.0, -10.2, -11.2 }, { 0.9, 2.9, -2.1, -4.4, -1.6 },
      { -0.3, -0.5, -6.4, -10.3, -11.6 }, { 0.95, 5.32, 7.34, 5.22, 0.93 } },
};

// Linear interpolation over the 12 dB knots 0..48 dB, the drive clamped to the table.
double interpolate12(const AliveLane::LevelRow& t, double driveDb) noexcept
{
    const double p = std::clamp(driveDb / 12.0, 0.0, 4.0);
    // At 48 dB p is 4. The cap keeps the last segment with a fraction of 1, so t[u + 1] stays
    // inside the table.
    const int i = std::min(static_cast<int>(p), 3);
    const auto u = static_cast<size_t>(i);
    return t[u] + (t[u + 1] - t[u]) * (p - i);
}

// Flat at both ends, so the density has no corner where a detector starts or saturates. An input
// of 0.25 gives 2.5 * 0.0625, about 0.156.
double smoothStep(double z) noexcept
{
    z = std::clamp(z, 0.0, 1.0);
    return (3.0 - 2.0 * z) * z * z;
}

// smoothStep((20·log10(v) + offset)/span) of the density detectors: 0 at or below the level of
// offset dB under 1 and 1 at or above span dB over that, without the logarithm (at either bound the
// curve is within 1e-15 of its end).
struct LevelStep
{
    double offset, span, floor, top;
    LevelStep(double offsetDb, double spanDb) noexcept
        : offset(offsetDb), span(spanDb), floor(std::pow(10.0, -offsetDb / 20.0)), top(std::pow(10.0, (spanDb - offsetDb) / 20.0))
    {
    }
    double operator()(double v) const noexcept
    {
        // Also keeps a level of zero away from the logarithm.
        if (v <= floor)
            return 0.0;
        if (v >= top)
            return 1.0;
        return smoothStep((20.0 * std::log10(v) + offset) / span);
    }
};
// kHighStep is 0 up to 10^(-30/20), about 0.032, and 1 from 10^(-6/20), about 0.5. A level of -18
// dB lies in the middle and gives 0.5.
const LevelStep kHighStep { 30.0, 24.0 }, kLowStepBrutal { 26.0, 20.0 }, kLowStep { 14.0, 22.0 };

// tanhPade(z)/z for |z| ≤ 4.97: the rational's quotient p(z²)/q(z²).
inline double tanhPadeRatio(double z) noexcept
{
    // Both polynomials end in the same constant, so the ratio is 1 at z = 0 and silence needs no
    // special case.
    const double s = z * z;
    return (((s + 378.0) * s + 17325.0) * s + 135135.0) / (((28.0 * s + 3150.0) * s + 62370.0) * s + 135135.0);
}

} // namespace

// Runs through reset after prepare has set the coefficients, so it must touch the running state
// and nothing else.
void AliveLane::BandSet::clear() noexcept
{
    lowPass.clear();
    highPass.clear();
    lowTone.clear();
    midTone.clear();
}

// mode is clamped before it indexes the tables. The members must therefore stay declared in this
// order, as C++ initialises them by declaration.
AliveLane::AliveLane(int newMode)
    : mode(std::clamp(newMode, 0, 1)),
      row(kModeRows[mode]),
      gentleModeCorrection(kLevels[mode].gentleMode)
{
    prepare(48000.0, 192000.0);
}

// Sets the band filters and envelopes for the processing rate and the post filters for the plain
// sample rate, so post has to be fed at that lower rate. Also discards the running state through
// reset.
void AliveLane::prepare(double newSampleRate, double newProcessingRate)
{
    sampleRate = newSampleRate;
    processingRate = newProcessingRate;
    const double fs = processingRate;

    processing.lowPass.setLowPass(160.0, 0.7071, fs);
    processing.highPass.setHighPass(3000.0, 0.7071, fs);
    processing.lowTone.setLowPass(isQuake() ? 700.0 : 800.0, 0.6, fs);
    processing.midTone.setLowPass(5500.0, 0.6, fs);

    c25 = timeCoefficient(25.0, fs);
    c300 = timeCoefficient(300.0, fs);
    c80 = timeCoefficient(80.0, fs);
    c12 = timeCoefficient(12.0, fs);
    c150 = timeCoefficient(150.0, fs);
    c10 = timeCoefficient(10.0, fs);
    c4 = timeCoefficient(4.0, fs);
    c140 = timeCoefficient(140.0, fs);
    c0_5 = timeCoefficient(0.5, fs);
    c20 = timeCoefficient(20.0, fs);
    c15 = timeCoefficient(15.0, fs);
    // The steepest change per sample of a sine of amplitude 1 at 6 kHz, about 0.196 at 192 kHz.
    slewLimit = 2.0 * kPi * 6000.0 / fs;
    // Markers for setDrive. A negative last drive counts as not set, so the freshly cleared
    // envelopes are not rescaled, and -1 is more than 50 away from any cut-off it computes, so the
    // low pass is set again.
    lastDriveDb = -1.0;
    lowPassInUse = -1.0;

    postLowPass.setLowPass(16000.0, 0.6, sampleRate);
    if (isQuake())
        postPeak.setPeak(700.0, 0.7, -3.0, sampleRate);
    else
        postPeak.setPeak(1200.0, 0.7, 3.0, sampleRate);
    postLowShelf.setShelf(110.0, isQuake() ? 3.0 : 0.0, sampleRate, false);

    // Same coefficients but separate memory, so the splits before, inside and after the shaper do
    // not disturb one another.
    preSet = processing;
    postSet = processing;
    reset();
}

void AliveLane::reset()
{
    processing.clear();
    preSet.clear();
    postSet.clear();
    postLowPass.clear();
    postPeak.clear();
    postLowShelf.clear();
    channels = {};
    // The generator would stay at 0 from a zero seed. Different seeds give the channels different
    // grains, and fixed ones make the sequence repeat after each reset.
    channels[0].random = 2654435768u;
    channels[1].random = 2654431049u;
}

// Derives the gain, knee and low pass from the drive. An unchanged value returns at once, so it
// can be called for each block.
void AliveLane::setDrive(double driveDb)
{
    if (driveDb == lastDriveDb)
        return;
    const double oldGain = driveGain;
    const bool wasSet = lastDriveDb >= 0.0;
    lastDriveDb = driveDb;

    driveFraction = std::clamp(driveDb / 48.0, 0.0, 1.0);
    const double scale = character == 0 ? row.driveFactor : 1.0;
    // Each dB of drive gives 0.9 dB of gain, so 20 dB means 18 dB or a factor of about 7.9.
    // driveScale must use the same factor.
    driveGain = std::pow(10.0, 0.9 * driveDb * scale / 20.0);

    if (wasSet)
    {
        // The envelopes measure the signal after the gain. Scaling them by the same ratio spares
        // them from catching up over their time constants when the drive moves.
        const double q = driveGain / oldGain;
        double quakeQ = q;
        // At BRUTAL shape divides this detector's input by max(1, gain / constant), so the ratio
        // has to include the change of that divisor. With both gains above the constant the two
        // cancel and quakeLow stays as it is.
        if (isQuake() && character == 2)
            quakeQ *= std::max(1.0, oldGain / aliveLaneConstant) / std::max(1.0, driveGain / aliveLaneConstant);
        for (Channel& ch : channels)
        {
            ch.midFast *= q;
            ch.midSlow *= q;
            ch.low *= q;
            ch.high *= q;
            ch.quakeLow *= quakeQ;
        }
    }

    // Falls from 0.32 without drive to about 0.113 at full drive, so the high band clips earlier.
    highKnee = 0.32 * std::pow(2.0, -1.5 * driveFraction);
    inverseHighKnee = 1.0 / highKnee;

    const double f = 16000.0 * std::pow(2.0, -0.9 * driveFraction);
    // Skips new coefficients for changes of up to 50 Hz. lowPassInUse keeps the value before the
    // cap at 0.45 of the sample rate, so the comparison also works where the cap applies.
    if (std::fabs(f - lowPassInUse) > 50.0)
    {
        lowPassInUse = f;
        postLowPass.setLowPass(std::min(f, 0.45 * sampleRate), 0.6, sampleRate);
    }
}

// Leaves out the gentleMode correction, which levelAtDrive adds on top. levelChange builds on this
// uncorrected value.
double AliveLane::interpolatedLevel(double driveDb) const noexcept
{
    const LevelTables& t = kLevels[mode];
    double level = interpolate12(t.base, driveDb);
    if (character == 2)
        level += interpolate12(t.brutal, driveDb);
    else if (character == 0)
        level += interpolate12(t.gentle, driveDb);
    return level;
}

double AliveLane::levelAtDrive(double driveDb)
{
    double level = interpolatedLevel(driveDb);
    if (character == 0)
        level += interpolate12(gentleModeCorrection, driveDb);
    return level;
}

double AliveLane::driveScale() const
{
    return character == 0 ? 0.9 * row.driveFactor : 0.9;
}

// Difference in table level between this drive and one shifted by deltaDb of gain. With a scale of
// 0.9, a delta of 9 dB is a shift of 10 dB of drive.
double AliveLane::levelChange(double driveDb, double deltaDb)
{
    const double s = driveScale();
    const auto extended = [this, s](double x) {
        // Below the table the level changes by s per dB of drive, in step with the gain. At drive
        // 0 with s at 0.9, a delta of -9 reaches x = -10 and returns exactly -9.
        if (x < 0.0)
            return interpolatedLevel(0.0) - s * x;
        if (x > 48.0)
        {
            const double top = interpolatedLevel(48.0);
            // Above 48 dB the slope of the last segment continues.
            return top + (top - interpolatedLevel(36.0)) * (x - 48.0) / 12.0;
        }
        return interpolatedLevel(x);
    };
    return extended(driveDb) - extended(driveDb + deltaDb / std::max(s, 0.1));
}

// The argument is the character, 0 to 2. A change runs prepare and so clears the filters,
// envelopes and grains. setDrive has to follow, because the gain depends on the character and
// still has its old value here.
void AliveLane::setVariant(int newCharacter)
{
    newCharacter = std::clamp(newCharacter, 0, 2);
    if (newCharacter == character)
        return;
    character = newCharacter;
    prepare(sampleRate, processingRate);
}

// The positive side levels off at kneePositive while the negative side keeps growing slowly, which
// makes the curve asymmetric. Both sides have slope 1 at zero and join without a corner.
double AliveLane::gentleClip(double v) const noexcept
{
    if (v > 0.0)
        return row.kneePositive * tanhPade(v / row.kneePositive);
    return row.kneeNegative * std::asinh(v / row.kneeNegative);
}

// A xorshift generator scaled by 2^-32. The result lies strictly between 0 and 1 as long as the
// state is not 0, which would repeat for ever.
double AliveLane::nextRandom(Channel& state) noexcept
{
    std::uint32_t s = state.random;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    state.random = s;
    return s * 2.3283064365386963e-10;
}

// Each band is taken from what the previous one left, so low, high and rest add up to x before the
// tone filters. The filters advance with each call, so a channel needs exactly one call per
// sample.
double AliveLane::bandSplit(BandSet& set, int channel, double x, double highGain) noexcept
{
    const double low = set.lowPass.process(channel, x);
    const double high = set.highPass.process(channel, x - low);
    const double rest = x - low - high;
    return set.midTone.process(channel, rest) + set.lowTone.process(channel, low) + high * highGain;
}

double AliveLane::preOversampled(int channel, double x)
{
    if (character != 0)
        return x;
    return bandSplit(preSet, channel, x, 1.0);
}

double AliveLane::postOversampled(int channel, double x)
{
    // The pair version computes the same gain for itself and must agree with this.
    const double highGain = (character == 2 && !isQuake()) ? 2.5 : 1.0;
    return bandSplit(postSet, channel, x, highGain);
}

void AliveLane::postOversampledFrame(double frame[2][4])
{
#if defined(__SSE2__)
    namespace vp = kerv::vesk::pair;
    const __m128d highGain = vp::splat((character == 2 && !isQuake()) ? 2.5 : 1.0);
    // Samples go in order of time, since the filters carry their state from one to the next; the
    // two lanes are the channels.
    for (int j = 0; j < 4; ++j)
    {
        // bandSplit of each lane.
        const __m128d x = vp::make(frame[0][j], frame[1][j]);
        const __m128d low = vp::process(postSet.lowPass, x);
        const __m128d high = vp::process(postSet.highPass, _mm_sub_pd(x, low));
        const __m128d rest = _mm_sub_pd(_mm_sub_pd(x, low), high);
        const __m128d mid = vp::process(postSet.midTone, rest);
        vp::store(frame[0][j], frame[1][j],
                  _mm_add_pd(_mm_add_pd(mid, vp::process(postSet.lowTone, low)), _mm_mul_pd(high, highGain)));
    }
#else
    RsLane::postOversampledFrame(frame);
#endif
}

// Shapes one sample of one channel and advances that channel's state, so samples must arrive in
// order and once each.
double AliveLane::shape(int channel, double x)
{
    Channel& st = channels[static_cast<unsigned>(channel) & 1u];
    const bool gentle = character == 0, brutal = character == 2;

    // 1. Band split of the driven signal.
    x *= driveGain;
    const double low = processing.lowPass.process(channel, x);
    const double high = processing.highPass.process(channel, x - low);
    const double mid = x - low - high;

    // 2. Low band: the envelope lowers the gain into the saturator and biases it.
    follow(st.low, std::fabs(low), c25, c300);
    double k = isQuake() ? 0.6 : 1.2;
    if (brutal)
        k *= 2.5;
    else if (gentle)
        k *= row.lowFactor;
    // An envelope of 1 with k at 1.2 gives g = 1/2.2, about 0.45. Dividing by g before the curve
    // and multiplying after it drives loud lows deeper into the curve and lowers the ceiling they
    // come out at.
    const double g = 1.0 / (st.low * k + 1.0);
    const double h = 1.0 - g;
    const double bias = 0.35 * h;
    const double u = low / g + bias;
    // Taking off the curve's value at the bias makes silence come out as zero, whatever the
    // envelope.
    const double lowShaped = gentle ? gentleClip(u) - gentleClip(bias) : tanhPade(u) - tanhPade(bias);
    const double lowOut = processing.lowTone.process(channel, lowShaped * g * (isQuake() ? 1.0 : 1.0 + 0.5 * h));

    // 3. Mid crest from a fast and a slow envelope.
    follow(st.midFast, std::fabs(mid), c0_5, c20);
    follow(st.midSlow, std::fabs(mid), c15, c150);
    // A fast envelope of up to 1.2 times the slow one gives 0, and 2.45 times gives 1. The small
    // addend avoids dividing by zero in silence.
    const double crest = std::clamp((st.midFast / (st.midSlow + 1e-6) - 1.2) * 0.8, 0.0, 1.0);

    // 4. Mid band.
    double midOut;
    if (!isQuake())
    {
        // The gain left by the previous sample, so the band is controlled by its own output.
        const double gm = st.midGain;
        const double a = 1.6 * (1.0 - 0.6 * crest);
        const double b = 0.5 * (1.0 - gm);
        const double um = a * mid / gm + b;
        const double y = gentle ? gentleClip(um) - gentleClip(b) : tanhPade(um) - tanhPade(b);
        midOut = y * gm / a;
        const double w = brutal ? 4.0 : gentle ? row.midGainFactor : 1.0;
        // Recovers towards 1 and is pulled down by the output, faster with more drive. The floor
        // of 0.2 bounds the division by gm in the next sample.
        st.midGain = std::clamp(gm + (1.0 - gm) * c80 - std::fabs(midOut) * (0.25 * driveFraction + 0.02) * c80 * 12.0 * w,
                                0.2, 1.0);
    }
    else
    {
        // The offset makes the curve act unevenly on the two polarities, and its own value on the
        // curve is taken off again.
        const double um = mid + 0.12;
        midOut = gentle ? gentleClip(um) - row.kneePositive * tanhPade(0.12 / row.kneePositive)
                        : tanhPade(um) - tanh012;
        // The density is still that of the previous sample, because densityStep runs later, in
        // shapeTail.
        if (brutal)
            midOut *= 1.0 - 0.6 * st.density;
    }

    // 5. Slew limiter, looser on transients.
    const double limit = (1.0 - 0.7 * crest) * slewLimit;
    // Small differences are followed almost fully and large ones by at most about limit per
    // sample. limit stays between 0.3 and 1 times slewLimit, so it is never zero.
    st.slew += tanhPade((midOut - st.slew) / limit) * limit;
    // Tiny remainders are set to zero to keep slow denormal numbers out of the loop.
    if (std::fabs(st.slew) < 1e-25)
        st.slew = 0.0;
    const double midFinal = processing.midTone.process(channel, st.slew);

    // 6. Level detectors of the density.
    follow(st.high, std::fabs(high), c12, c150);
    if (isQuake())
    {
        // Takes out the part of the gain above the constant, so heavy drive alone does not hold
        // the detector at its top. setDrive rescales quakeLow by the same rule.
        const double v = brutal ? std::fabs(low) / std::max(1.0, driveGain / aliveLaneConstant) : std::fabs(low);
        follow(st.quakeLow, v, c4, brutal ? c300 : c140);
    }
    return shapeTail(st, high, midFinal, lowOut);
}

// Advances the density by one sample and returns it. st.high and st.quakeLow must already hold
// this sample's values.
double AliveLane::densityStep(Channel& st) noexcept
{
    // 7. Density, re-targeted every 8th sample (the counter stays within its period).
    const bool brutal = character == 2;
    if (++st.counter >= 8)
    {
        st.counter = 0;
        const double dHigh = kHighStep(st.high + 1e-9);
        double target = dHigh;
        if (isQuake())
        {
            const double dLow = brutal ? kLowStepBrutal(st.quakeLow + 1e-9) : kLowStep(st.quakeLow + 1e-9);
            // Lows lead here: highs on their own bring the target to no more than 0.5.
            target = std::max(dLow, 0.5 * dHigh);
        }
        else if (brutal)
        {
            // Starts from 0.1 even in silence and is full once dHigh reaches 0.5.
            target = std::min(1.0, 1.8 * dHigh + 0.1);
        }
        st.densityTarget = target;
    }
    st.density += (st.densityTarget - st.density) * c10;
    if (std::fabs(st.density) < 1e-25)
        st.density = 0.0;
    return st.density;
}

void AliveLane::grainStep(Channel& st, double hs, double rho) noexcept
{
    // 9. Grains: at every grain boundary a new random period and a held, inverted or muted value.
    const bool gentle = character == 0, brutal = character == 2;
    st.holdPhase += 1.0;
    if (st.holdPhase < st.holdPeriod)
        return;
    // Keeps the fraction left over, so periods that are not whole numbers hold on average.
    st.holdPhase -= st.holdPeriod;
    const double pr = std::exp2((brutal ? -2.6 : -1.65) * rho);
    const double jitter = brutal ? 0.7 : 0.3;
    const double r = nextRandom(st);
    // At 192 kHz the middle period is 192000 / 22000, about 8.7 samples, at density 0. At density
    // 1 it grows to about 27, or 53 at BRUTAL. The floor of 1 covers low processing rates.
    st.holdPeriod = std::max(1.0, ((2.0 * r - 1.0) * jitter + 1.0) * processingRate / (pr * 22000.0));
    if (st.burst <= 0)
    {
        const double glitchWeight = brutal ? 3.0 : gentle ? row.glitchFactor : 1.0;
        // Grows with the square of the density. At density 1 the second mode reaches 0.22, times
        // the weight, and at density 0 the draw always picks the plain value.
        const double chance = rho * rho * (isQuake() ? 0.22 : 0.12) * glitchWeight;
        if (chance <= nextRandom(st))
        {
            st.held = hs;
        }
        else
        {
            st.held = isQuake() ? 0.0 : -hs;
            // Holds the altered value for 1 to 7 more grains. During a burst new periods are still
            // drawn, but held does not change.
            if (brutal && nextRandom(st) < 0.25)
                st.burst = 1 + static_cast<int>(7.0 * nextRandom(st));
        }
    }
    else
    {
        --st.burst;
    }
}

// Second half of shape. The order is fixed: the clip needs this sample's density, and the grains
// capture the clipped value.
double AliveLane::shapeTail(Channel& st, double high, double midFinal, double lowOut) noexcept
{
    const bool gentle = character == 0, brutal = character == 2;
    const double rho = densityStep(st);

    // 8. High band soft clip, harder with density: tanhPade(high/knee)·knee, which inside the
    // rational's range is high·p(z)/q(z) of z = high/knee (one division instead of three).
    const double z = high * (2.0 * rho + 1.0) * inverseHighKnee;
    const double hs = std::fabs(z) > 4.97 ? tanhPade(z) * (highKnee / (2.0 * rho + 1.0)) : high * tanhPadeRatio(z);

    grainStep(st, hs, rho);

    // 10. Mix of the held grains into the high band.
    const double mu = gentle ? rho * row.mixFactor : rho;
    // Even at full density 0.15 of the direct signal remains.
    double y = 0.85 * mu * st.held + (1.0 - 0.85 * mu) * hs;

    // 11. Quake compresses the high band with density.
    if (isQuake())
    {
        // tanhPade(y/gq·(ρ + 1))·gq, inside the rational's range y·(ρ + 1)·p(z)/q(z).
        const double qf = brutal ? 4.0 : gentle ? row.quakeFactor : 2.5;
        const double lifted = y * (rho + 1.0);
        const double zq = lifted * (rho * qf + 1.0);
        y = std::fabs(zq) > 4.97 ? tanhPade(zq) / (rho * qf + 1.0) : lifted * tanhPadeRatio(zq);
    }

    // 12. Sum of the bands.
    return y * ((brutal && !isQuake()) ? 2.5 : 1.0) + midFinal + lowOut;
}

void AliveLane::processFrame(double frame[2][4])
{
#if defined(__SSE2__)
    shapePair(frame);
#else
    RsLane::processFrame(frame);
#endif
}

#if defined(__SSE2__)
__m128d AliveLane::shapeTailPair(__m128d high, __m128d midFinal, __m128d lowOut) noexcept
{
    // shapeTail on both channels at once (within a few ULP of it): the density and the grains per
    // channel (their branches and random numbers), the high band's clip, the mix and Quake's
    // compression in two lanes without branches, each clip one division of a numerator and a
    // denominator chosen per lane (inside the rational's range its quotient, outside ±1 over the
    // clip's divisor).
    namespace vp = kerv::vesk::pair;
    Channel& s0 = channels[0];
    Channel& s1 = channels[1];
    const bool gentle = character == 0, brutal = character == 2;
    const __m128d one = vp::splat(1.0), edge = vp::splat(4.97), signBit = vp::splat(-0.0);
    // The two calls may run in either order, which is harmless because each changes only its own
    // channel.
    const __m128d rho = vp::make(densityStep(s0), densityStep(s1));

    // 8. High band soft clip: high·p(z)/q(z), or ±knee/(2ρ + 1) outside the rational's range.
    const __m128d spread = _mm_add_pd(_mm_mul_pd(vp::splat(2.0), rho), one);
    const __m128d z = _mm_mul_pd(_mm_mul_pd(high, spread), vp::splat(inverseHighKnee));
    __m128d p, q;
    vp::tanhPadeParts(_mm_mul_pd(z, z), p, q);
    const __m128d outside = _mm_cmpgt_pd(vp::abs(z), edge);
    // Copies the sign of z onto the knee, so both polarities share one path without a branch.
    const __m128d knee = _mm_or_pd(_mm_and_pd(z, signBit), vp::splat(highKnee));
    // Numerator and denominator are chosen first, so one division serves both cases. Outside the
    // range it gives the knee over spread with the sign of z.
    const __m128d hs = _mm_div_pd(vp::select(outside, knee, _mm_mul_pd(high, p)), vp::select(outside, spread, q));

    grainStep(s0, vp::first(hs), s0.density);
    grainStep(s1, vp::second(hs), s1.density);

    // 10. Mix of the held grains into the high band.
    const __m128d mu = _mm_mul_pd(vp::splat(0.85), gentle ? _mm_mul_pd(rho, vp::splat(row.mixFactor)) : rho);
    __m128d y = _mm_add_pd(_mm_mul_pd(mu, vp::make(s0.held, s1.held)), _mm_mul_pd(_mm_sub_pd(one, mu), hs));

    // 11. Quake's compression: (ρ + 1)·y·p(zq)/q(zq), or ±1/(ρ·qf + 1) outside the range.
    if (isQuake())
    {
        const double qf = brutal ? 4.0 : gentle ? row.quakeFactor : 2.5;
        const __m128d lifted = _mm_mul_pd(y, _mm_add_pd(rho, one));
        const __m128d damp = _mm_add_pd(_mm_mul_pd(rho, vp::splat(qf)), one);
        const __m128d zq = _mm_mul_pd(lifted, damp);
        vp::tanhPadeParts(_mm_mul_pd(zq, zq), p, q);
        const __m128d out = _mm_cmpgt_pd(vp::abs(zq), edge);
        const __m128d unit = _mm_or_pd(_mm_and_pd(zq, signBit), one);
        y = _mm_div_pd(vp::select(out, unit, _mm_mul_pd(lifted, p)), vp::select(out, damp, q));
    }
    else if (brutal)
    {
        y = _mm_mul_pd(y, vp::splat(2.5));
    }

    // 12. Sum of the bands.
    return _mm_add_pd(_mm_add_pd(y, midFinal), lowOut);
}

void AliveLane::shapePair(double frame[2][4]) noexcept
{
    namespace vp = kerv::vesk::pair;
    // Steps 1 to 6 of shape in two lanes, the envelopes and the mid gain and slew in registers for
    // the whole frame, arranged for short paths around the mid gain's and the slew's recurrences
    // (within rounding of shape): low/g as low·(1/g)'s divisor, y·gm/a as y·(gm/a) and the slew's
    // division by its limit as a product, each quotient computed beside the path that waits on it.
    // The density, grains and mix follow in shapeTailPair.
    Channel& s0 = channels[0];
    Channel& s1 = channels[1];
    const bool gentle = character == 0, brutal = character == 2, quake = isQuake();
    double k = quake ? 0.6 : 1.2;
    if (brutal)
        k *= 2.5;
    else if (gentle)
        k *= row.lowFactor;
    const double w = brutal ? 4.0 : gentle ? row.midGainFactor : 1.0;
    const __m128d one = vp::splat(1.0);
    // The factors of shape's mid gain fall that do not change within a frame.
    const __m128d fall = vp::splat((0.25 * driveFraction + 0.02) * c80 * 12.0 * w);
    // The curve of the bands: tanhPade, or at GENTLE gentleClip (the two-lane asinh, within 1e-15
    // of the library's, made only when a lane is at or below 0).
    auto clip = [this, gentle](__m128d v) {
        if (!gentle)
            return vp::tanhPade(v);
        const __m128d kp = vp::splat(row.kneePositive), kn = vp::splat(row.kneeNegative);
        const __m128d positive = _mm_mul_pd(kp, vp::tanhPade(_mm_div_pd(v, kp)));
        const __m128d above = _mm_cmpgt_pd(v, _mm_setzero_pd());
        // With both lanes above 0 the costly asinh is skipped.
        if (_mm_movemask_pd(above) == 3)
            return positive;
        return vp::select(above, positive, _mm_mul_pd(kn, vp::asinh(_mm_div_pd(v, kn))));
    };
    auto clip2 = [&clip](__m128d v, __m128d wv, __m128d& cv, __m128d& cw) {
        cv = clip(v);
        cw = clip(wv);
    };
    const double quakeOffset = gentle ? row.kneePositive * tanhPade(0.12 / row.kneePositive) : tanh012;
    const double quakeScale = std::max(1.0, driveGain / aliveLaneConstant);
    // Working copies for the frame. The density and grain fields stay in the channels, where
    // shapeTailPair updates them for each sample.
    __m128d envLow = vp::make(s0.low, s1.low), midFast = vp::make(s0.midFast, s1.midFast);
    __m128d midSlow = vp::make(s0.midSlow, s1.midSlow), midGain = vp::make(s0.midGain, s1.midGain);
    __m128d slew = vp::make(s0.slew, s1.slew), envHigh = vp::make(s0.high, s1.high);
    __m128d quakeLow = vp::make(s0.quakeLow, s1.quakeLow);
    for (int j = 0; j < 4; ++j)
    {
        // 1. Band split.
        const __m128d x = _mm_mul_pd(vp::make(frame[0][j], frame[1][j]), vp::splat(driveGain));
        const __m128d low = vp::process(processing.lowPass, x);
        const __m128d high = vp::process(processing.highPass, _mm_sub_pd(x, low));
        const __m128d mid = _mm_sub_pd(_mm_sub_pd(x, low), high);

        // 2. Low band.
        vp::follow(envLow, vp::abs(low), c25, c300);
        const __m128d divisor = _mm_add_pd(_mm_mul_pd(envLow, vp::splat(k)), one);
        const __m128d g = _mm_div_pd(one, divisor);
        const __m128d h = _mm_sub_pd(one, g);
        const __m128d bias = _mm_mul_pd(vp::splat(0.35), h);
        __m128d shapedU, shapedBias;
        // divisor is 1/g, so this product stands for low / g without waiting for the division.
        clip2(_mm_add_pd(_mm_mul_pd(low, divisor), bias), bias, shapedU, shapedBias);
        const __m128d lowFactor = quake ? one : _mm_add_pd(one, _mm_mul_pd(vp::splat(0.5), h));
        const __m128d lowOut = vp::process(processing.lowTone, _mm_mul_pd(_mm_mul_pd(_mm_sub_pd(shapedU, shapedBias), g), lowFactor));

        // 3. Mid crest.
        vp::follow(midFast, vp::abs(mid), c0_5, c20);
        vp::follow(midSlow, vp::abs(mid), c15, c150);
        const __m128d crest = vp::clamp(
            _mm_mul_pd(_mm_sub_pd(_mm_div_pd(midFast, _mm_add_pd(midSlow, vp::splat(1e-6))), vp::splat(1.2)), vp::splat(0.8)),
            vp::splat(0.0), vp::splat(1.0));

        // 4. Mid band.
        __m128d midOut;
        if (!quake)
        {
            const __m128d gm = midGain;
            const __m128d a = _mm_mul_pd(vp::splat(1.6), _mm_sub_pd(one, _mm_mul_pd(vp::splat(0.6), crest)));
            const __m128d b = _mm_mul_pd(vp::splat(0.5), _mm_sub_pd(one, gm));
            const __m128d back = _mm_div_pd(gm, a); // gm/a, beside the curve
            __m128d shapedUm, shapedB;
            clip2(_mm_add_pd(_mm_div_pd(_mm_mul_pd(a, mid), gm), b), b, shapedUm, shapedB);
            midOut = _mm_mul_pd(_mm_sub_pd(shapedUm, shapedB), back);
            const __m128d rise = _mm_add_pd(gm, _mm_mul_pd(_mm_sub_pd(one, gm), vp::splat(c80)));
            midGain = vp::clamp(_mm_sub_pd(rise, _mm_mul_pd(vp::abs(midOut), fall)), vp::splat(0.2), one);
        }
        else
        {
            midOut = _mm_sub_pd(clip(_mm_add_pd(mid, vp::splat(0.12))), vp::splat(quakeOffset));
            // Read from the channels for each sample, since shapeTailPair has just changed it.
            if (brutal)
                midOut = _mm_mul_pd(midOut, _mm_sub_pd(one, _mm_mul_pd(vp::splat(0.6), vp::make(s0.density, s1.density))));
        }

        // 5. Slew limiter: tanhPade(Δ/limit)·limit with 1/limit beside the path.
        const __m128d limit = _mm_mul_pd(_mm_sub_pd(one, _mm_mul_pd(vp::splat(0.7), crest)), vp::splat(slewLimit));
        slew = vp::slewStep(slew, midOut, limit, _mm_div_pd(one, limit));
        const __m128d midFinal = vp::process(processing.midTone, slew);

        // 6. Level detectors.
        vp::follow(envHigh, vp::abs(high), c12, c150);
        if (quake)
        {
            const __m128d v = brutal ? _mm_div_pd(vp::abs(low), vp::splat(quakeScale)) : vp::abs(low);
            vp::follow(quakeLow, v, c4, brutal ? c300 : c140);
            // Must be stored within the loop, like the high envelope below, because densityStep
            // reads both from the channel during this same sample.
            vp::store(s0.quakeLow, s1.quakeLow, quakeLow);
        }
        vp::store(s0.high, s1.high, envHigh);

        vp::store(frame[0][j], frame[1][j], shapeTailPair(high, midFinal, lowOut));
    }
    // Writes the registers back for the next frame and for the rescaling in setDrive.
    vp::store(s0.low, s1.low, envLow);
    vp::store(s0.midFast, s1.midFast, midFast);
    vp::store(s0.midSlow, s1.midSlow, midSlow);
    if (!quake)
        vp::store(s0.midGain, s1.midGain, midGain);
    vp::store(s0.slew, s1.slew, slew);
}
#endif

// Peak, shelf and low pass in series, each with its own memory per channel, so call it once per
// sample and channel at the plain sample rate.
double AliveLane::post(int channel, double x)
{
    return postLowPass.process(channel, postLowShelf.process(channel, postPeak.process(channel, x)));
}

} // namespace ravelstrike
