// The measuring library of the auto-level calibration and its tests (see LevelMeasure.h).
#include "LevelMeasure.h"

#include "engine/LevelTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace levelmeasure {

using ravelstrike::BiquadState;
using ravelstrike::DriveChain;
using ravelstrike::DriveEngine;
using ravelstrike::EqBiquad;

const char* const kTypeNames[kTypeCount] = { "WARM",  "HOT",   "FUZZ",  "PUNCH", "FOLD",  "DIODE", "CRUSH",
                                             "BLOWN", "OCTAVE", "CLEAN", "CHIME", "STACK", "LEAD",  "SMASH",
                                             "SMEAR", "CHOKE", "GHOST", "SWARM", "QUAKE" };
const char* const kCharacterNames[kCharacterCount] = { "GENTLE", "NORMAL", "BRUTAL" };

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSettle = 12000;  // 250 ms
constexpr int kMeasure = 96000; // 2 s

// 64-bit xorshift with a multiplying output: uniform in [0, 1).
struct Random
{
    std::uint64_t x;
    double uniform() noexcept
    {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        return static_cast<double>((x * 0x2545F4914F6CDD1Dull) >> 11) / 9007199254740992.0;
    }
    double white() noexcept { return 2.0 * uniform() - 1.0; }
};

// Pink noise from white: a seven-term filter, within 0.05 dB of −3 dB per octave above 10 Hz.
struct Pink
{
    double b[7] = {};
    double next(double w) noexcept
    {
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        const double p = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        return p;
    }
};

// Second-order high-pass of quality q at f Hz by the bilinear transform, b normalised.
EqBiquad highPass(double f, double q, double rate)
{
    const double k = std::tan(kPi * f / rate), a0 = 1.0 + k / q + k * k;
    return { 1.0 / a0, -2.0 / a0, 1.0 / a0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}

// The envelope of bursts: each starts after a gap from the range, rises in 5 ms to a peak from
// the spread and decays; the floor holds between them. Gaps and peaks step through their ranges
// by two irrational fractions from places the seed draws, so that every second holds nearly the
// same mix of loud and soft bursts, close and far apart: a short stretch then measures like a long one.
std::vector<double> burstEnvelope(const ProgrammeShape& shape, int n, Random& random)
{
    if (!shape.bursts)
        return std::vector<double>(static_cast<std::size_t>(n), 1.0);
    std::vector<double> env(static_cast<std::size_t>(n), std::pow(10.0, shape.floorDb / 20.0));
    const double attack = 0.005 * kRate, decay = shape.burstDecayMs * 0.001 * kRate;
    double peakPlace = random.uniform(), gapPlace = random.uniform();
    for (double start = 0.0; start < n;)
    {
        const double peak = std::pow(10.0, -shape.burstSpreadDb * peakPlace / 20.0);
        const int from = static_cast<int>(start), to = std::min(n, from + static_cast<int>(attack + 8.0 * decay));
        for (int i = from; i < to; ++i)
        {
            const double t = i - start;
            env[static_cast<std::size_t>(i)] += peak * (t < attack ? t / attack : std::exp(-(t - attack) / decay));
        }
        start += (shape.burstGapMs[0] + (shape.burstGapMs[1] - shape.burstGapMs[0]) * gapPlace) * 0.001 * kRate;
        peakPlace = std::fmod(peakPlace + 0.6180339887498949, 1.0);
        gapPlace = std::fmod(gapPlace + 0.4142135623730950, 1.0);
    }
    return env;
}

// K-weighted power of both channels summed over samples from..from + count − 1 (filtered from 0).
double weightedPower(const std::vector<float>& l, const std::vector<float>& r, int from, int count)
{
    EqBiquad shelf, rlb;
    kWeighting(kRate, shelf, rlb);
    double sum = 0.0;
    for (const std::vector<float>* ch : { &l, &r })
    {
        BiquadState s1, s2;
        for (int i = 0; i < from + count; ++i)
        {
            const double y = ravelstrike::biquadProcessUnflushed(
                rlb, s2, ravelstrike::biquadProcessUnflushed(shelf, s1, (*ch)[static_cast<std::size_t>(i)]));
            if (i >= from)
                sum += y * y;
        }
    }
    return sum;
}

} // namespace

