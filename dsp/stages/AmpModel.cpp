// The amp model: its table rows and level curves, the coefficient designs and the per-sample paths.
#include "stages/AmpModel.h"

#include "stages/Stage.h"
#include "stages/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <complex>

#if defined(__SSE2__)
#include "stages/SimdPair.h"
#endif

namespace ravelstrike {
namespace {

// Simulates an amp as a chain of biased, saturating stages with a tone stack, a drive gain and a
// bright filter at row-chosen positions, ending in a power stage with sag. setRates, design and
// designToneStack, in that order, turn the current row into coefficients, and setDrive then sets
// the drive and bright gains. processSample and processFrame run the full chain on per-channel
// memories, while processOversampled runs only its linear filters on separate memories. The input
// high-pass and the presence, resonance and DC filters run at the base rate. The SSE2 paths handle
// both channels in one register and should be changed together with their scalar twins.
constexpr double kPi = 3.14159265358979323846;

// Rows in table order: CLEAN, CHIME, STACK, LEAD. Stage records: gainDb, shelfHz, shelfDb,
// lowPassHz, highPassHz, bias, kneePos, kneeNeg, envThreshold, envDepth, releaseMs, noInvert,
// asinhKneeNeg.
constexpr AmpStageRecord kUnused { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0 };

// Rows with fewer than four stages are padded with kUnused, whose knees are 0. Loops stop at
// usedStages, so design does not divide by those zeros.
const AmpRow kAmpRows[4] {
    { "CLEAN", 20, 2,
      { { { -6, 0, 0, 14000, 10, 0.2, 1, 2.2, 0.7, 0.3, 60, false, 0 },
          { 0, 0, 0, 11000, 10, 0.25, 1, 2, 0.6, 0.35, 80, false, 0 },
          kUnused, kUnused } },
      1, 4, 1, 5, 2500, 1,
      250000, 250000, 10000, 100000, 2.5e-10, 1e-07, 4.7e-08,
      0.6, 0.5, 0.45,
      14, false, 0, 0.2, 8, 150, 0,
      1.5, 4000, 2, 110,
      { 60, 115, 3, 1.4, 650, -3, 2200, 3, 1.8, 3500, 2, 2.5, 5500, -2 },
      0 },
    { "CHIME", 25, 2,
      { { { -6, 300, -6, 15000, 12, 0.25, 1, 2, 0.6, 0.3, 60, false, 0 },
          { 6, 200, -4, 13000, 12, 0.3, 1, 1.8, 0.6, 0.4, 90, false, 0 },
          kUnused, kUnused } },
      2, 2, -1, 0, 0, 2,
      1000000, 1000000, 10000, 100000, 5e-11, 2.2e-08, 2.2e-08,
      0.75, 0.7, 0.3,
      12, true, 0.3, 0.45, 12, 220, 9000,
      0, 4000, 1, 120,
      { 70, 120, 2, 1.5, 800, -2, 2500, 4, 1.6, 4200, 2, 2.2, 6000, -1.5 },
      0 },
    { "STACK", 30, 3,
      { { { -6, 90, -6, 12000, 20, 0.25, 1, 2, 0.6, 0.35, 80, false, 0 },
          { 0, 0, 0, 10000, 15, 0.3, 1, 1.8, 0.6, 0.4, 90, false, 0 },
          { 0, 0, 0, 20000, 8, 0.05, 1.6, 50, 0.9, 0.2, 60, true, 0 },
          kUnused } },
      1, 6, -1, 0, 0, 3,
      220000, 1000000, 22000, 33000, 4.7e-10, 2.2e-08, 2.2e-08,
      0.7, 0.7, 0.5,
      8, false, 0, 0.35, 10, 180, 0,
      3, 3500, 2, 100,
      { 75, 105, 3, 1.4, 500, -3, 1800, 3, 1.6, 3200, 4, 2, 5000, -2 },
      0 },
    { "LEAD", 60, 4,
      { { { -6, 300, -6, 10000, 30, 0.25, 1, 2, 0.6, 0.35, 80, false, 0 },
          { 0, 150, -4, 7000, 20, 0.3, 1, 1.8, 0.6, 0.4, 90, false, 0 },
          { 12, 0, 0, 6000, 15, 0.3, 1, 1.8, 0.6, 0.4, 90, false, 0 },
          { 0, 0, 0, 20000, 8, 0.05, 1.6, 50, 0.9, 0.2, 60, true, 0 } } },
      1, 2, -1, 0, 0, 4,
      250000, 1000000, 25000, 47000, 4.7e-10, 2.2e-08, 2.2e-08,
      0.6, 0.35, 0.45,
      8, false, 0, 0.2, 6, 120, 0,
      3, 4000, 3, 90,
      { 80, 100, 3, 1.4, 450, -3, 2000, 3, 1.6, 3600, 5, 2, 5000, -2.5 },
      0 },
};

// Level compensation in dB at drives 0, 3, ..., 48 dB per amp type.
constexpr float kLevelCurves[4][17] {
    { 5.0f, 2.12f, -0.76f, -3.61f, -6.31f, -8.91f, -11.1f, -13.26f, -15.13f, -16.64f, -17.7f,
      -18.31f, -19.17f, -19.95f, -20.59f, -21.43f, -21.9f },
    { 4.99f, 2.01f, -0.92f, -3.58f, -6.0f, -8.6f, -11.11f, -13.23f, -14.91f, -15.8f, -16.8f,
      -17.99f, -18.74f, -19.21f, -19.86f, -20.71f, -21.43f },
    { -2.23f, -5.04f, -7.62f, -9.92f, -11.99f, -13.74f, -15.13f, -16.44f, -17.35f, -18.05f, -18.47f,
      -19.25f, -19.78f, -19.97f, -20.23f, -20.32f, -20.35f },
    { -3.2f, -5.87f, -8.22f, -10.5f, -12.39f, -14.06f, -15.23f, -16.36f, -17.18f, -17.91f, -18.55f,
      -19.27f, -20.17f, -20.2f, -20.12f, -20.43f, -20.87f },
};

inline double flush(double v) noexcept { return kerv::vesk::dsp::flushed(v); }

// Clamp that sends NaN to the lower bound.
inline double clampTo(double v, double lo, double hi) noexcept
{
    return !(v > lo) ? lo : (v > hi ? hi : v);
}

// One-pole coefficient at f Hz, limited to 0.45·fs.
inline double onePole(double f, double fs) noexcept
{
    // The step response covers the fraction 1 − e^(−2πf/fs) of the remaining distance per sample:
    // 14000 Hz at 192000 Hz gives about 0.3675. The limit matters for table corners such as 20000
    // Hz when the rate is below about 44444 Hz.
    return 1.0 - std::exp(-2.0 * kPi * std::min(0.45 * fs, f) / fs);
}

// Time-constant coefficient for t ms.
inline double timeConstant(double ms, double fs) noexcept
{
    // After t ms of a constant input the follower has covered 1 − 1/e, about 63 %, of the
    // distance. At 192000 Hz, 1 ms gives about 0.0052. A t of 0 gives a coefficient of 1, an
    // immediate jump.
    return 1.0 - std::exp(-1.0 / (0.001 * ms * fs));
}

// The clamp matches the four stage records of a row, so a wrong count cannot index past them.
inline int usedStages(const AmpRow& r) noexcept { return std::clamp(r.stageCount, 0, 4); }

struct Angle
{
    double c, s;
};

inline Angle angleOf(double f, double fs) noexcept
{
    // The limit keeps w at or below 0.9π, so for a positive frequency the sine, and with it the
    // alpha of the designs below, stays above 0.
    const double w = 2.0 * kPi * std::min(f, 0.45 * fs) / fs;
    return { std::cos(w), std::sin(w) };
}

AmpBiquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // Dividing by a0 makes the leading denominator term 1, so it need not be stored. The two
    // feedback terms keep their denominator sign and are therefore subtracted when the filter
    // runs.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

} // namespace

AmpBiquad AmpBiquad::peak(double f, double q, double gainDb, double fs) noexcept
{
    if (gainDb == 0.0)
        return identity();
    // The fortieth, not the twentieth, because a appears in both numerator and denominator: the
    // gain at the centre is a². For 6 dB, a is about 1.413 and a² about 1.995.
    const double a = std::pow(10.0, gainDb / 40.0);
    const Angle w = angleOf(f, fs);
    const double alpha = w.s / (2.0 * q);
    return normalised(1.0 + alpha * a, -2.0 * w.c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * w.c, 1.0 - alpha / a);
}

AmpBiquad AmpBiquad::highShelf(double f, double q, double gainDb, double fs) noexcept
{
    if (gainDb == 0.0)
        return identity();
    const double a = std::pow(10.0, gainDb / 40.0);
    const Angle w = angleOf(f, fs);
    // With this form the gain is 1 at DC and a² at half the sample rate, so only the region above
    // the corner is raised or lowered.
    const double beta = 2.0 * std::sqrt(a) * w.s / (2.0 * q);
    return normalised(a * ((a + 1.0) + (a - 1.0) * w.c + beta),
                      -2.0 * a * ((a - 1.0) + (a + 1.0) * w.c),
                      a * ((a + 1.0) + (a - 1.0) * w.c - beta),
                      (a + 1.0) - (a - 1.0) * w.c + beta,
                      2.0 * ((a - 1.0) - (a + 1.0) * w.c),
                      (a + 1.0) - (a - 1.0) * w.c - beta);
}

AmpBiquad AmpBiquad::highPass(double f, double q, double fs) noexcept
{
    const Angle w = angleOf(f, fs);
    const double alpha = w.s / (2.0 * q);
    // The numerator is a multiple of 1 − 2z⁻¹ + z⁻², which is zero at DC, so a constant input is
    // removed completely.
    return normalised((1.0 + w.c) / 2.0, -(1.0 + w.c), (1.0 + w.c) / 2.0, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}

AmpBiquad AmpBiquad::lowPass(double f, double q, double fs) noexcept
{
    const Angle w = angleOf(f, fs);
    const double alpha = w.s / (2.0 * q);
    // At DC numerator and denominator both sum to 2 − 2·cos w, so the passband gain is exactly 1.
    return normalised((1.0 - w.c) / 2.0, 1.0 - w.c, (1.0 - w.c) / 2.0, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}

double AmpBiquadMemory::process(const AmpBiquad& s, double x) noexcept
{
    return kerv::vesk::dsp::biquadStep(s, *this, x);
}

const AmpRow& ampModelRow(int ampType) noexcept
{
    // The reference is to a constant table entry and stays valid for the whole run; a caller that
    // wants to edit a row has to copy it.
    return kAmpRows[std::clamp(ampType, 0, 3)];
}

AmpModel::AmpModel() noexcept
    : row(&kAmpRows[0])
{
    treble = row->treble;
    mid = row->mid;
    bass = row->bass;
}

// Returns to the table row of the new type, dropping any row given to applyRow. Once a base rate
// is set, it also redesigns and clears all state; before that it only stores the choice.
void AmpModel::setAmpType(int newType) noexcept
{
    type = std::clamp(newType, 0, 3);
    row = &kAmpRows[type];
    treble = row->treble;
    mid = row->mid;
    bass = row->bass;
    if (baseRateHz > 0.0)
    {
        design();
        designToneStack();
        clearState();
    }
}

void AmpModel::applyRow(const AmpRow* newRow, bool clearBaseRateMemories) noexcept
{
    // Only the pointer is kept, so the caller's row must outlive its use here, and applyRow must
    // be called again after the row is edited. Null goes back to the table row of the current
    // type.
    row = newRow != nullptr ? newRow : &kAmpRows[type];
    treble = row->treble;
    mid = row->mid;
    bass = row->bass;
    if (baseRateHz > 0.0)
    {
        design();
        designToneStack();
    }
    // The stage and power memories were built up under the old curves and coefficients, so they
    // are cleared in every case. The base-rate filters are left alone on request, which avoids
    // restarting their slow DC and high-pass states.
    clearStagesAndPower();
    if (clearBaseRateMemories)
        clearBaseRate();
}

void AmpModel::setRates(double baseRate, double processingRate) noexcept
{
    // Only stores the rates; the old coefficients stay in force until design and designToneStack
    // have run.
    baseRateHz = baseRate;
    processingRateHz = processingRate;
}

void AmpModel::design() noexcept
{
    // The negated comparisons also reject a NaN rate.
    if (!(baseRateHz > 0.0) || !(processingRateHz > 0.0))
        return;
    const double fs = processingRateHz;
    const double fb = baseRateHz;
    const AmpRow& r = *row;

    // Designed at the base rate fb because inputHighPass runs outside the oversampled section; the
    // stage filters below use fs.
    inputHpCoeff = onePole(r.inputHighPassHz, fb);
    brightCoeff = r.brightHz > 0.0 ? onePole(r.brightHz, fs) : 0.0;

    // Counts the stages that flip the signal, to find the sign that restores the input's polarity
    // at the end.
    int inverting = 0;
    for (int s = 0; s < usedStages(r); ++s)
    {
        const AmpStageRecord& st = r.stages[static_cast<size_t>(s)];
        StageCoefficients& k = stageCoeffs[static_cast<size_t>(s)];
        k.gain = std::pow(10.0, st.gainDb / 20.0);
        if (st.shelfHz > 0.0)
        {
            k.shelfCoeff = onePole(st.shelfHz, fs);
            // The shelf adds this share of a low-passed copy of the signal. For −6 dB the value is
            // about −0.499, so lows end at about half their level while highs, absent from the
            // copy, are unchanged.
            k.shelfAmount = std::pow(10.0, st.shelfDb / 20.0) - 1.0;
        }
        else
        {
            // Two zeros make the shelf pass its input through unchanged, so the processing loops
            // need no branch for a stage without one.
            k.shelfCoeff = 0.0;
            k.shelfAmount = 0.0;
        }
        // The attack is fixed at 1 ms for every stage; the row sets only the release.
        k.attack = timeConstant(1.0, fs);
        k.release = timeConstant(st.releaseMs, fs);
        k.lowPass = onePole(st.lowPassHz, fs);
        k.highPass = onePole(st.highPassHz, fs);
        const double b = st.bias;
        if (st.asinhKneeNeg <= 0.0)
        {
            // The bias lies on one side of the curve, so the knee of that side decides the resting
            // point and the slope there.
            const double knee = b > 0.0 ? st.kneePos : st.kneeNeg;
            const double q = 1.0 + b * b / (knee * knee);
            // y0 is the curve's output at rest, so subtracting it makes silence come out as 0.
            // inverseSlope undoes the curve's slope at the bias, so small signals keep the stage's
            // linear gain. For a bias of 0.2 and a knee of 1, q is 1.04, y0 about 0.196 and
            // inverseSlope about 1.061.
            k.y0 = b / std::sqrt(q);
            k.inverseSlope = std::pow(q, 1.5);
        }
        else
        {
            const double knee = b > 0.0 ? st.kneePos : st.asinhKneeNeg;
            // The same two values for y = knee · asinh(u / knee), whose slope at the bias is 1/√(1
            // + (b/knee)²). A bias of 1.09 with knee 1 gives y0 of about 0.944 and inverseSlope of
            // about 1.479.
            k.y0 = knee * std::asinh(b / knee);
            k.inverseSlope = std::sqrt(1.0 + b * b / (knee * knee));
        }
        k.kneeUp = st.kneePos;
        // The asinh knee replaces kneeNeg on the negative side; kneePos serves the positive side
        // of both curves.
        k.kneeDown = st.asinhKneeNeg <= 0.0 ? st.kneeNeg : st.asinhKneeNeg;
        // Stored as reciprocals to spare a division per sample; the knees of a used stage must
        // therefore not be 0.
        k.inverseUp = 1.0 / k.kneeUp;
        k.inverseDown = 1.0 / k.kneeDown;
        k.polarity = st.noInvert ? 1.0 : -1.0;
        if (!st.noInvert)
            ++inverting;
    }
    // An odd number of inversions needs one more: LEAD has three inverting stages and gets −1,
    // while the other table rows have two and get 1.
    polarity = (inverting % 2) != 0 ? -1 : 1;
    // Makes the next setDrive recompute even for an unchanged drive, since the drive offset and
    // the bright boost come from the row that may just have changed.
    lastDriveDb = -1.0;

    powerGain = std::pow(10.0, r.powerGainDb / 20.0);
    powerTanhBias = std::tanh(r.powerBias);
    // tanh has the slope 1 − tanh² at the bias, so this scale brings small signals back to unit
    // slope after the offset is removed.
    powerTanhScale = 1.0 / (1.0 - powerTanhBias * powerTanhBias);
    // The substitute 1 only keeps the division below defined when the asinh curve is off; runPower
    // then takes the tanh branch and does not read these values.
    const double knee = r.powerAsinhKnee > 0.0 ? r.powerAsinhKnee : 1.0;
    powerAsinhOffset = r.powerBias > 0.0 ? std::asinh(r.powerBias) : knee * std::asinh(r.powerBias / knee);
    powerAsinhScale = std::sqrt(1.0 + r.powerBias * r.powerBias);
    sagAttack = timeConstant(r.sagAttackMs, fs);
    sagRelease = timeConstant(r.sagReleaseMs, fs);
    // A coefficient of 1 makes the one-pole copy its input, which is how an output low-pass of 0
    // Hz is switched off without a branch.
    outputLowPass = r.outputLowPassHz > 0.0 ? onePole(r.outputLowPassHz, fs) : 1.0;

    // Both filters run in basePost and are therefore designed for the base rate.
    presence = r.presenceDb != 0.0 ? AmpBiquad::highShelf(r.presenceHz, 0.7, r.presenceDb, fb) : AmpBiquad::identity();
    resonance = r.resonanceDb != 0.0 ? AmpBiquad::peak(r.resonanceHz, 1.0, r.resonanceDb, fb) : AmpBiquad::identity();
}

void AmpModel::designToneStack() noexcept
{
    if (!(processingRateHz > 0.0))
        return;
    const AmpRow& r = *row;
    // The treble and bass controls follow an exponential taper: 0 maps to 0, 0.5 to (10 − 1)/99 ≈
    // 0.091 and 1 to 1. The limits keep the values off the ends of the range. mid is used
    // linearly.
    const double t = std::max(0.0001, std::min(0.9999, (std::pow(10.0, 2.0 * treble) - 1.0) / 99.0));
    const double m = std::max(0.0001, mid);
    const double l = std::max(0.0001, (std::pow(10.0, 2.0 * bass) - 1.0) / 99.0);
    const double R1 = r.r1, R2 = r.r2, R3 = r.r3, R4 = r.r4, C1 = r.c1, C2 = r.c2, C3 = r.c3;

    // Coefficients of a third-order analogue filter (b1·s + b2·s² + b3·s³) / (1 + a1·s + a2·s² +
    // a3·s³) made from the row's resistors and capacitors. There is no constant term in the
    // numerator, so the tone stack blocks DC.
    const double b1 = t * C1 * R1 + l * (C1 * R2 + C2 * R2) + m * (C1 * R3 + C2 * R3 + C3 * R3);
    const double b2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4)
                    + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4)
                    + m * (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R1 * R3 + C1 * C3 * R3 * R4)
                    + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3);
    const double b3 = l * C1 * C2 * C3 * R2 * (t * R1 * R4 + m * R1 * R3 + m * R3 * R4);
    const double a1 = C1 * R1 + C2 * R4 + C3 * R4 + l * (C1 * R2 + C2 * R2) + m * (C1 * R3 + C2 * R3 + C3 * R3);
    const double a2 = C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4
                    + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4)
                    + m * (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R1 * R3 + C1 * C3 * R3 * R4)
                    + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3);
    const double a3 = l * C1 * C2 * C3 * R2 * (R1 * R4 + m * R1 * R3 + m * R3 * R4);

    // Bilinear transform with s = K(1 − z⁻¹)/(1 + z⁻¹), without prewarping. The signs and the
    // factors 3 come from expanding the cubes. As a check, the four numerator terms sum to 0, the
    // zero at DC of the analogue filter.
    const double K = 2.0 * processingRateHz;
    const double K2 = K * K, K3 = K2 * K;
    // The constant term of the transformed denominator; dividing all others by it makes the
    // leading feedback coefficient 1.
    const double A0 = 1.0 + a1 * K + a2 * K2 + a3 * K3;
    tb0 = (b1 * K + b2 * K2 + b3 * K3) / A0;
    tb1 = (b1 * K - b2 * K2 - 3.0 * b3 * K3) / A0;
    tb2 = (-b1 * K - b2 * K2 + 3.0 * b3 * K3) / A0;
    tb3 = (-b1 * K + b2 * K2 - b3 * K3) / A0;
    ta1 = (3.0 + a1 * K - a2 * K2 - 3.0 * a3 * K3) / A0;
    ta2 = (3.0 - a1 * K - a2 * K2 + 3.0 * a3 * K3) / A0;
    ta3 = (1.0 - a1 * K + a2 * K2 - a3 * K3) / A0;

    // The stored values belong to the old coefficients and could cause a jump under the new ones,
    // so both the main and the linear paths start from zero.
    for (Channel& c : channels)
    {
        c.tone = {};
        for (LinearPath& p : c.linear)
            p.tone = {};
    }

    // Evaluates the new digital filter on the unit circle at 1 kHz, with z1 standing for one
    // sample of delay.
    const double w = 2.0 * kPi * 1000.0 / processingRateHz;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1, z3 = z2 * z1;
    const std::complex<double> n = tb0 + tb1 * z1 + tb2 * z2 + tb3 * z3;
    const std::complex<double> d = 1.0 + ta1 * z1 + ta2 * z2 + ta3 * z3;
    double stageGains = 1.0;
    for (int s = 0; s < usedStages(r); ++s)
        stageGains *= stageCoeffs[static_cast<size_t>(s)].gain;
    // Covers the tone stack, the stage gains and the power gain. The drive, shelves and stage
    // filters are not in it.
    gain1k = std::abs(n) / std::abs(d) * powerGain * stageGains;
    // The reciprocal of the tone stack's 1 kHz gain alone, because processOversampled applies no
    // stage or power gain. The floor avoids a division by zero.
    inverse1k = std::sqrt(std::norm(d) / std::max(1e-30, std::norm(n)));
}

