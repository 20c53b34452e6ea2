// The mission tests' rig: a prepared processor whose missions folder lies in a temporary folder of
// its own (removed afterwards), mission files written there by hand, and the motion the audio
// thread publishes set as it would set it.
#pragma once

#include "ProcessorTestSupport.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace missiontest
{
/// A folder of its own under the system's temporary folder; removed with everything in it.
struct TemporaryFolder
{
    TemporaryFolder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("cinder-missions-test", "", false))
    {
        root.createDirectory();
    }
    ~TemporaryFolder() { root.deleteRecursively(); }

    juce::File root;
};

struct MissionRig
{
    MissionRig()
    {
        juce::MessageManager::getInstance(); // the test's thread is the message thread
        p->setMissionsBase (base);
        folder = p->getMissionsFolder();
    }

    /// Writes `text` as the user mission file `name` + ".rsmission" and returns it.
    juce::File writeMission (const juce::String& name, const juce::String& text) const
    {
        folder.createDirectory();
        auto file = folder.getChildFile (name + ".rsmission");
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr)) << file.getFullPathName();
        return file;
    }

    /// The index of the user entry named `name` in a fresh list (which the processor remembers).
    int indexOf (const juce::String& name)
    {
        const auto list = p->listMissions();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].isUser && list[i].name == name)
                return static_cast<int> (i);
        ADD_FAILURE() << "no mission " << name;
        return -1;
    }

    /// Lists the missions and opens the user file `name`.
    bool open (const juce::String& name) { return p->openMission (indexOf (name)); }

    /// Target `t`'s published motion, as the audio thread writes it.
    void publishMove (int t, int move, int rate, int depth)
    {
        auto& outputs = p->mainSet.motion.outputs;
        outputs.move[static_cast<std::size_t> (t)].store (move);
        outputs.legacyRate[static_cast<std::size_t> (t)].store (rate);
        outputs.legacyDepth[static_cast<std::size_t> (t)].store (depth);
    }

    TemporaryFolder temporary;
    juce::File base = temporary.root.getChildFile ("base");
    std::unique_ptr<RavelStrikeProcessor> p = processortest::preparedProcessor();
    juce::File folder;
};

/// A mission document with the root's `rootAttributes` and the children `children`, as a user
/// would write one by hand.
inline juce::String missionText (const juce::String& rootAttributes, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RAVELSTRIKEMISSION " + rootAttributes + ">\n" + children
           + "\n</RAVELSTRIKEMISSION>\n";
}

/// One "P" child.
inline juce::String param (const char* id, const char* v)
{
    return juce::String ("<P id=\"") + id + "\" v=\"" + v + "\"/>";
}
} // namespace missiontest
