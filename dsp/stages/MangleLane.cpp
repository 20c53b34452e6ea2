// Smash, Smear, Choke and Ghost: detectors, curves, equalisers, the Ghost echo and the level tables.
#include "stages/MangleLane.h"
#include "stages/DspMath.h"
#include "stages/SimdPair.h"
#include "stages/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {
namespace {

using kerv::vesk::dsp::flushed;
using kerv::vesk::dsp::follow;
using kerv::vesk::dsp::onePoleCoefficient;
using kerv::vesk::dsp::timeCoefficient;

using kerv::vesk::tanhPade;

// Runs one of four distortion modes over two channels, steered by a drive in dB and a character
// (gentle, normal, brutal). pre measures the level at the base rate, shape or its paired version
// applies the nonlinear curve at the processing rate, and post equalises and, for one case, adds
// an echo. prepare derives the rate-dependent coefficients and clears all running state; setDrive
// must follow it, because gains, ratio and slew limits come from there. The level functions read
// fixed tables and leave the audio state alone.
constexpr double kPi = 3.14159265358979323846;

// One row per mode. These values take effect only at the gentle character, and their positions
// mean different things in different modes.
constexpr std::array<double, 5> kSettings[4] = {
    { 0.65, 0.41, 5.8, 0.74, 2.1 }, // Smash: drive, ratio factor, threshold offset, clip knees
    { 0.8, 1.5, 0.8, 4.0, 0.0 },    // Smear: drive, slew factor, clip knees
    { 0.8, 0.5, 0.5, 0.8, 4.0 },    // Choke: drive, closing factor, expander weight, clip knees
    { 0.88, 0.84, 0.64, 7.7, 0.5 }, // Ghost: drive, amount factor, clip knees, rectifier offset
};

struct LevelTables
{
    MangleLane::LevelRow base, brutal, gentle, gentleMode;
};

// One entry per mode. Each row holds dB values at drives of 0, 12, 24, 36 and 48 dB, the spacing
// interpolate12 relies on.
constexpr LevelTables kLevels[4] = {
    { { -0.98, -11.6, -13.23, -12.65, -12.36 }, { 2.5, -1.3, -2.7, -5.9, -8.1 },
      { 0.9, 3.8, -0.2, -4.0, -6.8 }, { 0.43, 4.73, 5.73, 4.66, 2.86 } },
    { { -1.3, -12.8, -20.9, -23.4, -23.7 }, { -0.9, 0.4, 4.7, 7.2, 10.1 },
      { 0.3, 0.8, 1.6, -0.2, -0.5 }, { -1.13, 0.74, -0.23, -4.52, -9.64 } },
    { { 0.7, -8.3, -14.2, -12.8, -10.6 }, { -1.48, -0.03, 3.23, 5.38, 4.91 },
      { -0.41, -0.19, -1.06, -4.95, -6.63 }, { -0.81, 1.38, 0.94, -3.0, -3.13 } },
    { { 0.8, -7.7, -13.4, -16.0, -16.2 }, { -0.7, 0.2, 0.4, -1.9, -2.7 },
      { -0.2, -0.4, -0.4, -2.6, -4.2 }, { 0.49, 2.21, 3.62, 0.25, -6.44 } },
};

constexpr std::array<double, 11> kSmashKnots { 0, 3, 6, 9, 12, 18, 24, 30, 36, 42, 48 };
constexpr std::array<double, 11> kSmashCorrection[3] = {
    { 0, 0, 0, -0.02, -0.04, -0.02, -0.02, -0.04, -0.03, 0.08, 0.01 },
    { 0, -0.08, -0.1, -0.12, -0.14, -0.2, -0.19, -0.18, -0.16, -0.12, 0.04 },
    { -2.4, -3.16, -4.28, -4.67, -5.22, -4.88, -4.33, -3.74, -3.45, -3.05, -2.72 },
};

// Smash times in ms by character (gentle, normal, brutal).
constexpr double kFastReleaseMs[3] { 80.0, 50.0, 45.0 };
constexpr double kSlowAttackMs[3] { 120.0, 100.0, 100.0 };
constexpr double kSlowReleaseMs[3] { 1000.0, 1000.0, 900.0 };
constexpr double kFastAttackMs[3] { 3.0, 1.5, 6.0 }; // brutal: 0.5 ms while the hold runs

double interpolate12(const MangleLane::LevelRow& t, double driveDb) noexcept
{
    const double p = std::clamp(driveDb / 12.0, 0.0, 4.0);
    // Stopping at 3 keeps t[u + 1] inside the row: a drive of 48 gives p = 4 and reads segment 3
    // at fraction 1. A drive of 18 gives p = 1.5, halfway between the entries for 12 and 24.
    const int i = std::min(static_cast<int>(p), 3);
    const auto u = static_cast<size_t>(i);
    return t[u] + (t[u + 1] - t[u]) * (p - i);
}

double smashCorrection(int character, double driveDb) noexcept
{
    const double d = std::clamp(driveDb, 0.0, 48.0);
    const auto& values = kSmashCorrection[character];
    size_t i = 0;
    // The knots are unevenly spaced, so the segment is searched for; the bound stops at the last
    // one. A drive of 20 falls between knots 18 and 24, f is 1/3, and the brutal row gives -4.88 +
    // 0.55 / 3, about -4.70 dB.
    while (i + 2 < kSmashKnots.size() && d > kSmashKnots[i + 1])
        ++i;
    const double f = (d - kSmashKnots[i]) / (kSmashKnots[i + 1] - kSmashKnots[i]);
    return values[i] + (values[i + 1] - values[i]) * f;
}

void slewStep(double& state, double v, double limit) noexcept
{
    // A soft rate limit: a difference much smaller than limit is covered almost fully, a large one
    // moves the state by about limit. The division needs a limit other than 0.
    state = flushed(state + tanhPade((v - state) / limit) * limit);
}

// Gain reduction in dB of a level L dB above the threshold: soft knee of ±4 dB, at most 42 dB.
double compressorCurve(double level, double compressorRatio) noexcept
{
    // Ratio 4 gives s = 0.75. A level of 0 then yields 0.75 * 16 / 16 = 0.75 dB, and at 4 both the
    // knee and the straight line give 3 dB, so the curve has no step there.
    const double s = 1.0 - 1.0 / compressorRatio;
    double reduction = 0.0;
    if (level <= -4.0)
        reduction = 0.0;
    else if (level <= 4.0)
        reduction = s * (level + 4.0) * (level + 4.0) / 16.0;
    else
        reduction = s * level;
    return std::min(reduction, 42.0);
}

// Maps a running reduction onto a new ratio and level offset, so that a drive change keeps it.
double rescaleReduction(double r, double oldRatio, double newRatio, double deltaDb) noexcept
{
    const double s0 = 1.0 - 1.0 / oldRatio;
    // Without any reduction, or with an old ratio of about 1, the former level cannot be
    // recovered, so r stays as it is.
    if (r <= 0.0 || s0 <= 1e-9)
        return r;
    // Inverts compressorCurve, knee first. With s0 = 0.75, r = 0.75 gives sqrt(16) - 4 = 0 dB
    // above the threshold, and r = 6 gives 6 / 0.75 = 8 dB.
    const double level = r < 4.0 * s0 ? std::sqrt(16.0 * r / s0) - 4.0 : r / s0;
    return std::min(compressorCurve(level + deltaDb, newRatio), 42.0);
}

} // namespace

