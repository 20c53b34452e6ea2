// The demo controller as the editor's construction, layout and teardown need it: it fetches the
// machine's demo script and never plays it yet; the demo itself replaces this class. Message
// thread only.
#pragma once

#include "host/MachineHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantle {

class MachineEditor;

class DemoMode
{
public:
    /// editor owns the controller and outlives it; the script is fetched from host once.
    DemoMode(MachineEditor& editor, MachineHost& host) : owner(editor), script(host.getDemoScript()) {}

    /// One frame of the demo (nothing while it never runs).
    void tick() {}
    /// Ends a running demo; restore false leaves the settings as the demo left them.
    void finish(bool /*restore*/) { running = false; }
    /// A key for the demo (Escape and Return while it waits, plays or shows its end); true when used.
    bool keyPressed(const juce::KeyPress&) { return false; }
    /// The layer component over the editor; null while the demo shows none.
    juce::Component* layer() noexcept { return nullptr; }
    /// The script the controller fetched has no steps (this machine has no demo).
    bool scriptIsEmpty() const noexcept { return script.steps.empty(); }

    bool running = false;          ///< the demo plays
    bool ended = false;            ///< the end screen shows
    bool waiting = false;          ///< the demo waits for sound
    bool autoStartPending = false; ///< the demo's own tick is to start it (first run)

private:
    MachineEditor& owner;
    DemoScript script;
};

} // namespace vantle
