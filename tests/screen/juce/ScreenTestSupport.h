// The screen component's tests' editor: a recording owner over the fake machine and a recording
// scene, mouse events built at a dot, this machine's frame state and synthetic pictures.
#pragma once

#include "screen/juce/MachineScreen.h"
#include "support/FakeMachineHost.h"
#include "support/RecordingMachineScene.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace screentest {

using testsupport::callNumber;

/// JUCE's GUI classes set up once for the test program (no display needed), kept to its end.
inline juce::ScopedJuceInitialiser_GUI& juceGui()
{
    static juce::ScopedJuceInitialiser_GUI initialiser;
    return initialiser;
}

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

/// This machine's frame on a quiet field: every face option on, a named mission, the type padded
/// to the longest name, an undo history and the pause control.
inline vantle::ScreenState machineState()
{
    vantle::ScreenState s;
    s.segmentFont = s.haloText = s.typeChangeEffect = s.settingsInHeader = true;
    s.typeName = " WARM ";
    s.missionTitle = "MIDNIGHT OIL";
    s.missionUnnamed = false;
    s.undoAvailable = s.canUndo = s.canRedo = s.pauseControl = true;
    s.now = 10.0;
    return s;
}

} // namespace screentest