void kWeighting(double rate, EqBiquad& shelf, EqBiquad& rlb)
{
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(kPi * f0 / rate), vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
              2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    rlb = highPass(38.13547087602444, 0.5003270373238773, rate);
}

bool offAtCeiling(int type, int character, double driveDb, double ceilingDb)
{
    const double* row = ravelstrike::leveltables::kTableOff[type][character];
    for (int k = 0; k + 1 < 9; ++k)
        if (driveDb >= 6.0 * k && driveDb <= 6.0 * (k + 1) && std::max(row[k], row[k + 1]) >= ceilingDb - 1e-9)
            return true;
    return false;
}

EngineSettings settingsFor(int type, int character, double driveDb, bool autoLevel)
{
    EngineSettings s;
    s.type = type;
    s.character = character;
    s.drive = static_cast<float>(driveDb);
    s.autoLevel = autoLevel;
    s.limit = false;
    return s;
}

Signal makeSignal(const ProgrammeShape& shape, int settle, int measure)
{
    const int n = settle + measure + DriveEngine::kLatency;
    Random random { shape.seed * 0x9E3779B97F4A7C15ull + 0xD1B54A32D192ED03ull };
    for (int i = 0; i < 8; ++i)
        random.uniform();
    const std::vector<double> env = burstEnvelope(shape, n, random);
    const EqBiquad hp = shape.highPassHz > 0.0 ? highPass(shape.highPassHz, std::sqrt(0.5), kRate) : EqBiquad {};
    const double fall = shape.fallHz > 0.0 ? 1.0 - std::exp(-2.0 * kPi * shape.fallHz / kRate) : 1.0;
    const double shared = std::sqrt(shape.sharedNoise), own = std::sqrt(1.0 - shape.sharedNoise);

    std::vector<double> v[2] = { std::vector<double>(static_cast<std::size_t>(n)), std::vector<double>(static_cast<std::size_t>(n)) };
    Pink pink[2];
    BiquadState hpState[2];
    double pole[2][2] = {};
    for (int i = 0; i < n; ++i)
    {
        const double common = random.white();
        for (int ch = 0; ch < 2; ++ch)
        {
            double x = pink[ch].next(shared * common + own * random.white());
            x = ravelstrike::biquadProcessUnflushed(hp, hpState[ch], x);
            for (int k = 0; k < shape.fallOrder; ++k)
                x = pole[ch][k] += fall * (x - pole[ch][k]);
            v[ch][static_cast<std::size_t>(i)] = x * env[static_cast<std::size_t>(i)];
        }
    }
    double power = 0.0;
    for (const auto& ch : v)
        for (int i = settle; i < settle + measure; ++i)
            power += ch[static_cast<std::size_t>(i)] * ch[static_cast<std::size_t>(i)];
    const double gain = std::pow(10.0, shape.rmsDb / 20.0) / std::sqrt(power / (2.0 * measure));

    Signal s;
    s.settle = settle;
    s.measure = measure;
    s.l.resize(static_cast<std::size_t>(n));
    s.r.resize(static_cast<std::size_t>(n));
    double peak = 0.0, measured = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<std::size_t>(i);
        s.l[k] = static_cast<float>(v[0][k] * gain);
        s.r[k] = static_cast<float>(v[1][k] * gain);
        if (i >= settle && i < settle + measure)
        {
            peak = std::max({ peak, std::fabs(double(s.l[k])), std::fabs(double(s.r[k])) });
            measured += double(s.l[k]) * s.l[k] + double(s.r[k]) * s.r[k];
        }
    }
    s.crestDb = 20.0 * std::log10(peak / std::sqrt(measured / (2.0 * measure)));
    s.inputPower = weightedPower(s.l, s.r, settle, measure);
    return s;
}

// The calibration signal: pink noise with a one-pole fall above 1 kHz and a 30 Hz high-pass, in
// bursts (crest factor 16 dB, music's), at −19.5 dBFS RMS. Chosen by how closely the reference rows
// hold on it (calibrate_levels --survey; RMS of their errors over all their pairs and drives, 3 dB
// steps): bursts with the fall at 1 kHz 2.0 dB (−21 dBFS 2.3, −18 dBFS 2.4; the fall at 500 Hz 1.9,
// at 2 kHz 2.2), a steady level with the same fall 2.2, plain pink 3.6 to 5.4 at any level. The
// 500 Hz fall scores within the spread of one realisation of 1 kHz and is darker than music.
ProgrammeShape calibrationShape()
{
    ProgrammeShape p;
    p.seed = 18;
    p.rmsDb = -19.5;
    return p;
}