void AmpModel::clearState() noexcept
{
    // Clears everything, including the base-rate filters and both linear paths, but no
    // coefficients and no drive.
    channels = {};
}

void AmpModel::clearStagesAndPower() noexcept
{
    // Together with clearBaseRate this splits the channel state by rate, so that applyRow can
    // restart the oversampled part alone.
    for (Channel& c : channels)
    {
        c.stages = {};
        c.tone = {};
        c.bright = 0.0;
        c.powerEnv = 0.0;
        c.powerLow = 0.0;
        c.linear = {};
    }
}

void AmpModel::clearBaseRate() noexcept
{
    for (Channel& c : channels)
    {
        c.inputHp = 0.0;
        c.dc = 0.0;
        c.presenceMemory = {};
        c.resonanceMemory = {};
    }
}

void AmpModel::setDrive(double driveDb) noexcept
{
    // A NaN or infinite drive leaves the previous gains in place, and an unchanged drive skips the
    // powers. design resets the remembered value, so a new row is not skipped.
    if (!std::isfinite(driveDb) || driveDb == lastDriveDb)
        return;
    lastDriveDb = driveDb;
    driveGainLinear = std::pow(10.0, (driveDb + row->driveOffsetDb) / 20.0);
    // The bright boost fades as the drive rises: full at 0 dB, gone from 36 dB up. With a brightDb
    // of 5, a drive of 18 dB leaves 2.5 dB, stored as 10^0.125 − 1 ≈ 0.334. A negative position
    // means no bright filter.
    brightGain = row->brightPosition >= 0
                     ? std::pow(10.0, std::max(0.0, 1.0 - driveDb / 36.0) * row->brightDb / 20.0) - 1.0
                     : 0.0;
}

