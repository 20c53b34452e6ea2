// The input spectrum's transforms and columns; see SpectrumColumns.h.
#include "editor/SpectrumColumns.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The field's frequency axis: the frequency at dot x (20 Hz at x 14, 76 dots per decade).
double fieldFrequency(double x) noexcept
{
    return 20.0 * std::pow(10.0, (x - 14.0) * 3.0 / 228.0);
}

// i mod n in 0..n − 1 for any sign of i (n > 0).
std::int64_t ringIndex(std::int64_t i, std::int64_t n) noexcept
{
    const std::int64_t r = i % n;
    return r < 0 ? r + n : r;
}

// The largest magnitude of one column's band of a transform, as the column reads it.
double columnValue(const WindowedTransform& t, double sampleRate, double x) noexcept
{
    const int half = t.size / 2;
    const double bw = sampleRate / t.size;
    const double lo = std::ceil(fieldFrequency(x - 8.0) / bw);
    const double hi = std::floor(fieldFrequency(x + 8.0) / bw);
    if (hi < lo)
    {
        // A band narrower than a bin reads the bin nearest its centre.
        const double nearest = std::clamp(std::round(fieldFrequency(x) / bw), 0.0, static_cast<double>(half));
        return t.magnitudes[static_cast<std::size_t>(nearest)];
    }
    const double first = std::max(lo, 0.0), last = std::min(hi, static_cast<double>(half));
    double value = 0.0;
    for (double k = first; k <= last; k += 1.0)
        value = std::max(value, t.magnitudes[static_cast<std::size_t>(k)]);
    return value;
}

} // namespace

WindowedTransform::WindowedTransform(int n)
    : size(n), window(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(n)), power(static_cast<std::size_t>(n / 2 + 1)),
      magnitudes(static_cast<std::size_t>(n / 2 + 1))
{
    fft.prepare(n);
    for (int i = 0; i < n; ++i)
        window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * i / n));
}

void windowedMagnitudes(const float* history, int historyWrite, WindowedTransform& t) noexcept
{
    const int n = t.size;
    for (int i = 0; i < n; ++i)
    {
        const float v = history[ringIndex(static_cast<std::int64_t>(historyWrite) - n + i, kScopeHistorySize)];
        t.work[static_cast<std::size_t>(i)] = std::isfinite(v) ? static_cast<double>(v) * t.window[static_cast<std::size_t>(i)] : 0.0;
    }
    t.fft.powerSpectrum(t.work.data(), t.power.data());
    const double scale = 2.0 / n;
    for (std::size_t k = 0; k < t.magnitudes.size(); ++k)
        t.magnitudes[k] = std::sqrt(t.power[k]) * scale;
}

std::array<double, kSpectrumColumnCount> spectrumColumnLevels(const WindowedTransform& longT, const WindowedTransform& shortT,
                                                              double sampleRate) noexcept
{
    std::array<double, kSpectrumColumnCount> levels {};
    for (int j = 0; j < kSpectrumColumnCount; ++j)
    {
        const double x = 20.0 + 16.0 * j;
        const double fc = fieldFrequency(x);
        const double value = columnValue(fc < 400.0 ? longT : shortT, sampleRate, x);
        levels[static_cast<std::size_t>(j)] = 20.0 * std::log10(value + 1e-9) + 1.5 * std::log2(fc / 1000.0);
    }
    return levels;
}

void moveSpectrumColumns(const std::array<double, kSpectrumColumnCount>& levelsDb, std::array<float, kSpectrumColumnCount>& columns) noexcept
{
    double top = -200.0;
    for (const double level : levelsDb)
        top = std::max(top, level);
    for (std::size_t j = 0; j < columns.size(); ++j)
    {
        double target = 0.0;
        if (top >= -90.0)
        {
            const double t = std::clamp((levelsDb[j] - (top - 30.0)) / 30.0, 0.0, 1.0);
            // A level that is not a number (an overflowed transform) shows nothing rather than
            // leaving the column stuck.
            target = std::isfinite(t) ? t * t : 0.0;
        }
        double c = columns[j];
        c += (target - c) * (target > c ? 0.84 : 0.12);
        columns[j] = c < 0.004 ? 0.0f : static_cast<float>(c);
    }
}

ScopeSpectrum::ScopeSpectrum() : scopeHistory(kScopeHistorySize, 0.0f) {}

void ScopeSpectrum::poll(const ScopeRingView& view, double sampleRate, bool bypassed) noexcept
{
    std::uint32_t fresh = 0;
    float peak = 0.0f;
    if (view.ring != nullptr && view.written != nullptr && view.size > 0)
    {
        const std::uint32_t count = view.written->load(std::memory_order_acquire);
        if (!scopeSynced)
        {
            lastScopeCount = count;
            scopeSynced = true;
        }
        const std::uint32_t n = static_cast<std::uint32_t>(view.size);
        // Unsigned difference: a count that wrapped past 2^32 still gives the samples since.
        fresh = std::min(n, count - lastScopeCount);
        lastScopeCount = count;
        const std::int64_t w = count % n;
        // Only the newest history's worth can matter; older ones would be overwritten at once.
        const std::uint32_t taken = std::min<std::uint32_t>(fresh, kScopeHistorySize);
        for (std::uint32_t j = taken; j >= 1; --j)
        {
            float v = view.ring[ringIndex(w - static_cast<std::int64_t>(j), n)].load(std::memory_order_relaxed);
            if (!std::isfinite(v))
                v = 0.0f;
            peak = std::max(peak, std::abs(v));
            scopeHistory[static_cast<std::size_t>(historyWrite)] = v;
            historyWrite = (historyWrite + 1) % kScopeHistorySize;
        }
    }

    if (fresh > 0 && peak >= 3e-6f)
        silentPolls = 0;
    else if (silentPolls < 1000000)
        ++silentPolls;
    scopePeak = peak;
    scopeSamples = static_cast<int>(fresh);

    std::array<double, kSpectrumColumnCount> levels;
    levels.fill(-200.0);
    if (silentPolls <= 9 && !bypassed && std::isfinite(sampleRate) && sampleRate > 0.0)
    {
        windowedMagnitudes(scopeHistory.data(), historyWrite, longTransform);
        windowedMagnitudes(scopeHistory.data(), historyWrite, shortTransform);
        levels = spectrumColumnLevels(longTransform, shortTransform, sampleRate);
    }
    moveSpectrumColumns(levels, columnLevels);
}

} // namespace vantle
