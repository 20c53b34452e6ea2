// A test with the rig's editor shown in a real window on the fixture's display, as a host's
// window shows it, and the window's peer for injected input.
#pragma once

#include "support/EditorRig.h"

#include <gtest/gtest.h>

namespace editortest {

class WindowFixture : public ::testing::Test
{
protected:
    EditorRig rig;
    juce::ComponentPeer* peer = nullptr;

    void SetUp() override
    {
        peer = rig.showInWindow();
        pumpMessages(300);
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(rig.editor().isShowing());
    }
};

} // namespace editortest
