// The processor's side of the host interface: the static tables handed out, the live values the
// block callback publishes, the machine switches on the processor's own tree, and the editor and
// scene it makes. Everything here runs on the message thread.
#include "RavelStrikeProcessor.h"

#include "MachineTables.h"
#include "ParameterLayout.h"
#include "editor/juce/MachineEditor.h"
#include "field/juce/DriveScene.h"

#include <algorithm>
#include <cmath>

namespace {

// Tells whether a switch parameter's plain value is at least 0.5. An id that the tree does not
// have counts as off, so callers need no null check.
bool isOn (const juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* parameter = tree.getParameter (id);
    return parameter != nullptr && ravelstrike::readPlainValue (*parameter) >= 0.5f;
}

} // namespace

juce::AudioProcessorEditor* RavelStrikeProcessor::createEditor()
{
    // The window reaches the machine only through its host interface.
    vantle::MachineHost& machine = *this;
    // JUCE takes ownership of the returned editor, hence the plain new without a smart pointer.
    return new vantle::MachineEditor (machine);
}

// The tree that controls should act on: the demo's while a demo runs, otherwise the processor's
// own. The answer changes when a demo starts or stops, so a reference kept across either would
// address the wrong tree.
juce::AudioProcessorValueTreeState& RavelStrikeProcessor::getValueTreeState()
{
    // A running demo without a tree falls back to the processor's own parameters.
    auto* demo = demoRunning ? demoTree() : nullptr;
    return demo != nullptr ? *demo : parameters;
}

const vantle::MachineInfo& RavelStrikeProcessor::getMachineInfo()
{
    return ravelstrike::machineInfo();
}

std::unique_ptr<vantle::MachineScene> RavelStrikeProcessor::createScene (vantle::MachineEditor& editor)
{
    // The scene reads "follow" of the tree in use and attaches itself to this processor's own.
    auto scene = std::make_unique<DriveScene> (editor, *this);
    editor.sceneMode = 1;
    return scene;
}

// A missing bypass parameter counts as power on, the same rule that powerIsOff applies for the
// block callback.
bool RavelStrikeProcessor::isBypassed()
{
    return bypassParameter != nullptr && bypassParameter->get();
}

// Asks the scope feed for 0.3 seconds of samples and returns that count: 14400 at a rate of 48000.
// The block callback checks in each block whether the feed is active; while it is, analysis runs
// even with follow off, and the feed is filled by the demo's engine if the demo is active,
// otherwise by the main one.
std::int32_t RavelStrikeProcessor::requestAnalysis()
{
    const auto samples = static_cast<std::int32_t> (sampleRate * 0.3);
    scopeFeed.request (samples);
    return samples;
}

// Hands out pointers into the scope feed, not copies, so the view must not outlive the processor
// and its contents change while audio runs. Main and demo engines write to this same feed, so one
// view serves both.
vantle::SpectrumView RavelStrikeProcessor::getSpectrumView()
{
    return { scopeFeed.ring.data(),          ravelstrike::ScopeFeed::kRingSize, &scopeFeed.writeIndex,
             &scopeFeed.written,             scopeFeed.residualDb.data(),       scopeFeed.bandLevelDb.data(),
             scopeFeed.targetAmountDb.data(), ravelstrike::kTargetSlots };
}

// Looks the parameter up in the tree in use, so during a demo it returns the demo's parameter.
// Fetch it again after a demo starts or stops. A target outside 0 to kTargetSlots - 1 gives null.
juce::RangedAudioParameter* RavelStrikeProcessor::getTargetParameter (std::int32_t target, const juce::String& suffix)
{
    if (target < 0 || target >= ravelstrike::kTargetSlots)
        return nullptr;
    return getValueTreeState().getParameter (ravelstrike::targetParameterId (target, suffix));
}

std::int32_t RavelStrikeProcessor::getTypeMenuSize()
{
    return ravelstrike::kTypeMenuSize;
}

