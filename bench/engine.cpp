// Cost of the whole drive engine: one second of stereo 48 kHz programme (pink noise at −18 dBFS
// with a drum-like transient track) for every type at every character with four placed targets
// and oversampling on, with one chain running and with two (a switch warming up), beside a plain
// four-times oversampled tanh waveshaper; and the cost of preparing an engine, cold and warm.
// Prints a table per type and character after the benchmark lines.
#include "BenchAudio.h"
#include "BenchTable.h"

#include "engine/DriveEngine.h"
#include "engine/HalfbandOversampler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kSamples = 48000;
constexpr int kBlock = 512;
const char* const kTypeNames[19] = { "WARM", "HOT", "FUZZ", "PUNCH", "FOLD", "DIODE", "CRUSH",
                                     "BLOWN", "OCTAVE", "CLEAN", "CHIME", "STACK", "LEAD", "SMASH",
                                     "SMEAR", "CHOKE", "GHOST", "SWARM", "QUAKE" };
const char* const kCharacterNames[3] = { "GENTLE", "NORMAL", "BRUTAL" };

struct Programme
{
    std::vector<float> l, r;
};

// Pink noise (a three-pole filtered white noise) scaled to −18 dBFS RMS per channel, plus a kick
// every 500 ms and a snare-like burst between them.
const Programme& programme()
{
    static const Programme p = [] {
        Programme q;
        q.l.resize(kSamples);
        q.r.resize(kSamples);
        std::uint32_t seed = 0x2545F491u;
        const auto white = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        };
        for (std::vector<float>* ch : { &q.l, &q.r })
        {
            double b0 = 0, b1 = 0, b2 = 0, sum = 0;
            std::vector<double> x(kSamples);
            for (int i = 0; i < kSamples; ++i)
            {
                const double w = white();
                b0 = 0.99765 * b0 + w * 0.0990460;
                b1 = 0.96300 * b1 + w * 0.2965164;
                b2 = 0.57000 * b2 + w * 1.0526913;
                x[static_cast<std::size_t>(i)] = b0 + b1 + b2 + w * 0.1848;
                sum += x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)];
            }
            const double scale = std::pow(10.0, -18.0 / 20.0) / std::sqrt(sum / kSamples);
            for (int i = 0; i < kSamples; ++i)
                (*ch)[static_cast<std::size_t>(i)] = static_cast<float>(x[static_cast<std::size_t>(i)] * scale);
        }
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < kSamples; ++i)
        {
            const double t = static_cast<double>(i % 24000) / kRate; // kick every 500 ms
            const double phase = 2.0 * pi * (50.0 * t + 60.0 * 0.03 * (1.0 - std::exp(-t / 0.03)));
            double drum = 0.5 * std::exp(-t / 0.12) * std::sin(phase);
            const double ts = static_cast<double>((i + 12000) % 24000) / kRate; // snare between
            drum += 0.3 * std::exp(-ts / 0.04) * white();
            q.l[static_cast<std::size_t>(i)] += static_cast<float>(drum);
            q.r[static_cast<std::size_t>(i)] += static_cast<float>(drum);
        }
        return q;
    }();
    return p;
}

ravelstrike::EngineSettings settingsFor(int type, int character)
{
    ravelstrike::EngineSettings s;
    s.type = type;
    s.character = character;
    s.drive = 18.0f;
    s.oversample = 0;
    s.limit = true;
    s.targets[0] = { 150.0f, 1.5f, 9.0f, 0, 0, true, true, false };
    s.targets[1] = { 2500.0f, 1.0f, 9.0f, 0, 0, true, true, false };
    s.targets[2] = { 600.0f, 1.0f, -9.0f, 0, 0, true, true, false };
    s.targets[3] = { 8000.0f, 2.0f, -9.0f, 0, 0, true, true, false };
    return s;
}

// One second through the engine in host blocks; while `twoChains`, every block restarts the
// warm-up's count so the idle chain keeps running with the next character.
void runSecond(ravelstrike::DriveEngine& e, const ravelstrike::EngineSettings& s, std::vector<float>& l,
               std::vector<float>& r, bool twoChains)
{
    const Programme& p = programme();
    l = p.l;
    r = p.r;
    for (int pos = 0; pos < kSamples; pos += kBlock)
    {
        if (twoChains)
            e.warmSamples = 0;
        e.processInGridPieces(l.data() + pos, r.data() + pos, std::min(kBlock, kSamples - pos), s, nullptr);
    }
}

