// The screen component as the editor shows it, for the preview tool: an owner with the synthetic
// case, glass and mask pictures at the sizes the editor embeds, a field that draws the test
// raster, and this machine's frame state with its header, status line and footer items.
#pragma once

#include "TestPictures.h"
#include "screen/FieldScene.h"
#include "screen/ScreenState.h"
#include "screen/juce/MachineScreen.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace crtpreview {

/// An image of w × h from RGB bytes (three a pixel) or grey bytes (one a pixel).
inline juce::Image imageFromBytes(const std::vector<std::uint8_t>& bytes, int w, int h, int channels)
{
    juce::Image image(channels == 1 ? juce::Image::SingleChannel : juce::Image::RGB, w, h, false);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::uint8_t* p = bytes.data() + channels * (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x));
            data.setPixelColour(x, y, channels == 1 ? juce::Colour(p[0], p[0], p[0]) : juce::Colour(p[0], p[1], p[2]));
        }
    return image;
}

/// The synthetic pictures in the editor's sizes: a 1800 × 1200 case whose screen region
/// (105, 105, 1290 × 990) holds the case picture, glass and mask of that region.
inline vantle::ScreenPictures previewPictures()
{
    vantle::ScreenPictures p;
    p.caseOn = juce::Image(juce::Image::RGB, 1800, 1200, false);
    p.caseOn.clear(p.caseOn.getBounds(), juce::Colour(0xff262422));
    {
        juce::Graphics g(p.caseOn);
        g.drawImageAt(imageFromBytes(casePicture(1290, 990), 1290, 990, 3), 105, 105);
    }
    p.glass = imageFromBytes(glassPicture(1290, 990), 1290, 990, 3);
    p.mask = imageFromBytes(maskPicture(1290, 990), 1290, 990, 1);
    return p;
}

/// The field: the test raster, kept to the field's rows by the chrome's clip.
class PreviewField : public rsface::FieldScene
{
public:
    void render(vantle::ScreenRaster& raster, const vantle::ScreenState&, const vantle::ScreenScheme& scheme) override
    {
        drawTestRaster(raster, scheme);
    }
    void reset() override {}
};

/// An owner that shows the framed screen with no scene, pages, layers or host.
class PreviewOwner : public vantle::ScreenOwner
{
public:
    vantle::ScreenPictures pictures = previewPictures();
    vantle::TargetHitHistory history;

    vantle::MachineHost* machineHost() override { return nullptr; }
    vantle::MachineScene* machineScene() override { return nullptr; }
    int chromeItemAt(double, double) override { return 0; }
    int headerItemAt(double, double) override { return 0; }
    int screenPageId() override { return 0; }
    void openScreenPage(int) override {}
    void closeScreenPage() override {}
    void pagePointerDown(double, double) override {}
    void pagePointerDrag(double) override {}
    void pagePointerUp() override {}
    void hoverPageRow(double) override {}
    void pageWheel(double, double) override {}
    void openMissionAt(int) override {}
    void stepType(int) override {}
    void undo() override {}
    void redo() override {}
    void setPressedChrome(int, double) override {}
    void takeKeyboardFocus() override {}
    double editorTimeNow() override { return 10.0; }
    double eventTime(const juce::MouseEvent&) override { return 10.0; }
    bool isLayerShown(vantle::ScreenLayer) override { return false; }
    void drawLayer(vantle::ScreenLayer, vantle::ScreenRaster&, const vantle::DotPlotter&) override {}
    const vantle::TargetHitHistory& targetHitHistory() override { return history; }
    bool isZoomed() override { return false; }
    vantle::ScreenPictures screenPictures() override { return pictures; }
    void setLastPaintMs(double) override {}
};

/// This machine's frame in scheme: every face option on, a named mission, the type box, a status
/// line, the pause control and the undo and redo buttons.
inline vantle::ScreenState previewState(int scheme)
{
    vantle::ScreenState s;
    s.schemeIndex = static_cast<std::uint32_t>(scheme);
    s.segmentFont = s.haloText = s.typeChangeEffect = s.settingsInHeader = true;
    s.typeName = " WARM ";
    s.missionTitle = "MIDNIGHT OIL";
    s.missionUnnamed = false;
    s.undoAvailable = s.canUndo = s.pauseControl = true;
    s.statusText = "DROP A TARGET ON THE FIELD";
    s.now = 10.0;
    return s;
}

} // namespace crtpreview
