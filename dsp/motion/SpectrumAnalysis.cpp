// Frame schedule, windows, spectra, band values and onsets of the follow analysis; the peak
// tracks live in PeakTracks, binding and pitch following in FollowBinding.cpp.
#include "motion/SpectrumAnalysis.h"
#include "motion/ClampedIndex.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {

namespace {

// Turns incoming samples into spectra, band values, onsets and target follow state. process writes
// mono samples to a ring and cuts each block at the frame boundaries, where two hop counters start
// the short and long analyses. Short frames detect onsets against a slowly moving reference
// spectrum; long frames compute low-frequency flux and band levels, update the peak tracks, bind
// targets and publish. The low flux stored by a long frame is read by the short frames after it.
// configure must size the buffers first and ends in reset, which clears all signal history.
constexpr double kPi = 3.14159265358979323846;

// Dividing by n rather than n - 1 gives the periodic form: w[0] is 0, w[n/2] is 1 and the closing
// zero is left out. The values then sum to n/2, which powerScale builds on.
void hann(std::vector<double>& w, int n)
{
    w.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / n);
}

// A sine of amplitude A centred on a bin reaches a magnitude of A * sum / 2, so 4 / sum² makes its
// power read A². For n = 1024 the sum is 512 and the scale 4 / 262144.
double powerScale(const std::vector<double>& w) noexcept
{
    double sum = 0.0;
    for (double v : w)
        sum += v;
    return 4.0 / (sum * sum);
}

} // namespace

SpectrumAnalysis::SpectrumAnalysis()
{
    // Gives process valid hops, tables and a ring mask even before prepare is called.
    configure(48000.0, 1, 1024);
}

bool SpectrumAnalysis::prepare(double sampleRate)
{
    const bool valid = std::isfinite(sampleRate) && sampleRate > 0.0;
    const double rate = valid ? sampleRate : 48000.0;
    // The frame sizes grow with the rate so that time span and bin width stay similar: 48000 Hz
    // uses 4096 points and 96000 Hz 8192, both with bins of 11.72 Hz. The factor stays 4 for all
    // higher rates.
    const int k = rate <= 50000.0 ? 1 : (rate <= 100000.0 ? 2 : 4);
    // The long hop is two short hops, so every second short frame ends on the same sample as a
    // long one.
    configure(rate, k, 512 * k);
    return valid;
}

void SpectrumAnalysis::configure(double rate, int k, int longHop)
{
    sampleRate_ = rate;
    shortSize_ = 1024 * k;
    shortHop_ = 256 * k;
    longSize_ = 4096 * k;
    longHop_ = longHop;

    shortFft_.prepare(shortSize_);
    longFft_.prepare(longSize_);
    for (PitchTracker& tracker : trackers_)
    {
        tracker.prepare(rate, shortHop_);
        tracker.reset(1000.0, 1000.0, 0.0);
    }
    hann(shortWindow_, shortSize_);
    hann(longWindow_, longSize_);

    // The ring length must be a power of two, because positions wrap with a bit mask, and it must
    // hold at least one long frame.
    ringSize_ = 1;
    while (ringSize_ < longSize_)
        ringSize_ *= 2;
    ring_.assign(static_cast<size_t>(ringSize_), 0.0);
    frame_.assign(static_cast<size_t>(longSize_), 0.0);

    // History is kept up to about 800 Hz: at 48000 Hz, 4096 * 800 / 48000 = 68.3 gives 69, and
    // each slot holds bins 0..69. The widest band asked for starts below 400 Hz and reaches 0.6
    // octaves up, about 606 Hz, so it fits.
    lowBins_ = static_cast<int>(std::min(std::ceil(longSize_ * 800.0 / rate), longSize_ / 2.0));
    for (std::vector<double>& slot : lowHistory_)
        slot.assign(static_cast<size_t>(lowBins_ + 1), 0.0);

    shortSpectrum_.assign(static_cast<size_t>(shortSize_ / 2 + 1), 0.0);
    previousShortSpectrum_.assign(static_cast<size_t>(shortSize_ / 2 + 1), 0.0);
    longSpectrum_.assign(static_cast<size_t>(longSize_ / 2 + 1), 0.0);

    shortPowerScale_ = powerScale(shortWindow_);
    longPowerScale_ = powerScale(longWindow_);

    const double binHz = rate / longSize_;
    const int half = longSize_ / 2;
    // Band centres are spaced evenly in log frequency over the three decades from 20 Hz to 20 kHz,
    // each at the middle of its slice.
    for (int b = 0; b < kBands; ++b)
    {
        const double centre = 20.0 * std::pow(1000.0, (b + 0.5) / kBands);
        bandCentreHz_[static_cast<size_t>(b)] = centre;
        bandTiltDb_[static_cast<size_t>(b)] = 3.5 * std::log2(centre / 1000.0);
        const int low = clampedIndex(std::floor(0.97 * centre / binHz), 1, half + 1);
        // low + 1 gives narrow bass bands at least two bins: at 48000 Hz the first band, near 20.3
        // Hz, uses bins 1 and 2. The limit at half wins over it, so a band beyond the spectrum
        // ends with low above high and its scan is empty.
        const int high = std::min(half, std::max(low + 1, clampedIndex(std::ceil(1.03 * centre / binHz), 0, half)));
        bandLowBin_[static_cast<size_t>(b)] = low;
        bandHighBin_[static_cast<size_t>(b)] = high;
    }
    // Comes last because it fills the buffers sized above.
    reset();
}

