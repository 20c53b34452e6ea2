// The editor test rig: the real processor prepared at 48 kHz with blocks of 512, its editor from
// createEditor, a temporary application-data folder for the settings file and the missions
// folder, one injectable clock for every time the front
// end reads, ticks driven by the test, blocks run on a second thread that each call joins, a
// free-running feeder at real-time pace, offscreen snapshots and the screen's dot raster, and the
// editor in a real window with input injected at its peer.
#pragma once

#include "editor/juce/EditorEnvironment.h"
#include "editor/juce/EditorSettings.h"
#include "editor/juce/MachineEditor.h"
#include "guide/juce/TutorialMarker.h"
#include "plugin/ProcessorTestSupport.h"
#include "support/ForwardingMachineHost.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

namespace juce {
// The framework's own dispatch of one message (the Linux message loop's step), for pumping the
// real window's events without a modal loop.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest {

/// JUCE's GUI classes for the test program's run (reference-counted, so other suites may hold
/// their own).
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
inline ::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

/// Every editor a test program opens, with or without the rig, keeps its settings file in a
/// temporary application-data folder (never the user's) and sees no main display, so that its
/// size does not depend on the machine the tests run on.
class ApplicationDataEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folder = juce::File::createTempFile("editor-appdata-all");
        folder.createDirectory();
        vantle::EditorEnvironment& env = vantle::editorEnvironment();
        env.applicationData = folder;
        env.mainDisplayUserHeight = [] { return std::optional<double>(); };
    }
    void TearDown() override
    {
        vantle::editorEnvironment() = vantle::systemEditorEnvironment();
        folder.deleteRecursively();
    }

private:
    juce::File folder;
};
inline ::testing::Environment* const applicationDataEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationDataEnvironment);

/// The one clock the rig gives the front end: the high-resolution seconds, the steady and the
/// wall-clock milliseconds all move together, and only when the test advances them.
struct TestClock
{
    static inline double seconds = 5000.0;
    static inline juce::int64 wallMs = 1700000000000;
    static double now() noexcept { return seconds; }
    static double steady() noexcept { return seconds * 1000.0; }
    static juce::int64 wall() noexcept { return wallMs; }
    static void advance(double s)
    {
        seconds += s;
        wallMs += static_cast<juce::int64>(std::llround(s * 1000.0));
    }
};

