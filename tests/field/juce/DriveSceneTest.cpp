// The window and its scene made by the processor, in-process with no display: the scene mode,
// the follow display and listener, a "follow" gesture from another thread, detaching on
// destruction, the window's frame, and windows opened and closed several times before the
// processor goes.
#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"
#include "plugin/ProcessorTestSupport.h"
#include "screen/juce/ScreenTestSupport.h"
#include "support/EditorRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <thread>

namespace
{
void gesture (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

TEST (DriveScene, CreateSceneSetsTheModeAndShowsFollowOfTheTreeInUse)
{
    auto processor = processortest::preparedProcessor();
    for (const float follow : { 0.0f, 1.0f })
    {
        processortest::setPlain (*processor, "follow", follow);
        vantle::MachineEditor editor (*processor);
        EXPECT_EQ (editor.sceneMode, 1);
        auto* scene = dynamic_cast<DriveScene*> (editor.scene.get());
        ASSERT_NE (scene, nullptr) << "the editor owns the processor's DriveScene";
        EXPECT_EQ (&scene->owner(), &editor);
        EXPECT_EQ (scene->followDisplayOn(), follow >= 0.5f);
        EXPECT_EQ (scene->listenedFollowParameter(), processor->parameters.getParameter ("follow"));
        EXPECT_FALSE (scene->followGestureSeen());
    }
}

TEST (DriveScene, AFollowGestureOnAnotherThreadOnlyRaisesTheFlag)
{
    auto processor = processortest::preparedProcessor();
    vantle::MachineEditor editor (*processor);
    auto* scene = dynamic_cast<DriveScene*> (editor.scene.get());
    ASSERT_NE (scene, nullptr);

    // A value change without a gesture (automation) is not the user switching follow.
    auto* follow = processor->parameters.getParameter ("follow");
    follow->setValueNotifyingHost (1.0f);
    EXPECT_FALSE (scene->followGestureSeen());

    std::thread other ([follow] { gesture (*follow, 0.0f); });
    other.join();
    EXPECT_TRUE (scene->followGestureSeen());
    EXPECT_TRUE (scene->followDisplayOn() == false) << "the display is the tick's to update";
}

TEST (DriveScene, DestroyedSceneIsNoLongerCalled)
{
    auto processor = processortest::preparedProcessor();
    vantle::MachineEditor editor (*processor);
    // The scene's storage is wiped after it is destroyed: a listener left behind would be called
    // through a null table and crash the test.
    alignas (DriveScene) unsigned char storage[sizeof (DriveScene)];
    auto* scene = new (storage) DriveScene (editor, *processor);
    auto* follow = processor->parameters.getParameter ("follow");
    gesture (*follow, 1.0f);
    EXPECT_TRUE (scene->followGestureSeen());
    scene->~DriveScene();
    // Volatile: the compiler sees no later read of the storage and would drop plain stores.
    volatile unsigned char* wipe = storage;
    for (std::size_t i = 0; i < sizeof (storage); ++i)
        wipe[i] = 0;
    gesture (*follow, 0.0f);
    std::thread other ([follow] { gesture (*follow, 1.0f); });
    other.join();
    SUCCEED();
}

TEST (MachineEditor, EachFrameKeepsTheAnalysisRunningAndTakesTheInputPeak)
{
    auto processor = processortest::preparedProcessor (2, 512, 44100.0);
    vantle::MachineEditor editor (*processor);
    processor->scopeFeed.request (0);
    processor->inputPeak = 0.5f;
    editor.timerCallback();
    EXPECT_EQ (processor->scopeFeed.activeSamples.load(), 13230);
    EXPECT_EQ (editor.inputPeak, 0.5f);
    EXPECT_EQ (processor->inputPeak.load(), 0.0f) << "taken";
}

TEST (MachineEditor, OpensAndClosesRepeatedlyThenTheProcessorGoes)
{
    auto processor = processortest::preparedProcessor();
    EXPECT_TRUE (processor->hasEditor());
    for (int round = 0; round < 4; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto* machineEditor = dynamic_cast<vantle::MachineEditor*> (editor.get());
        ASSERT_NE (machineEditor, nullptr);
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 600);
        EXPECT_EQ (processor->getActiveEditor(), editor.get());
        EXPECT_EQ (machineEditor->host, static_cast<vantle::MachineHost*> (processor.get()));
        EXPECT_EQ (machineEditor->sceneMode, 1);
        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (picture.getWidth(), 900);
        processor->editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
        // The closed window's scene is gone: follow changes reach nothing.
        gesture (*processor->parameters.getParameter ("follow"), (float) (round % 2));
    }
    processortest::run (*processor, 2);
    processor.reset();
    SUCCEED();
}
} // namespace
