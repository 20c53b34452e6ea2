// Pitch tracking on a decimated history: normalised difference function, candidate
// acceptance with rise counting for large jumps, and the follow glide in log frequency.
#include "motion/PitchTracker.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace ravelstrike {

namespace {

// Estimates the fundamental of one target and glides a followed log frequency towards the harmonic
// near the target's focus. After prepare() and reset(), samples fed into the decimated ring are
// copied out by analyseHistory(), which yields a detected pitch, or 0. decide() turns detections
// into an accepted pitch through a candidate that must persist. analyse() runs both on full
// frames, in that order, then moves the glide on short frames too.
constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;

// Σ (x[j] − y[j])² in single precision, j < n, for y = x − lag and for y = x − lag − 1, each
// kept as eight partial sums (lane k sums the j with j mod 8 = k, then the lanes are added
// pairwise): the same order with SSE or without. Both lags share the loads of x.
void squaredDifferences(const float* x, const float* y, int n, float& first, float& second) noexcept
{
    // y[-1] must be readable, because the second lag looks one sample further back.
    const float* z = y - 1;
    float acc[8] = {}, next[8] = {};
    int j = 0;
#if defined(__SSE2__) || defined(_M_X64)
    __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
    for (; j + 8 <= n; j += 8)
    {
        const __m128 x0 = _mm_loadu_ps(x + j), x1 = _mm_loadu_ps(x + j + 4);
        const __m128 e0 = _mm_sub_ps(x0, _mm_loadu_ps(y + j)), e1 = _mm_sub_ps(x1, _mm_loadu_ps(y + j + 4));
        const __m128 f0 = _mm_sub_ps(x0, _mm_loadu_ps(z + j)), f1 = _mm_sub_ps(x1, _mm_loadu_ps(z + j + 4));
        a0 = _mm_add_ps(a0, _mm_mul_ps(e0, e0));
        a1 = _mm_add_ps(a1, _mm_mul_ps(e1, e1));
        b0 = _mm_add_ps(b0, _mm_mul_ps(f0, f0));
        b1 = _mm_add_ps(b1, _mm_mul_ps(f1, f1));
    }
    _mm_storeu_ps(acc, a0);
    _mm_storeu_ps(acc + 4, a1);
    _mm_storeu_ps(next, b0);
    _mm_storeu_ps(next + 4, b1);
#else
    for (; j + 8 <= n; j += 8)
        for (int k = 0; k < 8; ++k)
        {
            const float e = x[j + k] - y[j + k], f = x[j + k] - z[j + k];
            acc[k] += e * e;
            next[k] += f * f;
        }
#endif
    float d = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    float g = ((next[0] + next[1]) + (next[2] + next[3])) + ((next[4] + next[5]) + (next[6] + next[7]));
    // Leftover terms join after the lanes are summed; n = 510 leaves six.
    for (; j < n; ++j)
    {
        const float e = x[j] - y[j], f = x[j] - z[j];
        d += e * e;
        g += f * f;
    }
    first = d;
    second = g;
}

} // namespace

void PitchTracker::Biquad::setNormalised(double nb0, double nb1, double nb2, double na0, double na1,
                                         double na2) noexcept
{
    // Dividing by na0 makes the leading feedback coefficient 1, so process() needs no division.
    b0 = nb0 / na0;
    b1 = nb1 / na0;
    b2 = nb2 / na0;
    a1 = na1 / na0;
    a2 = na2 / na0;
}

