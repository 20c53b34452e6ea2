// Cost of the whole drive engine: one second of stereo 48 kHz programme (pink noise at −18 dBFS
// with a drum-like transient track) for every type at every character with four placed targets
// and oversampling on, with one chain running and with two (a switch warming up), each pass timed
// right after a pass of a plain four-times oversampled tanh waveshaper so that every ratio comes
// from the same passes; silence (after two seconds of it) and an all-NaN input beside programme
// the same way; and the cost of preparing an engine: the first of the process, a second instance,
// a re-prepare. Prints a table per type and character and marks every case over its goal.
#include "BenchAudio.h"

#include "engine/DriveEngine.h"
#include "engine/HalfbandOversampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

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

// Goals, as ratios measured in the same passes.
constexpr double kGoalRatio = 1.9;        // a case against the reference
constexpr double kGoalMedianRatio = 1.5;  // the median case against the reference
constexpr double kGoalTwoChains = 3.8;    // a case with two chains against the reference
constexpr double kGoalQuiet = 1.1;        // silence or NaN input against programme
constexpr double kGoalFirstPrepareMs = 150.0;
constexpr double kGoalSecondPrepareMs = 20.0;
constexpr int kPasses = 9;                // passes per case (odd: the median is one pass's ratio)

enum class Input { programme, silence, nan };

// CPU time of this thread in ms: what a pass costs, whatever else the machine runs.
double threadMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 != 0 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

void fill(std::vector<float>& l, std::vector<float>& r, Input input)
{
    const Programme& p = programme();
    if (input == Input::programme)
    {
        l = p.l;
        r = p.r;
        return;
    }
    const float v = input == Input::silence ? 0.0f : std::numeric_limits<float>::quiet_NaN();
    l.assign(kSamples, v);
    r.assign(kSamples, v);
}

// One second through the engine in host blocks; while `twoChains`, every block restarts the
// warm-up's count so the idle chain keeps running with the next character.
void runSecond(ravelstrike::DriveEngine& e, const ravelstrike::EngineSettings& s, std::vector<float>& l,
               std::vector<float>& r, bool twoChains, Input input = Input::programme)
{
    fill(l, r, input);
    for (int pos = 0; pos < kSamples; pos += kBlock)
    {
        if (twoChains)
            e.warmSamples = 0;
        e.processInGridPieces(l.data() + pos, r.data() + pos, std::min(kBlock, kSamples - pos), s, nullptr);
    }
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
}

// The plain reference: tanh of the input at four times the rate through the same halfband
// oversamplers, double precision, per channel.
struct Reference
{
    std::array<ravelstrike::HalfbandOversampler, 2> os;
    std::vector<float> l, r;

    Reference()
    {
        for (auto& o : os)
            o.design();
    }

