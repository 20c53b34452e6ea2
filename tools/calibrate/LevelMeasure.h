// How the auto-level calibration and its tests measure the drive engine: programme-like test
// signals, their heard level (BS.1770 loudness), the whole engine's and the active chain's runs and
// the chain's compensation. One library, so that the tool fits what the tests check. JUCE-free.
#pragma once

#include "engine/DriveChain.h"
#include "engine/DriveEngine.h"
#include "engine/EngineSettings.h"
#include "engine/EqBiquad.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace levelmeasure {

using ravelstrike::EngineSettings;

inline constexpr int kTypeCount = 19;
inline constexpr int kCharacterCount = 3;
inline constexpr int kPairCount = kTypeCount * kCharacterCount; ///< pair index = type · 3 + character
inline constexpr int kBlown = 7;                                 ///< the type with its own B, C and trim points
inline constexpr double kRate = 48000.0;                         ///< Hz, of every measurement
inline constexpr float kOutputClipPeak = 4.0f;                   ///< where the engine's output soft clip begins
/// Drives the check signal is measured at: between the points of tables B, C and OFF, −30..48 dB.
inline constexpr double kCheckDrives[] = { -28, -24, -20, -16.5, -13, -9.5, -6, -2, 3, 9, 15, 21, 27, 33, 39, 45 };
extern const char* const kTypeNames[kTypeCount];
extern const char* const kCharacterNames[kCharacterCount];

/// Settings of one type and character at a drive in dB, auto level on or off, and nothing else
/// engaged: no target placed, mix 1, output 0 dB, stereo, the cabinet following the type, no limiter.
EngineSettings settingsFor(int type, int character, double driveDb, bool autoLevel);

/// How a programme-like signal is made: pink noise, a high-pass below the lowest notes, a gentle
/// fall of `fallOrder` poles above `fallHz`, under an envelope of decaying bursts over a floor, both
/// channels sharing part of their noise and the whole envelope, scaled to `rmsDb`.
struct ProgrammeShape
{
    std::uint64_t seed = 1;
    double highPassHz = 30.0;        ///< two-pole Butterworth high-pass corner; 0 none
    double fallHz = 1000.0;          ///< corner of the fall above; 0 none (plain pink)
    int fallOrder = 1;               ///< one-pole sections of the fall: 1 or 2
    double rmsDb = -21.0;            ///< dBFS RMS over the whole signal, the channels' powers averaged
    bool bursts = true;              ///< false: a steady level
    double burstGapMs[2] = { 100.0, 300.0 }; ///< bursts start this far apart (spread over the range)
    double burstDecayMs = 150.0;     ///< decay time constant of a burst
    double burstSpreadDb = 10.0;     ///< burst peaks lie this far below the loudest (spread over the range)
    double floorDb = -12.0;          ///< the envelope's floor against the loudest burst
    double sharedNoise = 0.7;        ///< share of noise power the two channels have in common
};

/// A stereo test signal: `settle` samples to let the engine's glides and followers settle, then
/// `measure` measured samples, and DriveEngine::kLatency more so the late output is complete.
struct Signal
{
    std::vector<float> l, r;
    int settle = 0, measure = 0;
    double inputPower = 0.0; ///< K-weighted power of the measured stretch, both channels summed
    double crestDb = 0.0;    ///< peak against RMS over the measured stretch
    int length() const noexcept { return static_cast<int>(l.size()); }
};

/// The signal of a shape; deterministic.
Signal makeSignal(const ProgrammeShape& shape, int settle, int measure);

/// The shape the tables are fitted on (chosen by how closely the reference rows hold on it).
ProgrammeShape calibrationShape();
/// Another seed, another shaping, other burst timing: what the tests and the report check on.
ProgrammeShape checkShape();
/// Both signals at their lengths (250 ms settled, 1 s measured), made once.
const Signal& calibrationSignal();
const Signal& checkSignal();

/// A measured level: heard level in dB against the input's, and the largest output magnitude.
struct Level
{
    double db = 0.0;
    float peak = 0.0f;
};

/// The heard level of an output of `in` (`delay` samples late) against `in` itself, over the
/// measured stretch: BS.1770 K-weighting (its pre-filter and RLB high-pass at kRate) of each
/// channel, their powers summed, no gating.
Level heardLevel(const Signal& in, const std::vector<float>& l, const std::vector<float>& r, int delay);

/// The K-weighting of BS.1770 at `rate` Hz: its high-shelf pre-filter and its RLB high-pass (b
/// normalised), from the analogue prototypes of the standard's 48 kHz coefficients.
void kWeighting(double rate, ravelstrike::EqBiquad& shelf, ravelstrike::EqBiquad& rlb);

/// Whether the pair's OFF row (as linked) reads a point at `ceilingDb` or above on the stretch that
/// holds `driveDb`: there the engine's output soft clip, not the row, bounds the rise.
bool offAtCeiling(int type, int character, double driveDb, double ceilingDb);

/// The compensation in dB the chain's stage or main lane and its character table apply at a drive.
double compensationDb(ravelstrike::DriveChain& chain, double driveDb);

/// One engine and its buffers; one per thread.
class Meter
{
public:
    Meter();
    /// The whole engine's heard level on `signal` with these settings, from a fresh prepare.
    Level engine(const Signal& signal, const EngineSettings& settings);
    /// The active chain alone, as the engine prepares it for the settings (drive 0..48 dB: the
    /// trim of a negative drive is the engine's), with its level correction set to *correctionDb
    /// when that is not null. `natural` (if not null) receives the level without the chain's correction and
    /// compensation: how loud the shaping itself makes the signal.
    Level chain(const Signal& signal, const EngineSettings& settings, const double* correctionDb = nullptr,
                double* natural = nullptr);

private:
    std::unique_ptr<ravelstrike::DriveEngine> engine_;
    std::vector<float> l_, r_;
};

/// Runs fn(meter, i) for i in 0..count − 1 on up to `threads` threads, a Meter per thread.
template <class Fn>
void forEachOnThreads(int count, int threads, Fn fn);
/// min(8, the machine's cores): the machine is shared.
int defaultThreads();
/// Runs fn(meter, i) for i in 0..count − 1 on `threads` threads (the body of forEachOnThreads).
void runOnThreads(int count, int threads, void (*body)(void*, Meter&, int), void* context);

template <class Fn>
void forEachOnThreads(int count, int threads, Fn fn)
{
    runOnThreads(count, threads, [](void* f, Meter& m, int i) { (*static_cast<Fn*>(f))(m, i); }, &fn);
}

} // namespace levelmeasure
