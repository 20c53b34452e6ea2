// Onset detection state and the persistent spectral peak tracks of the follow analysis: up to
// eight peaks of the slowly smoothed band activity, each with an identity that survives frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ravelstrike {

/// Onset detector of one target or one track: fires on a flux rise, then waits to be re-armed.
struct OnsetRecord
{
    double lastOnsetTime = -1.0e9; ///< seconds of analysis time
    double strength = 0.0;         ///< strength of the last onset, 0.2..1
    double lowFlux = 0.0;          ///< low-band flux of the latest long frame (0 at or above 400 Hz)
    bool armed = true;             ///< may fire again
    int32_t count = 0;             ///< onsets so far

    /// One short frame with band flux and level in dB; true when an onset fires.
    bool detect(double fluxDb, double levelDb, double timeSeconds, double minSpacing) noexcept;
};

/// One persistent spectral peak.
struct PeakTrack
{
    int32_t id = 0;            ///< unique from 1 upwards until reset
    double position = 0.0;     ///< band position 0..227 (fractional)
    double presence = 0.0;     ///< 0..1, how established the track is
    double level = 0.0;        ///< mean band value around the track, fast
    double levelSlow = 0.0;    ///< the same, slow
    double width = 1.8;        ///< display width in bands, 1.8..15.8
    double attack = 0.0;       ///< onset flash 0..1, decaying
    double hz = 1000.0;        ///< published frequency
    double hzGlide = 1000.0;   ///< first glide stage
    bool seen = false;         ///< found in the latest long frame
    bool competing = false;    ///< lost to or crowded by another track
    OnsetRecord onset;         ///< onsets at the track's frequency
};

/// The tracks of one analysis, updated once per long frame. Fixed storage; nothing allocates.
class PeakTracks
{
public:
    static constexpr int kBands = 228;
    static constexpr int kMaxTracks = 8;
    static constexpr int kMaxShown = 3;

    /// No tracks; the next id is 1.
    void reset() noexcept;

    /// One long frame: band salience and values (kBands each), the scaled long power spectrum
    /// (longSize/2 + 1 bins of binHz), dt = long hop in seconds.
    void update(const double* bandSalience, const double* bandValue, const double* longSpectrum,
                int longSize, double binHz, double dt) noexcept;

    int count() const noexcept { return count_; }                    ///< 0..8
    const PeakTrack& track(int i) const noexcept { return tracks_[static_cast<std::size_t>(i)]; } ///< i < count
    PeakTrack& track(int i) noexcept { return tracks_[static_cast<std::size_t>(i)]; }             ///< i < count
    int nextTrackId() const noexcept { return nextId_; }

    /// Index of the track with this id, −1 when none (id 0 never matches).
    int indexOf(int32_t id) const noexcept;
    /// Index of the seen track other than skipId nearest to hz in octaves, at most limit away;
    /// ties go to the later track; −1 when none.
    int nearestSeen(double hz, double limitOctaves, int32_t skipId) const noexcept;
    /// The tracks as shown: seen first, then by presence, at most three. Returns how many.
    int shownOrder(std::array<int, kMaxShown>& indices) const noexcept;

    double bandSmoothed(int b) const noexcept { return smoothed_[static_cast<std::size_t>(b)]; } ///< 9-band mean of the salience

private:
    std::array<PeakTrack, kMaxTracks> tracks_ {};
    int count_ = 0;
    int32_t nextId_ = 1;
    std::array<double, kBands> smoothed_ {};
};

/// Centre in Hz of a (fractional) band position on the 20 Hz..20 kHz grid of 228 bands.
double bandPositionHz(double position) noexcept;

} // namespace ravelstrike
