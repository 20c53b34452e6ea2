// The input analysis that targets follow: a mono ring of the input, short and long Hann-windowed
// FFT frames on a fixed sample grid, 228 logarithmic band values, peak tracks and onsets, the
// binding of targets to tracks with per-target pitch following, and the published report.
#pragma once

#include "motion/FollowReport.h"
#include "motion/PeakTracks.h"
#include "motion/PitchTracker.h"
#include "motion/RealFft.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ravelstrike {

/// Per-target binding and follow state (kept and put back by the demo's hand-shake).
struct TargetFollow
{
    int32_t boundId = 0;          ///< bound track, 0 for none
    bool manualFollow = false;    ///< the binding was set (or cleared) by a request
    double shift = 0.0;           ///< follow shift in octaves
    int32_t trackerTrackId = 0;   ///< track the pitch tracker was started on
    int32_t lastTrackerChange = 0;///< the tracker's change count already turned into an onset
    double boundHz = 0.0;         ///< frequency of the bound track when last seen
    double logReference = 0.0;   ///< log2 Hz the band offset is measured from
};

/// One instance per engine. Everything runs on the audio thread except `requestFollow` (the
/// message thread, one writer) and `readReport` (any thread). Storage is sized in the
/// constructor and `prepare`; processing allocates nothing.
class SpectrumAnalysis
{
public:
    static constexpr int kBands = PeakTracks::kBands;
    static constexpr int kTargets = 4;
    static constexpr int kPieceSize = 256;

    /// Sizes for 48 kHz (long hop 1024 until prepared), no tracks, an empty report.
    SpectrumAnalysis();

    /// Sizes every buffer for the rate and resets. A rate that is not finite and positive is
    /// refused (false) and 48000 Hz is used. Allocates unless the sizes are unchanged.
    bool prepare(double sampleRate);

    /// Clears the signal state, tracks, onsets and follow state and publishes the empty report;
    /// keeps queued requests, reset bits and target inputs. Audio thread.
    void reset() noexcept;

    /// Once per block before processing: target focus in Hz, widths in octaves, amounts in dB
    /// (0 = target off), don't-follow and held flags, the follow switch and the host tempo in
    /// BPM (≤ 1 for none). Takes the reset bits set by `requestFollow`. Audio thread.
    void setTargets(const std::array<float, kTargets>& focusHz, const std::array<float, kTargets>& widthOctaves,
                    const std::array<float, kTargets>& db, const std::array<bool, kTargets>& noFollow,
                    const std::array<bool, kTargets>& held, bool followOn, double bpm) noexcept;

    /// Analyses n samples (left and right averaged; right may be null for mono). Non-finite
    /// samples count as silence. Audio thread.
    void process(const float* left, const float* right, int n) noexcept;

    /// Samples until the next short frame and the next long frame (chunks are cut there).
    int samplesToShortFrame() const noexcept { return shortHop_ - shortCount_; }
    int samplesToLongFrame() const noexcept { return longHop_ - longCount_; }

    /// Follow request from the field: target 0..3; hz ≤ 0 with id 0 stops following (and sets
    /// the target's reset bit), id ≠ 0 binds to that shown track, hz > 0 with id 0 to the shown
    /// track nearest to hz. False when the target is out of range or the queue is full (dropped).
    /// Message thread (one writer).
    bool requestFollow(int target, double hz, uint32_t trackId) noexcept;

    /// Copies the latest consistent report; false (out untouched) when none could be read. Any thread.
    bool readReport(FollowReport& out) const noexcept { return report_.read(out); }

    /// Follow shift of target t in octaves; the block callback moves the target by 2^shift.
    double followShift(int t) const noexcept { return follow_[index(t)].shift; }
    /// Binding and follow state of target t (0..3). Audio thread.
    const TargetFollow& targetFollow(int t) const noexcept { return follow_[index(t)]; }
    /// Puts back the follow state of all targets (pitch trackers stopped, to restart at the next
    /// binding) and republishes the report's per-target values. Audio thread.
    void restoreTargetFollow(const std::array<TargetFollow, kTargets>& state) noexcept;

