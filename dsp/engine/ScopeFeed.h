// The hand-over from the audio thread to the front end: a ring of pre-drive mono samples and
// the per-target band meters. Every shared field is an atomic, read and written relaxed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace ravelstrike {

/// Owned by the processor. The message thread sets `activeSamples`; the active drive chain
/// writes everything else on the audio thread; the front end reads without a lock (a torn read
/// of the ring shows at most one stale value).
struct ScopeFeed
{
    static constexpr int kRingSize = 2048; ///< ring length in samples

    std::atomic<std::int32_t> activeSamples { 0 }; ///< samples the front end still wants; ≥ 0
    std::array<std::atomic<float>, kRingSize> ring {};  ///< mono input (L + R)/2, one per sample
    std::atomic<std::int32_t> writeIndex { 0 };   ///< ring position of the next value, 0..2047
    std::atomic<std::uint32_t> written { 0 };     ///< values written so far, wrapping modulo 2^32
    std::array<std::atomic<float>, 4> residualDb {};     ///< per target, −60..0 dB
    std::array<std::atomic<float>, 4> bandLevelDb {};    ///< per target, −120..0 dB
    std::array<std::atomic<float>, 4> centreHz {};       ///< per target, glided centre in Hz
    std::array<std::atomic<float>, 4> targetAmountDb {}; ///< per target, excess 0..30 dB

    ScopeFeed() noexcept { clear(); }
    ScopeFeed(const ScopeFeed&) = delete;
    ScopeFeed& operator=(const ScopeFeed&) = delete;

    /// Zeroes every field. Only while no other thread uses the feed.
    void clear() noexcept;

    /// Message thread: asks for scope data for the next `samples` samples (negative counts as 0).
    void request(std::int32_t samples) noexcept
    {
        activeSamples.store(samples > 0 ? samples : 0, std::memory_order_relaxed);
    }

    /// True while the front end wants data. Any thread.
    bool isActive() const noexcept { return activeSamples.load(std::memory_order_relaxed) >= 1; }

    /// Audio thread: counts the active samples down by `count`, never below 0, without losing a
    /// concurrent request.
    void countDown(std::int32_t count) noexcept;

    /// Audio thread: appends one mono sample at writeIndex and advances it. `written` is advanced
    /// separately, once per piece, with `addWritten`.
    void push(float mono) noexcept
    {
        const std::int32_t i = writeIndex.load(std::memory_order_relaxed);
        ring[static_cast<std::size_t>(i)].store(mono, std::memory_order_relaxed);
        writeIndex.store((i + 1) & (kRingSize - 1), std::memory_order_relaxed);
    }

    /// Audio thread: advances the written count by `count` ≥ 0, wrapping instead of overflowing.
    void addWritten(std::int32_t count) noexcept
    {
        written.fetch_add(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
    }
};

} // namespace ravelstrike