// Translates a place in the menu into a type index; the two are different numberings. Positions
// outside the menu are clamped, so -1 gives the first entry and a position past the end gives the
// last.
std::int32_t RavelStrikeProcessor::getTypeAtMenuPosition (std::int32_t position)
{
    const auto& order = ravelstrike::typeMenuOrder();
    return order[static_cast<std::size_t> (std::clamp (position, 0, ravelstrike::kTypeMenuSize - 1))];
}

std::int32_t RavelStrikeProcessor::getNumTypes()
{
    return ravelstrike::kTypeCount;
}

const char* RavelStrikeProcessor::getTypeName (std::int32_t type)
{
    return ravelstrike::typeDisplayName (type);
}

const char* RavelStrikeProcessor::getTypeBlurb (std::int32_t type)
{
    return ravelstrike::typeBlurb (type);
}

const char* RavelStrikeProcessor::getTypeMenuHeading (std::int32_t type)
{
    return ravelstrike::typeMenuHeading (type);
}

bool RavelStrikeProcessor::typeHasCab (std::int32_t type)
{
    return ravelstrike::typeHasCab (type);
}

std::int32_t RavelStrikeProcessor::getTypeCabPercent (std::int32_t type)
{
    return ravelstrike::typeHasCab (type) ? 100 : 0;
}

const char* RavelStrikeProcessor::getCharacterName (std::int32_t index)
{
    return ravelstrike::characterDisplayName (index);
}

std::int32_t RavelStrikeProcessor::getNumCharacters()
{
    return ravelstrike::kCharacterCount;
}

const char* RavelStrikeProcessor::getEqStatusText (bool on)
{
    return on ? "EQ: ATTACK ZONES BOOST" : "EQ OFF";
}

// States of 1 and above read as on, while 0 and negative ones read as off.
const char* RavelStrikeProcessor::getEqStateText (std::int32_t state)
{
    return static_cast<vantle::MachineHost&> (*this).getEqStatusText (state >= 1);
}

const vantle::FaceLayout* RavelStrikeProcessor::getFaceLayout()
{
    return &ravelstrike::faceLayout();
}

juce::String RavelStrikeProcessor::getMissionName()
{
    if (isDemoRunning())
        return "DEMO";
    // The returned string is made before the lock is released, so the name cannot change halfway
    // through the copy.
    const std::lock_guard<std::mutex> lock (missionLock);
    return mission.missionName;
}

// Prefers the file of a user mission and falls back to the name when the mission is not the user's
// or has no file. Unlike getMissionName, it does not answer "DEMO" during a demo.
juce::String RavelStrikeProcessor::getMissionFileOrName()
{
    const std::lock_guard<std::mutex> lock (missionLock);
    return mission.missionIsUser && mission.missionFile.isNotEmpty() ? mission.missionFile : mission.missionName;
}

std::int32_t RavelStrikeProcessor::getNumSwitches()
{
    return ravelstrike::kSwitchCount;
}

// The entries are the switch numbers that getSwitchText and toggleSwitch take. The -1 is no
// switch: getSwitchText returns an empty text for it.
std::vector<std::int32_t> RavelStrikeProcessor::getSwitchOrder()
{
    return { 1, -1, 2, 3, 0 };
}

// Reads the processor's own tree even during a demo, matching toggleSwitch, which writes to that
// tree.
juce::String RavelStrikeProcessor::getSwitchText (std::int32_t n)
{
    switch (n)
    {
        case 0:
            return juce::String ("SONG LOCK: ") + (isOn (parameters, "songlock") ? "ON" : "OFF");
        case 1:
        {
            static constexpr const char* words[] { "OFF", "BOUNCE", "EXPLODE" };
            const auto* collide = parameters.getParameter ("collide");
            // Rounding and clamping keep the index inside the three words; a missing parameter
            // reads as "OFF".
            const int k = collide != nullptr ? std::clamp ((int) std::lround (ravelstrike::readPlainValue (*collide)), 0, 2) : 0;
            return juce::String ("COLLIDE: ") + words[k];
        }
        case 2:
            // Follow takes precedence: while it is on, the text says throwing is off, whatever
            // "nothrow" holds.
            if (isOn (parameters, "follow"))
                return "THROWING: OFF (FOLLOW)";
            // The parameter is the negative of the text: "nothrow" on reads as throwing off.
            return juce::String ("THROWING: ") + (isOn (parameters, "nothrow") ? "OFF" : "ON");
        case 3:
            return juce::String ("FOLLOW ADDS: ") + (isOn (parameters, "followatk") ? "ATTACK" : "DEFEND");
        default:
            return {};
    }
}

