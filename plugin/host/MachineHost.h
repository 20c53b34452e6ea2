// The host interface through which the front end (editor, screen, scene, tutorial, demo) asks the
// machine for everything it shows and changes. Only declarations; the processor implements it.
// Every operation runs on the message thread. The front end includes this without the processor.
#pragma once

#include "host/MachineRecords.h"
#include "host/MachineScene.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

namespace juce {
class AudioProcessor;
class AudioProcessorValueTreeState;
class RangedAudioParameter;
} // namespace juce

namespace vantle {

class MachineEditor;
class MachineUndo;

class MachineHost
{
public:
    /// Destroying through the interface destroys the machine.
    virtual ~MachineHost() = default;

    /// The processor itself, for the editor's framework base.
    virtual juce::AudioProcessor& getProcessor() = 0;
    /// The parameter tree in use: the demo's while the demo runs, else the machine's own.
    virtual juce::AudioProcessorValueTreeState& getValueTreeState() = 0;
    virtual const MachineInfo& getMachineInfo() = 0;
    /// A new scene for `editor`, owned by the caller.
    virtual std::unique_ptr<MachineScene> createScene (MachineEditor& editor) = 0;
    /// The machine's own power switch is off (bypassed).
    virtual bool isBypassed() = 0;
    /// Rate of the last preparation, Hz.
    virtual double getSampleRate() = 0;
    /// Keeps the analysis and the scope feed running for 0.3 s more; returns that count in samples.
    virtual std::int32_t requestAnalysis() = 0;
    virtual SpectrumView getSpectrumView() = 0;
    /// Target `target`'s (0..3) parameter with `suffix` in the tree in use; null when it has none.
    virtual juce::RangedAudioParameter* getTargetParameter (std::int32_t target, const juce::String& suffix) = 0;

    virtual std::int32_t getTypeMenuSize() = 0;
    /// Type at a menu position (clamped to the menu).
    virtual std::int32_t getTypeAtMenuPosition (std::int32_t position) = 0;
    virtual std::int32_t getNumTypes() = 0;
    /// Upper-case name of a type (clamped).
    virtual const char* getTypeName (std::int32_t type) = 0;
    virtual const char* getTypeBlurb (std::int32_t type) = 0;
    /// The heading shown before this type in the type menu; null for none.
    virtual const char* getTypeMenuHeading (std::int32_t type) = 0;
    virtual bool typeHasCab (std::int32_t type) = 0;
    virtual bool hasAutoLevel() = 0;
    virtual std::int32_t getTypeCabPercent (std::int32_t type) = 0;
    /// False when the editor formats the drive value itself (`text` untouched).
    virtual bool formatDriveValue (float value, juce::String& text) = 0;
    virtual const char* getCharacterName (std::int32_t index) = 0;
    virtual const char* getCharacterParameterId() = 0;
    virtual const char* getDriveParameterId() = 0;
    virtual std::int32_t getNumCharacters() = 0;
    virtual const char* getCharacterLabel() = 0;
    /// The per-target suffix of the EQ switch.
    virtual const char* getEqParameterId() = 0;
    /// Null when the machine has no auxiliary knob.
    virtual const char* getAuxParameterId() = 0;
    virtual const char* getEqStatusText (bool on) = 0;
    virtual std::int32_t getNumEqStates() = 0;
    virtual const char* getEqStateText (std::int32_t state) = 0;
    /// Never null, never changing.
    virtual const FaceLayout* getFaceLayout() = 0;
    virtual const char* getFollowParameterId() = 0;
    virtual std::array<bool, 5> getFaceFlags() = 0;
    virtual const char* getOutputParameterId() = 0;
    /// Empty when the editor formats the output value itself.
    virtual juce::String formatOutputValue (float value) = 0;
    virtual FaceInsetImage getFaceInsetImage() = 0;

    virtual juce::String getMissionName() = 0;
    virtual juce::String getMissionFileOrName() = 0;
    virtual bool isMissionModified() = 0;
    virtual std::vector<MissionEntry> listMissions() = 0;
    /// Index into `listMissions`, −1 for none.
    virtual std::int32_t getCurrentMissionIndex() = 0;
    virtual bool openMission (std::int32_t index) = 0;
    virtual bool saveMission (const juce::String& name) = 0;

    virtual std::int32_t getNumSwitches() = 0;
    /// The SETUP page's order of the switches; −1 marks the place of the editor's own rows.
    virtual std::vector<std::int32_t> getSwitchOrder() = 0;
    /// Empty for a switch outside 0..getNumSwitches() − 1.
    virtual juce::String getSwitchText (std::int32_t n) = 0;
    /// Inside one change gesture; a switch out of range does nothing.
    virtual void toggleSwitch (std::int32_t n) = 0;
    virtual std::vector<TutorialStep> getTutorialSteps() = 0;
    virtual MachineUndo& getUndo() = 0;
    virtual DemoScript getDemoScript() = 0;

    /// 0 started (or already running), 1 another instance plays, 2 offline render, 3 power off.
    virtual std::int32_t startDemo() = 0;
    virtual std::int32_t getDemoStatus() = 0;
    virtual void stopDemo() = 0;
    virtual bool isDemoRunning() = 0;
    virtual float getDemoMix() = 0;
    /// Takes and clears the demo-stopped notice.
    virtual bool takeDemoStopped() = 0;
    /// −1, 0 or 1 as the block callback last stored it.
    virtual std::int32_t getTransportState() = 0;
    /// Takes and clears the largest absolute input sample since the last call.
    virtual float takeInputPeak() = 0;
    virtual void captureDemoState() = 0;
    virtual void setDemoPaused (bool paused) = 0;
    virtual void requestDemoFadeOut() = 0;
    virtual bool isDemoFadeOutDone() = 0;
    virtual void restoreDemoState() = 0;
    virtual bool isDemoRestoreDone() = 0;
};

} // namespace vantle
