// The mission page's operations: the list of built-in and user missions, saving the settings as a
// user mission file, opening a listed mission, the current entry and the modified test. A mission
// file is outside input: it is read with a size bound through the safe reader, and nothing
// changes until it has been read whole.
#include "RavelStrikeProcessor.h"

#include "LegacyTargetTypes.h"
#include "ParameterLayout.h"
#include "SafeXml.h"

#include <cmath>
#include <limits>

using namespace ravelstrike;

namespace {

const juce::Identifier kIdAttribute ("id");
const juce::Identifier kValueAttribute ("v");

/// The first child of `document` (of any tag) whose "id" is `id`, or null.
const juce::XmlElement* childWithId (const juce::XmlElement& document, const juce::String& id)
{
    for (const auto* child : document.getChildIterator())
        if (child->getStringAttribute (kIdAttribute) == id)
            return child;
    return nullptr;
}

/// An integer attribute of a mission file: its decimal integer text, else `fallback` (absent or
/// not an integer).
std::int32_t integerAttribute (const juce::XmlElement& element, const char* name, std::int32_t fallback)
{
    std::int32_t value = fallback;
    if (!element.hasAttribute (name) || !readInteger (element.getStringAttribute (name), value))
        return fallback;
    return value;
}

/// The mission records of the "M" children: four records at {0, 4, 1}; a child without a target
/// 0..3 is skipped and a later child of a target replaces an earlier one.
std::array<MissionMove, 4> readMissionMoves (const juce::XmlElement& document)
{
    std::array<MissionMove, 4> moves {};
    for (const auto* child : document.getChildIterator())
    {
        if (!child->getTagName().equalsIgnoreCase ("M"))
            continue;
        const auto target = integerAttribute (*child, "z", -1);
        if (target < 0 || target >= kTargetSlots)
            continue;
        MissionMove move;
        move.move = integerAttribute (*child, "move", 0);
        move.rate = integerAttribute (*child, "rate", 4);
        move.depth = integerAttribute (*child, "depth", 1);
        moves[static_cast<std::size_t> (target)] = move;
    }
    return moves;
}

/// True when the two single-precision values differ by more than `tolerance`.
bool beyond (float a, float b, float tolerance) noexcept
{
    return std::fabs (a - b) > tolerance;
}

bool targetModified (const TargetSettings& now, const TargetSettings& then, const std::array<float, 4>& controlsNow,
                     const std::array<float, 4>& controlsThen) noexcept
{
    if (beyond (now.amount, then.amount, 0.01f))
        return true;
    if (now.amount == 0.0f && then.amount == 0.0f)
        return false; // a target placed neither now nor then
    for (std::size_t c = 0; c < 4; ++c)
        if (beyond (controlsNow[c], controlsThen[c], 0.0001f))
            return true;
    const bool focusMoved = now.focus > 0.0f && then.focus > 0.0f ? std::fabs (std::log (now.focus / then.focus)) > 0.002f
                                                                   : now.focus != then.focus;
    return focusMoved || beyond (now.width, then.width, 0.005f) || now.zoneCode != then.zoneCode
           || now.shape != then.shape || now.eq != then.eq || now.on != then.on;
}

bool settingsModified (const EngineSettings& now, const EngineSettings& then) noexcept
{
    return beyond (now.drive, then.drive, 0.01f) || now.type != then.type || now.character != then.character
           || beyond (now.engagementShift, then.engagementShift, 0.001f) || now.oversample != then.oversample
           || now.autoLevel != then.autoLevel || beyond (now.output, then.output, 0.01f)
           || beyond (now.mix, then.mix, 0.001f) || now.stereo != then.stereo || now.cabAuto != then.cabAuto
           || (!now.cabAuto && beyond (now.cab, then.cab, 0.001f));
}

} // namespace

juce::File RavelStrikeProcessor::getMissionsFolder() const
{
    return missionsFolderUnder (missionsBase);
}

void RavelStrikeProcessor::setMissionsBase (const juce::File& base)
{
    missionsBase = base;
}

