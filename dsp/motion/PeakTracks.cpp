// Peak picking on the smoothed band salience, harmonic rejection, matching peaks to tracks,
// competition between near tracks, and the per-frame glides of every track.
#include "motion/PeakTracks.h"
#include "motion/ClampedIndex.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {

namespace {

constexpr int kBands = PeakTracks::kBands;
// Used both to thin out the peaks of one frame and to decide when two tracks compete.
constexpr int kSpacing = 23; // bands: one track per about an octave

int roundedBand(double position) noexcept
{
    return clampedIndex(std::round(position), 0, kBands - 1);
}

// Logarithm to base 1000, which turns the ratio of a frequency to 20 Hz into a fraction of the 20
// Hz to 20 kHz range.
double log1000(double x) noexcept { return std::log10(x) / 3.0; }

// Stable insertion sort of a few indices (std::stable_sort may allocate a buffer).
template <typename Before>
void insertionSort(int* first, int count, Before before) noexcept
{
    // An entry moves only past those it strictly comes before, so equal entries keep their order.
    // That holds only if the comparison is strict.
    for (int i = 1; i < count; ++i)
    {
        const int v = first[i];
        int j = i;
        while (j > 0 && before(v, first[j - 1]))
        {
            first[j] = first[j - 1];
            --j;
        }
        first[j] = v;
    }
}

} // namespace

// Bands divide 20 Hz to 20 kHz into equal ratios. The half added to the position gives the centre
// of a band, and fractional positions are allowed.
double bandPositionHz(double position) noexcept
{
    return 20.0 * std::pow(1000.0, (position + 0.5) / kBands);
}

// Fires once per rise: after an onset the flux must fall below 1.4 before another can count, so
// wavering around 2.8 does not retrigger. A rise held back by level or spacing stays armed and can
// fire on a later call. A flux of 8.8 gives strength 6 / 12 + 0.25 = 0.75.
bool OnsetRecord::detect(double fluxDb, double levelDb, double timeSeconds, double minSpacing) noexcept
{
    if (!armed)
    {
        if (fluxDb < 1.4)
            armed = true;
        return false;
    }
    if (fluxDb > 2.8 && levelDb > -80.0 && timeSeconds - lastOnsetTime >= minSpacing)
    {
        armed = false;
        lastOnsetTime = timeSeconds;
        ++count;
        strength = std::max(std::min((fluxDb - 2.8) / 12.0 + 0.25, 1.0), 0.2);
        return true;
    }
    return false;
}

void PeakTracks::reset() noexcept
{
    tracks_.fill(PeakTrack {});
    count_ = 0;
    // Ids start at 1 because indexOf() treats 0 as no track.
    nextId_ = 1;
    smoothed_.fill(0.0);
}

// The index holds only until the next update(), which may close gaps in the array; the id stays
// with its track.
int PeakTracks::indexOf(int32_t id) const noexcept
{
    if (id == 0)
        return -1;
    for (int i = 0; i < count_; ++i)
        if (tracks_[static_cast<size_t>(i)].id == id)
            return i;
    return -1;
}

