// The host's 16 programs (the empty mission and the fifteen built-in ones) and the two ways in
// which mission values reach the machine: parameters set by id, and the targets' mission motion.
#include "RavelStrikeProcessor.h"

#include "MotionOperations.h"
#include "ParameterLayout.h"

using namespace ravelstrike;

namespace {

/// The first table entry for `id`, or null.
const FactoryMissionEntry* tableEntryFor (const FactoryMission& mission, const juce::String& id)
{
    for (int i = 0; i < mission.tableCount; ++i)
        if (id == mission.table[i].id)
            return &mission.table[i];
    return nullptr;
}

/// A target of a mission without a table has its EQ on when the mission boosts EQ and the target
/// is one that the boost reaches: every target, the attacking ones or the defending ones.
bool eqFromRecord (const EngineSettings& s, const TargetSettings& target) noexcept
{
    if (!(s.eqBoost > 0.0f) || !target.eq)
        return false;
    return s.eqBoostTargets == 3 || (s.eqBoostTargets == 1 && target.amount > 0.0f)
           || (s.eqBoostTargets == 2 && target.amount < 0.0f);
}

} // namespace

const juce::String RavelStrikeProcessor::getProgramName (int index)
{
    if (index == 0)
        return "New Mission (no targets)";
    return factoryMissionName (index - 1);
}

int RavelStrikeProcessor::getCurrentProgram()
{
    const auto requested = requestedProgram.load();
    return requested >= 0 ? requested : programNumber.load (std::memory_order_relaxed);
}

void RavelStrikeProcessor::setCurrentProgram (int program)
{
    if (program < 0 || program >= kProgramCount)
        return;
    if (!vantle::MachineUndo::onRecordingThread())
    {
        // The motion ring has one writer and the history records on the message thread only.
        requestedProgram.store (program);
        programRequest.triggerAsyncUpdate();
        return;
    }
    requestedProgram.store (-1); // this call is the later word
    applyProgram (program);
}

void RavelStrikeProcessor::applyRequestedProgram()
{
    auto program = requestedProgram.load();
    if (program < 0)
        return;
    applyProgram (program);
    // A request made meanwhile stays for the next call (its update is pending again).
    requestedProgram.compare_exchange_strong (program, -1);
}

void RavelStrikeProcessor::handlePendingUpdates()
{
    programRequest.handleUpdateNowIfNeeded();
    programDisplay.handleUpdateNowIfNeeded();
}

void RavelStrikeProcessor::setParameterById (const juce::String& id, double plain)
{
    if (auto* parameter = parameters.getParameter (id))
        setPlainNotifying (*parameter, sanitisePlainValue (*parameter, plain), true);
}

void RavelStrikeProcessor::applyProgram (int program)
{
    cancelDemoPlayback();
    undo.beginNamedStep (program == 0 ? "NEW MISSION" : "MISSION");

    FactoryMission record;
    if (program > 0)
        makeFactoryMission (record, program - 1);

    if (record.table != nullptr)
    {
        // The table alone decides: every parameter it lacks returns to its default.
        for (auto* p : getParameters())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (parameter == nullptr)
                continue;
            const auto& id = parameter->paramID;
            if (id == "bypass" || id == "limit" || (id == "collide" && record.collide < 0))
                continue;
            const auto* entry = tableEntryFor (record, id);
            setParameterById (id, entry != nullptr ? entry->value : defaultPlainValue (*parameter));
        }
    }
    else
    {
        const auto& s = record.settings;
        const auto flag = [] (bool on) { return on ? 1.0 : 0.0; };
        const auto layoutDefault = [this] (const juce::String& id) {
            const auto* parameter = parameters.getParameter (id);
            return parameter != nullptr ? static_cast<double> (defaultPlainValue (*parameter)) : 0.0;
        };
        setParameterById ("drive", s.drive);
        setParameterById ("source", s.type);
        setParameterById ("character", s.character);
        setParameterById ("follow", 0.0);
        setParameterById ("autolevel", flag (s.autoLevel));
        setParameterById ("output", s.output);
        setParameterById ("mix", s.mix * 100.0);
        setParameterById ("stereo", s.stereo);
        setParameterById ("cabauto", flag (s.cabAuto));
        setParameterById ("cab", s.cab * 100.0);
        setParameterById ("oversample", s.oversample);
        if (program > 0 && record.collide >= 0)
            setParameterById ("collide", record.collide);
        for (int t = 0; t < kTargetSlots; ++t)
        {
            const auto& target = s.targets[static_cast<std::size_t> (t)];
            const auto id = [t] (const char* suffix) { return targetParameterId (t, suffix); };
            setParameterById (id ("focus"), program == 0 ? layoutDefault (id ("focus")) : target.focus);
            setParameterById (id ("width"), program == 0 ? layoutDefault (id ("width")) : target.width);
            setParameterById (id ("db"), program == 0 ? 0.0 : target.amount);
            setParameterById (id ("source"), program == 0 ? 0 : choiceForTargetCode (target.zoneCode));
            setParameterById (id ("shape"), 0.0);
            setParameterById (id ("eq"), flag (eqFromRecord (s, target)));
            setParameterById (id ("on"), program == 0 ? 1.0 : flag (target.on));
        }
    }

    MotionCommand clearAll;
    clearAll.kind = MotionCommand::clearAll;
    mainSet.motion.pushCommand (clearAll);

    if (program == 0)
    {
        const auto note = static_cast<float> (TargetMotion::nearestNoteDivision (4.0));
        for (int t = 0; t < kTargetSlots; ++t)
            for (const auto& [suffix, value] : { std::pair<const char*, float> { "movedepth", 50.0f },
                                                 { "moverate", 0.4f }, { "movesync", 1.0f }, { "movenote", note } })
                if (auto* parameter = parameters.getParameter (targetParameterId (t, suffix)))
                    setPlainNotifying (*parameter, value, true);
        changeMission ([] (CurrentMission& m) {
            m.currentProgram = 0;
            m.missionName = {};
            m.missionFile = {};
            m.missionIsUser = false;
            // Not modified until a reference is taken again.
            m.reference.valid = false;
        });
        return;
    }

    applyMissionMotion (record.motion, record.deriveMoveControls);
    changeMission ([&] (CurrentMission& m) {
        m.currentProgram = program;
        m.missionName = record.displayName;
        m.missionFile = {};
        m.missionIsUser = false;
    });
    captureMissionReference();
}

void RavelStrikeProcessor::applyMissionMotion (const std::array<MissionMove, 4>& moves, bool deriveMoveControls)
{
    changeMission ([&] (CurrentMission& m) { m.missionMotion = moves; });
    if (deriveMoveControls)
        for (int t = 0; t < kTargetSlots; ++t)
        {
            const auto& move = moves[static_cast<std::size_t> (t)];
            setTargetMove (parameters, t, move.rate, move.depth, true);
        }

    // Straight into the ring: the forwarder for the field would rewrite the move controls from
    // the legacy indices, and a mission's move controls are its own.
    for (int t = 0; t < kTargetSlots; ++t)
    {
        const auto& move = moves[static_cast<std::size_t> (t)];
        if (move.move < 1 || move.move > 4)
            continue;
        MotionCommand command;
        command.kind = MotionCommand::setMove;
        command.target = t;
        command.move = move.move;
        command.legacyRate = juce::jlimit (0, 7, move.rate);
        command.legacyDepth = juce::jlimit (0, 2, move.depth);
        command.keepParameters = false;
        mainSet.motion.pushCommand (command);
    }
}