void SpectrumAnalysis::reset() noexcept
{
    std::fill(ring_.begin(), ring_.end(), 0.0);
    ringWrite_ = 0;
    shortCount_ = longCount_ = 0;
    previousValid_ = false;
    std::fill(previousShortSpectrum_.begin(), previousShortSpectrum_.end(), 0.0);
    std::fill(shortSpectrum_.begin(), shortSpectrum_.end(), 0.0);
    std::fill(longSpectrum_.begin(), longSpectrum_.end(), 0.0);
    for (std::vector<double>& slot : lowHistory_)
        std::fill(slot.begin(), slot.end(), 0.0);
    frameCounter_ = framesSinceReset_ = 0;
    bandValue_.fill(0.0);
    bandSalience_.fill(0.0);
    timeSeconds_ = 0.0;
    sampleCount_ = 0;
    // Lies below the -95 dB gate of the long frame, so bands read 0 until something louder
    // arrives.
    runningPeakDb_ = -200.0;

    tracks_.reset();
    targetOnsets_.fill(OnsetRecord {});
    follow_.fill(TargetFollow {});
    for (PitchTracker& tracker : trackers_)
        tracker.stop();
    shownIds_.fill(0);
    shownCount_ = 0;
    working_.targetOnsetCount.fill(0);
    working_.targetOnsetStrength.fill(0.0f);
    publish();
}

void SpectrumAnalysis::process(const float* left, const float* right, int n) noexcept
{
    if (n < 1 || left == nullptr)
        return;
    const int mask = ringSize_ - 1;
    int done = 0;
    while (done < n)
    {
        // A piece ends at the nearest hop boundary and never exceeds scratch_. With hops of 256
        // and 512 and both counters at 0, 600 samples split into 256, 256 and 88. Counters return
        // to 0 on reaching their hop, so a piece has at least one sample and the loop advances.
        const int piece = std::min({ n - done, shortHop_ - shortCount_, longHop_ - longCount_, kPieceSize });
        for (int i = 0; i < piece; ++i)
        {
            const double l = left[done + i];
            const double r = right != nullptr ? static_cast<double>(right[done + i]) : l;
            double mono = (l + r) * 0.5;
            // A single NaN would spoil every frame that covers it and would stay in the smoothed
            // reference spectrum for good.
            if (!std::isfinite(mono))
                mono = 0.0;
            scratch_[static_cast<size_t>(i)] = mono;
            ring_[static_cast<size_t>(ringWrite_)] = mono;
            ringWrite_ = (ringWrite_ + 1) & mask;
        }
        // Sample by sample across the trackers: their filters are independent recursions that
        // the processor can then run side by side.
        std::array<PitchTracker*, kTargets> running {};
        int runningCount = 0;
        for (PitchTracker& tracker : trackers_)
            if (tracker.active())
                running[static_cast<size_t>(runningCount++)] = &tracker;
        for (int i = 0; i < piece; ++i)
        {
            const double x = scratch_[static_cast<size_t>(i)];
            for (int t = 0; t < runningCount; ++t)
                running[static_cast<size_t>(t)]->feed(x);
        }

        sampleCount_ += piece;
        // Derived from the integer count, so rounding errors do not add up. It is set before the
        // frames run, because onset detection takes it as the current time.
        timeSeconds_ = static_cast<double>(sampleCount_) / sampleRate_;
        shortCount_ += piece;
        longCount_ += piece;
        // When both frames fall due together the short one runs first and still uses the low flux
        // of the previous long frame.
        if (shortCount_ >= shortHop_)
        {
            shortCount_ = 0;
            analyseShortFrame();
        }
        if (longCount_ >= longHop_)
        {
            longCount_ = 0;
            analyseLongFrame();
        }
        done += piece;
    }
}

