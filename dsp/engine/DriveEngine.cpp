// Drive engine construction, preparation, configuration and the chain switch, and its block
// processing: dry capture, stereo modes, trim, chains, cabinet, auto level, dry blend, fade, mix,
// output and limiter.
#include "engine/DriveEngine.h"

#include "engine/LevelCorrection.h"
#include "stages/DenormalGuard.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Clamps to lo..hi; a value that is not a number gives the fallback.
double clampOr(double x, double lo, double hi, double fallback) noexcept
{
    // The NaN test comes first because clamp's comparisons would let a NaN through. An infinity
    // clamps to the nearer limit.
    return std::isnan(x) ? fallback : std::clamp(x, lo, hi);
}

// The range test matches the type - 9 in applyTargetSettings, which turns these four types into
// cabinet indices 0 to 3.
bool isAmpType(int type) noexcept { return type >= 9 && type <= 12; }
// This and the next test choose which allpassed dry copy process blends in, so that the dry
// signal's phase follows the wet path; no configuration satisfies both.
bool hasSecondOrderDryForm(const EngineConfig& c) noexcept { return c.type == 1 && c.character == 2; }
bool hasFirstOrderDryForm(const EngineConfig& c) noexcept
{
    return (c.type == 14 || c.type == 15) && c.character == 2;
}
bool hasDryBlend(const EngineConfig& c) noexcept { return c.type >= 6 && c.type <= 8; }

// Input trim of a negative drive, linear: the stage sees the input lower instead of a drive
// below 0 dB.
double trimTarget(double drive) noexcept
{
    // -6 gives about 0.501, and the floor at -30 gives about 0.032. The floor also keeps the later
    // division by this gain away from zero; a NaN drive gives 1.
    return drive < 0.0 ? std::pow(10.0, std::max(drive, -30.0) / 20.0) : 1.0;
}

double dryBlendTarget(const EngineConfig& c, double drive) noexcept
{
    // The share of dry grows linearly: -15 gives 0.5, and -30 or lower gives 1. Zero, positive and
    // NaN drives give 0.
    return hasDryBlend(c) && drive < 0.0 ? std::min(-drive / 30.0, 1.0) : 0.0;
}

float softClip(float y) noexcept
{
    const float a = std::fabs(y);
    if (a <= 4.0f)
        return y;
    return std::copysign(4.0f + std::tanh(a - 4.0f), y);
}

// One glide step toward target, snapping once closer than the threshold.
void glideTo(double& value, double target, double c, double threshold) noexcept
{
    value += (target - value) * c;
    if (std::fabs(target - value) < threshold)
        value = target;
}

} // namespace

// The cache key is the frequency alone, so a new rate needs the stored frequency made invalid
// first, as prepare does with -1. f must lie below half the rate, where the tangent is still
// finite and positive: a quarter of the rate gives tan = 1 and a = 0.
void allpassCoefficient(AllpassCoefficient& c, double f, double rate) noexcept
{
    if (f == c.frequency)
        return;
    c.frequency = f;
    const double t = std::tan(kPi * f / rate);
    c.a = (t - 1.0) / (t + 1.0);
}

// The coefficients are shared, while each channel has its own memory.
double processUnmasked(StereoBiquad& biquad, int channel, double x) noexcept
{
    return kerv::vesk::dsp::biquadStep(biquad, biquad.memory[static_cast<std::size_t>(channel)], x, 1e-30);
}

void softClipOutput(float* left, float* right, int n, float gain) noexcept
{
    // A unity gain skips the clip as well as the multiply, so at 0 dB auto level samples above 4
    // pass as they are.
    if (gain == 1.0f)
        return;
    for (int i = 0; i < n; ++i)
    {
        left[i] = softClip(gain * left[i]);
        right[i] = softClip(gain * right[i]);
    }
}

// ---- construction, preparation, configuration ----------------------------------------------

DriveEngine::DriveEngine()
{
    // The cabinet filter constructs cleared with the first amp type's cabinet list at 48 kHz.
    cab.clear();
}