double AmpModel::levelAtDrive(double driveDb) const noexcept
{
    // A NaN drive ends at the 0 dB entry, which keeps the cast to an index defined.
    const double p = clampTo(clampTo(driveDb, 0.0, 48.0) / 3.0, 0.0, 16.0);
    // The curve has an entry every 3 dB. For CLEAN at 10 dB, p is 3.33 and i is 3, giving −3.61 −
    // 2.70 · 0.33 ≈ −4.51 dB. The cap at 15 keeps i + 1 on the last entry.
    const int i = std::min(static_cast<int>(p), 15);
    // Chosen by type and not by row, so a row given to applyRow still uses the curve of its amp
    // type.
    const float* t = kLevelCurves[type];
    return static_cast<double>(t[i]) + static_cast<double>(t[i + 1] - t[i]) * (p - i);
}

double AmpModel::runStage(int s, StageMemory& m, double x) const noexcept
{
    const StageCoefficients& k = stageCoeffs[static_cast<size_t>(s)];
    const AmpStageRecord& st = row->stages[static_cast<size_t>(s)];
    // Order of a stage: gain, shelf, envelope, biased curve, offset and slope correction,
    // low-pass, high-pass. The linear gain comes first, so it decides how hard the curve is
    // driven.
    x *= k.gain;
    m.shelf = flush(m.shelf + (x - m.shelf) * k.shelfCoeff);
    x += m.shelf * k.shelfAmount;
    // Only positive excursions above the threshold feed the envelope, so a loud signal moves the
    // working point in one direction.
    const double e = x - st.envThreshold;
    m.env = flush(m.env + (std::max(e, 0.0) - m.env) * (e > m.env ? k.attack : k.release));
    // The envelope pulls the bias down as the signal grows, which changes the symmetry of the
    // clipping. With a bias of 0.2 and a depth of 0.3, an envelope of 1 moves the resting point to
    // −0.1.
    const double u = x + st.bias - m.env * st.envDepth;
    const double inverse = u > 0.0 ? k.inverseUp : k.inverseDown;
    const double scaled = u * inverse;
    // The first form levels off at the knee, the asinh form keeps growing logarithmically. Both
    // have slope 1 at u = 0, so using a different knee on each side leaves no corner there.
    const double y = st.asinhKneeNeg <= 0.0 ? u / std::sqrt(1.0 + scaled * scaled)
                                            : (u > 0.0 ? k.kneeUp : k.kneeDown) * std::asinh(scaled);
    // For CLEAN's first stage with x = 1 after its gain and an envelope of 0, u is 1.2 and y about
    // 0.768; minus 0.196 and times 1.061 this is about 0.607, and the inversion makes it −0.607.
    const double centred = (y - k.y0) * k.inverseSlope * k.polarity;
    m.low = flush(m.low + (centred - m.low) * k.lowPass);
    m.high = flush(m.high + (m.low - m.high) * k.highPass);
    // Subtracting a slow copy of the low-passed signal forms the high-pass, which also removes the
    // DC that asymmetric clipping creates.
    return m.low - m.high;
}