MangleLane::MangleLane(int newMode)
    : mode(std::clamp(newMode, 0, 3))
{
    settings = kSettings[mode];
    gentleModeCorrection = kLevels[mode].gentleMode;
    tanh025 = std::tanh(0.25);
    // Only this mode reaches echoSample, so the other modes leave the lines unallocated.
    if (mode == 3)
        for (auto& line : echo)
            line.assign(kEchoLineLength, 0.0f);
    prepare(48000.0, 192000.0);
}

void MangleLane::prepare(double newSampleRate, double newProcessingRate)
{
    sampleRate = newSampleRate;
    processingRate = newProcessingRate;
    // Makes the next setDrive recompute even for an unchanged drive, and tells it that there is no
    // earlier drive to rescale a reduction from.
    lastDriveDb = -1.0;
    const double sr = sampleRate, fs = processingRate;

    cPeak5 = timeCoefficient(5.0, sr);
    cFastAttackHold = timeCoefficient(0.5, sr);
    cFastAttack = timeCoefficient(kFastAttackMs[character], sr);
    cFastRelease = timeCoefficient(kFastReleaseMs[character], sr);
    cSlowAttack = timeCoefficient(kSlowAttackMs[character], sr);
    cSlowRelease = timeCoefficient(kSlowReleaseMs[character], sr);
    cGainDown = timeCoefficient(1.0, sr);
    cGainUp = timeCoefficient(6.0, sr);
    cGhostAttack = timeCoefficient(25.0, sr);
    cGhostRelease = timeCoefficient(200.0, sr);
    cEcho500 = onePoleCoefficient(500.0, sr);
    // These coefficients advance once per processing-rate sample in shape, hence fs. Those above
    // are used in pre and post, once per base-rate sample, hence sr.
    cChoke30 = timeCoefficient(30.0, fs);
    cChoke60 = timeCoefficient(60.0, fs);
    cChoke1 = timeCoefficient(1.0, fs);
    c40Hz = onePoleCoefficient(40.0, fs);

    toneLowPass.setLowPass(std::min(toneInUse, 0.45 * sr), 0.6, sr);
    // The gentle clip's value at the 0.25 bias of mode 0; subtracting it in shape brings silence
    // back to 0.
    gentleOffset = settings[3] * tanhPade(0.25 / settings[3]);

    const bool brutal = isBrutal();
    chokeShelf.setShelf(150.0, mode == 2 ? (brutal ? -12.0 : -8.0) : 0.0, fs, false);
    switch (mode)
    {
        case 0:
            modeEq.setShelf(4000.0, -1.5, sr, true);
            lowShelf.setShelf(120.0, 3.0, sr, false);
            break;
        case 1:
            modeEq.setPeak(300.0, 0.7, 4.0, sr);
            lowShelf.setShelf(150.0, 0.0, sr, false);
            break;
        case 2:
            modeEq.setPeak(900.0, 0.8, brutal ? 9.0 : 5.0, sr);
            lowShelf.setShelf(150.0, brutal ? 6.0 : 4.0, sr, false);
            break;
        default:
            modeEq.setPeak(600.0, 0.7, -3.0, sr);
            lowShelf.setShelf(150.0, 0.0, sr, false);
            break;
    }
    reset();
}