    void runSecond()
    {
        const Programme& p = programme();
        const double gain = std::pow(10.0, 18.0 / 20.0);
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
};

// What a case measured: per pass its time and the time of the pass it is compared with.
struct Measured
{
    std::vector<double> caseMs, baseMs;
    double ms() const { return median(caseMs); }
    double ratio() const
    {
        std::vector<double> q;
        for (std::size_t i = 0; i < caseMs.size() && i < baseMs.size(); ++i)
            q.push_back(baseMs[i] > 0.0 ? caseMs[i] / baseMs[i] : 0.0);
        return median(q);
    }
};
std::map<std::string, Measured> measured;

std::unique_ptr<ravelstrike::DriveEngine> preparedEngine(int type, int character)
{
    auto e = std::make_unique<ravelstrike::DriveEngine>();
    e->prepare(kRate, kBlock, settingsFor(type, character));
    return e;
}

// Each iteration times one pass of `base`, then one of `timed` (each one second of audio), and keeps
// both for the table; the counter is the median of the per-pass ratios.
template <typename Base, typename Timed>
void timePasses(benchmark::State& state, const std::string& name, const char* counter, Base&& base, Timed&& timed)
{
    Measured m;
    for (auto _ : state)
    {
        const double t0 = threadMs();
        base();
        const double t1 = threadMs();
        timed();
        const double t2 = threadMs();
        m.baseMs.push_back(t1 - t0);
        m.caseMs.push_back(t2 - t1);
        state.SetIterationTime(1e-3 * (t2 - t1));
    }
    state.counters[counter] = m.ratio();
    measured[name] = m;
    bench::reportPerSecondOfAudio(state, kSamples, kRate);
}

// Each iteration: one second of the reference, then one second of the engine; the ratio is the
// median of the per-pass ratios.
void BM_Engine(benchmark::State& state, std::string name, int type, int character, bool twoChains)
{
    Reference reference;
    auto e = preparedEngine(type, character);
    const ravelstrike::EngineSettings run = twoChains ? settingsFor(type, (character + 1) % 3) : settingsFor(type, character);
    std::vector<float> l, r;
    runSecond(*e, run, l, r, twoChains); // steady state: glides settled, any switch under way begun
    if (twoChains && !e->warming)
        state.SkipWithError("no warm-up running");
    reference.runSecond();
    timePasses(state, name, "x_ref", [&] { reference.runSecond(); }, [&] { runSecond(*e, run, l, r, twoChains); });
}

// Each iteration: one second of programme through one engine, then one second of silence (or of
// NaN) through another of the same settings that has had a second of programme and two seconds of
// silence before; the ratio is quiet against programme, per pass.
void BM_Quiet(benchmark::State& state, std::string name, int type, int character, Input input)
{
    const ravelstrike::EngineSettings s = settingsFor(type, character);
    auto loud = preparedEngine(type, character);
    auto quiet = preparedEngine(type, character);
    std::vector<float> l, r;
    runSecond(*loud, s, l, r, false);
    runSecond(*quiet, s, l, r, false);
    for (int i = 0; i < 2; ++i)
        runSecond(*quiet, s, l, r, false, Input::silence);
    timePasses(state, name, "x_programme", [&] { runSecond(*loud, s, l, r, false); },
               [&] { runSecond(*quiet, s, l, r, false, input); });
}

// A second instance in the process: construction and preparation, the destruction of the one
// before left out. This and the re-prepare below count this thread's CPU time, as the passes do,
// so that load on a shared machine leaves them alone.
void BM_PrepareSecond(benchmark::State& state)
{
    const ravelstrike::EngineSettings s = settingsFor(0, 1);
    std::unique_ptr<ravelstrike::DriveEngine> previous = preparedEngine(0, 1);
    for (auto _ : state)
    {
        const double t0 = threadMs();
        auto e = std::make_unique<ravelstrike::DriveEngine>();
        e->prepare(kRate, kBlock, s);
        benchmark::DoNotOptimize(e->ringMask);
        state.SetIterationTime(1e-3 * (threadMs() - t0));
        previous = std::move(e);
    }
}

void BM_PrepareWarm(benchmark::State& state)
{
    const ravelstrike::EngineSettings s = settingsFor(0, 1);
    auto e = preparedEngine(0, 1);
    for (auto _ : state)
    {
        const double t0 = threadMs();
        e->prepare(kRate, kBlock, s);
        benchmark::DoNotOptimize(e->ringMask);
        state.SetIterationTime(1e-3 * (threadMs() - t0));
    }
}

std::string caseName(const char* kind, int type, int character)
{
    return std::string(kind) + "/" + kTypeNames[type] + "/" + kCharacterNames[character];
}

const Measured* find(const std::string& name)
{
    const auto it = measured.find(name);
    return it == measured.end() ? nullptr : &it->second;
}

// Keeps the prepare runs' times for the summary.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> ms;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                ms[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The very first preparation of the process also measures every stage type once.
    const double t0 = threadMs();
    preparedEngine(0, 1).reset();
    const double firstMs = threadMs() - t0;

