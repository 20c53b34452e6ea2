// A scene for front-end tests: it writes every input call it gets into a list of lines (its
// answers set by the test), so that a test can check what reached the scene and in which order.
#pragma once

#include "host/MachineScene.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

/// Numbers as the call lines write them: up to six significant digits.
inline std::string callNumber(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

class RecordingMachineScene : public vantle::MachineScene
{
public:
    std::vector<std::string> calls; ///< "name arguments…", in call order; setClock and the inputs only
    std::vector<vantle::TargetHitBox> hitBoxes; ///< what targetHitBoxes answers
    std::set<int> targetsWithMenu;   ///< targets whose menu openMenuForTarget opens
    bool contextClickTaken = false;  ///< what contextClick answers
    bool wheelTaken = true;          ///< what mouseWheelMove answers
    bool motionControls = true;
    bool motionPaused = false;
    rsface::FieldScene* field = nullptr; ///< what fieldScene answers

    rsface::FieldScene* fieldScene() override { return field; }
    /// The field's own bounds: x 12..244, y 22..166, both ends included.
    bool hitTestField(double x, double y) override { return x >= 12.0 && x <= 244.0 && y >= 22.0 && y <= 166.0; }
    void setClock(double seconds) override { record("setClock " + callNumber(seconds)); }
    void mouseDown(double x, double y, const juce::MouseEvent& e) override
    {
        record("mouseDown " + callNumber(x) + " " + callNumber(y) + (e.mods.isMiddleButtonDown() ? " middle" : ""));
    }
    void mouseDrag(double x, double y, const juce::MouseEvent&) override
    {
        record("mouseDrag " + callNumber(x) + " " + callNumber(y));
    }
    void mouseUp(const juce::MouseEvent&) override { record("mouseUp"); }
    bool mouseWheelMove(double x, double y, double delta, bool fine) override
    {
        record("mouseWheelMove " + callNumber(x) + " " + callNumber(y) + " " + callNumber(delta) + (fine ? " fine" : ""));
        return wheelTaken;
    }
    bool contextClick(double x, double y) override
    {
        record("contextClick " + callNumber(x) + " " + callNumber(y));
        return contextClickTaken;
    }
    bool openSelectionMenu() override
    {
        record("openSelectionMenu");
        return true;
    }
    std::vector<vantle::TargetHitBox> targetHitBoxes() override { return hitBoxes; }
    bool openMenuForTarget(int index) override
    {
        record("openMenuForTarget " + std::to_string(index));
        return targetsWithMenu.count(index) != 0;
    }
    bool keyPressed(const juce::KeyPress& key) override
    {
        record("keyPressed " + key.getTextDescription().toStdString());
        return false;
    }
    void tick() override {}
    void fillFrameState(vantle::ScreenState&) override {}
    juce::String statusText(const vantle::ScreenState&, double) override { return {}; }
    void syncFromParameters() override {}
    bool isAnythingMoving() override { return false; }
    void freezeAll() override { record("freezeAll"); }
    std::vector<vantle::SceneItem> sceneItems() override { return {}; }
    void sceneItemClicked(int index) override { record("sceneItemClicked " + std::to_string(index)); }
    bool hasMotionControls() override { return motionControls; }
    bool isMotionPaused() override { return motionPaused; }
    void toggleMotionPause() override
    {
        record("toggleMotionPause");
        motionPaused = !motionPaused;
    }
    std::vector<vantle::AnchorRect> tutorialAnchor(const std::string&) override { return {}; }
    bool applyDemoAction(const vantle::DemoAction&, double) override { return false; }
    double demoActionDuration(const vantle::DemoAction&) override { return 0.0; }
    bool demoCursorPosition(const vantle::DemoAction&, double, double&, double&) override { return false; }
    bool resetInteraction() override { return false; }
    void releaseHeldTargets() override {}
    int selectionMask() override { return 0; }
    void setSelectionMask(int) override {}
    std::vector<vantle::SceneTargetBox> targetBoxes() override { return {}; }

private:
    void record(std::string line) { calls.push_back(std::move(line)); }
};

} // namespace testsupport
