// Fuzz target: any bytes as the one user mission file of a temporary missions folder, opened by a
// processor that holds a full state. Whatever the bytes, nothing crashes, leaks or hangs; a file
// that is refused changes nothing; an opened one leaves every parameter finite and within its
// range, the file current and not modified; and saving the opened mission writes a file that opens
// again to the same values.
#include "RavelStrikeProcessor.h"
#include "plugin/StateTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
using namespace statetest;

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "mission fuzzer: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

struct Harness
{
    Harness()
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        root.createDirectory();
        RavelStrikeProcessor builder;
        makeFullState (builder);
        baseline = stateOf (builder);
        for (auto* p : { &target, &check })
            p->setMissionsBase (root);
        folder = target.getMissionsFolder();
        folder.createDirectory();
    }
    ~Harness() { root.deleteRecursively(); }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("cinder-mission-fuzz", "", false);
    juce::File folder;
    juce::MemoryBlock baseline;   ///< what the processor holds before each input
    RavelStrikeProcessor target;  ///< opens the input
    RavelStrikeProcessor check;   ///< opens what `target` saves
};

void checkParameters (RavelStrikeProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float plain = p.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        if (!std::isfinite (plain) || plain < range.start || plain > range.end)
            fail ("a parameter out of its range:", ranged->paramID);
    }
}

/// Opens the one user mission the processor's folder holds (index 15); false when refused.
bool openTheFile (RavelStrikeProcessor& p)
{
    const auto list = p.listMissions();
    if (list.size() != 16)
        fail ("the folder does not list its one file");
    return p.openMission (15);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Harness h;
    load (h.target, h.baseline);
    h.folder.deleteRecursively();
    h.folder.createDirectory();
    const auto file = h.folder.getChildFile ("input.rsmission");
    {
        juce::FileOutputStream out (file); // an empty input is an empty file too
        if (!out.openedOk() || (size > 0 && !out.write (data, size)))
            fail ("the input could not be written");
    }

    const auto before = stateOf (h.target);
    if (!openTheFile (h.target))
    {
        if (!(stateOf (h.target) == before))
            fail ("a refused file changed the state");
        return 0;
    }
    checkParameters (h.target);
    const auto m = h.target.currentMission();
    if (m.missionFile != "input" || !m.missionIsUser || m.currentProgram != 0 || h.target.getCurrentMissionIndex() != 15)
        fail ("the opened file is not the current mission");
    if (h.target.isMissionModified())
        fail ("a mission just opened counts as modified");

    // Saved again and opened by another processor: the same values.
    file.deleteFile();
    if (!h.target.saveMission ("input"))
        fail ("the opened mission could not be saved");
    if (!openTheFile (h.check))
        fail ("a saved mission does not open");
    const auto differ = plainValuesDiffer (h.target, h.check);
    if (differ.isNotEmpty())
        fail ("a saved mission opens otherwise:", differ);
    return 0;
}
