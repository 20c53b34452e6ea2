// The undo history of whole-state snapshots: it hears the processor's change gestures, groups the
// changes of one edit into one step named after the parameter that began it (or a caller's name),
// commits the step after 300 ms of quiet and restores snapshots through the processor's state.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vantle {

/// One recorded state and the label of the step that led to it (empty for the first entry).
struct UndoEntry
{
    juce::MemoryBlock bytes;
    juce::String label;
};

/// Message thread only: gestures and named steps from any other thread are ignored, and every
/// other operation is called on the message thread. The history lives as long as its processor.
class MachineUndo : private juce::AudioProcessorListener, private juce::Timer
{
public:
    /// Time in milliseconds; only differences are used.
    using Clock = std::function<double()>;

    static constexpr int kMaxEntries = 51;     ///< entries kept after every commit
    static constexpr double kQuietMs = 300.0;  ///< quiet time after which a step commits
    static constexpr int kTimerMs = 50;        ///< period of the check for quiet

    /// Records `processor` (not owned, outliving the history), naming target steps with
    /// `targetWord`; registers itself as the processor's listener. Empty, idle.
    MachineUndo (juce::AudioProcessor& processor, const juce::String& targetWord);
    /// Stops the timer and stops listening.
    ~MachineUndo() override;

    /// Replaces the clock (the framework's high-resolution millisecond counter by default).
    void setClock (Clock newClock);

    /// The processor's saved state.
    juce::MemoryBlock captureState();
    /// Restarts the quiet period now and starts the 50 ms check when it is not running.
    void touch();
    /// Begins a pending step: takes its base snapshot and makes it the current entry's state (the
    /// first entry of an empty history); no label, no gesture open.
    void arm();
    /// Ends a pending step (nothing without one): records the state as a new entry after the
    /// current one, dropping the entries after it and the oldest beyond 51, unless it equals the
    /// step's base byte for byte.
    void commit();
    /// Names the coming step `label` (arming when no step is pending) and touches it; gestures
    /// do not rename it. Ignored off the message thread and while recording is held.
    void beginNamedStep (const juce::String& label);

    /// The pending step's label while one is pending, else the current entry's; empty for none.
    juce::String getUndoLabel() const;
    /// Commits a pending step, then steps back one entry and restores it with recording held;
    /// returns the label of the step undone ("CHANGE" when it had none), or "" at the oldest
    /// entry, changing nothing.
    juce::String undo();
    /// Commits a pending step, then steps forward one entry and restores it; returns its label
    /// ("CHANGE" when it has none), or "" at the newest entry, changing nothing.
    juce::String redo();
    bool canUndo() const noexcept;
    bool canRedo() const noexcept;

    /// Commits a pending step and holds recording until the matching `endHold` (the demo).
    void beginHold();
    /// Releases one hold; without a hold, nothing.
    void endHold();

    /// The check the timer runs every 50 ms: commits a pending step once no gesture is open and
    /// the quiet time has passed since its last change. Callers that drive time themselves call it.
    void timerStep();

    /// Recording is possible on this thread: it is the message thread, or there is none.
    static bool onRecordingThread() noexcept;

    // Observers, for tests, benchmarks and the front end's display.
    int getNumEntries() const noexcept { return static_cast<int> (entries.size()); }
    /// Position of the current entry; −1 while the history is empty.
    int getIndex() const noexcept { return index; }
    bool isPending() const noexcept { return pending; }
    /// The label of the entry at `position`; empty outside the history.
    juce::String getEntryLabel (int position) const
    {
        return position >= 0 && position < getNumEntries() ? entries[static_cast<std::size_t> (position)].label : juce::String();
    }
    /// The 50 ms check is running.
    bool isWaiting() const noexcept { return isTimerRunning(); }
    /// Bytes held by the entries and the pending step's base.
    std::size_t memoryBytes() const noexcept;

private:
    bool recordingAllowed() const noexcept;
    juce::String labelForParameter (int parameterIndex) const;
    void restoreEntry();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void timerCallback() override { timerStep(); }

    Clock clock;
    juce::AudioProcessor& processor;
    juce::String targetWord;
    std::vector<UndoEntry> entries;
    int index = -1;          ///< the current entry; −1 while empty
    int openGestures = 0;    ///< gestures of the pending step begun and not ended
    int suppression = 0;     ///< nothing is recorded while above 0
    int holdCount = 0;       ///< holds not yet released
    bool pending = false;    ///< a step is being recorded
    bool labelFixed = false; ///< the pending step's label was given by a caller
    juce::String label;      ///< the pending step's label
    juce::MemoryBlock base;  ///< the state when the pending step began
    double lastChange = 0.0; ///< clock time of the pending step's latest change

    JUCE_DECLARE_NON_COPYABLE (MachineUndo)
};

} // namespace vantle
