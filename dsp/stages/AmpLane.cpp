// AmpLane: the amp model's lane operations and the gentle and brutal rows it derives from the table.
#include "stages/AmpLane.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include "stages/SimdPair.h"
#endif

namespace ravelstrike {
namespace {

// Wraps an AmpModel as a processing lane and adds the gentle and brutal characters by editing a
// private copy of the amp's table row. A sample passes pre at the base rate, shape or processFrame
// at the processing rate, then post, where the model's presence, resonance and DC blocker run
// before the brutal equalisers. setVariant rebuilds ownRow from the table and hands its address to
// the model, which keeps pointing at it. prepare must run before audio, and setDrive must follow a
// change of character, since the drive gain held by the model is not recomputed by setVariant.
constexpr double kPi = 3.14159265358979323846;

struct GentleRow
{
    // The scale and factor fields multiply, the AddDb and biasAdd fields are added, and the two
    // knees replace the table's values. A knee above 0 also switches its curve from the bounded
    // form to asinh.
    double driveScale, stageGainAddDb, biasAdd, asinhKneeNeg, powerGainAddDb, powerAsinhKnee;
    double sagFactor, envDepthFactor;
    double correction[5]; // dB at drives 0, 12, 24, 36, 48 dB
};

constexpr GentleRow kGentle[4] {
    { 0.57, 4.4, 0.22, 2.1, 1.7, 6.2, 0.32, 0.56, { -6.65, -6.15, -6.07, -6.8, -10.05 } },
    { 0.66, 6.3, 0.29, 4.2, 2.0, 7.0, 0.59, 0.27, { -8.7, -7.96, -7.79, -9.56, -13.62 } },
    { 0.68, 7.9, 0.84, 3.7, -4.1, 6.3, 0.01, 0.28, { -4.09, -4.31, -5.96, -9.74, -12.47 } },
    { 0.61, 2.4, 0.81, 6.2, -5.6, 5.9, 0.32, 0.53, { 1.34, 0.22, -1.97, -6.76, -9.93 } },
};

enum EqKind { kPeak = 0, kShelf = 1, kLowPass = 2 };

struct BrutalEq
{
    // For a peak or shelf a db of 0 means that no section is built, so hz may then be 0.
    int kind;
    double hz, q, db;
};

struct BrutalRow
{
    double treble, mid, bass, brightFactor, powerGainAddDb, sagFactor;
    double outputLowPassHz; // above 0 replaces, below 0 turns off, 0 keeps
    double presenceDb, resonanceDb; // replace when above −999
    double inputHighPassHz;         // 0: none
    BrutalEq inputEq;               // kind 1 high shelf, else peak; gain 0: none
    BrutalEq outputEq[3];
};

constexpr BrutalRow kBrutal[4] {
    { 0.85, 0.25, 0.85, 1.8, 3.0, 1.3, 0, 3, 4, 0, { kPeak, 0, 0.7, 0 },
      { { kPeak, 450, 0.7, -5 }, { kShelf, 5000, 0.7, 5 }, { kPeak, 0, 0.7, 0 } } },
    { 0.75, 0.75, 0.3, 1.0, 2.5, 1.5, 0, -1000, -1000, 90, { kPeak, 2000, 0.8, 5 },
      { { kPeak, 2400, 1.1, 4 }, { kPeak, 250, 0.8, -2 }, { kPeak, 0, 0.7, 0 } } },
    { 0.8, 1.0, 0.3, 1.0, 3.0, 1.3, 0, 6, 3, 120, { kPeak, 800, 0.9, 9 },
      { { kPeak, 1000, 1.0, 4 }, { kPeak, 0, 0.7, 0 }, { kPeak, 0, 0.7, 0 } } },
    { 0.8, 0.0, 0.8, 1.0, 2.0, 1.2, 0, 7, 8, 190, { kPeak, 1600, 0.8, 5 },
      { { kPeak, 700, 1.0, -9 }, { kPeak, 95, 1.2, 4 }, { kPeak, 3500, 1.2, 4 } } },
};

inline double clampTo(double v, double lo, double hi) noexcept
{
    // The negated comparison is true for NaN as well, so a NaN yields lo and the later cast to an
    // array index stays defined.
    return !(v > lo) ? lo : (v > hi ? hi : v);
}

} // namespace

AmpLane::AmpLane(int ampType) noexcept
    : ownRow(ampModelRow(ampType)),
      type(std::clamp(ampType, 0, 3))
{
    amp.setAmpType(type);
}

void AmpLane::prepare(double newSampleRate, double processingRate)
{
    sampleRate = newSampleRate;
    amp.setRates(newSampleRate, processingRate);
    // One-pole coefficient for an 8 Hz corner at the base rate; at 48000 Hz it is about 0.00105.
    dcCoefficient = 1.0 - std::exp(-2.0 * kPi * 8.0 / newSampleRate);
    // design has to come before designToneStack, which multiplies the stage gains that design
    // computes into its 1 kHz gain.
    amp.design();
    amp.designToneStack();
    amp.clearState();
    // ownRow carries the edits of setVariant, so a lane whose character was chosen before prepare
    // gets its altered row here, now with real rates.
    amp.applyRow(characterIndex == 1 ? nullptr : &ownRow);
    updateBrutalFilters();
    clearSections();
}

void AmpLane::reset()
{
    amp.clearState();
    clearSections();
}

void AmpLane::setDrive(double driveDb)
{
    // The scale is applied to decibels, not to linear gain: 24 dB on gentle CHIME reaches the
    // model as 24 · 0.66 = 15.84 dB.
    amp.setDrive(driveDb * driveScale());
}

double AmpLane::levelAtDrive(double driveDb)
{
    if (characterIndex != 0)
        return amp.levelAtDrive(driveDb);
    const GentleRow& g = kGentle[type];
    const double p = clampTo(driveDb / 12.0, 0.0, 4.0);
    // Capping the index at 3 keeps i + 1 inside the five entries; at 48 dB, p is 4, i is 3 and the
    // fraction 1 selects the last entry.
    const int i = std::min(static_cast<int>(p), 3);
    // The correction is read at the unscaled drive, while the model's curve is read at the scaled
    // one. For gentle CLEAN at 30 dB, p is 2.5, the correction is −6.07 − 0.73 · 0.5 = −6.435 dB,
    // and the curve is read at 17.1 dB.
    const double correction = g.correction[i] + (g.correction[i + 1] - g.correction[i]) * (p - i);
    return amp.levelAtDrive(driveDb * g.driveScale) + correction;
}

double AmpLane::smallSignalGain() const
{
    return amp.driveGain() * amp.gainAt1k();
}

double AmpLane::pre(int channel, double x)
{
    // Also true for the gentle character, whose counts are 0, so the loop then does nothing.
    if (usesSections())
    {
        auto& memory = sectionMemory[static_cast<unsigned>(channel) & 1u];
        for (int i = 0; i < preCount; ++i)
            x = memory[static_cast<size_t>(i)].process(preSections[static_cast<size_t>(i)], x);
    }
    return amp.inputHighPass(channel, x);
}

void AmpLane::preFrame(double x[2])
{
#if defined(__SSE2__)
    if (usesSections())
    {
        using namespace kerv::vesk;
        __m128d v = pair::make(x[0], x[1]);
        for (std::size_t i = 0; i < static_cast<std::size_t>(preCount); ++i)
            v = pair::biquad(preSections[i], sectionMemory[0][i], sectionMemory[1][i], v, dsp::kStateFloor);
        pair::store(x[0], x[1], v);
    }
    amp.inputHighPassFrame(x);
#else
    RsLane::preFrame(x);
#endif
}

void AmpLane::postFrame(double x[2])
{
#if defined(__SSE2__)
    amp.basePostFrame(x, dcCoefficient);
    if (usesSections())
    {
        using namespace kerv::vesk;
        __m128d v = pair::make(x[0], x[1]);
        for (std::size_t i = 0; i < static_cast<std::size_t>(postCount); ++i)
        {
            // Both banks share one memory array per channel: input sections use slots 0 to 2 and
            // output sections start at slot 3. The scalar post uses the same layout.
            const std::size_t m = static_cast<std::size_t>(kMaxSections) + i;
            v = pair::biquad(postSections[i], sectionMemory[0][m], sectionMemory[1][m], v, dsp::kStateFloor);
        }
        pair::store(x[0], x[1], v);
    }
#else
    RsLane::postFrame(x);
#endif
}

double AmpLane::shape(int channel, double x)
{
    return amp.processSample(channel, x);
}

double AmpLane::post(int channel, double x)
{
    x = amp.basePost(channel, x, dcCoefficient);
    if (usesSections())
    {
        auto& memory = sectionMemory[static_cast<unsigned>(channel) & 1u];
        for (int i = 0; i < postCount; ++i)
            x = memory[static_cast<size_t>(kMaxSections + i)].process(postSections[static_cast<size_t>(i)], x);
    }
    return x;
}

double AmpLane::preOversampled(int channel, double x)
{
    // The last argument picks one of two separate filter memories, so this path and
    // postOversampled can run on different signals without disturbing each other.
    return amp.processOversampled(channel, x, 0);
}

double AmpLane::postOversampled(int channel, double x)
{
    return amp.processOversampled(channel, x, 1);
}

void AmpLane::postOversampledFrame(double frame[2][4])
{
    amp.processOversampledFrame(frame, 1);
}

void AmpLane::processFrame(double frame[2][4])
{
    amp.processFrame(frame);
}

void AmpLane::setVariant(int character)
{
    const int v = std::clamp(character, 0, 2);
    if (v == characterIndex)
        return;
    // Set before the rows are built because updateBrutalFilters and driveScale read it.
    characterIndex = v;

    if (v == 1)
    {
        amp.applyRow(nullptr);
        preCount = 0;
        postCount = 0;
        return;
    }

    const AmpRow& table = ampModelRow(type);
    // Start again from the table each time: the edits below add and multiply, so applying them to
    // an already edited row would pile them up.
    ownRow = table;
    const int stages = std::clamp(ownRow.stageCount, 0, 4);
    if (v == 0)
    {
        const GentleRow& g = kGentle[type];
        for (int s = 0; s < stages; ++s)
        {
            AmpStageRecord& st = ownRow.stages[static_cast<size_t>(s)];
            if (st.noInvert)
                continue;
            // The first stage keeps its table gain; the extra gain goes only to later inverting
            // stages.
            if (s >= 1)
                st.gainDb += g.stageGainAddDb;
            st.bias += g.biasAdd;
            st.asinhKneeNeg = g.asinhKneeNeg;
            st.envDepth *= g.envDepthFactor;
        }
        ownRow.powerGainDb += g.powerGainAddDb;
        ownRow.sagDepth *= g.sagFactor;
        ownRow.powerAsinhKnee = g.powerAsinhKnee;
        // Passing false keeps the memories of the input high-pass, presence, resonance and DC
        // blocker running through the change, while the stage and power memories are cleared.
        amp.applyRow(&ownRow, false);
        preCount = 0;
        postCount = 0;
    }
    else
    {
        const BrutalRow& b = kBrutal[type];
        ownRow.treble = b.treble;
        ownRow.mid = b.mid;
        ownRow.bass = b.bass;
        ownRow.brightDb *= b.brightFactor;
        ownRow.powerGainDb += b.powerGainAddDb;
        ownRow.sagDepth *= b.sagFactor;
        if (b.outputLowPassHz > 0.0)
            ownRow.outputLowPassHz = b.outputLowPassHz;
        else if (b.outputLowPassHz < 0.0)
            ownRow.outputLowPassHz = 0.0;
        if (b.presenceDb > -999.0)
            ownRow.presenceDb = b.presenceDb;
        if (b.resonanceDb > -999.0)
            ownRow.resonanceDb = b.resonanceDb;
        for (int s = 0; s < stages; ++s)
        {
            // Darkens the inverting stages only; on LEAD the second stage's 7000 Hz low-pass
            // becomes 4200 Hz.
            AmpStageRecord& st = ownRow.stages[static_cast<size_t>(s)];
            if (!st.noInvert)
                st.lowPassHz *= 0.6;
        }
        amp.applyRow(&ownRow, false);
        updateBrutalFilters();
    }
    clearSections();
}

double AmpLane::variantDynamicsWeight() const
{
    return characterIndex == 0 ? 0.0 : 1.0;
}

double AmpLane::levelChange(double driveDb, double deltaDb)
{
    const double d = driveDb * driveScale();
    auto extended = [this](double x) {
        // Below 0 dB the level is taken to rise 1 dB for each dB of drive removed; above 48 dB the
        // slope of the curve's last 6 dB continues. On normal LEAD a move from 48 to 54 dB returns
        // −20.87 − (−21.62) = 0.75 dB.
        if (x < 0.0)
            return amp.levelAtDrive(0.0) - x;
        if (x > 48.0)
            return amp.levelAtDrive(48.0) + (amp.levelAtDrive(48.0) - amp.levelAtDrive(42.0)) * (x - 48.0) / 6.0;
        return amp.levelAtDrive(x);
    };
    return extended(d) - extended(d + deltaDb);
}

double AmpLane::driveScale() const
{
    return characterIndex == 0 ? kGentle[type].driveScale : 1.0;
}

const AmpBiquad& AmpLane::preSection(int i) const noexcept
{
    // Slots at or past the count in use still return whatever coefficients they last held, so
    // compare with preSectionCount first.
    return preSections[static_cast<size_t>(std::clamp(i, 0, kMaxSections - 1))];
}

const AmpBiquad& AmpLane::postSection(int i) const noexcept
{
    return postSections[static_cast<size_t>(std::clamp(i, 0, kMaxSections - 1))];
}

void AmpLane::updateBrutalFilters() noexcept
{
    preCount = 0;
    postCount = 0;
    // Before prepare the rate is 0 and no design is possible; prepare calls this again once the
    // rate is known.
    if (characterIndex != 2 || !(sampleRate > 0.0))
        return;
    const double fs = sampleRate;
    const BrutalRow& b = kBrutal[type];
    if (b.inputHighPassHz > 0.0)
        preSections[static_cast<size_t>(preCount++)] = AmpBiquad::highPass(b.inputHighPassHz, 0.707, fs);
    if (b.inputEq.db != 0.0)
        preSections[static_cast<size_t>(preCount++)] =
            b.inputEq.kind == kShelf ? AmpBiquad::highShelf(b.inputEq.hz, b.inputEq.q, b.inputEq.db, fs)
                                     : AmpBiquad::peak(b.inputEq.hz, b.inputEq.q, b.inputEq.db, fs);
    // Built for every amp type. With the optional high-pass and equaliser it makes at most three
    // sections, which is exactly kMaxSections; another input section would need a larger array.
    preSections[static_cast<size_t>(preCount++)] = AmpBiquad::lowPass(std::min(0.45 * fs, 6500.0), 0.707, fs);

    for (const BrutalEq& eq : b.outputEq)
    {
        // The low-pass kind is tested before the gain because it does not use db, and a db of 0
        // must not drop it.
        if (eq.kind == kLowPass)
            postSections[static_cast<size_t>(postCount++)] = AmpBiquad::lowPass(std::min(eq.hz, 0.45 * fs), eq.q, fs);
        else if (eq.db != 0.0)
            postSections[static_cast<size_t>(postCount++)] =
                eq.kind == kShelf ? AmpBiquad::highShelf(eq.hz, eq.q, eq.db, fs) : AmpBiquad::peak(eq.hz, eq.q, eq.db, fs);
    }
}

void AmpLane::clearSections() noexcept
{
    sectionMemory = {};
}

} // namespace ravelstrike
