// The 64-byte record of one change to the targets' motion, and the lock-free single-producer,
// single-consumer ring that carries it from the message thread to the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

/// One motion command. The default record is the idle command.
struct MotionCommand
{
    enum Kind : std::int32_t
    {
        idle = 0,
        throwTarget = 1, ///< start position x, y and velocity vx, vy
        stop = 2,
        setMove = 3,     ///< move, legacyRate, legacyDepth (keepParameters for the forwarder)
        clearAll = 4,    ///< every target, whatever the target index
        reHome = 5,      ///< home position x, y and sign
        flip = 6         ///< swap attack and defend
    };

    std::int32_t kind = idle;
    std::int32_t target = 0;      ///< target index 0..3
    double x = 0.0;               ///< octaves (log2 Hz)
    double y = 0.0;               ///< unsigned dB
    double vx = 0.0;              ///< octaves per second
    double vy = 0.0;              ///< dB per second
    std::int32_t move = 0;        ///< move type 0..4
    std::int32_t legacyRate = 4;  ///< legacy rate index 0..7
    std::int32_t legacyDepth = 1; ///< legacy depth index 0..2
    bool keepParameters = false;  ///< set move: leave the target's move parameters alone
    std::int32_t sign = 1;        ///< re-home: +1 attack, −1 defend; 1 in other kinds
};

static_assert(sizeof(MotionCommand) == 64, "a motion command is a 64-byte record");
static_assert(std::is_trivially_copyable_v<MotionCommand>, "ring slots are copied as plain bytes");

/// 64 slots holding at most 63 commands. One thread pushes (the message thread), one thread pops
/// (the audio thread); neither locks or waits. A full ring drops the newest command.
class MotionCommandRing
{
public:
    static constexpr std::int32_t slotCount = 64;

    MotionCommandRing() = default;
    MotionCommandRing(const MotionCommandRing&) = delete;
    MotionCommandRing& operator=(const MotionCommandRing&) = delete;

    /// Pushing thread. Copies the command in; returns false (and drops it) when the ring is full.
    bool push(const MotionCommand& command) noexcept
    {
        const std::int32_t w = writeIndex.load(std::memory_order_relaxed);
        const std::int32_t next = (w + 1) % slotCount;
        if (next == readIndex.load(std::memory_order_acquire))
            return false;
        slots[static_cast<std::size_t>(w)] = command;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    /// Draining thread. Takes the oldest command into `out`; returns false when the ring is empty.
    bool pop(MotionCommand& out) noexcept
    {
        const std::int32_t r = readIndex.load(std::memory_order_relaxed);
        if (r == writeIndex.load(std::memory_order_acquire))
            return false;
        out = slots[static_cast<std::size_t>(r)];
        readIndex.store((r + 1) % slotCount, std::memory_order_release);
        return true;
    }

private:
    std::array<MotionCommand, slotCount> slots {};
    std::atomic<std::int32_t> writeIndex { 0 };
    std::atomic<std::int32_t> readIndex { 0 };
};