/// Runs the framework's message loop for about ms milliseconds (a real window's events).
inline void pumpWindowMessages(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

class EditorRig
{
public:
    struct Options
    {
        std::optional<double> userAreaHeight = 1000.0; ///< the main display's user area; none: no display
        bool open = true;                              ///< open the editor at once
        bool firstRun = false;                         ///< no first-run marker: the demo may start by itself
    };

    EditorRig() : EditorRig(Options {}) {}
    explicit EditorRig(Options o) : options(o)
    {
        folder.createDirectory();
        processor->setMissionsBase(folder);
        vantle::EditorEnvironment& env = vantle::editorEnvironment();
        before = env;
        env.seconds = TestClock::now;
        env.steadyMs = TestClock::steady;
        env.wallMs = TestClock::wall;
        env.mainDisplayUserHeight = [this] { return options.userAreaHeight; };
        env.applicationData = folder;
        // The first-run offer counts as made, so that no editor meets a demo waiting for sound.
        if (!o.firstRun)
            vantle::markTutorialSeen(markerFile());
        if (o.open)
            open();
    }

    /// The first-run marker of the rig's machine in its application-data folder.
    juce::File markerFile() { return vantle::tutorialMarkerUnder(folder, machine.getMachineInfo().productName); }

    ~EditorRig()
    {
        stopFeeder();
        close();
        vantle::editorEnvironment() = before;
        folder.deleteRecursively();
    }

    /// Opens the editor as a host does, through the processor's createEditor (or on through, a
    /// double over the machine, for the branches this machine never takes).
    void open(vantle::MachineHost* through = nullptr)
    {
        close();
        if (through != nullptr)
        {
            editorComponent = std::make_unique<vantle::MachineEditor>(*through);
            return;
        }
        std::unique_ptr<juce::AudioProcessorEditor> made(processor->createEditorIfNeeded());
        auto* editor = dynamic_cast<vantle::MachineEditor*>(made.get());
        ASSERT_NE(editor, nullptr) << "createEditor makes the plug-in window";
        made.release();
        editorComponent.reset(editor);
    }

    /// Destroys the editor as a host does (it stores its width and saves the settings file).
    void close()
    {
        if (editorComponent == nullptr)
            return;
        processor->editorBeingDeleted(editorComponent.get());
        editorComponent.reset();
    }

    /// Puts the editor on the desktop as a host embeds it (without a frame of its own, which
    /// would count in the aspect ratio), at (60, 60), and waits until it shows; its peer, or null.
    juce::ComponentPeer* showInWindow()
    {
        vantle::MachineEditor& e = editor();
        e.addToDesktop(juce::ComponentPeer::windowIsResizable);
        e.setTopLeftPosition(60, 60);
        e.setVisible(true);
        for (int i = 0; i < 100 && !e.isShowing(); ++i)
            pumpWindowMessages(20);
        return e.getPeer();
    }

    /// Switches the machine's power (its bypass parameter) as the host would.
    void setBypassed(bool off) { processor->getBypassParameter()->setValueNotifyingHost(off ? 1.0f : 0.0f); }

    bool isOpen() const { return editorComponent != nullptr; }
    vantle::MachineEditor& editor() { return *editorComponent; }

    /// Advances the clock by seconds, then runs one frame.
    void tick(double seconds = 1.0 / 30.0)
    {
        TestClock::advance(seconds);
        editor().timerCallback();
    }

    /// Runs count blocks of silence through the processor on a second thread and joins it.
    void runBlocks(int count)
    {
        std::thread audio([this, count] {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            for (int i = 0; i < count; ++i)
            {
                buffer.clear();
                processor->processBlock(buffer, midi);
            }
        });
        audio.join();
    }

    /// Runs count blocks of a sine of hz at amplitude on both channels through the processor on
    /// a second thread and joins it; phase (radians) carries on from call to call.
    void runSine(double hz, int count, double& phase, double amplitude = 0.5)
    {
        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            for (int b = 0; b < count; ++b)
            {
                for (int i = 0; i < 512; ++i, phase += 2.0 * M_PI * hz / 48000.0)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, i, static_cast<float>(amplitude * std::sin(phase)));
                processor->processBlock(buffer, midi);
            }
        });
        audio.join();
    }

    /// Starts feeding blocks at real-time pace on a thread of its own until stopFeeder.
    void startFeeder()
    {
        stopFeeder();
        feeding = true;
        feeder = std::thread([this] {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            auto next = std::chrono::steady_clock::now();
            while (feeding)
            {
                buffer.clear();
                processor->processBlock(buffer, midi);
                next += std::chrono::microseconds(512 * 1000000 / 48000);
                std::this_thread::sleep_until(next);
            }
        });
    }

    void stopFeeder()
    {
        feeding = false;
        if (feeder.joinable())
            feeder.join();
    }

    /// The editor rendered offscreen at one pixel per editor pixel.
    juce::Image snapshot() { return editor().createComponentSnapshot(editor().getLocalBounds(), true, 1.0f); }

    /// The screen's dot raster as the last frame left it.
    const vantle::ScreenRaster& raster() { return editor().screen.raster; }

    /// Where the editor keeps its settings file.
    juce::File settingsFile()
    {
        return vantle::editorSettingsFile(folder, machine.getMachineInfo().appName);
    }

    /// Writes the settings file as given (any bytes), before the editor opens.
    void writeSettings(const juce::String& text)
    {
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().replaceWithText(text);
    }

    /// A settings file holding the given "uiW" and "screenScheme" texts (empty: key left out).
    static juce::String settingsXml(const juce::String& uiW, const juce::String& scheme)
    {
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
        if (uiW.isNotEmpty())
            xml << "  <VALUE name=\"uiW\" val=\"" << uiW << "\"/>\n";
        if (scheme.isNotEmpty())
            xml << "  <VALUE name=\"screenScheme\" val=\"" << scheme << "\"/>\n";
        return xml + "</PROPERTIES>\n";
    }

    Options options;
    std::unique_ptr<RavelStrikeProcessor> processor = processortest::preparedProcessor(2, 512, 48000.0);
    vantle::MachineHost& machine = *processor; ///< the processor as the editor sees it
    juce::File folder = juce::File::createTempFile("editor-appdata");

private:
    vantle::EditorEnvironment before; ///< the environment the rig replaced, restored when it goes
    std::unique_ptr<vantle::MachineEditor> editorComponent;
    std::atomic<bool> feeding { false };
    std::thread feeder;
};

/// Runs the framework's message loop for about ms milliseconds (a real window's events).
inline void pumpMessages(int ms)
{
    pumpWindowMessages(ms);
}

/// The mean colour of a region of picture.
inline juce::Colour meanColour(const juce::Image& picture, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    area = area.getIntersection(picture.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x, ++n)
        {
            const juce::Colour c = picture.getPixelAt(x, y);
            r += c.getRed(), g += c.getGreen(), b += c.getBlue();
        }
    if (n == 0)
        return {};
    return juce::Colour(static_cast<juce::uint8>(r / n), static_cast<juce::uint8>(g / n), static_cast<juce::uint8>(b / n));
}

/// Pixels of a region brighter than level in any channel.
inline int litPixels(const juce::Image& picture, juce::Rectangle<int> area, int level = 60)
{
    int lit = 0;
    area = area.getIntersection(picture.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour c = picture.getPixelAt(x, y);
            lit += (c.getRed() > level || c.getGreen() > level || c.getBlue() > level) ? 1 : 0;
        }
    return lit;
}

/// A mouse event at editor point p with mods, injected at peer as the window system delivers it.
inline void injectMouse(juce::ComponentPeer& peer, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                          juce::MouseInputSource::defaultOrientation, TestClock::wallMs);
}

} // namespace editortest