// Allocates the buffers, so it must finish before processing starts. The smoothed values begin at
// their targets, so the first block does not glide in from unrelated settings.
void DriveEngine::prepare(double rate, int maxBlock, const EngineSettings& settings)
{
    // A rate that cannot be processed at falls back to the default rate.
    sampleRate = (std::isfinite(rate) && rate > 0.0) ? rate : 48000.0;
    const double sr = sampleRate;
    // The per-sample share of a glide with a 20 ms time constant, about 0.00104 at 48 kHz.
    glideCoefficient = 1.0 - std::exp(-1.0 / (0.02 * sr));

    for (std::size_t c = 0; c < 2; ++c)
    {
        // The lanes are built before the chain is prepared, and each chain has its own bank, so
        // the active and the warming chain share no lane state.
        buildLaneBank(chains[c], laneBanks[c]);
        chains[c].prepare(sr);
        chains[c].applyEngineDefaults();
    }

    cab.sampleRate = sr;
    cab.smoothing = 1.0 - std::exp(-16.0 / (0.01 * sr));
    cab.reset();

    // A call processes at most a grid's length whatever the host's block; a smaller block still fits one.
    const int capacity = std::max(kGrid, maxBlock);
    // The scratch pair holds the warming chain's copy of the input; process refuses calls longer
    // than its capacity.
    scratchL.assign(static_cast<std::size_t>(capacity), 0.0f);
    scratchR.assign(static_cast<std::size_t>(capacity), 0.0f);

    current = EngineConfig::fromSettings(settings);
    pending = current;
    // -1 configures both chains. It comes after current is set, since applyTargetSettings and
    // resetAutoLevel read current.
    applyConfig(current, -1);
    applyTargetSettings(settings);
    cab.reset();
    resetAutoLevel(settings);

    for (auto& chain : chains)
        chain.reset();

    warming = false;
    warmSamples = 0;
    activeChain = 0;
    gridPosition = 0;

    fadeState = 0;
    gapCounter = 0;
    fadeCounter = 0;
    // 10 ms, or 480 samples at 48 kHz. At least 1, because fadeGain divides by the length.
    baseFadeLength = fadeLength = std::max(1, static_cast<int>(std::lround(0.01 * sr)));
    gapLength = kGapLength;

    int size = 64;
    // A power of two lets ringMask wrap the index. The ring must hold a whole call plus the
    // kLatency samples behind it, or writing a block would overwrite dry samples still to be read.
    while (size < capacity + kLatency + 1)
        size *= 2;
    const auto n = static_cast<std::size_t>(size);
    for (auto* ring : { &dryL, &dryR, &allpass2L, &allpass2R, &allpass1L, &allpass1R })
        ring->assign(n, 0.0f);
    // Starts at 1 because the trim undo divides by these entries, and the first kLatency reads
    // reach back to before the first sample.
    trimRing.assign(n, 1.0);
    ringIndex = 0;
    ringMask = size - 1;

    mixSmoothed = clampOr(settings.mix, 0.0, 1.0, 1.0);
    outputGain = std::pow(10.0, clampOr(settings.output, -24.0, 24.0, 0.0) / 20.0);

    // 12 kHz, or 45% of the rate when that is lower: at 22.05 kHz the filter sits at 9922.5 Hz,
    // still below half the rate.
    const double f = std::min(12000.0, 0.45 * sr);
    const double w = 2.0 * kPi * f / sr;
    const double alpha = std::sin(w) / 1.2;
    // The numerator holds the denominator's coefficients in reverse order, which makes the
    // magnitude flat at each frequency so that only the phase turns.
    allpass2.b0 = allpass2.a2 = (1.0 - alpha) / (1.0 + alpha);
    allpass2.b1 = allpass2.a1 = -2.0 * std::cos(w) / (1.0 + alpha);
    allpass2.b2 = 1.0;
    allpass2.clear();
    allpass2Blend = hasSecondOrderDryForm(current) ? 1.0 : 0.0;

    // Marks the coefficient as unset, so the call below computes it for the new rate even if the
    // frequency is the same as before.
    allpass1.frequency = -1.0;
    updateDryAllpass();
    allpass1State = {};
    allpass1Blend = hasFirstOrderDryForm(current) ? 1.0 : 0.0;

    trimGain = trimTarget(settings.drive);
    trimUndoCountdown = 0;
    dryBlend = dryBlendTarget(current, settings.drive);

    limiter.prepare(sr, 0.0, 15.0, 20.0);
}