void SpectrumAnalysis::windowLatest(int n, const std::vector<double>& window) noexcept
{
    // The n latest samples lie in at most two contiguous runs of the ring.
    const int start = (ringWrite_ - n) & (ringSize_ - 1);
    // ringWrite_ is the slot after the newest sample. With a ring of 4096, ringWrite_ 100 and n
    // 1024, start is 3172: 924 samples come from the end of the ring and the other 100 from its
    // beginning.
    const int first = std::min(n, ringSize_ - start);
    const double* r = ring_.data();
    const double* w = window.data();
    double* f = frame_.data();
    for (int i = 0; i < first; ++i)
        f[i] = r[start + i] * w[i];
    for (int i = first; i < n; ++i)
        f[i] = r[i - first] * w[i];
}

void SpectrumAnalysis::analyseShortFrame() noexcept
{
    windowLatest(shortSize_, shortWindow_);
    shortFft_.powerSpectrum(frame_.data(), shortSpectrum_.data(), shortPowerScale_);
    // The first frame after a reset becomes its own reference. Measured against zeros, any sound
    // would read as an enormous rise and set off false onsets.
    if (!previousValid_)
    {
        std::copy(shortSpectrum_.begin(), shortSpectrum_.end(), previousShortSpectrum_.begin());
        previousValid_ = true;
    }

    followStep();
    targetOnsets();
    trackOnsets();

    // The reference follows with a time constant of 150 ms, about 3.5 % per frame at 48000 Hz. It
    // moves only after detection, or part of the rise being measured would already be absorbed.
    const double c = 1.0 - std::exp(-(shortHop_ / sampleRate_) / 0.15);
    for (size_t k = 0; k < shortSpectrum_.size(); ++k)
        previousShortSpectrum_[k] += (shortSpectrum_[k] - previousShortSpectrum_[k]) * c;
}

