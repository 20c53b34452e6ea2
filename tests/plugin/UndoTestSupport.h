// The undo tests' rig: a processor whose undo history runs on a clock the test moves, with the
// history's 50 ms check run by hand at the times the message thread's timer would run it, and
// edits made as the front end makes them (inside change gestures).
#pragma once

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace undotest
{
struct UndoRig
{
    UndoRig()
    {
        // The test program's thread is the message thread.
        juce::MessageManager::getInstance();
        undo.setClock ([this] { return now; });
    }

    /// Runs the 50 ms check at every timer time up to and including `untilMs` (the timer started
    /// at `timerStart`); returns the clock time of the check that committed, or −1.
    double tickUntil (double untilMs)
    {
        double committedAt = -1.0;
        for (double t = nextTick(); t <= untilMs; t += vantle::MachineUndo::kTimerMs)
        {
            now = t;
            const bool wasPending = undo.isPending();
            undo.timerStep();
            if (wasPending && !undo.isPending() && committedAt < 0.0)
                committedAt = t;
        }
        if (now < untilMs)
            now = untilMs;
        return committedAt;
    }

    /// Lets a pending step settle and commit (as 400 ms of quiet on the message thread would).
    void settle() { tickUntil (now + 400.0); }

    /// One edit of `id` to a plain value inside its own change gesture, at the current time.
    void edit (const juce::String& id, float plain)
    {
        auto* parameter = p.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const bool starts = !undo.isWaiting();
        parameter->beginChangeGesture();
        if (starts)
            timerStart = now;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        parameter->endChangeGesture();
    }

    /// The next time the history's timer runs after the current time.
    double nextTick() const
    {
        double t = timerStart;
        while (t <= now)
            t += vantle::MachineUndo::kTimerMs;
        return t;
    }

    RavelStrikeProcessor p;
    vantle::MachineUndo& undo = p.getUndo();
    double now = 10000.0;        ///< the history's clock, ms
    double timerStart = 10000.0; ///< when the history's timer last started
};

inline float plainOf (RavelStrikeProcessor& p, const juce::String& id)
{
    return processortest::plainOf (p, id);
}
} // namespace undotest
