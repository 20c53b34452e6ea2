// A host double that forwards every operation to a real machine and can change a few answers,
// for the branches this machine never takes: a demo script with a step, an eq id that names a
// global switch, a target parameter that is absent, another face layout or machine description.
#pragma once

#include "host/MachineHost.h"

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Sits between a front end and a real machine and passes each call on, with the arguments
// unchanged. The public fields are switches that a test sets before the front end asks: left at
// their defaults they let the real answer through, otherwise they replace or trim that one answer.
// A replaced answer does not affect related ones, so a test has to keep combinations consistent
// itself. createScene and four of the parameter-id getters also leave their names in idCalls,
// which shows the order in which they were asked.
class ForwardingMachineHost : public vantle::MachineHost
{
public:
    // Keeps a reference and does not own the machine, which has to outlive this object. TourRig
    // satisfies this by declaring its rig before the forwarding host, so that the host is
    // destroyed first.
    explicit ForwardingMachineHost(vantle::MachineHost& machine) : real(machine) {}

    vantle::MachineHost& real;
    // Read at each getDemoScript call, so it has to be set before the front end asks; TourRig sets
    // it before it opens the editor.
    bool demoScriptEmpty = false;              ///< getDemoScript answers no steps (a machine without a demo)
    // Only the pointer is kept, so the text must live as long as anyone may use the answer; a
    // string literal does.
    const char* eqId = nullptr;                ///< when set, getEqParameterId answers it
    bool targetParametersAbsent = false;       ///< getTargetParameter answers null
    // The optional tells two cases apart that a plain pointer could not: unset passes the real
    // layout through, while set to null makes getFaceLayout answer null, as for a machine without
    // one.
    std::optional<const vantle::FaceLayout*> faceLayout; ///< when set, getFaceLayout answers it
    // Null means that the real description is used. The object pointed to is handed out by
    // reference, so it must outlive its users.
    const vantle::MachineInfo* info = nullptr;  ///< when set, getMachineInfo answers it
    int createSceneCalls = 0;
    /// The scene and parameter-id questions in the order they were asked.
    std::vector<std::string> idCalls;

