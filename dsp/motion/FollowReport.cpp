// Sequence-counter publication of the follow report and the follow request ring.
#include "motion/FollowReport.h"

#include <cstring>

namespace ravelstrike {

// Passes data between threads without locks, in both directions. A report goes out as atomic words
// framed by a sequence number, and read accepts its copy only if the same even number stood before
// and after it. Requests come back through a ring with two counters, each stored by one side
// alone, so there may be just one producer and one consumer.
void FollowReportChannel::publish(const FollowReport& report) noexcept
{
    std::array<uint32_t, kWords> raw;
    std::memcpy(raw.data(), &report, sizeof(FollowReport));
    const uint32_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    // Keeps the new words from becoming visible ahead of the odd number.
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < kWords; ++i)
        words_[i].store(raw[i], std::memory_order_relaxed);
    sequence_.store(s + 2, std::memory_order_release);
}

bool FollowReportChannel::read(FollowReport& out) const noexcept
{
    // A publication takes well under a microsecond; a reader that keeps meeting one has met a
    // writer preempted mid-way and gives up rather than spin on the message thread.
    constexpr int kAttempts = 64;
    std::array<uint32_t, kWords> raw;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        const uint32_t before = sequence_.load(std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;
        for (size_t i = 0; i < kWords; ++i)
            raw[i] = words_[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) == before)
        {
            std::memcpy(static_cast<void*>(&out), raw.data(), sizeof(FollowReport));
            return true;
        }
    }
    return false;
}

bool FollowRequestQueue::push(const FollowRequest& request) noexcept
{
    const uint32_t w = writeCount_.load(std::memory_order_relaxed);
    const uint32_t r = readCount_.load(std::memory_order_acquire);
    // The unsigned difference survives wrapping: w = 3 and r = 4294967290 give 9 unread.
    if (w - r >= kCapacity)
        return false;
    slots_[w % kCapacity] = request;
    // Stored after the slot is filled, so a consumer that sees the new count also sees the
    // request.
    writeCount_.store(w + 1, std::memory_order_release);
    return true;
}

bool FollowRequestQueue::pop(FollowRequest& out) noexcept
{
    const uint32_t r = readCount_.load(std::memory_order_relaxed);
    const uint32_t w = writeCount_.load(std::memory_order_acquire);
    if (w == r)
        return false;
    out = slots_[r % kCapacity];
    readCount_.store(r + 1, std::memory_order_release);
    return true;
}

uint32_t FollowRequestQueue::unread() const noexcept
{
    return writeCount_.load(std::memory_order_acquire) - readCount_.load(std::memory_order_acquire);
}

} // namespace ravelstrike
