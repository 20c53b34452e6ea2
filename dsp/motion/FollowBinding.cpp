// Follow requests and reset bits, the binding of targets to peak tracks, the per-target pitch
// follow step, and the publication of the follow report.
#include "motion/SpectrumAnalysis.h"

#include <algorithm>
#include <cmath>

namespace ravelstrike {

namespace {
// Turns follow requests and detected peak tracks into one pitch shift per target. Stop bits are
// taken by setTargets and queued requests by bindTargets, which then keeps, replaces or picks each
// target's track and starts or stops its pitch tracker. From the running trackers followStep
// derives the shift, and publish copies the outcome to the report. These steps share follow_.
// Requests by id are matched against shownIds_, which publish fills, so they refer to the tracks
// last reported.
constexpr double kLn2 = 0.69314718055994530942;
}

// A false result for a stop request with a valid target means only that the queued copy was
// dropped; the stop itself still takes effect.
bool SpectrumAnalysis::requestFollow(int target, double hz, uint32_t trackId) noexcept
{
    if (target < 0 || target >= kTargets)
        return false;
    // The stop bit works even when the queue is full; the queued copy then marks the target
    // as manually released.
    if (hz <= 0.0 && trackId == 0)
        resetBits_.fetch_or(1u << target, std::memory_order_acq_rel);
    return requests_.push({ target, hz, static_cast<int32_t>(trackId) });
}

void SpectrumAnalysis::setTargets(const std::array<float, kTargets>& focusHz,
                                  const std::array<float, kTargets>& widthOctaves,
                                  const std::array<float, kTargets>& db,
                                  const std::array<bool, kTargets>& noFollow,
                                  const std::array<bool, kTargets>& held, bool followOn, double bpm) noexcept
{
    // Reading and clearing in one atomic step leaves a stop that arrives later for the next call.
    const uint32_t bits = resetBits_.exchange(0u, std::memory_order_acq_rel);
    for (size_t t = 0; t < kTargets; ++t)
    {
        TargetFollow& f = follow_[t];
        const bool valid = std::isfinite(focusHz[t]) && focusHz[t] > 0.0f && std::isfinite(widthOctaves[t])
                        && std::isfinite(db[t]);
        if ((bits >> t) & 1u)
        {
            f.boundId = 0;
            // Manual without a bound track is the stopped state: it keeps bindTarget from binding
            // the target again by itself.
            f.manualFollow = true;
            f.shift = 0.0;
            f.trackerTrackId = 0;
            trackers_[t].stop();
        }
        else if (valid && f.manualFollow && f.boundId == 0 && static_cast<double>(focusHz[t]) != focusHz_[t])
            f.manualFollow = false; // moving an unbound target ends the manual state

        if (valid)
        {
            // The move test above compares with the previous focus, so the new one may be stored
            // only after it.
            focusHz_[t] = focusHz[t];
            widthOctaves_[t] = widthOctaves[t];
            db_[t] = db[t];
        }
        else
            db_[t] = 0.0; // an unreadable target is analysed as switched off
        noFollow_[t] = noFollow[t];
        held_[t] = held[t];
    }
    followOn_ = followOn;
    // An eighth of a beat: 60 / 120 * 0.125 = 0.0625 s at 120 bpm, the same value that stands in
    // when the tempo is 1 or less.
    minOnsetSpacing_ = bpm > 1.0 ? 60.0 / bpm * 0.125 : 0.0625;
}

void SpectrumAnalysis::followStep() noexcept
{
    // Without an active tracker the shift falls back towards 0 with a time constant of 0.6 s,
    // whatever the hop length.
    const double decay = std::exp(-(shortHop_ / sampleRate_) / 0.6);
    for (size_t t = 0; t < kTargets; ++t)
    {
        TargetFollow& f = follow_[t];
        PitchTracker& tracker = trackers_[t];
        if (!tracker.active())
        {
            f.shift *= decay;
            if (std::fabs(f.shift) < 1e-5)
                f.shift = 0.0;
            continue;
        }
        tracker.analyse(tracker.countFrame() % 2 == 0);
        // Dividing natural logs by ln 2 gives octaves: a pitch of 440 Hz against a focus of 220 Hz
        // is a shift of 1.
        f.shift = (tracker.logHz() - tracker.logFocusHz()) / kLn2;
        if (tracker.changeCount() != f.lastTrackerChange)
        {
            // Noted even when the change comes too soon after the last onset, so such a change is
            // dropped and not reported late.
            f.lastTrackerChange = tracker.changeCount();
            OnsetRecord& onset = targetOnsets_[t];
            if (timeSeconds_ - onset.lastOnsetTime >= minOnsetSpacing_)
            {
                onset.lastOnsetTime = timeSeconds_;
                ++onset.count;
                onset.armed = false;
                onset.strength = 0.6;
                publishTargetOnset(static_cast<int>(t));
            }
        }
    }
}

void SpectrumAnalysis::bindTargets() noexcept
{
    // Requests go first, so that a new binding is checked and its tracker started in the same
    // pass.
    drainRequests();
    for (int t = 0; t < kTargets; ++t)
        bindTarget(t);
}

void SpectrumAnalysis::drainRequests() noexcept
{
    FollowRequest request;
    while (requests_.pop(request))
    {
        if (request.target < 0 || request.target >= kTargets)
            continue;
        const size_t t = static_cast<size_t>(request.target);
        TargetFollow& f = follow_[t];
        // bindTarget would drop the binding of a held target, so a request lifts the hold until
        // setTargets next writes the flag.
        held_[t] = false;
        if (request.hz <= 0.0 && request.trackId == 0)
        {
            f.boundId = 0;
            f.manualFollow = true;
            continue;
        }

        int candidate = -1;
        if (request.trackId != 0
            && std::find(shownIds_.begin(), shownIds_.begin() + shownCount_, request.trackId)
                   != shownIds_.begin() + shownCount_)
            candidate = tracks_.indexOf(request.trackId);
        if (candidate < 0)
        {
            if (!(request.hz > 0.0))
                continue;
            // Only tracks nearer than 0.6 octaves qualify. For a request of 200 Hz, a track at 290
            // Hz is 0.54 away and fits, while one at 310 Hz is 0.63 away and does not.
            double best = 0.6;
            for (int s = 0; s < shownCount_; ++s)
            {
                const int i = tracks_.indexOf(shownIds_[static_cast<size_t>(s)]);
                if (i < 0 || !(tracks_.track(i).presence >= 0.3))
                    continue;
                const double d = std::fabs(std::log2(tracks_.track(i).hz / request.hz));
                if (d < best)
                {
                    best = d;
                    candidate = i;
                }
            }
            if (candidate < 0)
                continue;
        }
        // A track missing from the latest frame gives way to a nearby seen one; if there is none,
        // it is bound all the same.
        if (!tracks_.track(candidate).seen)
        {
            const int nearer = tracks_.nearestSeen(tracks_.track(candidate).hz, 1.5, tracks_.track(candidate).id);
            if (nearer >= 0)
                candidate = nearer;
        }
        f.boundId = tracks_.track(candidate).id;
        f.manualFollow = true;
        f.boundHz = tracks_.track(candidate).hz;
    }
}

// The order of the steps matters, as each works on the boundId the one before it left: release,
// hand over, forget a vanished track, bind automatically, then run or stop the tracker.
void SpectrumAnalysis::bindTarget(int target) noexcept
{
    const size_t t = static_cast<size_t>(target);
    TargetFollow& f = follow_[t];
    PitchTracker& tracker = trackers_[t];
    if (db_[t] == 0.0 || !followOn_ || held_[t])
    {
        f.boundId = 0;
        f.manualFollow = false;
    }

    // A bound track that lost out hands the target to the nearest seen track.
    if (f.boundId != 0)
    {
        const int i = tracks_.indexOf(f.boundId);
        // The index test comes first because the others need a valid track. An unseen track loses
        // its target only if it is competing and its presence is below 0.5.
        const bool keep = i >= 0
                       && (tracks_.track(i).seen || !tracks_.track(i).competing || tracks_.track(i).presence >= 0.5);
        if (!keep)
        {
            const double reference = i >= 0 ? tracks_.track(i).hz : f.boundHz;
            const int r = tracks_.nearestSeen(reference, 1.5, f.boundId);
            if (r >= 0)
            {
                const PeakTrack& replacement = tracks_.track(r);
                // Moves the reference by the same interval as the track, so the band offset set at
                // the end does not jump. With a reference of 200 Hz and a handover from 210 to 280
                // Hz, it stays at log2(210 / 200), about 0.07.
                if (f.boundHz > 0.0)
                    f.logReference += std::log2(replacement.hz / f.boundHz);
                // Without the new id the tracker would be reset below as if it had been given
                // another track.
                if (f.trackerTrackId == f.boundId)
                    f.trackerTrackId = replacement.id;
                f.boundId = replacement.id;
                f.boundHz = replacement.hz;
            }
        }
    }
    // Clearing the manual state as well lets the automatic binding below look for a new track at
    // once.
    if (f.boundId != 0 && tracks_.indexOf(f.boundId) < 0)
    {
        f.boundId = 0;
        f.manualFollow = false;
    }

    // Automatic binding to an established track under the target.
    if (followOn_ && db_[t] != 0.0 && !f.manualFollow && !noFollow_[t] && !held_[t] && f.boundId == 0)
    {
        // Half the width on either side, with widths under 0.25 counted as 0.25. A width of 1
        // around 1000 Hz reaches from about 707 to 1414 Hz.
        const double limit = std::max(widthOctaves_[t], 0.25) / 2.0;
        int best = -1;
        double bestDistance = 0.0;
        for (int i = 0; i < tracks_.count(); ++i)
        {
            const PeakTrack& track = tracks_.track(i);
            if (!(track.presence >= 0.3))
                continue;
            const double d = std::fabs(std::log2(track.hz / focusHz_[t]));
            if (d <= limit && (best < 0 || d <= bestDistance))
            {
                best = i;
                bestDistance = d;
            }
        }
        f.boundId = best >= 0 ? tracks_.track(best).id : 0;
    }

    const int bound = tracks_.indexOf(f.boundId);
    // noFollow stops the tracker but leaves boundId set, so the report still shows the binding
    // while followStep lets the shift decay.
    if (f.boundId == 0 || bound < 0 || !followOn_ || noFollow_[t] || held_[t])
    {
        tracker.stop();
        f.trackerTrackId = 0;
        return;
    }
    const PeakTrack& track = tracks_.track(bound);
    f.boundHz = track.hz;
    if (!tracker.active() || f.trackerTrackId != track.id)
    {
        tracker.reset(track.hz, focusHz_[t], f.shift);
        f.trackerTrackId = track.id;
        f.lastTrackerChange = 0;
        // Taking the track's own frequency as reference makes the band offset start at 0.
        f.logReference = std::log2(track.hz);
    }
    tracker.setBandOffset(std::log2(track.hz) - f.logReference);
}

void SpectrumAnalysis::publish() noexcept
{
    std::array<int, PeakTracks::kMaxShown> order {};
    const int shown = tracks_.shownOrder(order);
    working_.trackCount = shown;
    for (int s = 0; s < PeakTracks::kMaxShown; ++s)
    {
        const size_t slot = static_cast<size_t>(s);
        if (s >= shown)
        {
            // Slots past the count carry nothing stale.
            working_.trackId[slot] = 0;
            working_.trackHz[slot] = working_.trackWidth[slot] = working_.trackLevel[slot] = 0.0f;
            working_.trackPresence[slot] = working_.trackAttack[slot] = working_.trackOnsetStrength[slot] = 0.0f;
            working_.trackOnsetCount[slot] = 0;
            working_.trackSeen[slot] = false;
            shownIds_[slot] = 0;
            continue;
        }
        const PeakTrack& track = tracks_.track(order[slot]);
        working_.trackId[slot] = track.id;
        working_.trackHz[slot] = static_cast<float>(track.hz);
        working_.trackWidth[slot] = static_cast<float>(track.width);
        working_.trackLevel[slot] = static_cast<float>(track.level);
        working_.trackPresence[slot] = static_cast<float>(track.presence);
        working_.trackAttack[slot] = static_cast<float>(track.attack);
        working_.trackOnsetCount[slot] = track.onset.count;
        working_.trackOnsetStrength[slot] = static_cast<float>(track.onset.strength);
        working_.trackSeen[slot] = track.seen;
        // Kept so that drainRequests can tell whether a requested id was on show.
        shownIds_[slot] = track.id;
    }
    shownCount_ = shown;
    for (size_t t = 0; t < kTargets; ++t)
    {
        working_.boundTrackId[t] = follow_[t].boundId;
        working_.manualFollow[t] = follow_[t].manualFollow;
        working_.shiftOctaves[t] = static_cast<float>(follow_[t].shift);
    }
    report_.publish(working_);
}

// Restored bindings are not checked here; the next bindTarget keeps or drops them. Stopping the
// trackers makes it reset them with the restored shift.
void SpectrumAnalysis::restoreTargetFollow(const std::array<TargetFollow, kTargets>& state) noexcept
{
    follow_ = state;
    for (PitchTracker& tracker : trackers_)
        tracker.stop();
    for (size_t t = 0; t < kTargets; ++t)
    {
        working_.boundTrackId[t] = follow_[t].boundId;
        working_.manualFollow[t] = follow_[t].manualFollow;
        working_.shiftOctaves[t] = static_cast<float>(follow_[t].shift);
    }
    report_.publish(working_);
}

} // namespace ravelstrike
