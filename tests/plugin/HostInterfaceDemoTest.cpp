// The host interface while the demo plays: the tree in use is the demo's, while the power, the
// machine switches and the scene's listener stay on the processor's own parameters; the mission
// name reads "DEMO" until the demo stops.
#include "ProcessorTestSupport.h"

#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"
#include "host/MachineHost.h"
#include "screen/juce/ScreenTestSupport.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
using Host = vantle::MachineHost;

float ownPlain (RavelStrikeProcessor& p, const char* id)
{
    return ravelstrike::readPlainValue (*p.parameters.getParameter (id));
}

float demoPlain (RavelStrikeProcessor& p, const char* id)
{
    return ravelstrike::readPlainValue (*p.demoTree()->getParameter (id));
}

TEST (HostDuringDemo, TreeInUseIsTheDemosWhileOwnParametersKeepPowerSwitchesAndListener)
{
    juce::MessageManager::getInstance();
    auto processor = processortest::preparedProcessor();
    Host& host = *processor;
    processor->changeMission ([] (ravelstrike::CurrentMission& m) { m.missionName = "FATBIT"; });
    EXPECT_EQ (&host.getValueTreeState(), &processor->parameters);
    EXPECT_EQ (host.getMissionName(), "FATBIT");

    ASSERT_EQ (host.startDemo(), 0);
    ASSERT_TRUE (host.isDemoRunning());
    auto& demo = *processor->demoTree();
    EXPECT_EQ (&host.getValueTreeState(), &demo);
    EXPECT_EQ (host.getTargetParameter (1, "db"), demo.getParameter ("z2_db"));
    EXPECT_EQ (host.getMissionName(), "DEMO");
    EXPECT_EQ (host.getMissionFileOrName(), "FATBIT");
    EXPECT_FALSE (host.isMissionModified()) << "the demo's settings are not the mission's";

    // The power is the processor's own, whatever the demo's tree says.
    demo.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (host.isBypassed());

    // The switches read and change the processor's own tree, one gesture each.
    processortest::setPlain (*processor, "collide", 1.0f);
    demo.getParameter ("follow")->setValueNotifyingHost (1.0f);
    const float demoCollide = demoPlain (*processor, "collide");
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i)
    {
        host.toggleSwitch (1);
        seen.push_back (ownPlain (*processor, "collide"));
    }
    EXPECT_EQ (seen, (std::vector<float> { 2.0f, 0.0f, 1.0f }));
    EXPECT_EQ (demoPlain (*processor, "collide"), demoCollide) << "the demo's tree is left alone";
    EXPECT_EQ (host.getSwitchText (2), "THROWING: ON") << "the processor's own follow is off";
    host.toggleSwitch (0);
    EXPECT_EQ (ownPlain (*processor, "songlock"), 1.0f);

    // A scene made now shows the demo's follow but listens to the processor's own.
    {
        vantle::MachineEditor editor (host);
        auto* scene = dynamic_cast<DriveScene*> (editor.scene.get());
        ASSERT_NE (scene, nullptr);
        EXPECT_TRUE (scene->followDisplayOn());
        EXPECT_EQ (scene->listenedFollowParameter(), processor->parameters.getParameter ("follow"));
        auto* demoFollow = demo.getParameter ("follow");
        demoFollow->beginChangeGesture();
        demoFollow->endChangeGesture();
        EXPECT_FALSE (scene->followGestureSeen());
        auto* ownFollow = processor->parameters.getParameter ("follow");
        ownFollow->beginChangeGesture();
        ownFollow->endChangeGesture();
        EXPECT_TRUE (scene->followGestureSeen());
    }

    host.stopDemo();
    EXPECT_FALSE (host.isDemoRunning());
    EXPECT_EQ (&host.getValueTreeState(), &processor->parameters);
    EXPECT_EQ (host.getMissionName(), "FATBIT");
}

TEST (HostDuringDemo, DemoStoppedNoticeIsTakenOnce)
{
    auto processor = processortest::preparedProcessor();
    Host& host = *processor;
    ASSERT_EQ (host.startDemo(), 0);
    processortest::run (*processor, 2);
    EXPECT_FALSE (host.takeDemoStopped());
    // A state restored by the host stops the demo's playback and raises the notice.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (host.takeDemoStopped());
    EXPECT_FALSE (host.takeDemoStopped());
    host.stopDemo();
}
} // namespace