void MangleLane::reset()
{
    toneLowPass.clear();
    chokeShelf.clear();
    modeEq.clear();
    lowShelf.clear();
    // Copied after the clear, so both copies take over the current design with empty memories. The
    // three filters sit at different points of the path and must not share state.
    chokeShelfPre = chokeShelf;
    chokeShelfPost = chokeShelf;

    for (auto& line : echo)
        std::fill(line.begin(), line.end(), 0.0f);
    // The delay stays inside the line even above the rates the line is sized for.
    echoDelayTarget = std::min(0.0875 * sampleRate, static_cast<double>(kEchoLineLength - 1));
    echoDelay = echoDelayTarget;
    echoWrite = 0;
    // The echo input is faded in from 0 after a reset, see echoSample.
    echoFade = 0.0;

    smashPeak = 0.0;
    // 60 ms, which is 2880 samples at 48 kHz.
    holdCounter = static_cast<int>(std::lround(0.06 * sampleRate));
    fastReduction = slowReduction = totalReduction = 0.0;
    targetGain = smoothedGain = 1.0;
    firstSample = true;

    rightAbs = 0.0;
    ghostEnvelope = ghostAmount = 0.0;
    channels = {};
    // The brutal choke starts mostly closed and has to open; the other cases start fully open.
    const double chokeStart = (mode == 2 && isBrutal()) ? 0.3 : 1.0;
    for (Channel& ch : channels)
        ch.chokeGain = chokeStart;
}

void MangleLane::setDrive(double driveDb)
{
    if (driveDb == lastDriveDb)
        return;
    // The old values must be saved before they are overwritten, because the rescaling at the end
    // compares both sets.
    const double oldGain = driveGain, oldThreshold = thresholdDb, oldRatio = ratio;
    const bool wasSet = lastDriveDb >= 0.0;
    lastDriveDb = driveDb;
    const double t = std::clamp(driveDb / 48.0, 0.0, 1.0);
    driveFraction = t;
    const bool gentle = isGentle(), brutal = isBrutal();

    const double m = mode == 2 ? 0.8 : mode == 3 ? 0.85 : 1.0;
    // The exponent's factors are the same as those in driveScale, so the two must change together.
    // A 20 dB drive at normal character in mode 2 gives 16 dB, a gain of about 6.31.
    driveGain = std::pow(10.0, m * driveDb * (gentle ? settings[0] : 1.0) / 20.0);

    // Runs from 1 (no compression) at drive 0 to 16 at 48 dB for the normal character, and to 23.5
    // for brutal.
    ratio = 1.0 + 15.0 * std::pow(t, 0.6) * (gentle ? settings[1] : brutal ? 1.5 : 1.0);
    thresholdDb = 0.55 * driveDb - 12.0 + (gentle ? settings[2] : brutal ? -6.0 : 0.0);
    // Fades the makeup in over the first 12 dB of drive, so at drive 0 it is 0 dB, or 2 dB when
    // brutal. At a normal 24 dB the threshold is 1.2 dB and the makeup is 6 - 6 - 1.2 = -1.2 dB.
    const double weight = std::min(1.0, 4.0 * t);
    const double extra = brutal ? 6.0 * weight + 2.0 : 0.0;
    makeup = std::pow(10.0, (weight * (12.0 * t - 6.0 - thresholdDb) + extra) / 20.0);

    double smearFactor = 1.0;
    if (mode == 1)
        smearFactor = brutal ? 0.25 : gentle ? settings[1] : 1.0;
    // The steepest step per sample of a full-scale 4500 Hz sine, halved for every 16 dB of drive:
    // at 16 dB it corresponds to 2250 Hz.
    smearSlewLimit = 2.0 * kPi * 4500.0 * std::pow(2.0, -driveDb / 16.0) / processingRate * smearFactor;

    chokeClosingRate = (0.35 * t + 0.04) * cChoke30 * 12.0;
    if (mode == 2)
        chokeClosingRate *= brutal ? 1.8 : gentle ? settings[1] : 1.0;

    const double s = std::clamp(driveDb / 26.0, 0.0, 1.0);
    // A smooth S-curve that reaches its full 0.9 at 26 dB; 13 dB gives s = 0.5 and 0.9 * 0.25 * 2
    // = 0.45.
    ghostAmountScale = 0.9 * s * s * (3.0 - 2.0 * s);
    if (mode == 3)
        ghostAmountScale *= brutal ? 1.1 : gentle ? settings[1] : 1.0;

    // The cutoff falls by k octaves over the full drive range, so mode 2 goes from 15000 Hz to
    // 3750 Hz. toneCutoffHz repeats the factors for modes 1 and 2.
    const double k = mode == 0 ? 0.8 : mode == 1 ? 1.6 : 2.0;
    const double f = 15000.0 * std::pow(2.0, -t * k);
    // Small moves keep the present design; toneInUse remembers the cutoff last designed, so slow
    // drift still adds up to a redesign.
    if (std::fabs(f - toneInUse) > 50.0)
    {
        toneInUse = f;
        toneLowPass.setLowPass(std::min(f, 0.45 * sampleRate), 0.6, sampleRate);
    }

    outputSlewLimit = 2.0 * kPi * 7000.0 * std::pow(2.0, -1.2 * t) / processingRate;

    if (mode == 0 && wasSet && (fastReduction > 0.0 || slowReduction > 0.0))
    {
        // How far the same input has moved relative to the threshold. From 12 to 24 dB at normal
        // character the gain rises by 12 dB and the threshold by 6.6, so delta is 5.4 dB. Without
        // this shift the reductions would have to creep to the new level through their slow time
        // constants.
        const double delta = 20.0 * std::log10(driveGain / oldGain) - (thresholdDb - oldThreshold);
        fastReduction = rescaleReduction(fastReduction, oldRatio, ratio, delta);
        slowReduction = rescaleReduction(slowReduction, oldRatio, ratio, delta);
        totalReduction = std::max(fastReduction, slowReduction);
    }
}

