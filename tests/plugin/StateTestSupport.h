// Saved states for the state tests, the state benchmark and the state fuzzer: the wire wrapper
// around an XML text, the XML inside a written state, every parameter's value, and a processor
// carrying a full state (a user mission with its reference, four moving targets).
#pragma once

#include "RavelStrikeProcessor.h"
#include "motion/MotionState.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace statetest
{
/// `text` in the saved state's wire format: "VC2!", the text's length, the text, a NUL.
inline juce::MemoryBlock wrapState (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    const auto length = static_cast<juce::uint32> (std::strlen (utf8));
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const juce::uint32 littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    block.append (&littleEndian, 4);
    block.append (utf8, length);
    block.append ("", 1);
    return block;
}

/// The XML text inside a written state (after the 8 header bytes, without the final NUL).
inline juce::String stateText (const juce::MemoryBlock& state)
{
    if (state.getSize() < 9)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, static_cast<int> (state.getSize()) - 9);
}

inline juce::MemoryBlock stateOf (RavelStrikeProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

/// The processor's written state as an XML element, to edit and load again.
inline std::unique_ptr<juce::XmlElement> stateXml (RavelStrikeProcessor& p)
{
    return juce::parseXML (stateText (stateOf (p)));
}

inline void load (RavelStrikeProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

inline void load (RavelStrikeProcessor& p, const juce::XmlElement& xml)
{
    load (p, wrapState (xml.toString (juce::XmlElement::TextFormat().singleLine())));
}

/// Every parameter's normalised value, in host order.
inline std::vector<float> valuesOf (RavelStrikeProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/// Every parameter's plain value in `b` equals `a`'s within 1e-6 of its range: a state stores
/// plain values, and the framework's trip from a host's normalised value to the plain value and
/// back may move the last bit of a single-precision value once (a value read from a state is
/// stable from then on). Lists the parameters that differ; empty when none does.
inline juce::String plainValuesDiffer (RavelStrikeProcessor& a, RavelStrikeProcessor& b)
{
    juce::String differ;
    for (auto* parameter : a.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto& range = ranged->getNormalisableRange();
        const float plainA = a.parameters.getRawParameterValue (ranged->paramID)->load();
        const float plainB = b.parameters.getRawParameterValue (ranged->paramID)->load();
        if (!(std::abs (plainA - plainB) <= 1.0e-6f * (range.end - range.start)))
            differ << ranged->paramID << " " << plainA << " " << plainB << "; ";
    }
    return differ;
}

/// A plain value written as a host writes it (normalised, listeners told).
inline void setPlainValue (RavelStrikeProcessor& p, const juce::String& id, float plain)
{
    if (auto* parameter = p.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/// A motion text with all four targets active at their parameters' places, each on its own move.
inline std::string fourMovingTargets()
{
    MotionState state;
    const double focus[] = { 300.0, 900.0, 2500.0, 7000.0 }, db[] = { 9.0, -6.0, 12.0, 4.5 };
    for (int t = 0; t < 4; ++t)
    {
        auto& target = state.targets[static_cast<std::size_t> (t)];
        target.active = true;
        target.x = std::log2 (focus[t]);
        target.y = std::abs (db[t]);
        target.move = t + 1;
        target.depth = 0.25 * (t + 1);
        target.rateHz = 0.5 + t;
        target.noteBeats = 2.0;
        target.sync = t % 2 == 0;
    }
    return state.write();
}

/// Puts `p` in a full state: every target placed with its own type and moving, the drive settings
/// changed, a user mission current with its motion settings and a reference of these settings.
inline void makeFullState (RavelStrikeProcessor& p)
{
    const float focus[] = { 300.0f, 900.0f, 2500.0f, 7000.0f }, db[] = { 9.0f, -6.0f, 12.0f, 4.5f };
    for (int t = 0; t < 4; ++t)
    {
        const auto prefix = "z" + juce::String (t + 1) + "_";
        setPlainValue (p, prefix + "focus", focus[t]);
        setPlainValue (p, prefix + "db", db[t]);
        setPlainValue (p, prefix + "width", 0.75f + 0.5f * (float) t);
        setPlainValue (p, prefix + "source", (float) (3 + t));
        setPlainValue (p, prefix + "eq", (float) (t % 2));
        setPlainValue (p, prefix + "movedepth", 25.0f * (float) (t + 1));
        setPlainValue (p, prefix + "movenote", (float) (10 + t));
    }
    setPlainValue (p, "drive", 23.5f);
    setPlainValue (p, "source", 7.0f);
    setPlainValue (p, "character", 2.0f);
    setPlainValue (p, "mix", 80.0f);
    setPlainValue (p, "collide", 2.0f);
    p.mainSet.motion.loadStateText (fourMovingTargets());
    p.changeMission ([] (ravelstrike::CurrentMission& m) {
        m.missionName = "MY TONE";
        m.missionFile = "My Tone";
        m.missionIsUser = true;
        m.missionMotion = { { { 1, 4, 1 }, { 2, 2, 0 }, { 3, 5, 2 }, { 4, 7, 1 } } };
    });
    p.captureMissionReference();
}
} // namespace statetest
