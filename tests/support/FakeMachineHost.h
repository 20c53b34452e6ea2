// A machine for front-end tests, without the processor: the plug-in's real parameter tree on a
// do-nothing processor, this machine's type and character names, a mission list the test sets,
// and a record of the missions it was asked to open and save. Its scenes are recording scenes.
#pragma once

#include "ParameterLayout.h"
#include "host/MachineHost.h"
#include "support/RecordingMachineScene.h"
#include "support/TreeHost.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Answers a front end's questions from public fields and fixed values, so that a test decides the
// machine's state by writing the fields before or between calls. Parameters are the exception:
// they live in the tree inside processor, and parameter lookups go there. Mission requests are
// appended to the record fields and change nothing else, so a test that wants a follow-up state,
// such as a new current mission, has to set it itself. Demo, analysis view and tutorial calls give
// idle or empty answers.
class FakeMachineHost : public vantle::MachineHost
{
public:
    TreeHost processor { ravelstrike::createParameterLayout() };
    vantle::MachineInfo info { "CinderHollow", "CinderHollow", 0, { 1.0f, 0.639f, 0.141f }, "DRIVE" };
    vantle::FaceLayout face {};
    std::array<bool, 5> faceFlags { true, true, true, true, true };
    // Separate from the parameter tree: changing a parameter there leaves this flag as it is, so a
    // test of the power-off state sets it directly.
    bool bypassed = false;
    // The rate that getSampleRate and requestAnalysis use; the processor's own rate is not
    // consulted.
    double sampleRate = 48000.0;
    juce::String missionName;               ///< empty: a new, unnamed state
    std::vector<vantle::MissionEntry> missions; ///< what listMissions answers
    std::int32_t currentMission = -1;       ///< what getCurrentMissionIndex answers
    std::vector<std::int32_t> openedMissions; ///< every openMission index, in order
    std::vector<juce::String> savedMissions;  ///< every saveMission name, in order
    int listMissionsCalls = 0;

    /// count built-in missions named "MISSION 1".. with programs 1.., then none of the user's.
    void setBuiltInMissions(int count)
    {
        // Replaces the earlier list, so repeated calls do not add up, and a count of 0 or less
        // leaves it empty. A count of 3 gives MISSION 1 to MISSION 3 with programs 1..3 at list
        // indices 0..2. currentMission keeps its value.
        missions.clear();
        for (int i = 1; i <= count; ++i)
            missions.push_back({ "MISSION " + juce::String(i), "MISSION " + juce::String(i), false, {}, i });
    }

    juce::AudioProcessor& getProcessor() override { return processor; }
    juce::AudioProcessorValueTreeState& getValueTreeState() override { return processor.tree; }
    const vantle::MachineInfo& getMachineInfo() override { return info; }
    std::unique_ptr<vantle::MachineScene> createScene(vantle::MachineEditor&) override
    {
        // Each call makes a fresh scene with an empty call list and hands it to the caller. The
        // fake keeps no pointer to it, so a test reaches the scene through whoever asked for it.
        return std::make_unique<RecordingMachineScene>();
    }
    bool isBypassed() override { return bypassed; }
    double getSampleRate() override { return sampleRate; }
    // The number of samples in 0.3 seconds: 14400 at the default 48000 Hz.
    std::int32_t requestAnalysis() override { return static_cast<std::int32_t>(0.3 * sampleRate); }
    vantle::SpectrumView getSpectrumView() override { return {}; }
    juce::RangedAudioParameter* getTargetParameter(std::int32_t target, const juce::String& suffix) override
    {
        // The id is built by the plug-in's own helper, and the tree answers null for an id it does
        // not hold.
        return processor.tree.getParameter(ravelstrike::targetParameterId(target, suffix));
    }

