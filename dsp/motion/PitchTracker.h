// Pitch follower of one target: a filtered, decimated copy of the input, a normalised
// difference function for the fundamental, and a glide of the followed frequency onto the
// harmonic that lies under the target.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ravelstrike {

class PitchTracker
{
public:
    static constexpr int kHistory = 1024;
    static constexpr int kMaxLag = 255;
    static constexpr int kMaxWindow = 510;

    /// Input rate in Hz and samples per short frame; clears the history and stops the tracker.
    /// Allocates nothing (all storage is fixed).
    void prepare(double sampleRate, int shortHop) noexcept;

    /// Starts following a track at trackHz for a target at focusHz (both > 0), continuing from
    /// the current shift in octaves. Audio thread.
    void reset(double trackHz, double focusHz, double shiftOctaves) noexcept;

    /// Stops the tracker; feeding and analysis then do nothing.
    void stop() noexcept { active_ = false; }

    /// One input sample at the input rate; does nothing while inactive. Audio thread.
    void feed(double x) noexcept
    {
        if (!active_)
            return;
        double y = antiAlias_.process(x);
        if (std::fabs(y) < 1e-30)
            y = 0.0;
        if (++decimationCount_ < decimation_)
            return;
        decimationCount_ = 0;
        history_[static_cast<std::size_t>(writePos_)] = static_cast<float>(highPass_.process(y));
        writePos_ = (writePos_ + 1) % kHistory;
        filled_ = std::min(filled_ + 1, kHistory);
    }

    /// One short frame: a full analysis when `full` (every second frame), the glide always.
    void analyse(bool full) noexcept;

    bool active() const noexcept { return active_; }          ///< following
    double logHz() const noexcept { return logHz_; }          ///< ln of the followed frequency
    double focusHz() const noexcept { return focusHz_; }      ///< target frequency at the start
    double logFocusHz() const noexcept { return logFocus_; }  ///< its natural log
    double pitchHz() const noexcept { return pitchHz_; }      ///< accepted fundamental, 0 for none
    double detectedHz() const noexcept { return detectedHz_; }///< latest full analysis, 0 for none
    double confidence() const noexcept { return confidence_; }///< latest full analysis, 0..1
    double harmonicRatio() const noexcept { return harmonicRatio_; } ///< focus over fundamental
    int32_t changeCount() const noexcept { return changeCount_; }    ///< accepted pitch changes
    bool voiced() const noexcept { return voiced_; }
    int32_t frameCount() const noexcept { return frameCount_; }      ///< short frames while active
    /// Counts a short frame and returns the new count. Audio thread.
    int32_t countFrame() noexcept { return ++frameCount_; }
    /// Octaves the bound track has moved since binding; the glide's target when unvoiced.
    void setBandOffset(double octaves) noexcept { bandOffset_ = octaves; }

    int32_t decimation() const noexcept { return decimation_; }
    double decimatedRate() const noexcept { return decimatedRate_; }
    double minHz() const noexcept { return minHz_; }
    double maxHz() const noexcept { return maxHz_; }
    int32_t minLag() const noexcept { return minLag_; }
    int32_t maxLag() const noexcept { return maxLag_; }
    int32_t window() const noexcept { return window_; }

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        void setLowPass(double f, double q, double rate) noexcept;
        void setHighPass(double f, double q, double rate) noexcept;
        void setNormalised(double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept;
        void clear() noexcept { x1 = x2 = y1 = y2 = 0.0; }
        double process(double x) noexcept
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = std::fabs(y) < 1e-30 ? 0.0 : y;
            return y;
        }
    };

    void analyseHistory() noexcept;
    void decide(double dt) noexcept;
    void clearCandidate() noexcept { candidateHz_ = 0.0; candidateTime_ = 0.0; }

    double rate_ = 48000.0;
    double decimatedRate_ = 48000.0;
    double focusHz_ = 1000.0;
    double logFocus_ = 6.907755278982137; // ln focusHz_
    double minHz_ = 30.0, maxHz_ = 1600.0;
    int32_t hop_ = 256;
    int32_t decimation_ = 1;
    int32_t minLag_ = 2, maxLag_ = 2, window_ = 4;
    int32_t writePos_ = 0, filled_ = 0, decimationCount_ = 0;
    std::array<float, kHistory> history_ {};
    std::array<float, kMaxLag + 1> difference_ {};
    Biquad highPass_, antiAlias_;
    double pitchHz_ = 0.0;
    double candidateHz_ = 0.0, candidateTime_ = 0.0;
    double unvoicedTime_ = 1.0e9;
    double harmonicRatio_ = 0.0;
    double logHz_ = 0.0;
    double confidence_ = 0.0, detectedHz_ = 0.0;
    int32_t changeCount_ = 0;
    bool active_ = false;
    int32_t frameCount_ = 0;
    double energyAverage_ = 0.0;
    double timeSinceRise_ = 1.0e9;
    int32_t risesSinceCandidate_ = 0;
    bool riseLatch_ = false, voiced_ = false, jumpPending_ = false;
    double voicing_ = 0.0;
    double bandOffset_ = 0.0;
    std::array<float, 1 + kMaxWindow + kMaxLag> frame_ {}; // a spare element, then the frame
};

} // namespace ravelstrike