#if defined(__SSE2__)
// Each v[j] holds sub-sample j of both channels and is replaced by the stage's output. The
// memories of channels 0 and 1 are loaded at the start and written back at the end.
void AmpModel::runStagePair(int s, __m128d v[4]) noexcept
{
    // runStage on both channels at once, arranged for the shortest path from a sub-sample's input
    // to its output (within a few ULP of the scalar stage): each one-pole as a·state + b·input,
    // the shelf's boost folded into the input's gain, the polarity (±1, exact) and slope applied
    // beside the curve; the asinh knee comes from the vector math (within 1e-15 of the scalar one).
    using namespace kerv::vesk;
    const StageCoefficients& k = stageCoeffs[static_cast<size_t>(s)];
    const AmpStageRecord& st = row->stages[static_cast<size_t>(s)];
    StageMemory& a = channels[0].stages[static_cast<size_t>(s)];
    StageMemory& b = channels[1].stages[static_cast<size_t>(s)];
    const __m128d zero = _mm_setzero_pd();
    // shelf' = shelf·(1 − c) + x·c and x + shelf'·amount = x·(1 + c·amount) + shelf·(1 − c)·amount, x = gain·v.
    const __m128d shelfKeep = pair::splat(1.0 - k.shelfCoeff), shelfTake = pair::splat(k.gain * k.shelfCoeff);
    const __m128d boostIn = pair::splat(k.gain * (1.0 + k.shelfCoeff * k.shelfAmount));
    const __m128d boostShelf = pair::splat((1.0 - k.shelfCoeff) * k.shelfAmount);
    const __m128d threshold = pair::splat(st.envThreshold), attack = pair::splat(k.attack), release = pair::splat(k.release);
    const __m128d bias = pair::splat(st.bias), depth = pair::splat(st.envDepth);
    const __m128d inverseUp = pair::splat(k.inverseUp), inverseDown = pair::splat(k.inverseDown);
    // Slope and polarity are merged into one factor, so the offset must carry it as well: (y −
    // y0)·f is computed as y·f − y0·f.
    const double slopeValue = k.inverseSlope * k.polarity;
    const __m128d slope = pair::splat(slopeValue), offset = pair::splat(k.y0 * slopeValue);
    const __m128d lowKeep = pair::splat(1.0 - k.lowPass), lowTake = pair::splat(k.lowPass);
    const __m128d highKeep = pair::splat(1.0 - k.highPass), highTake = pair::splat(k.highPass);
    __m128d shelf = pair::make(a.shelf, b.shelf), env = pair::make(a.env, b.env);
    __m128d low = pair::make(a.low, b.low), high = pair::make(a.high, b.high);
    // The curve's input of every sub-sample first (the envelope runs ahead of the curve), then the
    // knee on all eight at once, then the filters behind the curve.
    alignas(16) double us[8], curve[8];
    for (int j = 0; j < 4; ++j)
    {
        // Reads the shelf state before the next line updates it; boostShelf already contains the
        // (1 − c) step, so swapping the two lines would apply that step twice.
        const __m128d x = _mm_add_pd(_mm_mul_pd(v[j], boostIn), _mm_mul_pd(shelf, boostShelf));
        shelf = _mm_add_pd(_mm_mul_pd(shelf, shelfKeep), _mm_mul_pd(v[j], shelfTake));
        const __m128d e = _mm_sub_pd(x, threshold);
        const __m128d rising = _mm_max_pd(zero, e); // std::max(e, 0.0), NaN and −0 included
        env = _mm_add_pd(env, _mm_mul_pd(_mm_sub_pd(rising, env), pair::select(_mm_cmpgt_pd(e, env), attack, release)));
        const __m128d u = _mm_sub_pd(_mm_add_pd(x, bias), _mm_mul_pd(env, depth));
        // u is kept next to its scaled form because the second loop needs its sign to choose the
        // knee. The aligned stores rely on the 16-byte alignment of both arrays.
        _mm_store_pd(us + 2 * j, u);
        _mm_store_pd(curve + 2 * j, pair::select(_mm_cmpgt_pd(u, zero), _mm_mul_pd(u, inverseUp), _mm_mul_pd(u, inverseDown)));
    }
    const bool asinhKnee = st.asinhKneeNeg > 0.0;
    // Replaces all eight scaled values in place, so from here on curve holds asinh results for
    // this kind of knee and plain scaled inputs for the other.
    if (asinhKnee)
        vmath::asinh(curve, 8);
    const __m128d one = pair::splat(1.0);
    const __m128d kneeUp = pair::splat(k.kneeUp * slopeValue), kneeDown = pair::splat(k.kneeDown * slopeValue);
    for (int j = 0; j < 4; ++j)
    {
        const __m128d u = _mm_load_pd(us + 2 * j), scaled = _mm_load_pd(curve + 2 * j);
        // (y − y0)·slope·polarity of y = knee·asinh(scaled) or u/√(1 + scaled²).
        const __m128d centred
            = asinhKnee ? _mm_sub_pd(_mm_mul_pd(pair::select(_mm_cmpgt_pd(u, zero), kneeUp, kneeDown), scaled), offset)
                        : _mm_sub_pd(_mm_div_pd(_mm_mul_pd(u, slope), _mm_sqrt_pd(_mm_add_pd(one, _mm_mul_pd(scaled, scaled)))),
                                     offset);
        const __m128d lowNext = _mm_add_pd(_mm_mul_pd(low, lowKeep), _mm_mul_pd(centred, lowTake));
        // low' − high' = (low' − high)·(1 − highPass).
        v[j] = _mm_mul_pd(_mm_sub_pd(lowNext, high), highKeep);
        // v[j] has already been formed from the old high state, as its factor (1 − highPass)
        // requires, so this update has to stay after it.
        high = _mm_add_pd(_mm_mul_pd(high, highKeep), _mm_mul_pd(lowNext, highTake));
        low = lowNext;
    }
    // The memories are flushed once per four sub-samples here, against once per sample in
    // runStage.
    pair::store(a.shelf, b.shelf, pair::flush(shelf));
    pair::store(a.env, b.env, pair::flush(env));
    pair::store(a.low, b.low, pair::flush(low));
    pair::store(a.high, b.high, pair::flush(high));
}