    // One less than getNumTypes: the menu maps positions 0..17 straight to types 0..17, so type 18
    // has a name but no menu position.
    std::int32_t getTypeMenuSize() override { return 18; }
    // Positions outside the menu are clamped to its ends: -1 gives type 0 and 40 gives type 17.
    std::int32_t getTypeAtMenuPosition(std::int32_t position) override { return juce::jlimit(0, 17, position); }
    std::int32_t getNumTypes() override { return 19; }
    // The pointer leads into a static list that is not changed after it is built, so it stays
    // valid after the call and after this host is gone.
    const char* getTypeName(std::int32_t type) override { return upperTypeNames()[clampType(type)].c_str(); }
    const char* getTypeBlurb(std::int32_t) override { return ""; }
    const char* getTypeMenuHeading(std::int32_t) override { return nullptr; }
    // Both ends are included; in the expected type list these are Clean, Chime, Stack and Lead.
    bool typeHasCab(std::int32_t type) override { return type >= 9 && type <= 12; }
    bool hasAutoLevel() override { return true; }
    std::int32_t getTypeCabPercent(std::int32_t) override { return 0; }
    // Returns false and leaves the caller's text untouched.
    bool formatDriveValue(float, juce::String&) override { return false; }
    const char* getCharacterName(std::int32_t index) override
    {
        static const char* const names[] { "GENTLE", "NORMAL", "BRUTAL" };
        return names[juce::jlimit(0, 2, index)];
    }
    const char* getCharacterParameterId() override { return "character"; }
    const char* getDriveParameterId() override { return "drive"; }
    std::int32_t getNumCharacters() override { return 3; }
    const char* getCharacterLabel() override { return "CHARACTER"; }
    // In the expected parameter list eq occurs only as the suffix of z1_eq to z4_eq, not as an id
    // of its own.
    const char* getEqParameterId() override { return "eq"; }
    const char* getAuxParameterId() override { return nullptr; }
    const char* getEqStatusText(bool on) override { return on ? "EQ: ATTACK ZONES BOOST" : "EQ OFF"; }
    std::int32_t getNumEqStates() override { return 2; }
    // State 0 and below read as off, 1 and above as on. The two texts repeat those of
    // getEqStatusText and have to change together with them.
    const char* getEqStateText(std::int32_t state) override { return state >= 1 ? "EQ: ATTACK ZONES BOOST" : "EQ OFF"; }
    const vantle::FaceLayout* getFaceLayout() override { return &face; }
    const char* getFollowParameterId() override { return "follow"; }
    std::array<bool, 5> getFaceFlags() override { return faceFlags; }
    const char* getOutputParameterId() override { return "output"; }
    juce::String formatOutputValue(float) override { return {}; }
    vantle::FaceInsetImage getFaceInsetImage() override { return {}; }

    juce::String getMissionName() override { return missionName; }
    juce::String getMissionFileOrName() override { return missionName; }
    bool isMissionModified() override { return false; }
    std::vector<vantle::MissionEntry> listMissions() override
    {
        // Counts each request, so a test can tell how often the list was fetched; the caller gets
        // a copy.
        ++listMissionsCalls;
        return missions;
    }
    std::int32_t getCurrentMissionIndex() override { return currentMission; }
    bool openMission(std::int32_t index) override
    {
        // Recorded before the range check, so refused requests show up as well. With three
        // missions, index 2 answers true and index 3 false.
        openedMissions.push_back(index);
        // The sign is tested first because a negative index cast to size_t would turn into a huge
        // number.
        return index >= 0 && static_cast<std::size_t>(index) < missions.size();
    }
    bool saveMission(const juce::String& name) override
    {
        // The name is only recorded: it is not added to missions, and missionName stays as the
        // test set it.
        savedMissions.push_back(name);
        return true;
    }

    std::int32_t getNumSwitches() override { return 4; }
    // Names each of the switches 0..3 once, plus a -1 that is no switch number, so the list is one
    // longer than getNumSwitches and an entry must be checked before it is used as an index.
    std::vector<std::int32_t> getSwitchOrder() override { return { 1, -1, 2, 3, 0 }; }
    juce::String getSwitchText(std::int32_t) override { return {}; }
    void toggleSwitch(std::int32_t) override {}
    std::vector<vantle::TutorialStep> getTutorialSteps() override { return {}; }
    /// The undo history is not part of this fake: its type has no definition yet. A test that
    /// reaches it fails loudly.
    vantle::MachineUndo& getUndo() override { std::abort(); }
    vantle::DemoScript getDemoScript() override { return {}; }

    std::int32_t startDemo() override { return 3; } // no demo engine here: as with the power off
    std::int32_t getDemoStatus() override { return 0; }
    void stopDemo() override {}
    bool isDemoRunning() override { return false; }
    float getDemoMix() override { return 0.0f; }
    bool takeDemoStopped() override { return false; }
    std::int32_t getTransportState() override { return 0; }
    float takeInputPeak() override { return 0.0f; }
    void captureDemoState() override {}
    void setDemoPaused(bool) override {}
    void requestDemoFadeOut() override {}
    // A fade-out request does nothing here, so it counts as finished at once and a caller polling
    // for the end goes on at its first look. isDemoRestoreDone works the same way.
    bool isDemoFadeOutDone() override { return true; }
    void restoreDemoState() override {}
    bool isDemoRestoreDone() override { return true; }

private:
    // Keeps the index within the 19 names: -1 reads the first and 25 the last.
    static int clampType(std::int32_t type) { return juce::jlimit(0, 18, static_cast<int>(type)); }
    static const std::vector<std::string>& upperTypeNames()
    {
        // The lambda runs once, at the first call; later calls reuse the list, which keeps the
        // pointers from getTypeName stable.
        static const std::vector<std::string> names = [] {
            std::vector<std::string> upper;
            for (const juce::String& name : ravelstrike::typeNames())
                upper.push_back(name.toUpperCase().toStdString());
            return upper;
        }();
        return names;
    }
};

} // namespace testsupport
