// The tutorial controller as the editor's construction, layout and teardown need it: never
// active yet; the tutorial itself replaces this class. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantle {

class MachineEditor;

class TutorialMode
{
public:
    /// editor owns the controller and outlives it.
    explicit TutorialMode(MachineEditor& editor) : owner(editor) {}

    /// One frame of the tutorial (nothing while it is never active).
    void tick() {}
    /// A key for the tutorial (Escape, Return and the arrows while a step shows); true when used.
    bool keyPressed(const juce::KeyPress&) { return false; }
    /// The layer component over the editor; null while the tutorial shows none.
    juce::Component* layer() noexcept { return nullptr; }

    bool active = false;           ///< a tutorial step is showing
    bool autoStartPending = false; ///< the first tick is to start the tutorial (first run)

private:
    MachineEditor& owner;
};

} // namespace vantle