void SpectrumAnalysis::analyseLongFrame() noexcept
{
    const double dt = longHop_ / sampleRate_;
    windowLatest(longSize_, longWindow_);
    longFft_.powerSpectrum(frame_.data(), longSpectrum_.data(), longPowerScale_);

    // Must run before the copy below: the slot at frameCounter_ % 6 still holds the spectrum of
    // six frames ago, and afterwards the new spectrum would be compared with itself.
    lowFluxes();
    std::vector<double>& slot = lowHistory_[static_cast<size_t>(frameCounter_ % 6)];
    std::copy(longSpectrum_.begin(), longSpectrum_.begin() + lowBins_ + 1, slot.begin());
    ++frameCounter_;
    ++framesSinceReset_;

    // Band levels with a +3.5 dB per octave tilt around 1 kHz, normalised to a running peak.
    std::array<double, kBands> level {};
    double frameMax = -200.0;
    const double nyquist = 0.5 * sampleRate_;
    for (int b = 0; b < kBands; ++b)
    {
        const int lo = bandLowBin_[static_cast<size_t>(b)], hi = bandHighBin_[static_cast<size_t>(b)];
        const double centre = bandCentreHz_[static_cast<size_t>(b)];
        double m = 0.0;
        if (centre <= nyquist) // a band above Nyquist reads as an empty one
            for (int k = lo; k <= hi; ++k)
                m = std::max(m, longSpectrum_[static_cast<size_t>(k)]);
        level[static_cast<size_t>(b)] = bandTiltDb_[static_cast<size_t>(b)] + 10.0 * std::log10(m + 1e-24);
        frameMax = std::max(frameMax, level[static_cast<size_t>(b)]);
    }
    // Rises at once and falls by 8 dB per second, so the normalisation recovers slowly after a
    // loud passage.
    runningPeakDb_ = std::max(runningPeakDb_ - 8.0 * dt, frameMax);
    const double salienceRate = std::min(dt / 5.0, 1.0);
    for (int b = 0; b < kBands; ++b)
    {
        double v = 0.0;
        // The 38 dB below the peak map to 0..1 and are then squared: a band 19 dB down gives 0.5
        // and ends at 0.25. With a peak at or below -95 dB all bands stay 0, so faint noise is not
        // scaled up.
        if (runningPeakDb_ > -95.0)
            v = std::clamp((level[static_cast<size_t>(b)] - (runningPeakDb_ - 38.0)) / 38.0, 0.0, 1.0);
        v *= v;
        double& value = bandValue_[static_cast<size_t>(b)];
        double& salience = bandSalience_[static_cast<size_t>(b)];
        // Needs the previous value, so it is taken before the overwrite. A steady band at 1 pulls
        // its salience towards 0.5, a jump from 0 to 1 towards 4.5 for that frame, which favours
        // bands with attacks.
        const double rise = std::max(0.0, v - value);
        value = v;
        salience += ((4.0 * rise + 0.5 * v) - salience) * salienceRate;
    }

    tracks_.update(bandSalience_.data(), bandValue_.data(), longSpectrum_.data(), longSize_,
                   sampleRate_ / longSize_, dt);
    bindTargets();
    working_.frameCounter += 1;
    publish();
}

// Flux compares the sum of per-bin maxima with the reference, so falling bins cannot hide rising
// ones and the result is not negative. Reference powers 1, 1 and current 4, 0 give 5 / 2, about 4
// dB. The level is the mean bin power, independent of the band's width.
SpectrumAnalysis::BandMeasure SpectrumAnalysis::measureBand(double hz, double widthOctaves) const noexcept
{
    if (!(hz <= 0.5 * sampleRate_))
        return { 0.0, -240.0 }; // nothing to measure above Nyquist
    const double binHz = sampleRate_ / shortSize_;
    const double r = std::pow(2.0, widthOctaves / 2.0);
    const int half = shortSize_ / 2;
    const int lo = clampedIndex(std::floor(hz / r / binHz), 1, half + 1);
    const int hi = std::min(std::max(lo, clampedIndex(std::ceil(hz * r / binHz), 0, half)), half);
    if (lo > hi)
        return { 0.0, -240.0 };
    double previous = 0.0, current = 0.0, larger = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        const double p = previousShortSpectrum_[static_cast<size_t>(k)];
        const double c = shortSpectrum_[static_cast<size_t>(k)];
        previous += p;
        current += c;
        larger += std::max(p, c);
    }
    return { 10.0 * std::log10((larger + 1e-24) / (previous + 1e-24)),
             10.0 * std::log10(current / (hi - lo + 1) + 1e-24) };
}