double MangleLane::baseLevel(double driveDb) const noexcept
{
    const LevelTables& t = kLevels[mode];
    double level = interpolate12(t.base, driveDb);
    if (isBrutal())
        level += interpolate12(t.brutal, driveDb);
    else if (isGentle())
        level += interpolate12(t.gentle, driveDb);
    return level;
}

double MangleLane::levelAtDrive(double driveDb)
{
    double level = baseLevel(driveDb);
    if (mode == 0)
        level += smashCorrection(character, driveDb);
    // This correction is left out of baseLevel, so levelChange does not include it.
    if (isGentle())
        level += interpolate12(gentleModeCorrection, driveDb);
    return level;
}

double MangleLane::levelChange(double driveDb, double deltaDb)
{
    const double s = driveScale();
    // Extends baseLevel past the table, which would otherwise be clamped flat. Below 0 it changes
    // by s dB per dB of drive; above 48 it continues the slope of the last 12 dB segment.
    const auto extended = [this, s](double x) {
        if (x < 0.0)
            return baseLevel(0.0) - s * x;
        if (x > 48.0)
        {
            const double top = baseLevel(48.0);
            return top + (top - baseLevel(36.0)) * (x - 48.0) / 12.0;
        }
        return baseLevel(x);
    };
    // Turns a level change into the drive change with the same effect on the gain, then compares
    // the two levels. Mode 0 at normal character, drive 0 and delta -6 gives -0.98 - 5.02 = -6 dB;
    // drive 12 and delta 12 gives -11.6 + 13.23 = 1.63 dB.
    return extended(driveDb) - extended(driveDb + deltaDb / std::max(s, 0.1));
}

double MangleLane::driveScale() const
{
    return (isGentle() ? settings[0] : 1.0) * (mode == 2 ? 0.8 : mode == 3 ? 0.85 : 1.0);
}

double MangleLane::smallSignalGain() const
{
    return mode == 0 ? smoothedGain * driveGain : driveGain;
}

double MangleLane::toneCutoffHz(double driveDb) const
{
    // 0 reports that no cutoff applies, so callers must not take it for a frequency.
    if (!isBrutal() || (mode != 1 && mode != 2))
        return 0.0;
    const double k = mode == 1 ? 1.6 : 2.0;
    return std::min(15000.0 * std::pow(2.0, -std::clamp(driveDb / 48.0, 0.0, 1.0) * k), 0.45 * sampleRate);
}

void MangleLane::setVariant(int newCharacter)
{
    newCharacter = std::clamp(newCharacter, 0, 2);
    if (newCharacter == character)
        return;
    character = newCharacter;
    lastDriveDb = -1.0;
    // The time constants and equalisers depend on the character, so everything is designed again
    // and the running state is cleared. setDrive has to be called afterwards, since gain, ratio
    // and threshold still belong to the former character.
    prepare(sampleRate, processingRate);
}

double MangleLane::clip(double v, double positiveKnee, double negativeKnee) const noexcept
{
    // The positive side levels off at its knee, while the negative side keeps growing
    // logarithmically. Both have a slope of about 1 at 0, so they join without a kink.
    if (v > 0.0)
        return positiveKnee * tanhPade(v / positiveKnee);
    return negativeKnee * std::asinh(v / negativeKnee);
}