void BM_Engine(benchmark::State& state, int type, int character, bool twoChains)
{
    auto e = std::make_unique<ravelstrike::DriveEngine>();
    const ravelstrike::EngineSettings s = settingsFor(type, character);
    e->prepare(kRate, kBlock, s);
    const ravelstrike::EngineSettings run = twoChains ? settingsFor(type, (character + 1) % 3) : s;
    std::vector<float> l, r;
    runSecond(*e, run, l, r, twoChains); // steady state: glides settled, any switch under way begun
    if (twoChains && !e->warming)
        state.SkipWithError("no warm-up running");
    for (auto _ : state)
    {
        runSecond(*e, run, l, r, twoChains);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    bench::reportPerSecondOfAudio(state, kSamples, kRate);
}

// The plain reference: tanh of the input at four times the rate through the same halfband
// oversamplers, double precision, per channel.
void BM_ReferenceTanh4x(benchmark::State& state)
{
    std::array<ravelstrike::HalfbandOversampler, 2> os;
    for (auto& o : os)
        o.design();
    const Programme& p = programme();
    std::vector<float> l, r;
    const double gain = std::pow(10.0, 18.0 / 20.0);
    for (auto _ : state)
    {
        l = p.l;
        r = p.r;
        for (auto [ch, o] : { std::pair { &l, &os[0] }, std::pair { &r, &os[1] } })
            for (float& x : *ch)
            {
                double sub[4];
                o->upsample(x * gain, sub);
                for (double& v : sub)
                    v = std::tanh(v);
                x = static_cast<float>(o->downsample(sub));
            }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    }
    bench::reportPerSecondOfAudio(state, kSamples, kRate);
}

void BM_PrepareCold(benchmark::State& state)
{
    const ravelstrike::EngineSettings s = settingsFor(0, 1);
    for (auto _ : state)
    {
        auto e = std::make_unique<ravelstrike::DriveEngine>();
        e->prepare(kRate, kBlock, s);
        benchmark::DoNotOptimize(e->ringMask);
    }
}

void BM_PrepareWarm(benchmark::State& state)
{
    const ravelstrike::EngineSettings s = settingsFor(0, 1);
    auto e = std::make_unique<ravelstrike::DriveEngine>();
    e->prepare(kRate, kBlock, s);
    for (auto _ : state)
    {
        e->prepare(kRate, kBlock, s);
        benchmark::DoNotOptimize(e->ringMask);
    }
}

std::string engineName(int type, int character, bool two)
{
    return std::string(two ? "Engine2/" : "Engine/") + kTypeNames[type] + "/" + kCharacterNames[character];
}

} // namespace

int main(int argc, char** argv)
{
    // The very first preparation of the process also measures every stage type once.
    const auto t0 = std::chrono::steady_clock::now();
    {
        auto e = std::make_unique<ravelstrike::DriveEngine>();
        e->prepare(kRate, kBlock, settingsFor(0, 1));
    }
    const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

    benchmark::RegisterBenchmark("ReferenceTanh4x", BM_ReferenceTanh4x)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    for (int type = 0; type < 19; ++type)
        for (int character = 0; character < 3; ++character)
            for (bool two : { false, true })
                benchmark::RegisterBenchmark(engineName(type, character, two).c_str(), BM_Engine, type, character, two)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.2);
    benchmark::RegisterBenchmark("PrepareCold", BM_PrepareCold)->Unit(benchmark::kMillisecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("PrepareWarm", BM_PrepareWarm)->Unit(benchmark::kMillisecond)->MinTime(0.5);

    benchmark::Initialize(&argc, argv);
    bench::TableReporter reporter; // times in ms per second of audio
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double ref = reporter.timeOf("ReferenceTanh4x");
    std::printf("\nCPU per second of stereo 48 kHz audio, four targets, oversampling on (limit: 20 ms, 40 ms with two chains)\n");
    std::printf("%-8s %-7s %10s %8s %8s %12s %8s\n", "type", "char", "ms/s", "x RT", "x ref", "2 chains ms", "x RT");
    for (int type = 0; type < 19; ++type)
        for (int character = 0; character < 3; ++character)
        {
            const std::string one = engineName(type, character, false), two = engineName(type, character, true);
            if (!reporter.cpuTime.count(one))
                continue;
            const double a = reporter.timeOf(one);
            const double b = reporter.timeOf(two);
            std::printf("%-8s %-7s %10.2f %8.0f %8.1f %12.2f %8.0f%s\n", kTypeNames[type], kCharacterNames[character], a,
                        1000.0 / a, ref > 0.0 ? a / ref : 0.0, b, b > 0.0 ? 1000.0 / b : 0.0,
                        (a > 20.0 || b > 40.0) ? "  MISSES" : "");
        }
    if (ref > 0.0)
        std::printf("reference tanh 4x: %.2f ms/s (%.0f x RT)\n", ref, 1000.0 / ref);
    std::printf("first prepare of the process (stage characterisation included): %.1f ms\n", firstMs);
    if (reporter.cpuTime.count("PrepareCold"))
        std::printf("prepare cold (new engine): %.1f ms, warm (same engine again): %.1f ms\n", reporter.timeOf("PrepareCold"),
                    reporter.timeOf("PrepareWarm"));
    benchmark::Shutdown();
    return 0;
}