void PitchTracker::Biquad::setLowPass(double f, double q, double rate) noexcept
{
    const double w = 2.0 * kPi * f / rate;
    const double c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    setNormalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void PitchTracker::Biquad::setHighPass(double f, double q, double rate) noexcept
{
    const double w = 2.0 * kPi * f / rate;
    const double c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    setNormalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

// Filters, lags and decimation depend on the track, so they are set in reset(), which must follow
// before feeding has an effect.
void PitchTracker::prepare(double sampleRate, int shortHop) noexcept
{
    rate_ = sampleRate;
    decimatedRate_ = sampleRate;
    hop_ = shortHop;
    history_.fill(0.0f);
    writePos_ = filled_ = decimationCount_ = 0;
    active_ = false;
}

void PitchTracker::reset(double trackHz, double focusHz, double shiftOctaves) noexcept
{
    // Written as a negated test so that NaN, which fails every ordered comparison, is rejected
    // too.
    if (!(trackHz > 0.0 && focusHz > 0.0 && std::isfinite(trackHz) && std::isfinite(focusHz)
          && std::isfinite(shiftOctaves)))
    {
        active_ = false;
        return;
    }
    focusHz_ = focusHz;
    logFocus_ = std::log(focusHz);
    // The search range spans a third to 2.2 times the track frequency: 440 Hz gives about 147 to
    // 968 Hz.
    minHz_ = std::clamp(trackHz / 3.0, 30.0, 800.0);
    maxHz_ = std::clamp(2.2 * trackHz, 60.0, 1600.0);

    decimation_ = 1;
    // Doubles while the rate after doubling still holds at least 8 · maxHz_. At 48 kHz with maxHz_
    // = 968 the limit is 7744: 24000 and 12000 pass, 6000 fails, so the decimation is 4.
    while (rate_ / (2.0 * decimation_) >= 8.0 * maxHz_ && decimation_ * 2 <= 32)
        decimation_ *= 2;
    decimatedRate_ = rate_ / decimation_;

    minLag_ = std::max(static_cast<int32_t>(std::floor(decimatedRate_ / maxHz_)), 2);
    // Capped at kMaxLag, the last index of difference_. At 12 kHz and 147 to 968 Hz the lags run
    // from 12 to 82.
    maxLag_ = static_cast<int32_t>(std::min(std::ceil(decimatedRate_ / minHz_), static_cast<double>(kMaxLag)));
    // Two periods of the lowest pitch. Window plus longest lag is at most 765, which fits both
    // frame_ and the 1024-sample ring.
    window_ = std::min(2 * maxLag_, kMaxWindow);

    // The 0.45 factor keeps the cutoff below half the sampling rate.
    antiAlias_.setLowPass(std::min(0.45 * rate_, 1.5 * maxHz_), 1.0 / std::sqrt(2.0), rate_);
    highPass_.setHighPass(std::min(0.45 * decimatedRate_, 0.7 * minHz_), 1.0 / std::sqrt(2.0), decimatedRate_);

    antiAlias_.clear();
    highPass_.clear();
    history_.fill(0.0f);
    writePos_ = filled_ = decimationCount_ = 0;
    // Zero marks these as unset: no pitch, no candidate, harmonic not chosen, energy average not
    // seeded.
    pitchHz_ = candidateHz_ = candidateTime_ = harmonicRatio_ = energyAverage_ = 0.0;
    confidence_ = detectedHz_ = 0.0;
    changeCount_ = 0;
    risesSinceCandidate_ = 0;
    riseLatch_ = voiced_ = jumpPending_ = false;
    voicing_ = 0.0;
    bandOffset_ = 0.0;
    unvoicedTime_ = timeSinceRise_ = 1.0e9;
    // Starts at the shift already in effect, so the followed frequency does not jump on a restart.
    logHz_ = std::log(focusHz) + shiftOctaves * kLn2;
    active_ = true;
}

void PitchTracker::analyse(bool full) noexcept
{
    if (!active_)
        return;
    const double dt1 = hop_ / rate_;
    const double dt = 2.0 * dt1;
    // Until the ring holds a whole frame, detectedHz_ stays 0 from reset() and decide() counts the
    // time as unvoiced.
    if (full && filled_ >= window_ + maxLag_)
        analyseHistory();
    if (full)
        decide(dt);

    // The glide runs every short frame.
    const double logFocus = logFocus_;
    // Chosen once, at the first accepted pitch, then held until reset() so later pitch changes
    // move the target. Focus 880 Hz over 438 Hz gives 2.009, which snaps to 2; a ratio 0.06
    // octaves or more from a harmonic is kept as it is.
    if (pitchHz_ > 0.0 && harmonicRatio_ == 0.0)
    {
        const double r = focusHz_ / pitchHz_;
        const double h = std::round(r);
        harmonicRatio_ = (h >= 1.0 && h <= 8.0 && std::fabs(std::log2(r / h)) < 0.06) ? h : r;
    }
    // Fallback for a voiced state without a recent pitch: drift slowly back to the focus.
    double target = logFocus;
    double settle = 2.4;
    if (!voiced_)
    {
        target = logFocus + bandOffset_ * kLn2;
        settle = 1.8;
        jumpPending_ = false;
    }
    else if (pitchHz_ > 0.0 && unvoicedTime_ < 0.5)
    {
        // The last pitch also carries the glide through detection gaps shorter than half a second.
        target = std::log(pitchHz_ * harmonicRatio_);
        settle = jumpPending_ ? 0.25 : 0.15;
    }
    // At most 1.5 octaves either way: a 1000 Hz focus allows about 354 to 2828 Hz.
    target = std::clamp(target, logFocus - 1.5 * kLn2, logFocus + 1.5 * kLn2);
    // The factor −3 makes settle the time in which about 95 % of the distance is covered.
    logHz_ += (target - logHz_) * (1.0 - std::exp(-3.0 * dt1 / settle));
    if (std::fabs(target - logHz_) < 0.02 * kLn2)
        jumpPending_ = false;
}

void PitchTracker::analyseHistory() noexcept
{
    const double dt = 2.0 * hop_ / rate_;
    const int length = window_ + maxLag_;
    // Unrolls the ring oldest first. writePos_ is the next slot to write, and adding kHistory
    // keeps the index from going negative.
    for (int i = 0; i < length; ++i)
        frame_[static_cast<size_t>(i + 1)] = history_[static_cast<size_t>((writePos_ - length + i + kHistory) % kHistory)];
    const float* x = frame_.data() + 1 + maxLag_; // x[j], j = 0..window−1: the latest values

    double energy = 0.0;
    for (int j = 0; j < window_; ++j)
        energy += static_cast<double>(x[j]) * x[j];
    energy /= window_;
    // The first frame is compared with itself, so it cannot count as a rise.
    const double previous = energyAverage_ > 0.0 ? energyAverage_ : energy;
    const bool rise = energy > 2.0 * previous;
    if (rise)
    {
        timeSinceRise_ = 0.0;
        // The latch counts a rise lasting several frames once, while timeSinceRise_ restarts on
        // each of them.
        if (!riseLatch_)
            ++risesSinceCandidate_;
    }
    riseLatch_ = rise;
    energyAverage_ = previous + (energy - previous) * (1.0 - std::exp(-dt / 0.15));

    detectedHz_ = 0.0;
    confidence_ = 0.0;
    // The 3 dB offset makes a sine of amplitude 1 read 0 dB. An interior lag must exist as well,
    // since a pitch is never taken from either end.
    if (10.0 * std::log10(energy + 1e-30) + 3.0 > -60.0 && maxLag_ > minLag_ + 1)
    {
        difference_[0] = 1.0f;
        double sum = 0.0;
        for (int lag = 1; lag <= maxLag_; lag += 2)
        {
            // Lags in pairs; the second of the last pair may lie past maxLag: it reads the
            // frame buffer's spare first element and is not kept.
            float d = 0.0f, e = 0.0f;
            squaredDifferences(x, x - lag, window_, d, e);
            sum += d;
            // Divides the difference by its mean over lags 1 to this one. Differences 4, 6, 5, 1
            // give 1 · 4 / 16 = 0.25 at lag 4. A zero sum, as in silence, gives 1, meaning no
            // periodicity.
            difference_[static_cast<size_t>(lag)] = sum > 0.0 ? static_cast<float>(d * lag / sum) : 1.0f;
            if (lag + 1 > maxLag_)
                break;
            sum += e;
            difference_[static_cast<size_t>(lag + 1)] = sum > 0.0 ? static_cast<float>(e * (lag + 1) / sum) : 1.0f;
        }

        int lag = -1;
        // Takes the first dip under 0.15 and walks down to its bottom; a later, deeper dip at a
        // multiple of the period would read as a lower pitch.
        for (int t = minLag_; t <= maxLag_; ++t)
            if (difference_[static_cast<size_t>(t)] < 0.15f)
            {
                lag = t;
                while (lag < maxLag_ && difference_[static_cast<size_t>(lag + 1)] < difference_[static_cast<size_t>(lag)])
                    ++lag;
                break;
            }
        if (lag < 0)
        {
            lag = minLag_;
            for (int t = minLag_ + 1; t <= maxLag_; ++t)
                if (difference_[static_cast<size_t>(t)] < difference_[static_cast<size_t>(lag)])
                    lag = t;
        }
        // At either end of the range the dip's true bottom may lie outside, so no pitch is
        // reported there.
        const bool inside = lag > minLag_ && lag < maxLag_;
        double fractionalLag = lag;
        if (inside)
        {
            const double a = difference_[static_cast<size_t>(lag - 1)];
            const double b = difference_[static_cast<size_t>(lag)];
            const double c = difference_[static_cast<size_t>(lag + 1)];
            const double curvature = a - 2.0 * b + c;
            // Vertex of the parabola through three points: 0.2, 0.1, 0.15 shift the lag by 0.05 ·
            // 0.5 / 0.15 ≈ +0.17.
            if (curvature > 0.0)
                fractionalLag += std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
        }
        const double value = difference_[static_cast<size_t>(lag)];
        confidence_ = std::max(0.0, 1.0 - value);
        if (value < 0.25 && inside)
            detectedHz_ = decimatedRate_ / fractionalLag;
    }

    // One-second smoothing with separate thresholds keeps voiced_ from flickering; from zero,
    // about 0.92 s of steady detection is needed.
    voicing_ += ((detectedHz_ > 0.0 ? 1.0 : 0.0) - voicing_) * (1.0 - std::exp(-dt));
    if (voicing_ > 0.6)
        voiced_ = true;
    else if (voicing_ < 0.4)
        voiced_ = false;
}

void PitchTracker::decide(double dt) noexcept
{
    // The accepted pitch and any candidate survive a gap; just the clocks advance.
    if (detectedHz_ == 0.0)
    {
        unvoicedTime_ += dt;
        timeSinceRise_ += dt;
        return;
    }
    // Must be tested before unvoicedTime_ is cleared: a pitch returning after a long gap gets the
    // slower glide.
    if (unvoicedTime_ >= 0.5 && pitchHz_ > 0.0)
        jumpPending_ = true;
    unvoicedTime_ = 0.0;

    const bool differsFromCandidate =
        candidateHz_ == 0.0 || std::fabs(std::log2(detectedHz_ / candidateHz_)) >= 0.04;
    auto takeCandidate = [this] {
        candidateHz_ = detectedHz_;
        candidateTime_ = 0.0;
        // An attack at most 0.08 s old counts as the candidate's own, so one more is enough for a
        // large jump.
        risesSinceCandidate_ = timeSinceRise_ <= 0.08 ? 1 : 0;
    };

    if (pitchHz_ > 0.0)
    {
        const double r = std::log2(detectedHz_ / pitchHz_);
        // Small drift is followed at once and is not counted as a change.
        if (std::fabs(r) < 0.06)
        {
            pitchHz_ = detectedHz_;
            clearCandidate();
        }
        else
        {
            // A detection 0.04 octaves or more from the candidate restarts the wait. From 220 Hz,
            // 330 Hz (0.58 octaves) needs 0.04 s, but 440 Hz (1 octave) needs 0.4 s or repeated
            // attacks.
            if (differsFromCandidate)
                takeCandidate();
            else
                candidateTime_ += dt;
            // Large jumps need longer, or a second attack, before they are believed.
            if ((std::fabs(r) <= 0.9 && candidateTime_ >= 0.04)
                || (std::fabs(r) > 0.9 && (candidateTime_ >= 0.4 || risesSinceCandidate_ > 1)))
            {
                ++changeCount_;
                pitchHz_ = candidateHz_;
                clearCandidate();
            }
        }
    }
    else if (differsFromCandidate)
        takeCandidate();
    else
    {
        candidateTime_ += dt;
        if (candidateTime_ >= 0.04)
        {
            ++changeCount_;
            pitchHz_ = detectedHz_;
            clearCandidate();
        }
    }
    // Advanced last, so a rise found in this frame still reads as age 0 above.
    timeSinceRise_ += dt;
}

} // namespace ravelstrike