    const auto unit = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kPasses);
    };
    for (int type = 0; type < 19; ++type)
        for (int character = 0; character < 3; ++character)
        {
            for (bool two : { false, true })
            {
                const std::string name = caseName(two ? "Engine2" : "Engine", type, character);
                unit(benchmark::RegisterBenchmark(name.c_str(), BM_Engine, name, type, character, two));
            }
            for (Input input : { Input::silence, Input::nan })
            {
                const std::string name = caseName(input == Input::silence ? "Silence" : "NaN", type, character);
                unit(benchmark::RegisterBenchmark(name.c_str(), BM_Quiet, name, type, character, input));
            }
        }
    benchmark::RegisterBenchmark("PrepareSecond", BM_PrepareSecond)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("PrepareWarm", BM_PrepareWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nCPU per second of stereo 48 kHz audio, four targets, oversampling on; x ref is the median of the\n"
                "per-pass ratios to the reference timed in the same passes (goal %.1f, two chains %.1f); silence and\n"
                "NaN are against programme in the same passes (goal %.1f)\n",
                kGoalRatio, kGoalTwoChains, kGoalQuiet);
    std::printf("%-8s %-7s %8s %6s %6s %9s %6s %8s %6s\n", "type", "char", "ms/s", "x RT", "x ref", "2ch ms/s",
                "x ref", "silence", "NaN");
    std::vector<double> ratios;
    std::string heaviest, lightest;
    double heaviestRatio = 0.0, lightestRatio = 1e9;
    std::vector<double> referencePasses;
    int over = 0;
    for (int type = 0; type < 19; ++type)
        for (int character = 0; character < 3; ++character)
        {
            const Measured* one = find(caseName("Engine", type, character));
            if (one == nullptr)
                continue;
            const Measured* two = find(caseName("Engine2", type, character));
            const Measured* silence = find(caseName("Silence", type, character));
            const Measured* nan = find(caseName("NaN", type, character));
            const double a = one->ms(), q = one->ratio();
            referencePasses.insert(referencePasses.end(), one->baseMs.begin(), one->baseMs.end());
            const double q2 = two != nullptr ? two->ratio() : 0.0;
            const double qs = silence != nullptr ? silence->ratio() : 0.0;
            const double qn = nan != nullptr ? nan->ratio() : 0.0;
            ratios.push_back(q);
            const std::string label = std::string(kTypeNames[type]) + " " + kCharacterNames[character];
            if (q > heaviestRatio)
                heaviestRatio = q, heaviest = label;
            if (q < lightestRatio)
                lightestRatio = q, lightest = label;
            std::string misses;
            if (q > kGoalRatio)
                misses += " ratio";
            if (q2 > kGoalTwoChains)
                misses += " two-chains";
            if (qs > kGoalQuiet)
                misses += " silence";
            if (qn > kGoalQuiet)
                misses += " NaN";
            over += misses.empty() ? 0 : 1;
            std::printf("%-8s %-7s %8.2f %6.0f %6.2f %9.2f %6.2f %8.2f %6.2f%s%s\n", kTypeNames[type],
                        kCharacterNames[character], a, 1000.0 / a, q, two != nullptr ? two->ms() : 0.0, q2, qs, qn,
                        misses.empty() ? "" : "  OVER:", misses.c_str());
        }
    if (!ratios.empty())
    {
        const double med = median(ratios);
        std::printf("median x ref %.2f (goal %.1f)%s; heaviest %s %.2f; lightest %s %.2f; %d case(s) over a goal\n", med,
                    kGoalMedianRatio, med > kGoalMedianRatio ? "  OVER" : "", heaviest.c_str(), heaviestRatio,
                    lightest.c_str(), lightestRatio, over);
        const double refMs = median(referencePasses);
        std::printf("reference tanh 4x: median pass %.2f ms/s (%.0f x RT)\n", refMs, refMs > 0.0 ? 1000.0 / refMs : 0.0);
    }
    std::printf("first prepare of the process: %.1f ms (goal %.0f)%s\n", firstMs, kGoalFirstPrepareMs,
                firstMs > kGoalFirstPrepareMs ? "  OVER" : "");
    if (reporter.ms.count("PrepareSecond"))
        std::printf("second instance prepare: %.1f ms (goal %.0f)%s; re-prepare of the same engine: %.1f ms\n",
                    reporter.ms["PrepareSecond"], kGoalSecondPrepareMs,
                    reporter.ms["PrepareSecond"] > kGoalSecondPrepareMs ? "  OVER" : "",
                    reporter.ms.count("PrepareWarm") ? reporter.ms["PrepareWarm"] : 0.0);
    benchmark::Shutdown();
    return 0;
}
