// Stage characterisation and the biquad designs.
#include "stages/Stage.h"

#include <algorithm>

namespace kerv::vesk {
namespace {

// Designs two-channel biquads and measures how a curve's output level changes with drive.
// characteriseStage sends a decaying tone through shape and fills the level tables and the
// small-signal gain; the level readers interpolate those tables. Until it has run, or
// applyCharacterisation has copied a result in, they read zeros.
constexpr double kPi = 3.14159265358979323846;
constexpr std::array<double, Stage::kTestLevels> kTestAmplitudes { 0.0630957344, 0.2511886432, 0.5011872336 };

// Interpolates one drive table at a drive already clamped to 0..84 dB.
double interpolate(const Stage::DriveTable& table, int i, double f) noexcept
{
    return table[static_cast<size_t>(i)] + (table[static_cast<size_t>(i) + 1] - table[static_cast<size_t>(i)]) * f;
}

} // namespace

void StereoBiquad::setNormalised(double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept
{
    b0 = nb0 / na0;
    b1 = nb1 / na0;
    b2 = nb2 / na0;
    a1 = na1 / na0;
    a2 = na2 / na0;
}

void StereoBiquad::setLowPass(double f, double q, double rate) noexcept
{
    // The cap keeps w at or below 0.9π, where sin(w) is still positive: at 48 kHz, a request for
    // 30 kHz is designed at 21.6 kHz.
    const double w = 2.0 * kPi * std::min(f, 0.45 * rate) / rate;
    const double c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    setNormalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void StereoBiquad::setHighPass(double f, double q, double rate) noexcept
{
    const double w = 2.0 * kPi * f / rate;
    const double c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    setNormalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void StereoBiquad::setPeak(double f, double q, double gainDb, double rate) noexcept
{
    const double w = 2.0 * kPi * std::min(f, 0.45 * rate) / rate;
    const double c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    // Half the gain in dB: at f the response is (alpha·a) / (alpha / a) = a², so 12 dB gives a ≈ 2
    // and a gain near 4. At 0 dB numerator and denominator match.
    const double a = std::pow(10.0, gainDb / 40.0);
    setNormalised(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
}

void StereoBiquad::setShelf(double f, double gainDb, double rate, bool high) noexcept
{
    const double w = 2.0 * kPi * std::min(f, 0.45 * rate) / rate;
    const double c = std::cos(w), s = std::sin(w);
    const double a = std::pow(10.0, gainDb / 40.0);
    const double beta = std::sqrt(2.0) * std::sqrt(a) * s;
    if (high)
        setNormalised(a * ((a + 1) + (a - 1) * c + beta), -2.0 * a * ((a - 1) + (a + 1) * c),
                      a * ((a + 1) + (a - 1) * c - beta), (a + 1) - (a - 1) * c + beta,
                      2.0 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - beta);
    else
        setNormalised(a * ((a + 1) - (a - 1) * c + beta), 2.0 * a * ((a - 1) - (a + 1) * c),
                      a * ((a + 1) - (a - 1) * c - beta), (a + 1) + (a - 1) * c + beta,
                      -2.0 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - beta);
}

void Stage::characteriseStage()
{
    constexpr int n = 512;
    std::array<double, n> envelope {}, carrier {};
    double p1 = 0.0, p4 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i + 0.5;
        // The tone fades by 40 dB over the window, so one run meets both loud and quiet parts of
        // the curve.
        envelope[static_cast<size_t>(i)] = std::pow(10.0, -2.0 * t / n);
        carrier[static_cast<size_t>(i)] = std::sin(2.0 * kPi * 23.0 * t / n);
        const double ws = envelope[static_cast<size_t>(i)] * carrier[static_cast<size_t>(i)];
        p1 += ws * ws;
        // Drives above 48 dB visit just these samples, so their input power has to come from the
        // same subset.
        if (i % 4 == 0)
            p4 += ws * ws;
    }
    p1 /= n;
    p4 /= n / 4;

    for (int k = 0; k < kDriveCount; ++k)
    {
        const double g = std::exp(k * std::log(10.0) / 20.0);
        const bool fine = k <= 48;
        const int step = fine ? 1 : 4;
        const double count = fine ? n : n / 4;
        const double reference = fine ? p1 : p4;
        // A linear curve of gain 1 reads about −k dB: −48 at the last fine drive, −84 at drive 84,
        // so neither floor cuts it short.
        const double floorDb = fine ? -48.0 : -96.0;
        double sum = 0.0;
        for (int j = 0; j < kTestLevels; ++j)
        {
            const double a = kTestAmplitudes[static_cast<size_t>(j)];
            double sy = 0.0, syy = 0.0;
            for (int i = 0; i < n; i += step)
            {
                const double y = shape(a * g * envelope[static_cast<size_t>(i)] * carrier[static_cast<size_t>(i)]);
                sy += y;
                syy += y * y;
            }
            const double mean = sy / count;
            // Subtracting the squared mean leaves out a constant offset in the output; the tiny
            // minimum keeps the division finite when the output is silent.
            const double variance = std::max(syy / count - mean * mean, 1e-24);
            const double v = 10.0 * std::log10(a * a * reference / variance);
            levelCompensationByTestLevel[static_cast<size_t>(j)][static_cast<size_t>(k)] = std::min(std::max(v, floorDb), 12.0);
            // The average admits up to 40 dB per level where the stored table stops at 12:
            // readings of 40, 0 and −10 average 10, not 0.67.
            sum += std::min(std::max(v, floorDb), 40.0);
        }
        levelCompensation[static_cast<size_t>(k)] = std::min(std::max(sum / 3.0, floorDb), 12.0);
    }

    const double up = shape(1e-4);
    const double down = shape(-1e-4);
    // The difference across zero cancels a constant offset, fabs gives an inverting curve a
    // positive gain, and the minimum keeps a flat one above 0.
    smallSignalGain = std::max(0.001, std::fabs(up - down) / 0.0002);
}

double Stage::levelAtDrive(double driveDb) const noexcept
{
    const double d = driveDb > 0.0 ? (driveDb < 48.0 ? driveDb : 48.0) : 0.0; // NaN reads drive 0
    const int i = std::min(static_cast<int>(std::floor(d)), 47);
    return interpolate(levelCompensation, i, d - i);
}

double Stage::levelAtDriveFor(double driveDb, int selector) const noexcept
{
    const double d = driveDb > 0.0 ? (driveDb < 84.0 ? driveDb : 84.0) : 0.0; // NaN reads drive 0
    // Drive 84 gives i = 83 and f = 1, which lands on the last entry without reading past it.
    const int i = std::min(static_cast<int>(std::floor(d)), 83);
    const double f = d - i;
    if (selector >= 0 && selector <= 2)
        return interpolate(levelCompensationByTestLevel[static_cast<size_t>(selector)], i, f);
    // Interpolating before taking the maximum matters where tables cross: 0 to −10 and −10 to 0
    // both give −5 halfway, not 0.
    if (selector == 3)
        return std::max({ interpolate(levelCompensationByTestLevel[0], i, f),
                          interpolate(levelCompensationByTestLevel[1], i, f),
                          interpolate(levelCompensationByTestLevel[2], i, f) });
    return interpolate(levelCompensation, i, f);
}

double Stage::levelChangeAt(double driveDb, double deltaDb, int selector) const noexcept
{
    // Below 0 dB the level rises 1 dB per dB of drive removed, as for a linear curve: drive 0 with
    // delta −6 returns −6. Above 84 dB the slope of the last 6 dB continues.
    auto extended = [this, selector](double x) {
        if (x < 0.0)
            return levelAtDriveFor(0.0, selector) - x;
        if (x > 84.0)
        {
            const double top = levelAtDriveFor(84.0, selector);
            return top + (top - levelAtDriveFor(78.0, selector)) * (x - 84.0) / 6.0;
        }
        return levelAtDriveFor(x, selector);
    };
    return extended(driveDb) - extended(driveDb + deltaDb);
}

} // namespace kerv::vesk
