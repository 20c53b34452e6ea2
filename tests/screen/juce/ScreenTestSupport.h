// The screen component's tests' editor: a recording owner over the fake machine and a recording
// scene, mouse events built at a dot, synthetic pictures and their comparison, and JUCE's GUI
// classes for the test program.
#pragma once

#include "../MachineFrameState.h"
#include "screen/juce/MachineScreen.h"
#include "support/FakeMachineHost.h"
#include "support/RecordingMachineScene.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace screentest {

using testsupport::callNumber;

/// JUCE's GUI classes for the test program's run (no display needed): set up before the first
/// test and shut down after the last, before the program's static objects go.
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
inline ::testing::Environment* const juceGuiEnvironment = ::testing::AddGlobalTestEnvironment(new JuceGuiEnvironment);

/// A clock for the screen's secondsClock that reads fakeSeconds.
inline double fakeSeconds = 100.0;
inline double fakeClock() noexcept
{
    return fakeSeconds;
}

/// The editor side of the screen: answers what the test sets and writes every action it is asked
/// for into calls ("name arguments…"); queries (items, page, clocks) are not written.
class RecordingScreenOwner : public vantle::ScreenOwner
{
public:
    testsupport::FakeMachineHost host;
    testsupport::RecordingMachineScene scene;
    bool hasScene = true;
    std::vector<std::string> calls;
    int chromeCode = 0, headerCode = 0, pageId = 0;
    double now = 10.0;         ///< editorTimeNow
    double eventSeconds = 9.5; ///< eventTime of any event
    bool zoomed = false;
    vantle::ScreenPictures pictures;
    vantle::TargetHitHistory history;
    std::set<vantle::ScreenLayer> shownLayers;
    std::vector<vantle::ScreenLayer> drawnLayers;
    std::function<void(vantle::ScreenLayer, vantle::ScreenRaster&, const vantle::DotPlotter&)> layerBody;
    int focusTaken = 0;
    double pressedUntilMs = 0.0;
    double lastPaintMs = -1.0;

    vantle::MachineHost* machineHost() override { return &host; }
    vantle::MachineScene* machineScene() override { return hasScene ? &scene : nullptr; }
    int chromeItemAt(double, double) override { return chromeCode; }
    int headerItemAt(double, double) override { return headerCode; }
    int screenPageId() override { return pageId; }
    void openScreenPage(int id) override { record("openScreenPage " + std::to_string(id)); }
    void closeScreenPage() override { record("closeScreenPage"); }
    void pagePointerDown(double x, double y) override { record("pagePointerDown " + callNumber(x) + " " + callNumber(y)); }
    void pagePointerDrag(double y) override { record("pagePointerDrag " + callNumber(y)); }
    void pagePointerUp() override { record("pagePointerUp"); }
    void hoverPageRow(double y) override { record("hoverPageRow " + callNumber(y)); }
    void pageWheel(double deltaY, double y) override { record("pageWheel " + callNumber(deltaY) + " " + callNumber(y)); }
    void openMissionAt(int index) override { record("openMissionAt " + std::to_string(index)); }
    void stepType(int direction) override { record("stepType " + std::to_string(direction)); }
    void undo() override { record("undo"); }
    void redo() override { record("redo"); }
    void setPressedChrome(int code, double untilMs) override
    {
        record("setPressedChrome " + std::to_string(code));
        pressedUntilMs = untilMs;
    }
    void takeKeyboardFocus() override { ++focusTaken; }
    double editorTimeNow() override { return now; }
    double eventTime(const juce::MouseEvent&) override { return eventSeconds; }
    bool isLayerShown(vantle::ScreenLayer layer) override { return shownLayers.count(layer) != 0; }
    void drawLayer(vantle::ScreenLayer layer, vantle::ScreenRaster& raster, const vantle::DotPlotter& plot) override
    {
        drawnLayers.push_back(layer);
        if (layerBody)
            layerBody(layer, raster, plot);
    }
    const vantle::TargetHitHistory& targetHitHistory() override { return history; }
    bool isZoomed() override { return zoomed; }
    vantle::ScreenPictures screenPictures() override { return pictures; }
    void setLastPaintMs(double ms) override { lastPaintMs = ms; }

private:
    void record(std::string line) { calls.push_back(std::move(line)); }
};

/// A mouse event on component at point p with the given buttons and keys.
inline juce::MouseEvent mouseEventAt(juce::Component& component, juce::Point<float> p,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, p, now, 1, false);
}

/// A mouse event at the component point that shows dot (x, y).
inline juce::MouseEvent mouseEventAtDot(vantle::MachineScreen& screen, double x, double y,
                                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    return mouseEventAt(screen, screen.dotToScreen(x, y), mods);
}

/// A picture of w × h pixels of one colour (RGB, or single-channel grey).
inline juce::Image flatPicture(int w, int h, juce::Colour colour, juce::Image::PixelFormat format = juce::Image::RGB)
{
    juce::Image image(format, w, h, false);
    image.clear(image.getBounds(), colour);
    return image;
}

/// Case, glass and mask pictures of the sizes the editor embeds: a dark case, faint glass and a
/// mask that opens the screen area inside a 40-pixel border.
inline vantle::ScreenPictures machinePictures()
{
    vantle::ScreenPictures p;
    p.caseOn = flatPicture(1800, 1200, juce::Colour(0xff202020));
    p.glass = flatPicture(1290, 990, juce::Colour(0xff101418));
    p.mask = flatPicture(1290, 990, juce::Colours::black, juce::Image::SingleChannel);
    p.mask.clear({ 40, 40, 1210, 910 }, juce::Colours::white);
    return p;
}

/// Whether two pictures have the same size and the same pixels.
inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

} // namespace screentest