void AmpModel::runPowerPair(__m128d v[4]) noexcept
{
    // runPower(c, x, true) on both channels at once, arranged for the shortest path around the sag
    // recurrence (envelope, gain, curve, output, envelope), within a few ULP of the scalar stage:
    // the gained input as a + b·envelope with a and b known ahead, the tanh's rational in Estrin's
    // form, the scale and 1/g of the output computed beside the curve; the clamp as a minimum and
    // maximum that let a NaN through as std::clamp does; the asinh curve the two-lane one in
    // registers (within 1e-15 of the scalar one).
    using namespace kerv::vesk;
    const AmpRow& r = *row;
    Channel& a = channels[0];
    Channel& b = channels[1];
    const __m128d one = pair::splat(1.0), sagDepth = pair::splat(r.sagDepth);
    const __m128d lo = pair::splat(-4.97), hi = pair::splat(4.97);
    const __m128d attack = pair::splat(sagAttack), release = pair::splat(sagRelease);
    const __m128d lowPass = pair::splat(outputLowPass), sign = pair::splat(static_cast<double>(polarity));
    const bool asinhCurve = r.powerAsinhKnee > 0.0;
    // The output's offset and scale: y = (curved − offset)·scale / g.
    const double offset = !r.powerBiasOn ? 0.0 : asinhCurve ? powerAsinhOffset : powerTanhBias;
    const __m128d curveOffset = pair::splat(offset);
    const __m128d scale = pair::splat(!r.powerBiasOn ? 1.0 : asinhCurve ? powerAsinhScale : powerTanhScale);
    __m128d ahead[4], slope[4];
    for (int j = 0; j < 4; ++j)
    {
        const __m128d gained = _mm_mul_pd(v[j], pair::splat(powerGain));
        // Splits the gained, biased input into a part without the envelope and a part that
        // multiplies it: gained · (1 + depth · env) + bias equals ahead + slope · env. The sum
        // leaves only one multiplication and one addition inside the recurrence.
        ahead[j] = r.powerBiasOn ? _mm_add_pd(gained, pair::splat(r.powerBias)) : gained;
        slope[j] = _mm_mul_pd(gained, sagDepth);
    }
    __m128d env = pair::make(a.powerEnv, b.powerEnv), low = pair::make(a.powerLow, b.powerLow);
    for (int j = 0; j < 4; ++j)
    {
        const __m128d x = _mm_add_pd(ahead[j], _mm_mul_pd(slope[j], env));
        // Uses the envelope before its update, the same value that raised x, so gain and division
        // cancel for small signals.
        const __m128d outScale = _mm_div_pd(scale, _mm_add_pd(one, _mm_mul_pd(env, sagDepth)));
        __m128d curved;
        if (asinhCurve)
        {
            // The two-lane asinh, in registers: of x above 0, else of x / k, scaled by k.
            const __m128d k = pair::splat(r.powerAsinhKnee);
            const __m128d positive = _mm_cmpgt_pd(x, _mm_setzero_pd());
            const __m128d curve = pair::asinh(pair::select(positive, x, _mm_mul_pd(x, pair::splat(1.0 / r.powerAsinhKnee))));
            curved = pair::select(positive, curve, _mm_mul_pd(k, curve));
        }
        else
        {
            // tanhPade of a value within ±4.97: its rational branch.
            const __m128d t = _mm_max_pd(lo, _mm_min_pd(hi, x));
            const __m128d s = _mm_mul_pd(t, t), s2 = _mm_mul_pd(s, s);
            const __m128d num = _mm_add_pd(_mm_add_pd(pair::splat(135135.0), _mm_mul_pd(pair::splat(17325.0), s)),
                                           _mm_mul_pd(s2, _mm_add_pd(pair::splat(378.0), s)));
            const __m128d den = _mm_add_pd(_mm_add_pd(pair::splat(135135.0), _mm_mul_pd(pair::splat(62370.0), s)),
                                           _mm_mul_pd(s2, _mm_add_pd(pair::splat(3150.0), _mm_mul_pd(pair::splat(28.0), s))));
            curved = _mm_div_pd(_mm_mul_pd(t, num), den);
        }
        const __m128d y = _mm_mul_pd(r.powerBiasOn ? _mm_sub_pd(curved, curveOffset) : curved, outScale);
        const __m128d level = pair::abs(y);
        // The follower reads the output after the division by the sag gain, so each sub-sample
        // depends on the one before it and this loop cannot be reordered across j.
        env = _mm_add_pd(env, _mm_mul_pd(_mm_sub_pd(level, env), pair::select(_mm_cmpgt_pd(level, env), attack, release)));
        low = _mm_add_pd(low, _mm_mul_pd(_mm_sub_pd(y, low), lowPass));
        // The sign is applied to the output only; the low-pass memory keeps the unsigned signal,
        // as in runPower.
        v[j] = _mm_mul_pd(low, sign);
    }
    pair::store(a.powerEnv, b.powerEnv, pair::flush(env));
    pair::store(a.powerLow, b.powerLow, pair::flush(low));
}