std::vector<vantle::MissionEntry> RavelStrikeProcessor::buildMissionList() const
{
    std::vector<vantle::MissionEntry> list;
    for (int i = 0; i < kFactoryMissionCount; ++i)
        list.push_back ({ factoryMissionName (i), factoryMissionDisplayName (i), false, {}, i + 1 });
    for (const auto& file : findMissionFiles (getMissionsFolder()))
    {
        const auto name = file.getFileNameWithoutExtension();
        list.push_back ({ name, normaliseMissionName (name), true, file.getFullPathName(), 0 });
    }
    return list;
}

std::vector<vantle::MissionEntry> RavelStrikeProcessor::listMissions()
{
    listedMissions = buildMissionList();
    missionsListed = true;
    return listedMissions;
}

std::int32_t RavelStrikeProcessor::getCurrentMissionIndex()
{
    const auto m = currentMission();
    if (m.missionName.isEmpty())
        return -1;
    const auto list = buildMissionList();
    const auto position = [&list] (auto&& matches) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (matches (list[i]))
                return static_cast<std::int32_t> (i);
        return std::int32_t { -1 };
    };
    if (m.missionIsUser && m.missionFile.isNotEmpty())
    {
        // A case-sensitive folder may hold "Alpha" and "alpha": the exact name wins.
        const auto exact = position ([&] (const vantle::MissionEntry& e) { return e.isUser && e.name == m.missionFile; });
        return exact >= 0 ? exact : position ([&] (const vantle::MissionEntry& e) {
            return e.isUser && e.name.equalsIgnoreCase (m.missionFile);
        });
    }
    return position ([&] (const vantle::MissionEntry& e) { return e.isUser == m.missionIsUser && e.label == m.missionName; });
}

bool RavelStrikeProcessor::saveMission (const juce::String& name)
{
    const auto legal = legalMissionName (name);
    if (legal.isEmpty())
        return false;

    juce::XmlElement document (kMissionRootTag);
    document.setAttribute ("name", legal);
    document.setAttribute ("version", "1.0.1");
    document.setAttribute ("zoneList", kTargetListVersion);
    for (auto* p : getParameters())
    {
        const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || parameter->paramID == "bypass")
            continue;
        auto* child = document.createNewChildElement ("P");
        child->setAttribute (kIdAttribute, parameter->paramID);
        setPlainValueAttribute (*child, kValueAttribute, parameters.getRawParameterValue (parameter->paramID)->load());
    }

    // The moves the audio thread runs on placed targets; kept aside until the file is written.
    std::array<MissionMove, 4> motion {};
    const auto& outputs = mainSet.motion.outputs;
    for (int t = 0; t < kTargetSlots; ++t)
    {
        const auto k = static_cast<std::size_t> (t);
        const auto move = outputs.move[k].load (std::memory_order_relaxed);
        if (move == 0 || mainSet.bindings.read (ParameterBindings::db (t)) == 0.0f)
            continue;
        motion[k] = { move, outputs.legacyRate[k].load (std::memory_order_relaxed),
                      outputs.legacyDepth[k].load (std::memory_order_relaxed) };
        auto* child = document.createNewChildElement ("M");
        child->setAttribute ("z", t);
        child->setAttribute ("move", motion[k].move);
        child->setAttribute ("rate", motion[k].rate);
        child->setAttribute ("depth", motion[k].depth);
    }

    const auto folder = getMissionsFolder();
    const auto file = missionFileIn (folder, legal);
    if (file == juce::File() || !folder.createDirectory().wasOk() || !writeMissionDocument (document, file))
        return false;

    changeMission ([&] (CurrentMission& m) {
        m.missionMotion = motion;
        m.currentProgram = 0;
        m.missionName = normaliseMissionName (legal);
        m.missionIsUser = true;
        m.missionFile = legal;
    });
    captureMissionReference();
    return true;
}