void DriveEngine::applyConfig(const EngineConfig& config, int chainIndex) noexcept
{
    // A negative index reaches both chains, otherwise just the one named: the warm-up configures
    // the idle chain alone while the active one keeps sounding.
    for (int c = 0; c < 2; ++c)
        if (chainIndex < 0 || chainIndex == c)
            chains[static_cast<std::size_t>(c)].applyConfig(config);
}

void DriveEngine::applyTargetSettings(const EngineSettings& settings) noexcept
{
    const int type = current.type;
    const bool amp = isAmpType(type);
    cab.ampType = amp ? type - 9 : 0;
    // For the amp types cabAuto wins over the manual amount; for the others the target is 0.
    cab.targetAmount = amp ? (settings.cabAuto ? 1.0 : clampOr(settings.cab, 0.0, 1.0, 0.0)) : 0.0;
    cab.character = std::clamp(current.character, 0, 2);

    for (int c = 0; c < 2; ++c)
    {
        // While warming, the idle chain follows the pending configuration, so warming and pending
        // must be set before this is called for a new warm-up.
        const EngineConfig& own = (warming && c == idleChain()) ? pending : current;
        chains[static_cast<std::size_t>(c)].applyTargetSettings(settings, own.type, own.autoLevel, own.character);
    }
}

double DriveEngine::autoLevelTarget(const EngineSettings& settings) noexcept
{
    // autoLevelGainDb reads only these fields; a drive that is not a number never matches.
    AutoLevelAim& a = autoLevelAim;
    // A NaN cab is matched explicitly, as it would otherwise miss on each call.
    if (a.drive == settings.drive && a.type == current.type && a.character == current.character
        && a.autoLevel == current.autoLevel && a.cabAuto == settings.cabAuto
        && (a.cab == settings.cab || (std::isnan(a.cab) && std::isnan(settings.cab))))
        return a.db;
    // The settings may already ask for a type that is still warming up, so the type, character and
    // auto level come from the configuration now sounding.
    EngineSettings own = settings;
    own.type = current.type;
    own.character = current.character;
    own.autoLevel = current.autoLevel;
    const double db = autoLevelGainDb(own);
    // A gain that is not finite is stored as 0 dB, so it cannot reach the glide.
    a = { settings.drive, settings.cab, current.type, current.character, current.autoLevel, settings.cabAuto,
          std::isfinite(db) ? db : 0.0 };
    return a.db;
}

void DriveEngine::resetAutoLevel(const EngineSettings& settings) noexcept
{
    // Jumps to the target without a glide; used in prepare and during the gap, where the step is
    // not heard.
    autoLevelDb = autoLevelTarget(settings);
    autoLevelGain = static_cast<float>(std::pow(10.0, autoLevelDb / 20.0));
}

void DriveEngine::updateDryAllpass() noexcept
{
    double f = 0.0;
    const DriveChain& active = chains[static_cast<std::size_t>(activeChain)];
    // Only a first-order dry form with a lane asks for a cutoff. Otherwise f stays 0 and the last
    // coefficient is kept, so a dry form that is fading out does not change phase abruptly.
    if (hasFirstOrderDryForm(current) && active.mainLane != nullptr)
        f = active.mainLane->toneCutoffHz(active.driveDb);
    if (f > 0.0)
        allpassCoefficient(allpass1, f, sampleRate);
    else if (allpass1.frequency == -1.0)
        allpassCoefficient(allpass1, std::min(15000.0, 0.45 * sampleRate), sampleRate);
}

void DriveEngine::applyLimitSwitch(bool limit) noexcept
{
    if (limit == current.limit)
        return;
    // The limiter starts from a cleared state, and both configurations take the new value, so
    // checkConfiguration sees no difference and starts no fade for it.
    limiter.reset();
    current.limit = limit;
    pending.limit = limit;
}

// ---- the chain switch ------------------------------------------------------------------------