// The third-order tone filter on both channels. The memories are passed in, so the full chain and
// the linear paths share this code with states of their own.
void AmpModel::runTonePair(ToneMemory& a, ToneMemory& b, __m128d v[4]) const noexcept
{
    using namespace kerv::vesk;
    const __m128d b0 = pair::splat(tb0), b1 = pair::splat(tb1), b2 = pair::splat(tb2), b3 = pair::splat(tb3);
    const __m128d a1 = pair::splat(ta1), a2 = pair::splat(ta2), a3 = pair::splat(ta3);
    __m128d s1 = pair::make(a.s1, b.s1), s2 = pair::make(a.s2, b.s2), s3 = pair::make(a.s3, b.s3);
    for (int j = 0; j < 4; ++j)
    {
        const __m128d x = v[j];
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), s1);
        // Each state takes over the next one's old value, so the updates must run from s1 to s3.
        s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), s2);
        s2 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y)), s3);
        s3 = _mm_sub_pd(_mm_mul_pd(b3, x), _mm_mul_pd(a3, y));
        v[j] = y;
    }
    pair::store(a.s1, b.s1, pair::flush(s1));
    pair::store(a.s2, b.s2, pair::flush(s2));
    pair::store(a.s3, b.s3, pair::flush(s3));
}

void AmpModel::runBrightPair(double& a, double& b, __m128d v[4]) const noexcept
{
    using namespace kerv::vesk;
    const __m128d coefficient = pair::splat(brightCoeff), amount = pair::splat(brightGain);
    __m128d p = pair::make(a, b);
    for (int j = 0; j < 4; ++j)
    {
        // The low-pass moves first and its new value is subtracted, as in runBright.
        p = _mm_add_pd(p, _mm_mul_pd(_mm_sub_pd(v[j], p), coefficient));
        v[j] = _mm_add_pd(v[j], _mm_mul_pd(_mm_sub_pd(v[j], p), amount));
    }
    pair::store(a, b, pair::flush(p));
}
#endif

double AmpModel::runTone(ToneMemory& m, double x) const noexcept
{
    // Transposed form: the output needs only the current input and s1, and the states then collect
    // the terms for the next three samples. s1 must be updated before s2 and s2 before s3, since
    // each reads its successor's old value.
    const double y = tb0 * x + m.s1;
    m.s1 = flush(tb1 * x - ta1 * y + m.s2);
    m.s2 = flush(tb2 * x - ta2 * y + m.s3);
    m.s3 = flush(tb3 * x - ta3 * y);
    return y;
}

