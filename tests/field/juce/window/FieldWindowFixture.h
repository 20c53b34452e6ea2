// The field in a real window: the rig's editor shown on the fixture's display, its scene, and the
// editor pixel of a dot through the screen's own curved-picture mapping.
#pragma once

#include "field/juce/DriveScene.h"

#include "support/EditorRig.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

class FieldWindowFixture : public editortest::WindowFixture
{
protected:
    DriveScene* scene = nullptr;

    void SetUp() override
    {
        WindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        scene = dynamic_cast<DriveScene*>(rig.editor().scene.get());
        ASSERT_NE(scene, nullptr);
        rig.tick();
    }

    /// The editor pixel that shows dot (x, y).
    juce::Point<float> pixel(double x, double y)
    {
        vantle::MachineScreen& s = rig.editor().screen;
        return rig.editor().getLocalPoint(&s, s.dotToScreen(x, y));
    }
};
