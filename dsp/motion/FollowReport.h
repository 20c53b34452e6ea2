// What the follow analysis tells the target field (published without a lock through a sequence
// counter, so a reader never sees a torn track), and the queue of follow requests coming back.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ravelstrike {

/// The published result of the follow analysis; one consistent snapshot per publication.
struct FollowReport
{
    int32_t trackCount = 0;                    ///< tracks shown, 0..3
    std::array<int32_t, 4> trackId {};         ///< ids of the shown tracks (slots 0..trackCount−1)
    std::array<float, 4> trackHz {};           ///< their frequency in Hz
    std::array<float, 4> trackWidth {};        ///< their width in bands, 1.8..15.8
    std::array<float, 4> trackLevel {};        ///< their level 0..1
    std::array<float, 4> trackPresence {};     ///< their presence 0..1
    std::array<float, 4> trackAttack {};       ///< their onset flash 0..1
    std::array<int32_t, 4> trackOnsetCount {}; ///< their onset count
    std::array<float, 4> trackOnsetStrength {};///< strength of their last onset
    std::array<int32_t, 4> targetOnsetCount {};///< onset count of each target
    std::array<float, 4> targetOnsetStrength {};///< strength of each target's last onset
    std::array<int32_t, 4> boundTrackId {};    ///< track each target is bound to, 0 for none
    std::array<bool, 4> manualFollow {};       ///< the binding was set (or cleared) by a request
    std::array<float, 4> shiftOctaves {};      ///< each target's follow shift in octaves
    std::array<bool, 4> trackSeen {};          ///< the shown track was found in the latest frame
    int32_t frameCounter = 0;                  ///< long frames published since construction
};
static_assert(std::is_trivially_copyable<FollowReport>::value, "copied word by word");
static_assert(sizeof(FollowReport) % sizeof(uint32_t) == 0, "copied word by word");

/// One writer (the audio thread) publishes whole reports; any number of readers copy them.
/// Neither side blocks or allocates.
class FollowReportChannel
{
public:
    /// Replaces the published report. Audio thread (one writer only).
    void publish(const FollowReport& report) noexcept;
    /// Copies the latest consistent report into `out`; false (out untouched) when every attempt
    /// met a publication in progress. Any thread.
    bool read(FollowReport& out) const noexcept;

private:
    static constexpr std::size_t kWords = sizeof(FollowReport) / sizeof(uint32_t);
    std::atomic<uint32_t> sequence_ { 0 }; // odd while a publication is in progress
    std::array<std::atomic<uint32_t>, kWords> words_ {};
};

/// A follow request from the field: stop (hz ≤ 0, id 0), bind to a shown track (id ≠ 0), or
/// bind to the shown track nearest to hz (hz > 0, id 0).
struct FollowRequest
{
    int32_t target = 0;
    double hz = 0.0;
    int32_t trackId = 0;
};

/// Single-producer single-consumer ring of 16 requests; a request that finds 16 unread ones
/// is dropped. Never blocks or allocates.
class FollowRequestQueue
{
public:
    static constexpr uint32_t kCapacity = 16;

    /// Appends a request; false when 16 are unread (the request is dropped). Producer thread.
    bool push(const FollowRequest& request) noexcept;
    /// Takes the oldest unread request; false when there is none. Consumer thread.
    bool pop(FollowRequest& out) noexcept;
    /// Requests written and not yet taken (a snapshot). Any thread.
    uint32_t unread() const noexcept;

private:
    std::array<FollowRequest, kCapacity> slots_ {};
    std::atomic<uint32_t> writeCount_ { 0 }; // requests ever written, wrapping
    std::atomic<uint32_t> readCount_ { 0 };  // requests ever taken, wrapping
};

} // namespace ravelstrike