// Advances a switch to its next state and reports it to the host. A number without a parameter id,
// or an id that the tree lacks, changes nothing.
void RavelStrikeProcessor::toggleSwitch (std::int32_t n)
{
    const char* id = ravelstrike::switchParameterId (n);
    auto* parameter = id != nullptr ? parameters.getParameter (id) : nullptr;
    if (parameter == nullptr)
        return;

    float next = 0.0f;
    if (n == 1)
    {
        const int k = (int) std::lround (ravelstrike::readPlainValue (*parameter));
        // Collide has three states and steps through 0, 1, 2 and back to 0: from 2, (2 + 1) % 3 is
        // 0. The plain value is converted because setValueNotifyingHost expects the 0 to 1 range.
        next = parameter->convertTo0to1 ((float) ((k + 1) % 3));
    }
    else
    {
        // The other switches have two states, so the normalised value flips between its ends.
        next = parameter->getValue() >= 0.5f ? 0.0f : 1.0f;
    }
    // The gesture calls bracket the change so that a host recording automation sees it as one
    // complete edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (next);
    parameter->endChangeGesture();
}

std::vector<vantle::TutorialStep> RavelStrikeProcessor::getTutorialSteps()
{
    // The text is taken as a std::string because the TYPE step assembles its own at run time from
    // the menu size. Each step gets exactly one anchor.
    auto step = [] (const char* title, std::string text, const char* anchor) {
        vantle::TutorialStep s;
        s.title = title;
        s.text = std::move (text);
        s.anchors = { anchor };
        return s;
    };
    std::vector<vantle::TutorialStep> steps {
        step ("DROP A TARGET", "DROP A TARGET ANYWHERE ON YOUR SOUND AND ATTACK IT. LOWS ON THE LEFT, HIGHS ON THE RIGHT.", "field"),
        step ("ATTACK", "DRAG IT UP AND THAT PART DISTORTS HARDER.", "scene:attack"),
        step ("DEFEND", "CLICK A TARGET ONCE TO DEFEND IT. THAT PART STAYS CLEAN WHILE THE REST TAKES THE HIT.", "scene:defend"),
        step ("LET IT WANDER", "THROW A TARGET, LET IT WANDER, AND THE DRIVE SWIRLS LIKE A VESK PHASER.", "scene:object"),
        step ("FOLLOW", "HIT FOLLOW AND THE TARGETS RIDE THE ENERGY IN YOUR SOUND, GUARDING IT AS IT MOVES.", "face:795,262,45,60"),
        step ("MISSIONS", "MISSIONS ARE READY-MADE STARTING POINTS. FLIP THROUGH THEM AND PLAY FROM THERE.", "part:mission"),
        step ("TYPE",
              "THE FLAVOUR OF THE DRIVE. " + std::to_string (getTypeMenuSize()) + " OF THEM, FROM WARM TUBE TO FUZZ, AMPS AND VESKER THINGS.",
              "part:type"),
        step ("CHARACTER", "HOW THE TYPE BEHAVES, FROM GENTLE TO BRUTAL.", "face:772,190,90,61"),
        step ("DRIVE, OUT, MIX",
              "DRIVE IS HOW HARD THE WHOLE MACHINE WORKS. OUT SETS THE LEVEL. MIX BLENDS DRY AND WET: 0% IS DRY, 100% IS WET.",
              "face:784,334,68,174"),
    };
    // Leaving the FOLLOW step switches a follow the user turned on there back off.
    steps[4].restoreFollow = true;
    // Index 4 is the FOLLOW step, the fifth in the list. Inserting, removing or moving a step
    // before it means changing the index here and in the line above.
    steps[4].leaveMessage = "FOLLOW OFF: TARGETS ARE FREE";
    return steps;
}