    // Read-only views of the analysis, for the owner and for tests. Audio thread.
    double sampleRate() const noexcept { return sampleRate_; }
    int shortSize() const noexcept { return shortSize_; }
    int shortHop() const noexcept { return shortHop_; }
    int longSize() const noexcept { return longSize_; }
    int longHop() const noexcept { return longHop_; }
    int ringSize() const noexcept { return ringSize_; }
    double bandCentreHz(int b) const noexcept { return bandCentreHz_[band(b)]; }
    int bandLowBin(int b) const noexcept { return bandLowBin_[band(b)]; }
    int bandHighBin(int b) const noexcept { return bandHighBin_[band(b)]; }
    double bandValue(int b) const noexcept { return bandValue_[band(b)]; }       ///< 0..1
    double bandSalience(int b) const noexcept { return bandSalience_[band(b)]; }
    double runningPeakDb() const noexcept { return runningPeakDb_; }
    const std::vector<double>& shortSpectrum() const noexcept { return shortSpectrum_; } ///< scaled power
    const std::vector<double>& longSpectrum() const noexcept { return longSpectrum_; }   ///< scaled power
    int64_t longFramesSinceReset() const noexcept { return framesSinceReset_; }
    double timeSeconds() const noexcept { return timeSeconds_; }
    double minOnsetSpacing() const noexcept { return minOnsetSpacing_; }   ///< seconds
    const PeakTracks& tracks() const noexcept { return tracks_; }
    const OnsetRecord& targetOnset(int t) const noexcept { return targetOnsets_[index(t)]; }
    const PitchTracker& pitchTracker(int t) const noexcept { return trackers_[index(t)]; }

    /// (flux dB, level dB) of the band f Hz ± w/2 octaves on the short spectrum.
    struct BandMeasure { double fluxDb; double levelDb; };
    BandMeasure measureBand(double hz, double widthOctaves) const noexcept;

private:
    static std::size_t index(int t) noexcept { return static_cast<std::size_t>(t) & 3u; }
    static std::size_t band(int b) noexcept { return static_cast<std::size_t>(b < 0 ? 0 : (b >= kBands ? kBands - 1 : b)); }

    void configure(double rate, int k, int longHop);
    void analyseShortFrame() noexcept;
    void analyseLongFrame() noexcept;
    void windowLatest(int n, const std::vector<double>& window) noexcept;
    double lowBandFlux(double hz, double widthOctaves) const noexcept;
    void targetOnsets() noexcept;
    void trackOnsets() noexcept;
    void lowFluxes() noexcept;
    void followStep() noexcept;
    void bindTargets() noexcept;
    void drainRequests() noexcept;
    void bindTarget(int t) noexcept;
    void publish() noexcept;
    void publishTargetOnset(int t) noexcept;
    double targetCentreHz(int t) const noexcept;

    // The report is written here and read by the field through its sequence counter.
    FollowReportChannel report_;
    FollowReport working_;
    FollowRequestQueue requests_;
    std::atomic<uint32_t> resetBits_ { 0 };

    double sampleRate_ = 48000.0;
    int shortSize_ = 1024, shortHop_ = 256, longSize_ = 4096, longHop_ = 1024;
    int ringSize_ = 4096;
    int ringWrite_ = 0;
    int shortCount_ = 0, longCount_ = 0;
    int lowBins_ = 0;
    RealFft shortFft_, longFft_;
    std::vector<double> shortWindow_, longWindow_;
    std::vector<double> ring_;
    std::vector<double> frame_;
    std::vector<double> shortSpectrum_, previousShortSpectrum_, longSpectrum_;
    double shortPowerScale_ = 0.0, longPowerScale_ = 0.0;
    bool previousValid_ = false;
    std::array<double, kBands> bandCentreHz_ {};
    std::array<double, kBands> bandTiltDb_ {}; // +3.5 dB per octave around 1 kHz
    std::array<double, kBands> bandValue_ {};
    std::array<double, kBands> bandSalience_ {};
    std::array<int, kBands> bandLowBin_ {};
    std::array<int, kBands> bandHighBin_ {};
    double runningPeakDb_ = -200.0;
    std::array<double, kPieceSize> scratch_ {};
    std::array<std::vector<double>, 6> lowHistory_;
    int64_t frameCounter_ = 0, framesSinceReset_ = 0;
    double timeSeconds_ = 0.0;
    int64_t sampleCount_ = 0;

    PeakTracks tracks_;
    std::array<OnsetRecord, kTargets> targetOnsets_ {};
    double minOnsetSpacing_ = 0.0625;

    std::array<TargetFollow, kTargets> follow_ {};
    std::array<PitchTracker, kTargets> trackers_ {};
    std::array<int32_t, PeakTracks::kMaxShown> shownIds_ {};
    int shownCount_ = 0;
    int32_t publishedFrames_ = 0;

    // Target inputs of the latest block.
    std::array<double, kTargets> focusHz_ {};
    std::array<double, kTargets> widthOctaves_ {};
    std::array<double, kTargets> db_ {};
    std::array<bool, kTargets> noFollow_ {};
    std::array<bool, kTargets> held_ {};
    bool followOn_ = false;
};

} // namespace ravelstrike
