// The clock of a caption that types itself out: one character every 0.025 s from the moment the
// step's text begins, a way to show the rest at once, and the caret that blinks once it is typed.
// Plain C++ on editor times in seconds.
#pragma once

namespace vantle {

struct TypingClock
{
    static constexpr double kSecondsPerCharacter = 0.025;
    /// How long after the tour opens its first text begins to type, seconds.
    static constexpr double kFirstTextDelay = 0.166;

    double typingStart = 0.0; ///< editor time at which the text begins to type
    bool typedOut = false;    ///< the user asked for the whole text early
    double typedAt = 0.0;     ///< editor time of that request

    /// The text begins to type at now, none of it shown early.
    void restart(double now) noexcept;
    /// True when all characters (code points) are shown at now.
    bool isDone(double now, int characters) const noexcept;
    /// Shows the whole text from now on; nothing when it is already done.
    void finish(double now, int characters) noexcept;
    /// Editor time at which the text is (or was) fully shown.
    double endTime(int characters) const noexcept;
    /// The caret: on while typing, then 500 ms on and 500 ms off from the end time.
    bool caretVisible(double now, int characters) const noexcept;
};

} // namespace vantle
