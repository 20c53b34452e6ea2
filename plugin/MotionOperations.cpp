// The field's ways into the engines in use (the demo's while the demo runs, else the main ones):
// motion commands (a set-move mirrored into the move parameters first), follow requests and the
// held flags.
#include "MotionOperations.h"

#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"

#include <array>

namespace ravelstrike {

// Looks up the four ids of the target one by one and hands each plain value to setPlainNotifying,
// which snaps and normalises it.
void setTargetMove (juce::AudioProcessorValueTreeState& tree, int target, int legacyRate, int legacyDepth,
                    bool withGesture)
{
    static constexpr std::array<double, 7> syncedBeats { 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };
    const float depth = legacyDepth == 0 ? 25.0f : (legacyDepth == 1 ? 50.0f : 100.0f);
    const bool free = legacyRate == 7;
    // The range test comes before the cast, since a negative index would turn into a huge one.
    // Rate 2 gives 1.0 beat with sync on; rate 7 turns sync off but still writes the note nearest
    // to 5 beats.
    const double beats = (legacyRate >= 0 && legacyRate <= 6) ? syncedBeats[static_cast<std::size_t> (legacyRate)] : 5.0;
    const float note = static_cast<float> (TargetMotion::nearestNoteDivision (beats));

    // The rate in Hz is 0.4 for every legacy index, the same value as the layout's default.
    const std::array<std::pair<const char*, float>, 4> values { { { "movedepth", depth },
                                                                  { "moverate", 0.4f },
                                                                  { "movesync", free ? 0.0f : 1.0f },
                                                                  { "movenote", note } } };
    for (const auto& [suffix, value] : values)
    {
        if (auto* parameter = tree.getParameter (targetParameterId (target, suffix)))
            setPlainNotifying (*parameter, value, withGesture);
    }
}

} // namespace ravelstrike

// The parameters are written before the command is queued, and both go to the same side, demo or
// main. The gesture flag is inverted because a caller already inside a gesture must not have a
// second one opened around each value.
void RavelStrikeProcessor::pushMotionCommand (const MotionCommand& command, bool insideGesture)
{
    // Only the mirroring depends on these tests; the command itself is pushed in every case.
    if (command.kind == MotionCommand::setMove && !command.keepParameters && command.target >= 0
        && command.target < ravelstrike::kTargetSlots)
        ravelstrike::setTargetMove (demoRunning ? demoEngine->shadow.parameters : parameters, command.target,
                                    command.legacyRate, command.legacyDepth, !insideGesture);
    (demoRunning ? demoEngine->set : mainSet).motion.pushCommand (command);
}

bool RavelStrikeProcessor::requestFollow (int target, double hz, std::uint32_t trackId) noexcept
{
    return (demoRunning ? demoEngine->set : mainSet).analysis.requestFollow (target, hz, trackId);
}

void rsface::setEngineZoneHeld (RavelStrikeProcessor& processor, int target, bool held) noexcept
{
    if (target < 0 || target >= ravelstrike::EngineSet::kTargets)
        return;
    // Without a demo record the flag goes to the main set, so the pointer is never followed when
    // null.
    auto* demo = processor.isDemoRunning() ? processor.demoRecord() : nullptr;
    auto& set = demo != nullptr ? demo->set : processor.mainSet;
    // Release order lets a thread that reads the flag with acquire also see what was written
    // before it.
    set.heldTargets[static_cast<std::size_t> (target)].store (held, std::memory_order_release);
}
