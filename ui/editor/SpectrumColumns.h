// The input spectrum behind the field: the scope ring's new samples gathered into a history, two
// windowed transforms of its newest samples (8192 points below 400 Hz, 2048 above) and fifteen
// columns that rise fast and fall slowly, scaled to the loudest of them. Plain C++ so that it is
// tested and measured without an editor; every array is allocated once, when it is made.
#pragma once

#include "motion/RealFft.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vantle {

constexpr int kScopeHistorySize = 8192;  ///< samples of input the transforms read from
constexpr int kSpectrumColumnCount = 15; ///< columns at dot x 20 + 16j
constexpr int kLongTransform = 8192;     ///< points of the transform serving columns below 400 Hz
constexpr int kShortTransform = 2048;    ///< points of the transform serving the others

/// The audio thread's scope ring as the front end reads it: every value is loaded, never read
/// plainly. A null ring, a null count or a size of 0 or less gives no samples.
struct ScopeRingView
{
    const std::atomic<float>* ring = nullptr;          ///< mono pre-drive samples
    std::int32_t size = 0;                             ///< length of the ring
    const std::atomic<std::uint32_t>* written = nullptr; ///< samples written so far, wrapping at 2^32
};

/// One transform's fixed buffers: its FFT, its hann window and the magnitudes 2·|X[k]| / N it
/// leaves for k = 0..N/2.
struct WindowedTransform
{
    explicit WindowedTransform(int n);

    int size;                        ///< N
    ravelstrike::RealFft fft;
    std::vector<float> window;       ///< 0.5 − 0.5·cos(2πi / N), i = 0..N − 1
    std::vector<double> work;        ///< the windowed samples
    std::vector<double> power;       ///< |X[k]|²
    std::vector<double> magnitudes;  ///< 2·|X[k]| / N, k = 0..N/2
};

/// The newest t.size samples of history (kScopeHistorySize values, oldest at historyWrite)
/// windowed and transformed into t.magnitudes. A non-finite sample counts as 0. Allocates nothing.
void windowedMagnitudes(const float* history, int historyWrite, WindowedTransform& t) noexcept;

/// The fifteen column levels in dB (with a tilt of 1.5 dB per octave around 1 kHz) from the long
/// and the short transform's magnitudes at sampleRate (Hz, > 0): each column takes the largest
/// bin of its band, in the long transform when its centre lies below 400 Hz.
std::array<double, kSpectrumColumnCount> spectrumColumnLevels(const WindowedTransform& longT, const WindowedTransform& shortT,
                                                              double sampleRate) noexcept;

/// Moves columns (0..1) one frame toward the levels (dB): the loudest level at the top, levels
/// 30 dB or more below it at 0, all at 0 when the loudest is below −90 dB; a rise covers 0.84 of
/// the distance, a fall 0.12, and a column below 0.004 becomes 0.
void moveSpectrumColumns(const std::array<double, kSpectrumColumnCount>& levelsDb,
                         std::array<float, kSpectrumColumnCount>& columns) noexcept;

/// The editor's spectrum: the history, the transforms and the columns with the state between
/// polls. Message thread; poll allocates nothing.
class ScopeSpectrum
{
public:
    ScopeSpectrum();

    /// One frame: takes the ring's new samples (at most one ring's length, the count read with
    /// acquire first; the first poll only syncs), then computes the columns' levels unless the
    /// last ten polls or more brought no sound, the machine is bypassed or sampleRate is not a
    /// positive finite rate (the columns then fall away as for silence), and moves the columns.
    void poll(const ScopeRingView& view, double sampleRate, bool bypassed) noexcept;

    std::vector<float> scopeHistory;      ///< kScopeHistorySize samples, non-finite ones stored as 0
    int historyWrite = 0;                 ///< where the next sample goes, 0..8191
    std::uint32_t lastScopeCount = 0;     ///< the ring's count at the last poll
    bool scopeSynced = false;             ///< a poll has read the count
    int silentPolls = 0;                  ///< polls in a row without sound (≥ 3e-6) in new samples
    float scopePeak = 0.0f;               ///< the largest magnitude among the last poll's new samples
    int scopeSamples = 0;                 ///< new samples the last poll took
    std::array<float, kSpectrumColumnCount> columnLevels {}; ///< 0..1
    WindowedTransform longTransform { kLongTransform };
    WindowedTransform shortTransform { kShortTransform };
};

} // namespace vantle
