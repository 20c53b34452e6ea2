// The typing clock's arithmetic, on the editor's seconds.
#include "guide/TypingClock.h"

#include <cmath>

namespace vantle {

void TypingClock::restart(double now) noexcept
{
    typingStart = now;
    typedOut = false;
}

bool TypingClock::isDone(double now, int characters) const noexcept
{
    // With 20 characters this turns true 0.5 s after typingStart; a text of no characters counts
    // as done from typingStart itself.
    return typedOut || (now - typingStart) / kSecondsPerCharacter >= characters;
}

void TypingClock::finish(double now, int characters) noexcept
{
    // Returning here keeps typedAt at the first request, so a repeated call does not move endTime
    // and with it the caret's blink.
    if (isDone(now, characters))
        return;
    typedOut = true;
    typedAt = now;
}

double TypingClock::endTime(int characters) const noexcept
{
    return typedOut ? typedAt : typingStart + characters * kSecondsPerCharacter;
}

bool TypingClock::caretVisible(double now, int characters) const noexcept
{
    const double ms = (now - endTime(characters)) * 1000.0;
    return ms < 0.0 || std::fmod(ms, 1000.0) < 500.0;
}

} // namespace vantle