void DriveEngine::checkConfiguration(const EngineSettings& settings) noexcept
{
    // Runs at grid starts only. A change moves through warm-up, fade out (1), silent and ready to
    // switch (2), gap (3) and fade in (4); fadeGain steps the state per sample, and the switch
    // itself happens here.
    const EngineConfig next = EngineConfig::fromSettings(settings);
    bool zoneChanged = false, zoneRemoved = false;
    for (std::size_t k = 0; k < 4; ++k)
    {
        zoneChanged = zoneChanged || next.zoneType[k] != current.zoneType[k];
        zoneRemoved = zoneRemoved || (current.zoneType[k] >= 0 && next.zoneType[k] < 0);
    }

    // A change back, or a third configuration, drops the warm-up under way.
    if (warming && (next == current || next != pending))
        warming = false;

    // A stereo-mode change needs no warm-up: both chains restart in the gap.
    if ((fadeState == 0 || zoneRemoved) && next != current && !warming && next.stereo == current.stereo)
    {
        // The new configuration runs in on the idle chain while the active chain keeps playing the
        // old one. A removed zone may begin this even during a fade.
        const int idle = idleChain();
        applyConfig(next, idle);
        warming = true;
        warmSamples = 0;
        pending = next;
        applyTargetSettings(settings);
        chains[static_cast<std::size_t>(idle)].reset();
    }

    // 40 ms, or 1920 samples at 48 kHz. The wait applies only when no fade is running.
    const int warmUp = static_cast<int>(std::lround(0.04 * sampleRate));
    bool ready = true;
    // A stereo change is not warming, so it falls through both tests and is ready at once.
    if (next == current)
        ready = false;
    else if (warming && fadeState == 0 && warmSamples < warmUp)
        ready = false;

    if (fadeState == 0 && ready)
    {
        fadeState = 1;
        // A zone change fades three times as long: 30 ms instead of 10.
        fadeLength = baseFadeLength * (zoneChanged ? 3 : 1);
        fadeCounter = fadeLength;
    }

    // State 2 means the output has reached zero, so chains, filters and auto level can jump
    // without a click.
    if (fadeState == 2)
    {
        gapCounter = gapLength;
        fadeState = 3;
        // The chains swap only if the warmed one holds exactly the configuration wanted now;
        // otherwise both are reset and start cold in the gap.
        const bool swap = warming && next == pending;
        warming = false;
        current = next;
        applyConfig(next, -1);
        applyTargetSettings(settings);
        resetAutoLevel(settings);
        if (swap)
        {
            activeChain = 1 - activeChain;
            DriveChain& active = chains[static_cast<std::size_t>(activeChain)];
            // The new active chain takes its level correction at once, so it does not glide while
            // fading in.
            active.levelCorrectionSmoothed = active.levelCorrectionDb;
            active.levelCorrectionGain = active.levelCorrectionTargetGain;
            // The chain just retired is cleared so that it does not carry old audio into its next
            // warm-up.
            chains[static_cast<std::size_t>(idleChain())].reset();
        }
        else
        {
            for (auto& chain : chains)
                chain.reset();
        }
        cab.reset();
    }
    else if ((fadeState == 3 || fadeState == 4) && ready)
    {
        // Fade out again from the level reached: silence during the gap.
        fadeCounter = fadeState == 4 ? fadeCounter : 0;
        fadeState = 1;
    }
}

float DriveEngine::fadeGain() noexcept
{
    const auto raised = [this] {
        // A raised cosine of the counter: 0 gives 0, half the length gives 0.5 and the full length
        // gives 1. Fading out counts down and fading in counts up, so a fade can turn round at the
        // same level.
        return 0.5f - 0.5f * std::cos(static_cast<float>(kPi) * static_cast<float>(fadeCounter)
                                      / static_cast<float>(fadeLength));
    };
    switch (fadeState)
    {
        case 1:
        {
            const float g = raised();
            if (fadeCounter > 0)
                --fadeCounter;
            if (fadeCounter == 0)
                fadeState = 2;
            return g;
        }
        // The output stays silent until checkConfiguration makes the switch at the next grid
        // start.
        case 2:
            return 0.0f;
        case 3:
            if (gapCounter > 0)
                --gapCounter;
            if (gapCounter == 0)
            {
                fadeState = 4;
                fadeCounter = 0;
            }
            return 0.0f;
        case 4:
        {
            const float g = raised();
            // The next sample uses full gain once the counter reaches the length.
            if (++fadeCounter >= fadeLength)
                fadeState = 0;
            return g;
        }
        default:
            return 1.0f;
    }
}

// ---- block processing ------------------------------------------------------------------------

