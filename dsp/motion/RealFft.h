// Power spectrum of a real frame through a half-size complex radix-2 FFT and the real split.
// The follow analysis owns one per frame size; all tables are sized in prepare.
#pragma once

#include <cstdint>
#include <vector>

namespace ravelstrike {

class RealFft
{
public:
    /// Sizes the tables for a power-of-two N ≥ 4; false (and unchanged) for any other N.
    /// Allocates unless N is the size already prepared (then it may run on the audio thread).
    bool prepare(int n);

    /// |X[k]|² of the N-point DFT of x[0..N−1], k = 0..N/2, times `scale` (1: unscaled), into
    /// out[0..N/2]. Audio thread; allocates nothing. Does nothing before a successful prepare.
    void powerSpectrum(const double* x, double* out, double scale = 1.0) noexcept;

    int size() const noexcept { return size_; } ///< N, 0 before prepare

private:
    int size_ = 0;
    int half_ = 0;
    int bits_ = 0;
    // Complex values are kept as separate real and imaginary parts: the butterflies then run
    // on plain doubles without packing and unpacking pairs.
    std::vector<double> twiddleRe_, twiddleIm_; // per butterfly size, e^(−2πij/size)
    std::vector<double> splitRe_, splitIm_;     // N/2 + 1 values e^(−2πik/N)
    std::vector<double> workRe_, workIm_;       // N/2
    std::vector<int32_t> bitReverse_;           // N/2
};

} // namespace ravelstrike
