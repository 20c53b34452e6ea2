// Reporting for the audio benchmarks: every benchmark states its cost per second of audio, so
// figures compare across block sizes and rates.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench
{
// Call once at the end of a benchmark that processed samplesPerIteration samples (per channel)
// at sampleRate in each iteration. Adds "audio_s/s" (seconds of audio processed per second of
// CPU: the real-time factor) and "cpu_us/audio_s" (CPU microseconds per second of audio).
inline void reportPerSecondOfAudio(benchmark::State& state, std::int64_t samplesPerIteration, double sampleRate)
{
    const double audioSeconds = double(state.iterations()) * double(samplesPerIteration) / sampleRate;
    state.counters["audio_s/s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_us/audio_s"] =
        benchmark::Counter(audioSeconds * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * samplesPerIteration);
}
} // namespace bench