    juce::AudioProcessor& getProcessor() override { return real.getProcessor(); }
    juce::AudioProcessorValueTreeState& getValueTreeState() override { return real.getValueTreeState(); }
    // Only the description is replaced; type names, parameter ids and the rest still come from the
    // real machine.
    const vantle::MachineInfo& getMachineInfo() override { return info != nullptr ? *info : real.getMachineInfo(); }
    std::unique_ptr<vantle::MachineScene> createScene(vantle::MachineEditor& editor) override
    {
        // Counted and recorded before the call is passed on, so createScene stands in idCalls
        // ahead of any id question that reaches this host while the scene is being built.
        ++createSceneCalls;
        idCalls.push_back("createScene");
        return real.createScene(editor);
    }
    bool isBypassed() override { return real.isBypassed(); }
    double getSampleRate() override { return real.getSampleRate(); }
    std::int32_t requestAnalysis() override { return real.requestAnalysis(); }
    vantle::SpectrumView getSpectrumView() override { return real.getSpectrumView(); }
    juce::RangedAudioParameter* getTargetParameter(std::int32_t target, const juce::String& suffix) override
    {
        // With the flag set, the answer is null for every target and suffix, and the real machine
        // is not asked.
        return targetParametersAbsent ? nullptr : real.getTargetParameter(target, suffix);
    }
    std::int32_t getTypeMenuSize() override { return real.getTypeMenuSize(); }
    std::int32_t getTypeAtMenuPosition(std::int32_t position) override { return real.getTypeAtMenuPosition(position); }
    std::int32_t getNumTypes() override { return real.getNumTypes(); }
    const char* getTypeName(std::int32_t type) override { return real.getTypeName(type); }
    const char* getTypeBlurb(std::int32_t type) override { return real.getTypeBlurb(type); }
    const char* getTypeMenuHeading(std::int32_t type) override { return real.getTypeMenuHeading(type); }
    bool typeHasCab(std::int32_t type) override { return real.typeHasCab(type); }
    bool hasAutoLevel() override { return real.hasAutoLevel(); }
    std::int32_t getTypeCabPercent(std::int32_t type) override { return real.getTypeCabPercent(type); }
    // The real machine writes straight into the caller's text, and its own yes or no is returned.
    bool formatDriveValue(float value, juce::String& text) override { return real.formatDriveValue(value, text); }
    const char* getCharacterName(std::int32_t index) override { return real.getCharacterName(index); }
    const char* getCharacterParameterId() override
    {
        idCalls.push_back("getCharacterParameterId");
        return real.getCharacterParameterId();
    }
    const char* getDriveParameterId() override
    {
        idCalls.push_back("getDriveParameterId");
        return real.getDriveParameterId();
    }
    std::int32_t getNumCharacters() override { return real.getNumCharacters(); }
    const char* getCharacterLabel() override { return real.getCharacterLabel(); }
    const char* getEqParameterId() override
    {
        // Recorded whether or not eqId replaces the answer, so the order in idCalls does not
        // depend on the override.
        idCalls.push_back("getEqParameterId");
        return eqId != nullptr ? eqId : real.getEqParameterId();
    }
    // Not recorded in idCalls, and neither is getFollowParameterId; a test of the order sees only
    // the character, drive, eq and output ids beside createScene.
    const char* getAuxParameterId() override { return real.getAuxParameterId(); }
    const char* getEqStatusText(bool on) override { return real.getEqStatusText(on); }
    std::int32_t getNumEqStates() override { return real.getNumEqStates(); }
    const char* getEqStateText(std::int32_t state) override { return real.getEqStateText(state); }
    // Tests whether the optional holds a value, not whether the pointer is null, so a stored null
    // is returned as it is.
    const vantle::FaceLayout* getFaceLayout() override { return faceLayout ? *faceLayout : real.getFaceLayout(); }
    const char* getFollowParameterId() override { return real.getFollowParameterId(); }
    std::array<bool, 5> getFaceFlags() override { return real.getFaceFlags(); }
    const char* getOutputParameterId() override
    {
        idCalls.push_back("getOutputParameterId");
        return real.getOutputParameterId();
    }
    juce::String formatOutputValue(float value) override { return real.formatOutputValue(value); }
    vantle::FaceInsetImage getFaceInsetImage() override { return real.getFaceInsetImage(); }
    juce::String getMissionName() override { return real.getMissionName(); }
    juce::String getMissionFileOrName() override { return real.getMissionFileOrName(); }
    bool isMissionModified() override { return real.isMissionModified(); }
    std::vector<vantle::MissionEntry> listMissions() override { return real.listMissions(); }
    std::int32_t getCurrentMissionIndex() override { return real.getCurrentMissionIndex(); }
    // Mission requests go to the real machine without a range check or a record here, so a test
    // looks for their effect on that machine. FakeMachineHost, by contrast, records them.
    bool openMission(std::int32_t index) override { return real.openMission(index); }
    bool saveMission(const juce::String& name) override { return real.saveMission(name); }
    std::int32_t getNumSwitches() override { return real.getNumSwitches(); }
    std::vector<std::int32_t> getSwitchOrder() override { return real.getSwitchOrder(); }
    juce::String getSwitchText(std::int32_t n) override { return real.getSwitchText(n); }
    void toggleSwitch(std::int32_t n) override { real.toggleSwitch(n); }
    std::vector<vantle::TutorialStep> getTutorialSteps() override { return real.getTutorialSteps(); }
    vantle::MachineUndo& getUndo() override { return real.getUndo(); }
    vantle::DemoScript getDemoScript() override
    {
        // The script is fetched from the real machine in either case. Only its steps are cleared,
        // so its other fields still carry the real values.
        vantle::DemoScript script = real.getDemoScript();
        if (demoScriptEmpty)
            script.steps.clear();
        return script;
    }
    // The demo controls do not look at demoScriptEmpty: a start request reaches the real machine
    // even while getDemoScript answers no steps.
    std::int32_t startDemo() override { return real.startDemo(); }
    std::int32_t getDemoStatus() override { return real.getDemoStatus(); }
    void stopDemo() override { real.stopDemo(); }
    bool isDemoRunning() override { return real.isDemoRunning(); }
    float getDemoMix() override { return real.getDemoMix(); }
    bool takeDemoStopped() override { return real.takeDemoStopped(); }
    std::int32_t getTransportState() override { return real.getTransportState(); }
    float takeInputPeak() override { return real.takeInputPeak(); }
    void captureDemoState() override { real.captureDemoState(); }
    void setDemoPaused(bool paused) override { real.setDemoPaused(paused); }
    void requestDemoFadeOut() override { real.requestDemoFadeOut(); }
    bool isDemoFadeOutDone() override { return real.isDemoFadeOutDone(); }
    void restoreDemoState() override { real.restoreDemoState(); }
    bool isDemoRestoreDone() override { return real.isDemoRestoreDone(); }
};

} // namespace testsupport
