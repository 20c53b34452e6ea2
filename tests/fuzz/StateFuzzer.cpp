// Fuzz target: any bytes handed to the state reader of a processor that holds a full state (a
// user mission with its reference, four moving targets). Whatever the bytes, nothing crashes,
// leaks or hangs; bytes that do not start like a saved state change nothing; every parameter is
// finite and within its range; the host's program is the restored one; and the state the processor
// then writes reads back into another processor with the same values, mission and reference, and
// is written again the same way.
#include "PluginState.h"
#include "RavelStrikeProcessor.h"
#include "plugin/StateTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
using namespace statetest;

[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "state fuzzer: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

struct Harness
{
    Harness()
    {
        RavelStrikeProcessor builder;
        makeFullState (builder);
        baseline = stateOf (builder);
    }

    juce::MemoryBlock baseline;   ///< what the processor holds before each input
    RavelStrikeProcessor target;  ///< reads the input
    RavelStrikeProcessor check;   ///< reads what `target` writes
};

/// What differs between two written states: their root attributes (names, order, texts), their
/// children's tags and ids, and any parameter value beyond 1e-6 of its range (a plain value may
/// move by its last bit through the framework's normalised form). Empty when nothing does.
juce::String stateDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b, juce::AudioProcessorValueTreeState& tree)
{
    const auto x = juce::parseXML (stateText (a)), y = juce::parseXML (stateText (b));
    if (x == nullptr || y == nullptr)
        return "a written state does not parse";
    if (x->getNumAttributes() != y->getNumAttributes())
        return "attribute count";
    for (int i = 0; i < x->getNumAttributes(); ++i)
        if (x->getAttributeName (i) != y->getAttributeName (i) || x->getAttributeValue (i) != y->getAttributeValue (i))
            return "attribute " + x->getAttributeName (i) + " / " + y->getAttributeName (i);
    if (x->getNumChildElements() != y->getNumChildElements())
        return "child count";
    for (int i = 0; i < x->getNumChildElements(); ++i)
    {
        const auto* c = x->getChildElement (i);
        const auto* d = y->getChildElement (i);
        const auto id = c->getStringAttribute ("id");
        if (c->getTagName() != d->getTagName() || id != d->getStringAttribute ("id"))
            return "child " + id;
        const auto* parameter = tree.getParameter (id);
        const double u = c->getDoubleAttribute ("value"), v = d->getDoubleAttribute ("value");
        const double span = parameter == nullptr ? 0.0 : parameter->getNormalisableRange().end - parameter->getNormalisableRange().start;
        if (c->getStringAttribute ("value") != d->getStringAttribute ("value") && !(std::abs (u - v) <= 1.0e-6 * span))
            return "value of " + id;
    }
    return {};
}

void checkSameMission (RavelStrikeProcessor& a, RavelStrikeProcessor& b)
{
    const auto m = a.currentMission(), n = b.currentMission();
    if (m.missionName != n.missionName || m.missionFile != n.missionFile || m.missionIsUser != n.missionIsUser
        || m.currentProgram != n.currentProgram)
        fail ("mission fields differ after a round trip:", m.missionName + " / " + n.missionName);
    // A reference that is not valid is not written: only its flags come back.
    if (m.reference.valid != n.reference.valid || m.reference.motionValid != n.reference.motionValid
        || (m.reference.valid && (m.reference.collide != n.reference.collide
                                  || (m.reference.motionValid && m.reference.motion != n.reference.motion))))
        fail ("reference flags differ after a round trip");
    if (m.reference.valid
        && (ravelstrike::writeMissionReferenceText (m.reference) != ravelstrike::writeMissionReferenceText (n.reference)
            || ravelstrike::writeMoveControlsText (m.reference.moveControls) != ravelstrike::writeMoveControlsText (n.reference.moveControls)))
        fail ("reference texts differ after a round trip:", ravelstrike::writeMissionReferenceText (m.reference));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Harness h;
    auto& p = h.target;
    load (p, h.baseline);
    const auto before = stateOf (p);

    p.setStateInformation (data, static_cast<int> (std::min<std::size_t> (size, 0x7fffffff)));
    const auto after = stateOf (p);

    if ((size <= 8 || std::memcmp (data, "VC2!", 4) != 0) && after != before)
        fail ("bytes that are not a saved state changed the state");
    if (p.loading)
        fail ("loading is still set");
    if (p.getCurrentProgram() != p.currentMission().currentProgram || p.getCurrentProgram() < 0
        || p.getCurrentProgram() >= p.getNumPrograms())
        fail ("the host's program is not the restored one:", juce::String (p.getCurrentProgram()));
    for (auto* parameter : p.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float plain = p.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        if (!std::isfinite (plain) || plain < range.start || plain > range.end)
            fail ("a parameter is out of its range:", ranged->paramID + " " + juce::String (plain));
    }

    load (h.check, after);
    const auto differ = plainValuesDiffer (p, h.check);
    if (differ.isNotEmpty())
        fail ("values differ after a round trip:", differ);
    checkSameMission (p, h.check);
    const auto difference = stateDifference (stateOf (h.check), after, p.parameters);
    if (difference.isNotEmpty())
        fail ("the state read back is written differently:", difference + " in " + stateText (after));
    return 0;
}
