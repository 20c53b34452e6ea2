// The scene's construction and teardown and its "follow" listener.
#include "field/juce/DriveScene.h"

#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"

DriveScene::DriveScene (vantle::MachineEditor& owner, RavelStrikeProcessor& machine)
    : editor (owner), processor (machine)
{
    // The display follows the tree in use (the demo's while it runs); the listener always sits
    // on the processor's own parameter, whose changes are the user's.
    const auto* shown = processor.getValueTreeState().getParameter ("follow");
    followWasOn = shown != nullptr && ravelstrike::readPlainValue (*shown) >= 0.5f;

    followParameter = processor.parameters.getParameter ("follow");
    if (followParameter != nullptr)
        followParameter->addListener (this);
}

DriveScene::~DriveScene()
{
    if (followParameter != nullptr)
        followParameter->removeListener (this);
}

void DriveScene::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (gestureIsStarting)
        followGesture.store (true, std::memory_order_relaxed);
}