double AmpModel::runBright(double& p, double x) const noexcept
{
    p = flush(p + (x - p) * brightCoeff);
    // x − p is the part above the corner, so highs are raised towards 1 + brightGain while lows
    // pass unchanged. With a brightGain of 0 the output equals the input.
    return x + (x - p) * brightGain;
}

double AmpModel::runPower(Channel& c, double x, bool clampInput) const noexcept
{
    const AmpRow& r = *row;
    // The envelope comes from the previous sample, since the current output is not known yet. The
    // signal is multiplied by g before the curve and divided by it after, so quiet signals keep
    // their level while loud ones saturate earlier. With an envelope of 0.5 and a depth of 0.2, g
    // is 1.1 and tanh gives 0.728 for a gained input of 1, where it would give 0.762 without sag.
    const double g = 1.0 + c.powerEnv * r.sagDepth;
    const double u = x * powerGain * g;
    double y;
    if (r.powerAsinhKnee <= 0.0)
    {
        const double v = r.powerBiasOn ? u + r.powerBias : u;
        // The clamp is there for comparison with runPowerPair, which limits its input to ±4.97;
        // processSample passes false.
        const double curved = kerv::vesk::tanhPade(clampInput ? std::clamp(v, -4.97, 4.97) : v);
        // Removes the curve's value at rest and restores unit slope there, so the bias adds
        // asymmetry without DC at silence or a change of small-signal gain. With powerBiasOn false
        // the row's bias is ignored.
        y = r.powerBiasOn ? (curved - powerTanhBias) * powerTanhScale : curved;
    }
    else
    {
        const double k = r.powerAsinhKnee;
        const double v = r.powerBiasOn ? u + r.powerBias : u;
        // The positive side has a fixed knee of 1 and the negative side the row's knee. Both have
        // slope 1 at 0, so they join smoothly.
        const double curved = v > 0.0 ? std::asinh(v) : k * std::asinh(v / k);
        y = r.powerBiasOn ? (curved - powerAsinhOffset) * powerAsinhScale : curved;
    }
    y /= g;
    const double level = std::fabs(y);
    c.powerEnv = flush(c.powerEnv + (level - c.powerEnv) * (level > c.powerEnv ? sagAttack : sagRelease));
    c.powerLow = flush(c.powerLow + (y - c.powerLow) * outputLowPass);
    return c.powerLow * polarity;
}

double AmpModel::processSample(int channel, double x) noexcept
{
    // The mask maps any channel number to 0 or 1, so the array index stays in range.
    Channel& c = channels[static_cast<unsigned>(channel) & 1u];
    const AmpRow& r = *row;
    const int n = usedStages(r);
    for (int i = 0; i < n; ++i)
    {
        // Ahead of a stage the order is tone stack, drive, bright, so a tone stack and a drive at
        // the same position run in that order. processFrame has to keep it.
        if (i == r.toneStackPosition)
            x = runTone(c.tone, x);
        if (i == r.drivePosition)
            x *= driveGainLinear;
        if (i == r.brightPosition)
            x = runBright(c.bright, x);
        x = runStage(i, c.stages[static_cast<size_t>(i)], x);
    }
    // A position at or past the stage count means between the last stage and the power stage. The
    // bright filter has no such case and is skipped there.
    if (r.toneStackPosition >= n)
        x = runTone(c.tone, x);
    if (r.drivePosition >= n)
        x *= driveGainLinear;
    return runPower(c, x, false);
}

void AmpModel::processFrame(double frame[2][4]) noexcept
{
    // Stage by stage over all eight values, so each stage's coefficients are read once per frame;
    // every stage still sees its own input in order, so the result follows the per-sample path.
    const AmpRow& r = *row;
    const int n = usedStages(r);
#if defined(__SSE2__)
    using namespace kerv::vesk;
    __m128d v[4];
    for (int j = 0; j < 4; ++j)
        v[j] = pair::make(frame[0][j], frame[1][j]);
    const __m128d drive = pair::splat(driveGainLinear);
    // The extra pass with i equal to n handles a tone stack or drive that sits behind the last
    // stage, then leaves before a stage is run. With two stages, positions 2 and 5 both land
    // there.
    for (int i = 0; i <= n; ++i)
    {
        if (i == r.toneStackPosition || (i == n && r.toneStackPosition > n))
            runTonePair(channels[0].tone, channels[1].tone, v);
        if (i == r.drivePosition || (i == n && r.drivePosition > n))
            for (__m128d& x : v)
                x = _mm_mul_pd(x, drive);
        if (i == n)
            break;
        if (i == r.brightPosition)
            runBrightPair(channels[0].bright, channels[1].bright, v);
        runStagePair(i, v);
    }
    runPowerPair(v);
    for (int j = 0; j < 4; ++j)
        pair::store(frame[0][j], frame[1][j], v[j]);
#else
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < 4; ++j)
            frame[ch][j] = processSample(ch, frame[ch][j]);
#endif
}

double AmpModel::processOversampled(int channel, double x, int which) noexcept
{
    // The full chain's memories are not touched; which selects one of two independent paths, 0 for
    // the first and any other value for the second.
    LinearPath& p = channels[static_cast<unsigned>(channel) & 1u].linear[which != 0 ? 1 : 0];
    const AmpRow& r = *row;
    const int n = usedStages(r);
    for (int i = 0; i < n; ++i)
    {
        if (i == r.toneStackPosition)
            x = runTone(p.tone, x);
        if (i == r.brightPosition)
            x = runBright(p.bright, x);
        const StageCoefficients& k = stageCoeffs[static_cast<size_t>(i)];
        StageMemory& m = p.stages[static_cast<size_t>(i)];
        m.shelf = flush(m.shelf + (x - m.shelf) * k.shelfCoeff);
        // No gain, bias, envelope or curve is applied here, only the shelf, the filters and the
        // sign. The inversion is kept so that the overall polarity at the end cancels it as in the
        // full chain.
        const double v = (x + m.shelf * k.shelfAmount) * k.polarity;
        m.low = flush(m.low + (v - m.low) * k.lowPass);
        m.high = flush(m.high + (m.low - m.high) * k.highPass);
        x = m.low - m.high;
    }
    if (r.toneStackPosition >= n)
        x = runTone(p.tone, x);
    p.outLow = flush(p.outLow + (x - p.outLow) * outputLowPass);
    // inverse1k undoes the tone stack's loss or gain at 1 kHz, so that this path keeps the tone
    // stack's colour without its level change there.
    return p.outLow * polarity * inverse1k;
}