void DriveEngine::processInGridPieces(float* left, float* right, int n, const EngineSettings& settings,
                                      ScopeFeed* feed) noexcept
{
    applyLimitSwitch(settings.limit);
    int pos = 0;
    while (pos < n)
    {
        // Pieces end at grid boundaries, and gridPosition carries over between calls, so
        // configuration checks fall on the same samples whatever the host's block size.
        const int len = std::min(kGrid - gridPosition, n - pos);
        process(left + pos, right + pos, len, settings, feed, gridPosition == 0);
        pos += len;
        gridPosition = (gridPosition + len) % kGrid;
    }
}

void DriveEngine::process(float* left, float* right, int n, const EngineSettings& settings, ScopeFeed* feed,
                          bool gridStart) noexcept
{
    // Unprepared, or a call longer than the rings and scratch buffers were sized for: nothing to do
    // that would be safe, so the samples stay as they are.
    if (!isPrepared() || n > callCapacity())
        return;
    const kerv::vesk::dsp::DenormalGuard guard;

    // Must come before the chain references below are taken, because it may swap the active chain.
    if (gridStart)
        checkConfiguration(settings);
    applyTargetSettings(settings);

    DriveChain& active = chains[static_cast<std::size_t>(activeChain)];
    DriveChain& idle = chains[static_cast<std::size_t>(idleChain())];
    // Only the sounding chain feeds the scope; a warming chain would mix its own readings in.
    active.scope = feed;
    idle.scope = nullptr;

    const double mixTarget = clampOr(settings.mix, 0.0, 1.0, 1.0);
    if (!(settings.output == outputAimDb))
    {
        // The power is computed only when the setting changes. A NaN setting never compares equal,
        // so it is worked out on each call and gives unity.
        outputAimDb = settings.output;
        outputAim = std::pow(10.0, clampOr(settings.output, -24.0, 24.0, 0.0) / 20.0);
    }
    const double outputTarget = outputAim;
    // With mix and output at 1 and their glides finished, the whole dry and output stage can be
    // skipped.
    const bool dryNeeded = !(mixTarget == 1.0 && mixSmoothed == 1.0 && outputTarget == 1.0 && outputGain == 1.0);
    const double drive = settings.drive;
    const double blendTarget = dryBlendTarget(current, drive);
    const bool blendActive = blendTarget > 0.0 || dryBlend > 0.0;

    if (n <= 0)
    {
        updateDryAllpass();
        return;
    }

    const auto at = [this](int i, int back) {
        // The index of sample i of this block, back samples earlier. The mask wraps a negative sum
        // to the ring's end.
        return static_cast<std::size_t>((ringIndex + i - back) & ringMask);
    };
    const int stereo = current.stereo;

    // Input: a non-finite sample would stay in every dry filter until the next prepare.
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(left[i]))
            left[i] = 0.0f;
        if (!std::isfinite(right[i]))
            right[i] = 0.0f;
    }

    // Dry capture and the second-order allpassed dry forms.
    for (int i = 0; i < n; ++i)
    {
        const std::size_t r = at(i, 0);
        dryL[r] = left[i];
        dryR[r] = right[i];
        const double l = left[i], rr = right[i];
        const double m = (l + rr) * 0.5, s = (l - rr) * 0.5;
        if (stereo == 1)
        {
            // Only the mid is turned and the side is added back, as the wet path also processes
            // the mid alone. If a equalled m, this would give back left and right exactly.
            const double a = processUnmasked(allpass2, 0, m);
            allpass2L[r] = static_cast<float>(s + a);
            allpass2R[r] = static_cast<float>(a - s);
        }
        else if (stereo == 2)
        {
            const double a = processUnmasked(allpass2, 0, s);
            allpass2L[r] = static_cast<float>(m + a);
            allpass2R[r] = static_cast<float>(m - a);
        }
        else
        {
            allpass2L[r] = static_cast<float>(processUnmasked(allpass2, 0, l));
            allpass2R[r] = static_cast<float>(processUnmasked(allpass2, 1, rr));
        }
    }

    updateDryAllpass();

    // First-order allpassed dry forms, the stereo mode and the scope feed.
    const double a1 = allpass1.a;
    const auto ap1 = [this, a1](int channel, double x) {
        AllpassState& st = allpass1State[static_cast<std::size_t>(channel)];
        // A first-order allpass: with a1 = 0 it is a delay of one sample. The tiny-value flush
        // applies to the stored state, not to the returned sample.
        const double y = a1 * x + st.x1 - a1 * st.y1;
        st.x1 = x;
        st.y1 = kerv::vesk::dsp::flushed(y, 1e-30);
        return y;
    };
    const bool scopeOn = feed != nullptr && feed->activeSamples.load(std::memory_order_relaxed) > 0;
    for (int i = 0; i < n; ++i)
    {
        const std::size_t r = at(i, 0);
        const double l = left[i], rr = right[i];
        const double m = (l + rr) * 0.5, s = (l - rr) * 0.5;
        if (stereo == 1)
        {
            const double a = ap1(0, m);
            allpass1L[r] = static_cast<float>(s + a);
            allpass1R[r] = static_cast<float>(a - s);
            // Both chain inputs carry the mid; the untouched side returns from the dry ring after
            // the chain.
            left[i] = right[i] = static_cast<float>(m);
        }
        else if (stereo == 2)
        {
            const double a = ap1(0, s);
            allpass1L[r] = static_cast<float>(m + a);
            allpass1R[r] = static_cast<float>(m - a);
            left[i] = right[i] = static_cast<float>(s);
        }
        else
        {
            allpass1L[r] = static_cast<float>(ap1(0, l));
            allpass1R[r] = static_cast<float>(ap1(1, rr));
        }
        // The scope gets what the chain is fed, so in the mid or side mode that is the mid or the
        // side, before the trim.
        if (scopeOn)
            feed->push(static_cast<float>((static_cast<double>(left[i]) + right[i]) * 0.5));
    }
    if (scopeOn)
        feed->addWritten(n);

    // Input trim of a negative drive; the ring keeps each sample's gain for the undo.
    const double c = glideCoefficient;
    const double trimAim = trimTarget(drive);
    const bool trimming = trimAim != 1.0 || trimGain != 1.0;
    for (int i = 0; i < n; ++i)
    {
        if (trimGain != trimAim)
            glideTo(trimGain, trimAim, c, 1e-7);
        // Written even when no trim is active, so that the delayed undo finds a 1 there and not a
        // stale gain from an earlier pass of the ring.
        trimRing[at(i, 0)] = trimGain;
        if (trimming)
        {
            left[i] = static_cast<float>(left[i] * trimGain);
            right[i] = static_cast<float>(right[i] * trimGain);
        }
    }
    // The undo outlasts the trim: after this block's n are taken off, kLatency + 1 samples remain
    // for the trimmed audio still inside the chain.
    if (trimming)
        trimUndoCountdown = n + kLatency + 1;
    const double trimDb = trimGain >= 1.0 ? 0.0 : 20.0 * std::log10(trimGain);
    active.trimDb = trimDb;
    idle.trimDb = trimDb;

    if (warming)
    {
        std::copy(left, left + n, scratchL.begin());
        std::copy(right, right + n, scratchR.begin());
        // The idle chain hears the same trimmed input and its output is thrown away; only its
        // inner state matters for the swap.
        idle.process(scratchL.data(), scratchR.data(), n);
        warmSamples += n;
    }
    active.process(left, right, n);

    if (trimUndoCountdown > 0)
    {
        for (int i = 0; i < n; ++i)
        {
            // The chain's output is kLatency samples late, so each sample is divided by the gain
            // it went in with, not the current one. Dividing by the current gain would ripple
            // while the trim glides.
            const double g = trimRing[at(i, kLatency)];
            if (g != 1.0)
            {
                left[i] = static_cast<float>(left[i] / g);
                right[i] = static_cast<float>(right[i] / g);
            }
        }
        trimUndoCountdown = std::max(0, trimUndoCountdown - n);
    }

    cab.processBlock(left, right, n);

    // Auto level and its soft clip.
    {
        const double aim = autoLevelTarget(settings);
        // At rest one gain serves the block; during a glide the gain is recomputed for each
        // sample. Both branches skip the clip at unity.
        if (autoLevelDb == aim)
            softClipOutput(left, right, n, autoLevelGain);
        else
            for (int i = 0; i < n; ++i)
            {
                glideTo(autoLevelDb, aim, c, 1e-9);
                autoLevelGain = static_cast<float>(std::pow(10.0, autoLevelDb / 20.0));
                if (autoLevelGain != 1.0f)
                {
                    left[i] = softClip(autoLevelGain * left[i]);
                    right[i] = softClip(autoLevelGain * right[i]);
                }
            }
    }

    // Mid/side rebuild from the dry input, aligned with the chain's delay.
    if (stereo == 1)
        for (int i = 0; i < n; ++i)
        {
            const std::size_t r = at(i, kLatency);
            // The channels both hold the processed mid here, so adding the dry side to one and
            // taking it from the other restores the stereo pair.
            const double s = (static_cast<double>(dryL[r]) - dryR[r]) * 0.5;
            left[i] = static_cast<float>(left[i] + s);
            right[i] = static_cast<float>(right[i] - s);
        }
    else if (stereo == 2)
        for (int i = 0; i < n; ++i)
        {
            const std::size_t r = at(i, kLatency);
            const double m = (static_cast<double>(dryL[r]) + dryR[r]) * 0.5;
            left[i] = static_cast<float>(m + left[i]);
            right[i] = static_cast<float>(m - right[i]);
        }

    // Dry blend of CRUSH, BLOWN and OCTAVE at negative drive.
    if (blendActive)
    {
        // rho is the likeness assumed between dry and wet when the mix is normalised. At an even
        // mix, 0 gives k = 1 / sqrt(0.5), about 1.414, while 0.9 gives 1 / sqrt(0.95), about
        // 1.026.
        const double rho = current.type == 6 ? 0.9 : 0.0;
        for (int i = 0; i < n; ++i)
        {
            glideTo(dryBlend, blendTarget, c, 1e-6);
            const double t = dryBlend, u = 1.0 - t;
            const double k = 1.0 / std::sqrt(t * t + u * u + 2.0 * rho * u * t);
            const std::size_t r = at(i, kLatency);
            // The wet signal already has the auto level, so the dry part gets the same gain to
            // match it.
            left[i] = static_cast<float>((t * autoLevelGain * dryL[r] + u * left[i]) * k);
            right[i] = static_cast<float>((t * autoLevelGain * dryR[r] + u * right[i]) * k);
        }
    }

    if (fadeState != 0)
        for (int i = 0; i < n; ++i)
        {
            // One call per sample serves both channels, as each call advances the fade. The fade
            // comes before the mix, so the dry part is not silenced with the wet during a switch.
            const float g = fadeGain();
            left[i] *= g;
            right[i] *= g;
        }

    if (dryNeeded)
    {
        const double target2 = hasSecondOrderDryForm(current) ? 1.0 : 0.0;
        const double target1 = hasFirstOrderDryForm(current) ? 1.0 : 0.0;
        for (int i = 0; i < n; ++i)
        {
            glideTo(mixSmoothed, mixTarget, c, 1e-6);
            glideTo(outputGain, outputTarget, c, 1e-7);
            const std::size_t r = at(i, kLatency);
            double dl = dryL[r], dr = dryR[r];
            if (target2 > 0.0 || allpass2Blend > 0.0)
            {
                // A change of dry form is a crossfade between the plain and the allpassed copy.
                // The branch runs until the blend has glided back to exactly 0.
                glideTo(allpass2Blend, target2, c, 1e-6);
                dl += (allpass2L[r] - dl) * allpass2Blend;
                dr += (allpass2R[r] - dr) * allpass2Blend;
            }
            if (target1 > 0.0 || allpass1Blend > 0.0)
            {
                glideTo(allpass1Blend, target1, c, 1e-6);
                dl += (allpass1L[r] - dl) * allpass1Blend;
                dr += (allpass1R[r] - dr) * allpass1Blend;
            }
            const float m = static_cast<float>(mixSmoothed);
            double ol, orr;
            // The end points copy one side directly, which keeps a fully wet or fully dry output
            // free of rounding from the blend.
            if (m == 1.0f)
            {
                ol = left[i];
                orr = right[i];
            }
            else if (m == 0.0f)
            {
                ol = dl;
                orr = dr;
            }
            else
            {
                ol = dl + (left[i] - dl) * m;
                orr = dr + (right[i] - dr) * m;
            }
            if (outputGain != 1.0)
            {
                ol *= outputGain;
                orr *= outputGain;
            }
            left[i] = static_cast<float>(ol);
            right[i] = static_cast<float>(orr);
        }
    }

    // The limiter comes last, after the output gain, so a raised output level is limited too.
    if (current.limit)
        limiter.process(left, right, n);

    // Moved on only after all the delayed reads, which count from the block's start.
    ringIndex = (ringIndex + n) & ringMask;
}

} // namespace ravelstrike
