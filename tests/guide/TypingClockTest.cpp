// The typing clock: one character every 0.025 s, finishing early, and the caret that blinks
// 500 ms on and 500 ms off once the text is shown.
#include "guide/TypingClock.h"

#include <gtest/gtest.h>

namespace
{
using vantle::TypingClock;

TEST(TypingClock, TypesOneCharacterEvery25MillisecondsFromItsStart)
{
    TypingClock clock;
    clock.restart(10.0);
    EXPECT_DOUBLE_EQ(clock.endTime(86), 10.0 + 86 * 0.025);
    EXPECT_FALSE(clock.isDone(10.0, 86));
    EXPECT_FALSE(clock.isDone(10.0 + 85.5 * 0.025, 86));
    EXPECT_TRUE(clock.isDone(10.0 + 86 * 0.025 + 1e-9, 86));
    EXPECT_TRUE(clock.isDone(10.0, 0)); // nothing to type is typed at once
    // A start in the future (the tour's first text) is not typing yet.
    clock.restart(20.166);
    EXPECT_FALSE(clock.isDone(20.0, 1));
}

TEST(TypingClock, FinishingEarlyEndsTheTypingThereAndARestartTypesAgain)
{
    TypingClock clock;
    clock.restart(0.0);
    clock.finish(0.5, 86);
    EXPECT_TRUE(clock.isDone(0.5, 86));
    EXPECT_DOUBLE_EQ(clock.endTime(86), 0.5);

    // Finishing a text that is already shown changes nothing.
    TypingClock typed;
    typed.restart(0.0);
    typed.finish(5.0, 10);
    EXPECT_FALSE(typed.typedOut);
    EXPECT_DOUBLE_EQ(typed.endTime(10), 0.25);

    clock.restart(1.0);
    EXPECT_FALSE(clock.isDone(1.0, 86));
    EXPECT_DOUBLE_EQ(clock.endTime(86), 1.0 + 86 * 0.025);
}

TEST(TypingClock, TheCaretStaysOnWhileTypingThenBlinksFromTheEnd)
{
    TypingClock clock;
    clock.restart(0.0); // 40 characters: typed at 1.0 s
    const struct
    {
        double at;
        bool on;
    } cases[] { { 0.0, true }, { 0.999, true }, { 1.0, true }, { 1.499, true }, { 1.501, false },
                { 1.999, false }, { 2.001, true }, { 2.6, false }, { 11.2, true } };
    for (const auto& c : cases)
        EXPECT_EQ(clock.caretVisible(c.at, 40), c.on) << c.at;

    clock.finish(0.3, 40); // the blink then counts from the early finish
    EXPECT_FALSE(clock.caretVisible(0.9, 40));
    EXPECT_TRUE(clock.caretVisible(1.35, 40));
}

} // namespace