void AmpModel::processOversampledFrame(double frame[2][4], int which) noexcept
{
#if defined(__SSE2__)
    // processOversampled on both channels at once, arranged for a shorter path through the stages
    // (within rounding of the scalar path), the memories flushed once per frame. Stage by stage
    // over the four sub-samples: every stage's memory still sees its own inputs in order.
    const std::size_t path = which != 0 ? 1 : 0;
    LinearPath& pa = channels[0].linear[path];
    LinearPath& pb = channels[1].linear[path];
    const AmpRow& r = *row;
    const int n = usedStages(r);
    const auto flushPair = [](__m128d v) { return kerv::vesk::pair::flush(v); };
    const auto load = [](double a, double b) { return kerv::vesk::pair::make(a, b); };
    using kerv::vesk::pair::store;
    __m128d x[4];
    for (int j = 0; j < 4; ++j)
        x[j] = load(frame[0][j], frame[1][j]);
    for (int i = 0; i < n; ++i)
    {
        const auto si = static_cast<std::size_t>(i);
        if (i == r.toneStackPosition)
            runTonePair(pa.tone, pb.tone, x);
        if (i == r.brightPosition)
            runBrightPair(pa.bright, pb.bright, x);
        // As in runStagePair: one-poles as a·state + b·input, the shelf's boost and the polarity
        // (±1, exact) folded into the input's gain, low' − high' as (low' − high)·(1 − highPass).
        const StageCoefficients& k = stageCoeffs[si];
        const __m128d shelfKeep = _mm_set1_pd(1.0 - k.shelfCoeff), shelfTake = _mm_set1_pd(k.shelfCoeff);
        const __m128d boostIn = _mm_set1_pd((1.0 + k.shelfCoeff * k.shelfAmount) * k.polarity);
        const __m128d boostShelf = _mm_set1_pd((1.0 - k.shelfCoeff) * k.shelfAmount * k.polarity);
        const __m128d lowKeep = _mm_set1_pd(1.0 - k.lowPass), lowTake = _mm_set1_pd(k.lowPass);
        const __m128d highKeep = _mm_set1_pd(1.0 - k.highPass), highTake = _mm_set1_pd(k.highPass);
        StageMemory& ma = pa.stages[si];
        StageMemory& mb = pb.stages[si];
        __m128d shelf = load(ma.shelf, mb.shelf), low = load(ma.low, mb.low), high = load(ma.high, mb.high);
        for (__m128d& v : x)
        {
            // Uses the shelf state from before the update below, for the same reason as in
            // runStagePair.
            const __m128d u = _mm_add_pd(_mm_mul_pd(v, boostIn), _mm_mul_pd(shelf, boostShelf));
            shelf = _mm_add_pd(_mm_mul_pd(shelf, shelfKeep), _mm_mul_pd(v, shelfTake));
            const __m128d lowNext = _mm_add_pd(_mm_mul_pd(low, lowKeep), _mm_mul_pd(u, lowTake));
            v = _mm_mul_pd(_mm_sub_pd(lowNext, high), highKeep);
            high = _mm_add_pd(_mm_mul_pd(high, highKeep), _mm_mul_pd(lowNext, highTake));
            low = lowNext;
        }
        store(ma.shelf, mb.shelf, flushPair(shelf));
        store(ma.low, mb.low, flushPair(low));
        store(ma.high, mb.high, flushPair(high));
    }
    // Here the test follows the loop, as in the scalar path, because no drive gain has to be
    // placed between the tone stack and the output filter.
    if (r.toneStackPosition >= n)
        runTonePair(pa.tone, pb.tone, x);
    const __m128d outCoeff = _mm_set1_pd(outputLowPass);
    const __m128d outScale = _mm_set1_pd(static_cast<double>(polarity)), inverse = _mm_set1_pd(inverse1k);
    __m128d outLow = load(pa.outLow, pb.outLow);
    for (int j = 0; j < 4; ++j)
    {
        outLow = _mm_add_pd(outLow, _mm_mul_pd(_mm_sub_pd(x[j], outLow), outCoeff));
        store(frame[0][j], frame[1][j], _mm_mul_pd(_mm_mul_pd(outLow, outScale), inverse));
    }
    store(pa.outLow, pb.outLow, flushPair(outLow));
#else
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < 4; ++j)
            frame[ch][j] = processOversampled(ch, frame[ch][j], which);
#endif
}

double AmpModel::inputHighPass(int channel, double x) noexcept
{
    Channel& c = channels[static_cast<unsigned>(channel) & 1u];
    // Tracks the low part of the signal and subtracts its updated value, which leaves the highs.
    // It runs at the base rate, matching the rate used for its coefficient in design.
    c.inputHp = flush(c.inputHp + (x - c.inputHp) * inputHpCoeff);
    return x - c.inputHp;
}

double AmpModel::basePost(int channel, double x, double dcCoefficient) noexcept
{
    Channel& c = channels[static_cast<unsigned>(channel) & 1u];
    // Presence and resonance come before the DC blocker, which therefore sees their output. Its
    // coefficient is supplied by the caller and must suit the base rate.
    double y = c.presenceMemory.process(presence, x);
    y = c.resonanceMemory.process(resonance, y);
    c.dc = flush(c.dc + (y - c.dc) * dcCoefficient);
    return y - c.dc;
}

void AmpModel::inputHighPassFrame(double x[2]) noexcept
{
#if defined(__SSE2__)
    using namespace kerv::vesk;
    const __m128d v = pair::make(x[0], x[1]);
    __m128d hp = pair::make(channels[0].inputHp, channels[1].inputHp);
    // The flushed value is both stored and subtracted, as in the scalar inputHighPass.
    hp = pair::flush(_mm_add_pd(hp, _mm_mul_pd(_mm_sub_pd(v, hp), pair::splat(inputHpCoeff))));
    pair::store(channels[0].inputHp, channels[1].inputHp, hp);
    pair::store(x[0], x[1], _mm_sub_pd(v, hp));
#else
    for (int ch = 0; ch < 2; ++ch)
        x[ch] = inputHighPass(ch, x[ch]);
#endif
}

void AmpModel::basePostFrame(double x[2], double dcCoefficient) noexcept
{
#if defined(__SSE2__)
    using namespace kerv::vesk;
    constexpr double floor = dsp::kStateFloor;
    Channel& a = channels[0];
    Channel& b = channels[1];
    // Follows basePost step by step, with both channels' memories advanced by one call per filter;
    // a change of order there has to be repeated here.
    __m128d y = pair::biquad(presence, a.presenceMemory, b.presenceMemory, pair::make(x[0], x[1]), floor);
    y = pair::biquad(resonance, a.resonanceMemory, b.resonanceMemory, y, floor);
    __m128d dc = pair::make(a.dc, b.dc);
    dc = pair::flush(_mm_add_pd(dc, _mm_mul_pd(_mm_sub_pd(y, dc), pair::splat(dcCoefficient))));
    pair::store(a.dc, b.dc, dc);
    pair::store(x[0], x[1], _mm_sub_pd(y, dc));
#else
    for (int ch = 0; ch < 2; ++ch)
        x[ch] = basePost(ch, x[ch], dcCoefficient);
#endif
}

} // namespace ravelstrike