// The check signal: another seed, a two-pole fall above 2 kHz and a 40 Hz high-pass, bursts
// closer together, shorter and over a lower floor, less noise shared between the channels.
ProgrammeShape checkShape()
{
    ProgrammeShape p = calibrationShape();
    p.seed = 0xC0FFEE;
    p.highPassHz = 40.0;
    p.fallHz = 2000.0;
    p.fallOrder = 2;
    p.burstGapMs[0] = 70.0;
    p.burstGapMs[1] = 260.0;
    p.burstDecayMs = 110.0;
    p.burstSpreadDb = 12.0;
    p.floorDb = -14.0;
    p.sharedNoise = 0.5;
    return p;
}

const Signal& calibrationSignal()
{
    static const Signal s = makeSignal(calibrationShape(), kSettle, kMeasure);
    return s;
}

const Signal& checkSignal()
{
    static const Signal s = makeSignal(checkShape(), kSettle, kMeasure);
    return s;
}

Level heardLevel(const Signal& in, const std::vector<float>& l, const std::vector<float>& r, int delay)
{
    Level level;
    for (int i = in.settle + delay; i < in.settle + delay + in.measure; ++i)
        level.peak = std::max({ level.peak, std::fabs(l[static_cast<std::size_t>(i)]), std::fabs(r[static_cast<std::size_t>(i)]) });
    level.db = 10.0 * std::log10(std::max(weightedPower(l, r, in.settle + delay, in.measure), 1e-30) / in.inputPower);
    return level;
}

double compensationDb(DriveChain& chain, double driveDb)
{
    const double stage = chain.mainLane != nullptr ? chain.mainLane->levelAtDrive(driveDb)
                                                   : chain.stages[static_cast<std::size_t>(chain.stageType)]->levelAtDrive(driveDb);
    return stage + chain.correctionAt(driveDb);
}

Meter::Meter() : engine_(std::make_unique<DriveEngine>()) {}

Level Meter::engine(const Signal& signal, const EngineSettings& settings)
{
    engine_->prepare(kRate, 512, settings);
    l_ = signal.l;
    r_ = signal.r;
    const int n = signal.length();
    for (int pos = 0; pos < n; pos += 512)
        engine_->processInGridPieces(l_.data() + pos, r_.data() + pos, std::min(512, n - pos), settings, nullptr);
    return heardLevel(signal, l_, r_, DriveEngine::kLatency);
}

Level Meter::chain(const Signal& signal, const EngineSettings& settings, const double* correctionDb, double* natural)
{
    engine_->prepare(kRate, 512, settings);
    DriveChain& chain = engine_->chains[static_cast<std::size_t>(engine_->activeChain)];
    if (correctionDb != nullptr)
    {
        chain.levelCorrectionDb = *correctionDb;
        chain.levelCorrectionTargetGain = std::pow(10.0, *correctionDb / 20.0);
    }
    chain.reset();
    l_ = signal.l;
    r_ = signal.r;
    const int n = signal.length();
    for (int pos = 0; pos < n; pos += DriveEngine::kGrid)
        chain.process(l_.data() + pos, r_.data() + pos, std::min(DriveEngine::kGrid, n - pos));
    const Level level = heardLevel(signal, l_, r_, 0);
    if (natural != nullptr)
        *natural = level.db - chain.levelCorrectionDb - compensationDb(chain, chain.driveTargetDb);
    return level;
}

int defaultThreads()
{
    return static_cast<int>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
}

void runOnThreads(int count, int threads, void (*body)(void*, Meter&, int), void* context)
{
    {
        // The first preparation builds the stages' shared characterisation; do it once, here.
        Meter warm;
        warm.engine(calibrationSignal(), settingsFor(0, 1, 0.0, true));
    }
    std::atomic<int> next { 0 };
    std::vector<std::thread> workers;
    for (int w = 0; w < std::max(1, std::min(threads, count)); ++w)
        workers.emplace_back([&] {
            Meter m;
            for (int i; (i = next.fetch_add(1)) < count;)
                body(context, m, i);
        });
    for (auto& w : workers)
        w.join();
}

} // namespace levelmeasure