int PeakTracks::nearestSeen(double hz, double limitOctaves, int32_t skipId) const noexcept
{
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < count_; ++i)
    {
        const PeakTrack& t = tracks_[static_cast<size_t>(i)];
        if (!t.seen || t.id == skipId)
            continue;
        const double d = std::fabs(std::log2(t.hz / hz));
        // Written as a negated test so that a NaN distance is skipped as well. On equal distances
        // the later track wins.
        if (!(d <= limitOctaves))
            continue;
        if (best < 0 || d <= bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Seen tracks come before unseen ones, whatever their presence, and within each group the higher
// presence leads. Only the entries below the returned count are written.
int PeakTracks::shownOrder(std::array<int, kMaxShown>& indices) const noexcept
{
    std::array<int, kMaxTracks> order {};
    for (int i = 0; i < count_; ++i)
        order[static_cast<size_t>(i)] = i;
    insertionSort(order.data(), count_, [this](int a, int b) {
        const PeakTrack& ta = tracks_[static_cast<size_t>(a)];
        const PeakTrack& tb = tracks_[static_cast<size_t>(b)];
        if (ta.seen != tb.seen)
            return ta.seen;
        return ta.presence > tb.presence;
    });
    const int shown = std::min(count_, kMaxShown);
    for (int s = 0; s < shown; ++s)
        indices[static_cast<size_t>(s)] = order[static_cast<size_t>(s)];
    return shown;
}

// Turns one frame into track changes: peaks are picked from the salience, matched to tracks, and
// the tracks then glide towards what was found. The salience and band arrays need kBands values,
// the spectrum longSize / 2 + 1. The steps depend on their order, since matching, competition and
// fading all go through the seen flag.
void PeakTracks::update(const double* salience, const double* bandValue, const double* spectrum,
                        int longSize, double binHz, double dt) noexcept
{
    // 1. Smoothing over nine bands.
    double largest = 0.0;
    for (int b = 0; b < kBands; ++b)
    {
        const int lo = std::max(b - 4, 0), hi = std::min(b + 4, kBands - 1);
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i)
            sum += salience[i];
        // Divides by the bands really summed, so the edges are not pulled down: band 0 averages
        // bands 0 to 4.
        smoothed_[static_cast<size_t>(b)] = sum / (hi - lo + 1);
        largest = std::max(largest, smoothed_[static_cast<size_t>(b)]);
    }

    // 2. Candidates: local maxima over ±7 bands, strongest first.
    std::array<int, kBands> candidates {};
    int candidateCount = 0;
    for (int b = 0; b < kBands; ++b)
    {
        const double v = smoothed_[static_cast<size_t>(b)];
        // A peak must pass a fixed floor and reach 30 percent of the strongest band. With a
        // largest value of 0.5, bands under 0.15 drop out.
        if (!(v >= 0.025 && v >= 0.3 * largest))
            continue;
        // Only a strictly larger neighbour rules a band out, so every band of a flat top passes.
        // The sort leaves equal bands in rising order, and the spacing step then drops those close
        // to the first.
        bool isPeak = true;
        for (int i = std::max(b - 7, 0); i <= std::min(b + 7, kBands - 1) && isPeak; ++i)
            isPeak = !(smoothed_[static_cast<size_t>(i)] > v);
        if (isPeak)
            candidates[static_cast<size_t>(candidateCount++)] = b;
    }
    insertionSort(candidates.data(), candidateCount, [this](int a, int b) {
        return smoothed_[static_cast<size_t>(a)] > smoothed_[static_cast<size_t>(b)];
    });

    // 3. Spacing: at most one peak per 23 bands, at most eight.
    std::array<int, kMaxTracks> kept {};
    int keptCount = 0;
    // Stronger peaks claim their place first. With 75 the strongest of 60, 75 and 90, only 75
    // stays; with 60 the strongest, 75 falls and 90 is kept.
    for (int c = 0; c < candidateCount && keptCount < kMaxTracks; ++c)
    {
        const int b = candidates[static_cast<size_t>(c)];
        bool farEnough = true;
        for (int k = 0; k < keptCount && farEnough; ++k)
            farEnough = std::abs(b - kept[static_cast<size_t>(k)]) >= kSpacing;
        if (farEnough)
            kept[static_cast<size_t>(keptCount++)] = b;
    }

    // 4. Refinement of each kept peak's frequency on the long spectrum.
    const int half = longSize / 2;
    std::array<double, kMaxTracks> peakHz {};
    for (int k = 0; k < keptCount; ++k)
    {
        const double f = bandPositionHz(kept[static_cast<size_t>(k)]);
        // Searches 15 percent either side of the band's frequency. The limits keep m between 1 and
        // half - 1, so both neighbours read below exist.
        const int lo = clampedIndex(std::floor(f / 1.15 / binHz), 1, half);
        const int hi = clampedIndex(std::ceil(1.15 * f / binHz), 0, half - 1);
        int m = 1;
        if (lo <= hi)
        {
            m = lo;
            for (int i = lo + 1; i <= hi; ++i)
                if (spectrum[i] > spectrum[m])
                    m = i;
        }
        const double a = std::log(spectrum[m - 1] + 1e-30);
        const double b = std::log(spectrum[m] + 1e-30);
        const double c = std::log(spectrum[m + 1] + 1e-30);
        const double curvature = a - 2.0 * b + c;
        // Puts the top of a parabola through three log magnitudes. Values 1, 2 and 1.5 give a
        // curvature of -1.5 and a shift of about 0.17 bins. Without a downward curve there is no
        // top, and the bin centre is used.
        const double delta = curvature < 0.0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
        peakHz[static_cast<size_t>(k)] = (m + delta) * binHz;
    }

    // 5. Harmonics of a lower kept peak of comparable strength are not tracks of their own.
    std::array<bool, kMaxTracks> harmonic {};
    for (int i = 0; i < keptCount; ++i)
    {
        const int bi = kept[static_cast<size_t>(i)];
        for (int j = 0; j < keptCount && !harmonic[static_cast<size_t>(i)]; ++j)
        {
            const int bj = kept[static_cast<size_t>(j)];
            if (j == i || harmonic[static_cast<size_t>(j)] || bj >= bi)
                continue;
            // A much weaker low peak, under a quarter of the upper one's salience, cannot claim it
            // as a harmonic.
            if (smoothed_[static_cast<size_t>(bj)] < 0.25 * smoothed_[static_cast<size_t>(bi)])
                continue;
            // The tolerance is 0.06 octave, about 4 percent. A peak at 440 Hz over one at 110 Hz
            // matches h = 4 exactly, while 330 Hz over 100 Hz matches none.
            for (int h = 2; h <= 6; ++h)
                if (std::fabs(std::log2(peakHz[static_cast<size_t>(i)] / peakHz[static_cast<size_t>(j)] / h)) < 0.06)
                {
                    harmonic[static_cast<size_t>(i)] = true;
                    break;
                }
        }
    }

    // 6. The first three peaks that are not harmonics.
    std::array<int, kMaxShown> peaks {};
    int peakCount = 0;
    for (int k = 0; k < keptCount && peakCount < kMaxShown; ++k)
        if (!harmonic[static_cast<size_t>(k)])
            peaks[static_cast<size_t>(peakCount++)] = kept[static_cast<size_t>(k)];

    // 7. Nothing is seen until matched.
    for (int i = 0; i < count_; ++i)
        tracks_[static_cast<size_t>(i)].seen = false;

    // 8. Matching each peak's plateau centre to the nearest unmatched track, or a new track.
    for (int p = 0; p < peakCount; ++p)
    {
        const int kb = peaks[static_cast<size_t>(p)];
        // Takes the middle of the region that stays above 80 percent of the peak, which is
        // steadier than the top band. A peak at 50 with a region from 47 to 57 gives 52.
        const double floorValue = 0.8 * smoothed_[static_cast<size_t>(kb)];
        int lo = kb, hi = kb;
        while (lo > 0 && smoothed_[static_cast<size_t>(lo - 1)] >= floorValue)
            --lo;
        while (hi < kBands - 1 && smoothed_[static_cast<size_t>(hi + 1)] >= floorValue)
            ++hi;
        const double position = std::clamp((lo + hi) / 2.0, 4.0, 218.0);

        int match = -1;
        // Only tracks less than 14 bands away can match. The seen flag also marks a track as
        // taken, so two peaks cannot share one.
        double matchDistance = 14.0;
        for (int i = 0; i < count_; ++i)
        {
            const PeakTrack& t = tracks_[static_cast<size_t>(i)];
            const double d = std::fabs(t.position - position);
            if (!t.seen && d < matchDistance)
            {
                match = i;
                matchDistance = d;
            }
        }
        if (match >= 0)
        {
            PeakTrack& t = tracks_[static_cast<size_t>(match)];
            t.seen = true;
            // The track drifts towards the peak, and the cap at 1 keeps a long frame from
            // overshooting.
            t.position += (position - t.position) * std::min(0.35 * dt, 1.0);
        }
        else if (count_ < kMaxTracks)
        {
            PeakTrack& t = tracks_[static_cast<size_t>(count_++)];
            t = PeakTrack {};
            t.id = nextId_++;
            t.position = position;
            // Both frequencies start on the peak, so a new track does not glide in from elsewhere.
            t.hz = t.hzGlide = bandPositionHz(position);
            t.seen = true;
        }
    }

    // 9. Competition between seen tracks closer than 23 bands; the weaker one loses.
    for (int i = 0; i < count_; ++i)
        for (int j = 0; j < count_; ++j)
        {
            PeakTrack& ti = tracks_[static_cast<size_t>(i)];
            PeakTrack& tj = tracks_[static_cast<size_t>(j)];
            if (i == j || !ti.seen || !tj.seen || !(std::fabs(ti.position - tj.position) < kSpacing))
                continue;
            // Strength is this frame's salience at each track's own position. A loser is no longer
            // seen and drops out of the remaining comparisons. If salience and presence are both
            // equal, the earlier track stays.
            const double vi = smoothed_[static_cast<size_t>(roundedBand(ti.position))];
            const double vj = smoothed_[static_cast<size_t>(roundedBand(tj.position))];
            PeakTrack* loser = nullptr;
            if (vi < vj)
                loser = &ti;
            else if (vj < vi)
                loser = &tj;
            else
                loser = ti.presence < tj.presence ? &ti : &tj;
            loser->seen = false;
            loser->competing = true;
        }

    // 10. Crowding: many seen tracks, or a seen track close by, make the unseen ones compete.
    int seenCount = 0;
    for (int i = 0; i < count_; ++i)
        seenCount += tracks_[static_cast<size_t>(i)].seen ? 1 : 0;
    for (int i = 0; i < count_; ++i)
    {
        PeakTrack& t = tracks_[static_cast<size_t>(i)];
        if (t.seen)
            continue;
        // The competing mark lasts until the track is seen again, even if the crowding ends
        // sooner.
        if (seenCount >= 3)
            t.competing = true;
        for (int j = 0; j < count_ && !t.competing; ++j)
        {
            const PeakTrack& other = tracks_[static_cast<size_t>(j)];
            if (other.seen && std::fabs(other.position - t.position) <= kSpacing)
                t.competing = true;
        }
    }

    // 11. Presence, level, width, attack and frequency glides.
    const double quarterOctave = std::pow(2.0, 0.25);
    for (int i = 0; i < count_; ++i)
    {
        PeakTrack& t = tracks_[static_cast<size_t>(i)];
        if (t.seen)
        {
            t.competing = false;
            t.presence += std::min(2.0 * dt, 1.0) * (1.0 - t.presence);
        }
        else
        {
            // A track that is merely missing fades slowly and survives short gaps, while a crowded
            // one goes twelve times as fast. From full presence, the fall to 0.02 takes about 7.8
            // units of dt at rate 0.5 and 0.65 at rate 6.
            const double r = t.competing ? 6.0 : 0.5;
            t.presence += std::min(r * dt, 1.0) * (0.0 - t.presence);
        }

        const double c = bandPositionHz(t.position);
        // Inverts bandPositionHz() to find the bands within a quarter octave of the track. The
        // limits allow an empty range, which counts as level 0.
        const int lo = clampedIndex(std::floor(kBands * log1000(c / quarterOctave / 20.0)), 0, kBands);
        const int hi = clampedIndex(std::ceil(kBands * log1000(c * quarterOctave / 20.0)), -1, kBands - 1);
        double m = 0.0;
        if (lo <= hi)
        {
            for (int b = lo; b <= hi; ++b)
                m += bandValue[b];
            m /= (hi - lo + 1);
        }
        t.level += (m - t.level) * std::min(8.0 * dt, 1.0);
        t.levelSlow += (t.level - t.levelSlow) * std::min(dt / 3.0, 1.0);
        // Runs from 1.8 to 15.8 and is full once the slow level reaches two thirds; a slow level
        // of 0.5 gives 12.3.
        t.width = std::min(1.5 * t.levelSlow, 1.0) * 14.0 + 1.8;
        t.attack *= std::exp(-6.0 * dt);

        const double g = std::min(1.5 * dt, 1.0);
        // Two glides in series, taken on logarithms so that equal ratios move alike. Going from
        // 100 to 400 Hz with g = 0.5, hzGlide reaches 200 and hz about 141 in the first frame.
        t.hzGlide = std::exp(std::log(t.hzGlide) + (std::log(c) - std::log(t.hzGlide)) * g);
        t.hz = std::exp(std::log(t.hz) + (std::log(t.hzGlide) - std::log(t.hz)) * g);
    }

    // 12. Faded tracks go; the rest keep their order.
    int write = 0;
    for (int i = 0; i < count_; ++i)
    {
        const PeakTrack& t = tracks_[static_cast<size_t>(i)];
        // A seen track stays however low its presence is, which lets a new one build up.
        if (!t.seen && t.presence <= 0.02)
            continue;
        if (write != i)
            tracks_[static_cast<size_t>(write)] = t;
        ++write;
    }
    for (int i = write; i < count_; ++i)
        tracks_[static_cast<size_t>(i)] = PeakTrack {};
    count_ = write;
}

} // namespace ravelstrike