void MangleLane::detectSmash(double a) noexcept
{
    // Rises at once and falls with the 5 ms constant.
    smashPeak = a > smashPeak ? a : flushed(smashPeak + (a - smashPeak) * cPeak5);
    if (holdCounter > 0)
        --holdCounter;
    // The small constant keeps the logarithm finite on silence. A peak of 0.5 at a normal 24 dB
    // drive gives 17.98 - 1.2 = 16.78 dB above the threshold, and with a ratio of about 10.9 some
    // 15.2 dB of reduction.
    const double level = 20.0 * std::log10(smashPeak * driveGain + 1e-9) - thresholdDb;
    const double reduction = compressorCurve(level, ratio);

    // The 0.5 ms attack right after a reset belongs to the brutal character only.
    const double attack = (isBrutal() && holdCounter > 0) ? cFastAttackHold : cFastAttack;
    follow(fastReduction, reduction, attack, cFastRelease);
    follow(slowReduction, reduction, cSlowAttack, cSlowRelease);
    // Gentle and brutal start with the reduction and gain already in place, so the first sound
    // after a reset is not let through at full level. The normal character starts at gain 1 and
    // lets the attack pass.
    const bool jump = firstSample && character != 1;
    if (jump)
        fastReduction = reduction;
    // The fast follower catches peaks, the slow one keeps the gain from springing back after
    // sustained sound; the larger wins.
    totalReduction = std::max(fastReduction, slowReduction);
    targetGain = std::pow(10.0, -totalReduction / 20.0);
    if (jump)
        smoothedGain = targetGain;
    firstSample = false;
    // Falls within about 1 ms and recovers with 6 ms, which smooths steps in the target.
    smoothedGain += (targetGain - smoothedGain) * (targetGain < smoothedGain ? cGainDown : cGainUp);
}

double MangleLane::pre(int channel, double x)
{
    // The odd channel only leaves its magnitude here; the even channel's call runs the detector
    // for both. Calling the odd channel first pairs values of the same sample, otherwise its value
    // is one sample old.
    if ((channel & 1) != 0)
    {
        rightAbs = std::fabs(x);
        return x;
    }
    const double a = std::max(std::fabs(x), rightAbs);
    if (mode == 0)
    {
        detectSmash(a);
    }
    else if (mode == 3)
    {
        follow(ghostEnvelope, a, cGhostAttack, cGhostRelease);
        // A 20 dB window that opens earlier as the drive rises: at 24 dB it starts at an envelope
        // of -40 dB and is fully open at -20 dB.
        const double z = std::clamp((20.0 * std::log10(ghostEnvelope + 1e-9) + 0.25 * lastDriveDb + 34.0) / 20.0, 0.0, 1.0);
        ghostAmount = flushed(ghostAmount + (z * z * (3.0 - 2.0 * z) * ghostAmountScale - ghostAmount) * cPeak5);
    }
    return x;
}

double MangleLane::shape(int channel, double x)
{
    Channel& st = channels[static_cast<unsigned>(channel) & 1u];
    const bool gentle = isGentle(), brutal = isBrutal();
    switch (mode)
    {
        case 0:
        {
            // The 0.25 bias makes the curve asymmetric; the value subtracted below takes the
            // resulting constant offset out again.
            const double u = makeup * driveGain * smoothedGain * x + 0.25;
            return gentle ? clip(u, settings[3], settings[4]) - gentleOffset : tanhPade(u) - tanh025;
        }
        case 1:
        {
            const double xd = x * driveGain;
            const double v = gentle ? clip(xd, settings[2], settings[3]) : tanhPade(xd);
            double limit = smearSlewLimit;
            // Brutal slews unevenly: rising steps get 0.24 of the limit, falling ones 0.6.
            if (brutal)
                limit *= 0.6 * (v > st.smear ? 0.4 : 1.0);
            slewStep(st.smear, v, limit);
            return st.smear;
        }
        case 2:
        {
            const double v = chokeShelf.process(channel, x);
            const double g = st.chokeGain;
            const double h = 1.0 - g;
            const double b = 0.6 * h;
            // Dividing by g before the curve and multiplying after it lowers the ceiling to about
            // g while quiet signals keep their gain. The clamp on chokeGain keeps g above 0.
            const double u = v * driveGain / g + b;
            double y = gentle ? (clip(u, settings[3], settings[4]) - clip(b, settings[3], settings[4])) * g
                              : (tanhPade(u) - tanhPade(b)) * g;
            const double k = 0.15 * h * g * (brutal ? 2.0 : gentle ? settings[2] : 1.0);
            // Pushes values well below k towards 0 and leaves those far above it nearly unchanged;
            // y = k becomes k / 2. The test also avoids 0 / 0 when the choke is fully open and y
            // is 0.
            if (k > 1e-6)
                y = y * y * y / (k * k + y * y);
            double e = std::fabs(y);
            if (brutal)
            {
                st.chokeEnvelope = flushed(st.chokeEnvelope + (e - st.chokeEnvelope) * cChoke1);
                e = st.chokeEnvelope;
            }
            const double c = brutal ? cChoke60 : cChoke30;
            // Drifts back towards 1 and closes in proportion to the output level. The new gain
            // applies from the next sample on; the slew limit below still uses g.
            st.chokeGain = std::clamp(g + (1.0 - g) * c - e * chokeClosingRate, brutal ? 0.08 : 0.12, 1.0);
            slewStep(st.outputSlew, y, g * outputSlewLimit);
            return st.outputSlew;
        }
        default:
        {
            const double xd = x * driveGain;
            const double v = gentle ? clip(xd, settings[2], settings[3]) : tanhPade(xd);
            // Skips the rectifier while the effect is inaudibly small; its peak and high-pass
            // memories stay as they were.
            if (ghostAmount < 1e-5)
            {
                slewStep(st.outputSlew, v, outputSlewLimit);
                return st.outputSlew;
            }
            const double ax = std::fabs(xd);
            st.ghostPeak = ax > st.ghostPeak ? ax : flushed(st.ghostPeak + 0.1 * c40Hz * (ax - st.ghostPeak));
            // The rounding of the rectifier follows the signal's peak, so its shape depends little
            // on level. The added constant keeps e above 0 on silence.
            const double e = (gentle ? settings[4] : 0.15) * st.ghostPeak + 0.0001;
            // A rounded absolute value: 0 at xd = 0 and close to |xd| - e for large inputs. With e
            // = 0.15 and xd = 1 the bracket is about 0.86.
            const double w = tanhPade(1.4 * (std::sqrt(e * e + xd * xd) - e));
            // A 40 Hz high-pass that removes the constant part rectifying creates; it needs the
            // previous w, which is stored just after.
            st.rectifierHp = flushed((w + st.rectifierHp - st.rectifierPrevious) * (1.0 - c40Hz));
            st.rectifierPrevious = w;
            const double target = (1.0 - 0.5 * ghostAmount) * v + ghostAmount * st.rectifierHp;
            slewStep(st.outputSlew, target, outputSlewLimit);
            return st.outputSlew;
        }
    }
}

