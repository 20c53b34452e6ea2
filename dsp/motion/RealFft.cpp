// Radix-2 FFT of the even/odd-packed real frame, then the split into the real spectrum.
#include "motion/RealFft.h"

#include <cmath>

namespace ravelstrike {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

bool RealFft::prepare(int n)
{
    if (n < 4 || (n & (n - 1)) != 0)
        return false;
    size_ = n;
    half_ = n / 2;
    bits_ = 0;
    while ((1 << bits_) < half_)
        ++bits_;

    twiddles_.resize(static_cast<size_t>(n / 4));
    for (int k = 0; k < n / 4; ++k)
        twiddles_[static_cast<size_t>(k)] = std::polar(1.0, -2.0 * kPi * k / half_);
    splitTwiddles_.resize(static_cast<size_t>(half_ + 1));
    for (int k = 0; k <= half_; ++k)
        splitTwiddles_[static_cast<size_t>(k)] = std::polar(1.0, -2.0 * kPi * k / n);
    work_.assign(static_cast<size_t>(half_), {});
    bitReverse_.resize(static_cast<size_t>(half_));
    for (int i = 0; i < half_; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits_; ++b)
            r |= ((i >> b) & 1) << (bits_ - 1 - b);
        bitReverse_[static_cast<size_t>(i)] = r;
    }
    return true;
}

void RealFft::powerSpectrum(const double* x, double* out) noexcept
{
    if (size_ == 0)
        return;
    const int m = half_;
    std::complex<double>* z = work_.data();
    for (int i = 0; i < m; ++i)
    {
        const int r = bitReverse_[static_cast<size_t>(i)];
        z[r] = { x[2 * i], x[2 * i + 1] };
    }
    for (int span = 2; span <= m; span <<= 1)
    {
        const int halfSpan = span / 2;
        const int stride = m / span;
        for (int start = 0; start < m; start += span)
        {
            for (int j = 0; j < halfSpan; ++j)
            {
                const std::complex<double> w = twiddles_[static_cast<size_t>(j * stride)];
                const std::complex<double> a = z[start + j];
                const std::complex<double> b = z[start + j + halfSpan];
                // Written out: std::complex multiplication checks for NaN on every product.
                const double br = b.real() * w.real() - b.imag() * w.imag();
                const double bi = b.real() * w.imag() + b.imag() * w.real();
                z[start + j] = { a.real() + br, a.imag() + bi };
                z[start + j + halfSpan] = { a.real() - br, a.imag() - bi };
            }
        }
    }
    for (int k = 0; k <= m; ++k)
    {
        const std::complex<double> zk = z[k % m];
        const std::complex<double> zc = std::conj(z[(m - k) % m]);
        const double er = 0.5 * (zk.real() + zc.real()), ei = 0.5 * (zk.imag() + zc.imag());
        // (Z[k] − Z*[M−k]) times −i/2, then times the split twiddle.
        const double dr = 0.5 * (zk.imag() - zc.imag()), di = -0.5 * (zk.real() - zc.real());
        const std::complex<double> w = splitTwiddles_[static_cast<size_t>(k)];
        const double xr = er + dr * w.real() - di * w.imag();
        const double xi = ei + dr * w.imag() + di * w.real();
        out[k] = xr * xr + xi * xi;
    }
}

} // namespace ravelstrike