bool RavelStrikeProcessor::openMission (std::int32_t index)
{
    const auto list = missionsListed ? listedMissions : buildMissionList();
    if (index < 0 || static_cast<std::size_t> (index) >= list.size())
        return false;
    const auto& entry = list[static_cast<std::size_t> (index)];
    if (!entry.isUser)
    {
        setCurrentProgram (entry.program); // its own undo step "MISSION"
        return true;
    }

    // Read whole before anything changes: a file gone, too large or not a mission opens nothing.
    const auto document = readOutsideXmlFile (juce::File::createFileWithoutCheckingPath (entry.path));
    if (document == nullptr || !document->getTagName().equalsIgnoreCase (kMissionRootTag))
        return false;
    undo.beginNamedStep ("MISSION");
    applyMissionDocument (*document, entry);
    return true;
}

void RavelStrikeProcessor::applyMissionDocument (juce::XmlElement& document, const vantle::MissionEntry& entry)
{
    // Shapes are always bells; target list version 1 numbered a target's type by the old list.
    // Every child that carries the id is rewritten, whatever its tag: any of them may be the one
    // whose value is read below.
    const bool legacyTypes = integerAttribute (document, "zoneList", 1) < kTargetListVersion;
    for (auto* child : document.getChildIterator())
    {
        const auto id = child->getStringAttribute (kIdAttribute);
        if (id.endsWith ("_shape"))
            child->setAttribute (kValueAttribute, 0);
        else if (legacyTypes && id.endsWith ("_source") && id != "source")
        {
            double old = 0.0;
            readDecimal (child->getStringAttribute (kValueAttribute), old);
            child->setAttribute (kValueAttribute, legacyTypeIndexToChoice (nearestInteger (static_cast<float> (old))));
        }
    }

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || parameter->paramID == "bypass")
            continue;
        const auto* child = childWithId (document, parameter->paramID);
        if (child == nullptr && parameter->paramID == "collide")
            continue;
        double plain = defaultPlainValue (*parameter);
        if (child != nullptr && child->hasAttribute (kValueAttribute)
            && !readDecimal (child->getStringAttribute (kValueAttribute), plain))
            plain = std::numeric_limits<double>::quiet_NaN(); // not a number: the default, made safe below
        setParameterById (parameter->paramID, plain);
    }

    // Straight into the ring, as a program does: the forwarder for the field would rewrite the
    // move controls the file just set.
    MotionCommand clearAll;
    clearAll.kind = MotionCommand::clearAll;
    mainSet.motion.pushCommand (clearAll);
    applyMissionMotion (readMissionMoves (document), childWithId (document, "z1_movedepth") == nullptr);

    changeMission ([&] (CurrentMission& m) {
        m.currentProgram = 0;
        m.missionName = entry.label;
        m.missionIsUser = true;
        m.missionFile = entry.name;
    });
    captureMissionReference();
}

bool RavelStrikeProcessor::isMissionModified()
{
    if (demoActive.load())
        return false;
    EngineSettings now;
    snapshotParameters (now, mainSet.bindings);
    MoveControls controls;
    captureMoveControls (controls);
    const auto collide = nearestInteger (mainSet.bindings.read (ParameterBindings::collide));
    const auto& outputs = mainSet.motion.outputs;

    bool modified = false;
    changeMission ([&] (CurrentMission& m) {
        auto& reference = m.reference;
        if (m.missionName.isEmpty() || !reference.valid)
            return;
        if (collide != reference.collide || settingsModified (now, reference.settings))
        {
            modified = true;
            return;
        }
        for (std::size_t t = 0; t < 4; ++t)
            if (targetModified (now.targets[t], reference.settings.targets[t], controls[t], reference.moveControls[t]))
            {
                modified = true;
                return;
            }
        if (!reference.motionValid)
            return;
        bool allMatch = true;
        for (std::size_t t = 0; t < 4; ++t)
        {
            const auto& then = reference.motion[t];
            const auto move = outputs.move[t].load (std::memory_order_relaxed);
            allMatch = allMatch && move == then.move
                       && (move == 0
                           || (outputs.legacyRate[t].load (std::memory_order_relaxed) == then.rate
                               && outputs.legacyDepth[t].load (std::memory_order_relaxed) == then.depth));
        }
        // The mission's moves count only once the audio thread has been seen running them.
        if (reference.motionMatched)
            modified = !allMatch;
        else
            reference.motionMatched = allMatch;
    });
    return modified;
}