void MangleLane::processFrame(double frame[2][4])
{
#if defined(__SSE2__)
    if (mode >= 0 && mode <= 3)
    {
        shapeFramePair(frame);
        return;
    }
#endif
    RsLane::processFrame(frame);
}

#if defined(__SSE2__)
// Handles four processing-rate samples per channel with both channels in one register. Running
// state is loaded first and written back before leaving, so a change to shape or to a state it
// uses must be made here as well.
void MangleLane::shapeFramePair(double frame[2][4]) noexcept
{
    // The same operations as shape, lane for lane (channel 0 low, channel 1 high).
    namespace vp = kerv::vesk::pair;
    Channel& a = channels[0];
    Channel& b = channels[1];
    const bool gentle = isGentle(), brutal = isBrutal();
    // tanhPade, or at GENTLE clip (the two-lane asinh below 0, within 1e-15 of the library's, made
    // only when a lane is at or below 0).
    auto curve = [gentle](__m128d v, double positiveKnee, double negativeKnee) {
        if (!gentle)
            return vp::tanhPade(v);
        const __m128d positive = _mm_mul_pd(vp::splat(positiveKnee), vp::tanhPade(_mm_div_pd(v, vp::splat(positiveKnee))));
        const __m128d above = _mm_cmpgt_pd(v, _mm_setzero_pd());
        if (_mm_movemask_pd(above) == 3)
            return positive;
        return vp::select(above, positive,
                          _mm_mul_pd(vp::splat(negativeKnee), vp::asinh(_mm_div_pd(v, vp::splat(negativeKnee)))));
    };
    // curve on a frame's four pairs whose inputs wait on no state: at GENTLE the asinh below the
    // knee from the vector math on all eight values in one call (within 1e-15 of the library's),
    // made only when one of them is at or below 0 (or NaN), chosen per lane.
    auto curveFrame = [gentle, &curve](__m128d v[4], double positiveKnee, double negativeKnee) {
        // Both bits survive only if both channels are above 0 in all four samples.
        int above = 3;
        for (int j = 0; j < 4; ++j)
            above &= _mm_movemask_pd(_mm_cmpgt_pd(v[j], _mm_setzero_pd()));
        if (!gentle || above == 3)
        {
            for (int j = 0; j < 4; ++j)
                v[j] = curve(v[j], positiveKnee, negativeKnee);
            return;
        }
        // The aligned store needs the 16-byte alignment. Channels alternate: below[2 * j] is
        // channel 0, below[2 * j + 1] is channel 1.
        alignas(16) double below[8];
        for (int j = 0; j < 4; ++j)
            _mm_store_pd(below + 2 * j, _mm_div_pd(v[j], vp::splat(negativeKnee)));
        kerv::vesk::vmath::asinh(below, 8);
        for (int j = 0; j < 4; ++j)
        {
            const __m128d up = _mm_mul_pd(vp::splat(positiveKnee), vp::tanhPade(_mm_div_pd(v[j], vp::splat(positiveKnee))));
            v[j] = vp::select(_mm_cmpgt_pd(v[j], _mm_setzero_pd()), up,
                              _mm_mul_pd(vp::splat(negativeKnee), _mm_load_pd(below + 2 * j)));
        }
    };
    auto slew = [](__m128d& state, __m128d v, __m128d limit) {
        state = vp::slewStep(state, v, limit, _mm_div_pd(vp::splat(1.0), limit));
    };
    if (mode == 0)
    {
        // One gain serves the whole frame, since smoothedGain moves in pre, outside this loop.
        const __m128d gain = vp::splat(makeup * driveGain * smoothedGain);
        __m128d u[4];
        for (int j = 0; j < 4; ++j)
            u[j] = _mm_add_pd(_mm_mul_pd(gain, vp::make(frame[0][j], frame[1][j])), vp::splat(0.25));
        curveFrame(u, settings[3], settings[4]);
        for (int j = 0; j < 4; ++j)
            vp::store(frame[0][j], frame[1][j], _mm_sub_pd(u[j], vp::splat(gentle ? gentleOffset : tanh025)));
        return;
    }
    if (mode == 1)
    {
        __m128d smear = vp::make(a.smear, b.smear);
        __m128d curved[4];
        for (int j = 0; j < 4; ++j)
            curved[j] = _mm_mul_pd(vp::make(frame[0][j], frame[1][j]), vp::splat(driveGain));
        // The curve does not depend on the smear state, so all four samples can be shaped ahead;
        // the slew after it must run in sample order.
        curveFrame(curved, settings[2], settings[3]);
        for (int j = 0; j < 4; ++j)
        {
            const __m128d v = curved[j];
            __m128d limit = vp::splat(smearSlewLimit);
            if (brutal)
                limit = _mm_mul_pd(limit, vp::select(_mm_cmpgt_pd(v, smear), vp::splat(0.6 * 0.4), vp::splat(0.6 * 1.0)));
            slew(smear, v, limit);
            vp::store(frame[0][j], frame[1][j], smear);
        }
        vp::store(a.smear, b.smear, smear);
        return;
    }
    if (mode == 3)
    {
        __m128d out = vp::make(a.outputSlew, b.outputSlew);
        const __m128d limit = vp::splat(outputSlewLimit);
        if (ghostAmount < 1e-5)
        {
            __m128d curved[4];
            for (int j = 0; j < 4; ++j)
                curved[j] = _mm_mul_pd(vp::make(frame[0][j], frame[1][j]), vp::splat(driveGain));
            curveFrame(curved, settings[2], settings[3]);
            for (int j = 0; j < 4; ++j)
            {
                slew(out, curved[j], limit);
                vp::store(frame[0][j], frame[1][j], out);
            }
            vp::store(a.outputSlew, b.outputSlew, out);
            return;
        }
        __m128d peak = vp::make(a.ghostPeak, b.ghostPeak);
        __m128d hp = vp::make(a.rectifierHp, b.rectifierHp), previous = vp::make(a.rectifierPrevious, b.rectifierPrevious);
        __m128d driven[4], curved[4];
        for (int j = 0; j < 4; ++j)
            curved[j] = driven[j] = _mm_mul_pd(vp::make(frame[0][j], frame[1][j]), vp::splat(driveGain));
        curveFrame(curved, settings[2], settings[3]);
        for (int j = 0; j < 4; ++j)
        {
            const __m128d xd = driven[j], v = curved[j];
            const __m128d ax = vp::abs(xd);
            // Computed for both channels, then replaced by ax in a channel whose peak has just
            // risen.
            const __m128d decayed = vp::flush(_mm_add_pd(peak, _mm_mul_pd(vp::splat(0.1 * c40Hz), _mm_sub_pd(ax, peak))));
            peak = vp::select(_mm_cmpgt_pd(ax, peak), ax, decayed);
            const __m128d e = _mm_add_pd(_mm_mul_pd(vp::splat(gentle ? settings[4] : 0.15), peak), vp::splat(0.0001));
            const __m128d w = vp::tanhPade(_mm_mul_pd(
                vp::splat(1.4), _mm_sub_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(e, e), _mm_mul_pd(xd, xd))), e)));
            hp = vp::flush(_mm_mul_pd(_mm_sub_pd(_mm_add_pd(w, hp), previous), vp::splat(1.0 - c40Hz)));
            previous = w;
            const __m128d target = _mm_add_pd(_mm_mul_pd(vp::splat(1.0 - 0.5 * ghostAmount), v),
                                              _mm_mul_pd(vp::splat(ghostAmount), hp));
            slew(out, target, limit);
            vp::store(frame[0][j], frame[1][j], out);
        }
        vp::store(a.ghostPeak, b.ghostPeak, peak);
        vp::store(a.rectifierHp, b.rectifierHp, hp);
        vp::store(a.rectifierPrevious, b.rectifierPrevious, previous);
        vp::store(a.outputSlew, b.outputSlew, out);
        return;
    }
    __m128d gain = vp::make(a.chokeGain, b.chokeGain), envelope = vp::make(a.chokeEnvelope, b.chokeEnvelope);
    __m128d out = vp::make(a.outputSlew, b.outputSlew);
    const __m128d one = vp::splat(1.0);
    // Unlike the other modes, each sample's curve input depends on the gain left by the sample
    // before, so the curve cannot be evaluated for the whole frame at once.
    for (int j = 0; j < 4; ++j)
    {
        const __m128d v = vp::process(chokeShelf, vp::make(frame[0][j], frame[1][j]));
        const __m128d g = gain;
        const __m128d h = _mm_sub_pd(one, g);
        const __m128d bias = _mm_mul_pd(vp::splat(0.6), h);
        const __m128d u = _mm_add_pd(_mm_div_pd(_mm_mul_pd(v, vp::splat(driveGain)), g), bias);
        __m128d y = _mm_mul_pd(_mm_sub_pd(curve(u, settings[3], settings[4]), curve(bias, settings[3], settings[4])), g);
        const __m128d k = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(vp::splat(0.15), h), g),
                                     vp::splat(brutal ? 2.0 : gentle ? settings[2] : 1.0));
        const __m128d y2 = _mm_mul_pd(y, y);
        const __m128d squeezed = _mm_div_pd(_mm_mul_pd(y2, y), _mm_add_pd(_mm_mul_pd(k, k), y2));
        // The quotient is formed in both lanes and may be 0 / 0 when k and y are 0; the selection
        // then keeps y and drops the NaN.
        y = vp::select(_mm_cmpgt_pd(k, vp::splat(1e-6)), squeezed, y);
        __m128d e = vp::abs(y);
        if (brutal)
        {
            envelope = vp::flush(_mm_add_pd(envelope, _mm_mul_pd(_mm_sub_pd(e, envelope), vp::splat(cChoke1))));
            e = envelope;
        }
        const double c = brutal ? cChoke60 : cChoke30;
        gain = vp::clamp(_mm_sub_pd(_mm_add_pd(g, _mm_mul_pd(_mm_sub_pd(one, g), vp::splat(c))),
                                    _mm_mul_pd(e, vp::splat(chokeClosingRate))),
                         vp::splat(brutal ? 0.08 : 0.12), one);
        slew(out, y, _mm_mul_pd(g, vp::splat(outputSlewLimit)));
        vp::store(frame[0][j], frame[1][j], out);
    }
    vp::store(a.chokeGain, b.chokeGain, gain);
    vp::store(a.chokeEnvelope, b.chokeEnvelope, envelope);
    vp::store(a.outputSlew, b.outputSlew, out);
}
#endif