// Measures the power-weighted rise in dB over six long frames, each bin limited to 0..30 dB. The
// long spectrum separates bass bins that the short one merges.
double SpectrumAnalysis::lowBandFlux(double hz, double widthOctaves) const noexcept
{
    const double binHz = sampleRate_ / longSize_;
    const double r = std::pow(2.0, widthOctaves / 2.0);
    const int lo = clampedIndex(std::floor(hz / r / binHz), 1, lowBins_ + 1);
    const int hi = std::min(std::max(lo, clampedIndex(std::ceil(hz * r / binHz), 0, lowBins_)), lowBins_);
    if (lo > hi)
        return 0.0;
    const std::vector<double>& old = lowHistory_[static_cast<size_t>(frameCounter_ % 6)];
    double mean = 0.0;
    for (int k = lo; k <= hi; ++k)
        mean += longSpectrum_[static_cast<size_t>(k)];
    mean /= (hi - lo + 1);
    // A floor tied to the band's mean keeps nearly silent bins from producing huge ratios.
    const double eps = 0.001 * mean + 1e-20;
    double weighted = 0.0, current = 0.0, previous = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        const double c = longSpectrum_[static_cast<size_t>(k)];
        const double o = old[static_cast<size_t>(k)];
        const double d = 10.0 * std::log10((c + eps) / (o + eps));
        weighted += std::max(0.0, std::min(d, 30.0)) * c;
        current += c;
        previous += o;
    }
    // No flux is reported when the power has fallen below half, when the band is silent, or until
    // six earlier frames fill the history.
    if (0.5 * previous > current || framesSinceReset_ < 6 || current <= 0.0)
        return 0.0;
    // Scales the 30 dB limit to 7, since callers take the larger of this value and the short-frame
    // flux.
    return (weighted / current) * 0.2333333333333333;
}

double SpectrumAnalysis::targetCentreHz(int t) const noexcept
{
    return focusHz_[index(t)] * std::pow(2.0, follow_[index(t)].shift);
}

// Stores flux for centres below 400 Hz and 0 otherwise. The negated comparison also sends a NaN
// centre to 0.
void SpectrumAnalysis::lowFluxes() noexcept
{
    for (int t = 0; t < kTargets; ++t)
    {
        OnsetRecord& onset = targetOnsets_[static_cast<size_t>(t)];
        const double f = targetCentreHz(t);
        onset.lowFlux = (db_[static_cast<size_t>(t)] == 0.0 || !(f < 400.0))
                            ? 0.0
                            : lowBandFlux(f, std::clamp(widthOctaves_[static_cast<size_t>(t)], 0.5, 1.2));
    }
    for (int k = 0; k < tracks_.count(); ++k)
    {
        PeakTrack& track = tracks_.track(k);
        track.onset.lowFlux = track.hz >= 400.0 ? 0.0 : lowBandFlux(track.hz, 0.5);
    }
}

void SpectrumAnalysis::targetOnsets() noexcept
{
    for (int t = 0; t < kTargets; ++t)
    {
        OnsetRecord& onset = targetOnsets_[static_cast<size_t>(t)];
        if (db_[static_cast<size_t>(t)] == 0.0)
        {
            // A target that is off stays armed, so its detector is ready when it is switched on.
            onset.armed = true;
            continue;
        }
        const BandMeasure m = measureBand(targetCentreHz(t), std::clamp(widthOctaves_[static_cast<size_t>(t)], 0.5, 1.2));
        if (onset.detect(std::max(m.fluxDb, onset.lowFlux), m.levelDb, timeSeconds_, minOnsetSpacing_))
            publishTargetOnset(t);
    }
}

void SpectrumAnalysis::trackOnsets() noexcept
{
    for (int k = 0; k < tracks_.count(); ++k)
    {
        PeakTrack& track = tracks_.track(k);
        const BandMeasure m = measureBand(track.hz, 0.5);
        // An onset lifts attack to between 0.5 and 1 for strengths 0..1, and never lowers a higher
        // value still standing.
        if (track.onset.detect(std::max(m.fluxDb, track.onset.lowFlux), m.levelDb, timeSeconds_, minOnsetSpacing_))
            track.attack = std::max(0.5 * track.onset.strength + 0.5, track.attack);
    }
}

// Sends onsets at the short frame instead of waiting for the next long one; the rest of working_
// goes out as last filled.
void SpectrumAnalysis::publishTargetOnset(int t) noexcept
{
    const OnsetRecord& onset = targetOnsets_[index(t)];
    working_.targetOnsetCount[index(t)] = onset.count;
    working_.targetOnsetStrength[index(t)] = static_cast<float>(onset.strength);
    report_.publish(working_);
}

} // namespace ravelstrike
