// The demo controller's test rig: the editor rig's real processor with a test play head, a
// feeder that runs one block of a chosen level per frame on a second thread, and a host double
// over the machine that counts the hand-shake calls, can stop answering it, and gives the editor a
// scene that records what the demo asks of it.
#pragma once

#include "support/EditorRig.h"
#include "support/ForwardingMachineHost.h"
#include "support/RecordingMachineScene.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace demotest {

/// A recording scene with a selection the test sets; the demo's calls are written with whether
/// the machine's demo ran at the time.
class DemoScene : public testsupport::RecordingMachineScene
{
public:
    explicit DemoScene(vantle::MachineHost& machine) : host(machine) {}

    int mask = 0;                        ///< what selectionMask answers
    std::vector<std::string> demoCalls;  ///< "name demo|user"

    bool resetInteraction() override { return note("resetInteraction"), false; }
    void releaseHeldTargets() override { note("releaseHeldTargets"); }
    void syncFromParameters() override { note("syncFromParameters"); }
    int selectionMask() override { return mask; }
    void setSelectionMask(int m) override { note("setSelectionMask " + std::to_string(m)); }

private:
    void note(const std::string& name) { demoCalls.push_back(name + (host.isDemoRunning() ? " demo" : " user")); }
    vantle::MachineHost& host;
};

/// The machine, counting the demo hand-shake and optionally never answering it.
class DemoHost : public testsupport::ForwardingMachineHost
{
public:
    using ForwardingMachineHost::ForwardingMachineHost;

    bool fadeNeverDone = false;    ///< isDemoFadeOutDone always false
    bool restoreNeverDone = false; ///< isDemoRestoreDone always false
    int captures = 0, fadeRequests = 0, restores = 0;
    std::vector<bool> pauses;      ///< every setDemoPaused argument
    DemoScene* scene = nullptr;    ///< the scene last made, owned by the editor

    std::unique_ptr<vantle::MachineScene> createScene(vantle::MachineEditor&) override
    {
        auto made = std::make_unique<DemoScene>(*this);
        scene = made.get();
        return made;
    }
    void captureDemoState() override
    {
        ++captures;
        real.captureDemoState();
    }
    void setDemoPaused(bool paused) override
    {
        pauses.push_back(paused);
        real.setDemoPaused(paused);
    }
    void requestDemoFadeOut() override
    {
        ++fadeRequests;
        real.requestDemoFadeOut();
    }
    bool isDemoFadeOutDone() override { return !fadeNeverDone && real.isDemoFadeOutDone(); }
    void restoreDemoState() override
    {
        ++restores;
        real.restoreDemoState();
    }
    bool isDemoRestoreDone() override { return !restoreNeverDone && real.isDemoRestoreDone(); }
};

constexpr float kSound = 0.1f;   ///< a plain sound
constexpr double kFrame = 1.0 / 30.0;

/// The rig's editor on the real machine (or on the double with `doubled`).
class DemoRig
{
public:
    explicit DemoRig(bool doubled = false, editortest::EditorRig::Options options = {})
        : rig(withoutOpening(options))
    {
        rig.processor->setPlayHead(&head);
        if (doubled)
            rig.open(&host);
        else if (options.open)
            rig.open();
    }
    ~DemoRig()
    {
        rig.close();
        rig.processor->setPlayHead(nullptr);
    }

    vantle::MachineEditor& editor() { return rig.editor(); }
    vantle::DemoMode& demo() { return *rig.editor().demo; }

    /// One block whose samples alternate ±level, processed on a second thread.
    void block(float level)
    {
        std::thread audio([this, level] {
            juce::AudioBuffer<float> buffer(2, 512);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample(c, i, (i % 2) == 0 ? level : -level);
            juce::MidiBuffer midi;
            rig.processor->processBlock(buffer, midi);
        });
        audio.join();
    }

    /// One block at level, then a frame dt seconds later.
    void frame(float level, double dt = kFrame)
    {
        block(level);
        rig.tick(dt);
    }

    /// Frames at level for about seconds.
    void frames(float level, double seconds, double dt = kFrame)
    {
        for (double t = 0.0; t < seconds - 1e-12; t += dt)
            frame(level, dt);
    }

    /// Advances the clock so that the script time reads t, then runs a frame at level.
    void frameAtScriptTime(double t, float level = kSound)
    {
        const double now = editor().editorTimeNow() - demo().playbackStart;
        block(level);
        rig.tick(t - now);
    }

    /// Armed by the user and playing on sound.
    void startPlaying()
    {
        ASSERT_EQ(demo().requestStart(true), 0);
        frames(kSound, 0.4);
        ASSERT_TRUE(demo().running);
    }

    editortest::EditorRig rig;
    processortest::TestPlayHead head;
    DemoHost host { rig.machine };

private:
    static editortest::EditorRig::Options withoutOpening(editortest::EditorRig::Options o)
    {
        o.open = false;
        return o;
    }
};

} // namespace demotest