// Expects channel 0 and then channel 1 for each sample: the fade advances on channel 0, the shared
// write position on channel 1. The lines exist only in mode 3.
double MangleLane::echoSample(int channel, double y) noexcept
{
    const int c = channel & 1;
    Channel& st = channels[static_cast<unsigned>(c)];
    std::vector<float>& line = echo[static_cast<unsigned>(c)];
    constexpr int n = kEchoLineLength;

    st.echoLowPass = flushed(st.echoLowPass + (y - st.echoLowPass) * cEcho500);
    // The read position lies behind the write position and may be negative: floor modulo.
    const double r = echoWrite - echoDelay;
    const double start = std::floor(r);
    const double frac = r - start;
    int i0 = static_cast<int>(std::fmod(start, static_cast<double>(n)));
    if (i0 < 0)
        i0 += n;
    const int i1 = i0 + 1 == n ? 0 : i0 + 1;
    const double a = line[static_cast<size_t>(i0)];
    const double tap = a + (line[static_cast<size_t>(i1)] - a) * frac;

    // Ramps the input to full over 30 ms, 1440 samples at 48 kHz.
    if (c == 0 && echoFade < 1.0)
        echoFade = std::min(1.0, echoFade + 1.0 / (0.03 * sampleRate));
    // Low frequencies are taken out before the signal enters the line. The 0.35 feedback makes
    // each repeat about a third of the one before, so echoes die away.
    line[static_cast<size_t>(echoWrite)] = static_cast<float>((y - st.echoLowPass) * echoFade + 0.35 * tap);
    if (c == 1)
    {
        echoWrite = echoWrite + 1 == n ? 0 : echoWrite + 1;
        echoDelay += (echoDelayTarget - echoDelay) * 0.002;
    }
    return y + 0.9 * tap;
}

double MangleLane::post(int channel, double x)
{
    // Runs at the base rate in a fixed order: mode equaliser, low shelf, tone low-pass. The echo
    // comes last and so repeats the finished tone.
    const double y = toneLowPass.process(channel, lowShelf.process(channel, modeEq.process(channel, x)));
    if (mode == 3 && isBrutal())
        return echoSample(channel, y);
    return y;
}

double MangleLane::preOversampled(int channel, double x)
{
    return mode == 2 ? chokeShelfPre.process(channel, x) : x;
}

double MangleLane::postOversampled(int channel, double x)
{
    return mode == 2 ? chokeShelfPost.process(channel, x) : x;
}

void MangleLane::postOversampledFrame(double frame[2][4])
{
    if (mode != 2)
        return;
#if defined(__SSE2__)
    namespace vp = kerv::vesk::pair;
    // The samples must go through in time order, because the filter memory carries from one pair
    // to the next.
    for (int j = 0; j < 4; ++j)
        vp::store(frame[0][j], frame[1][j], vp::process(chokeShelfPost, vp::make(frame[0][j], frame[1][j])));
#else
    RsLane::postOversampledFrame(frame);
#endif
}

} // namespace ravelstrike
