// The plug-in's audio processor: the parameter tree, the main engine set (drive engine, motion
// engine, input analysis), the home follower that keeps the targets' homes current, the block
// callback with its power cross-fade against the delayed dry input, the operations through which
// the field changes motion and follow, the saved state with the current mission it carries
// (PluginState.cpp), the host's 16 programs (ProcessorPrograms.cpp) and the undo history.
#pragma once

#include "DemoEngine.h"
#include "EngineSet.h"
#include "FactoryMissions.h"
#include "MachineUndo.h"
#include "MissionFiles.h"
#include "PluginState.h"
#include "host/MachineHost.h"
#include "host/MachineRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class RavelStrikeProcessor : public juce::AudioProcessor, public vantle::MachineHost
{
public:
    RavelStrikeProcessor();
    ~RavelStrikeProcessor() override;

    // --- Framework overrides ----------------------------------------------------------------

    /// Message or host thread, never during a block: prepares the engines at the rate (a rate
    /// that is not finite and positive runs at 48 kHz) for blocks of up to `maximumBlockSize`
    /// samples (at least 1), reports the latency of 18 samples, sizes the scratch and the dry
    /// rings and starts the power cross-fade where the switch stands. Any time, repeatedly.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    /// Audio thread. Processes the buffer in place; MIDI is ignored. Allocates nothing, takes no
    /// lock (the motion engine only tries its hand-over lock) and looks nothing up by name. Before
    /// the first `prepareToPlay` the audio is left as it came.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /// Mono or stereo, with the input layout equal to the output layout.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /// A new `vantle::MachineEditor` on this processor's host interface, owned by the caller.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "CinderHollow"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.75; }

    /// The empty new mission (0) and the fifteen built-in missions (1..15).
    int getNumPrograms() override { return ravelstrike::kProgramCount; }
    /// The current mission's program number 0..15, as the last state, program or mission set it;
    /// a program set on another thread counts from the call on, before the message thread has
    /// applied it. Any thread; takes no lock.
    int getCurrentProgram() override;
    /// Applies program 0..15 (others change nothing) as one undo step ("NEW MISSION" for 0,
    /// "MISSION" for a built-in mission): the parameters inside change gestures, the motion reset
    /// and the mission's moves, the current mission and its reference. On the message thread (or
    /// with none) at once; on any other thread it is recorded and the message thread applies it,
    /// the latest request winning. Stops the demo's playback.
    void setCurrentProgram (int program) override;
    /// "New Mission (no targets)" for 0, the built-in mission's name for 1..15, else empty.
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    /// The "bypass" switch ("Power"): the host's bypass switches the processor's own cross-fade,
    /// and the block callback keeps running while bypassed.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    /// Writes the saved state (the parameter tree with the current mission, the motion text and
    /// the mission reference, in the framework's binary XML wrapper) into `destData`, replacing its
    /// contents. Changes nothing in the processor. The host's state thread or the message thread
    /// (undo snapshots), never the audio thread; takes the tree's lock, the motion hand-over lock
    /// (blocking) and the mission lock.
    void getStateInformation (juce::MemoryBlock& destData) override;
    /// Reads a saved state: the parameters (made safe, migrated from the old target list and from
    /// states without move controls), the current mission and its reference, and the motion state
    /// for the audio thread; stops the demo's playback. A state that is not ours, or damaged,
    /// changes nothing. Threads as for `getStateInformation`.
    void setStateInformation (const void* data, int sizeInBytes) override;

    // --- The current mission (any thread but the audio thread) -------------------------------

    /// A copy of the current mission's fields, taken under the mission lock.
    ravelstrike::CurrentMission currentMission() const;

    /// Runs `change` on the current mission's fields under the mission lock, which no other lock
    /// is taken inside and the audio thread never takes. `change` must not touch parameters or call
    /// back into the processor. A change of the program number is told to the host (from the
    /// message thread), so that its program display follows.
    template <typename Change>
    void changeMission (Change&& change)
    {
        bool programChanged = false;
        {
            const std::lock_guard<std::mutex> lock (missionLock);
            const auto before = mission.currentProgram;
            change (mission);
            programChanged = mission.currentProgram != before;
            programNumber.store (mission.currentProgram, std::memory_order_relaxed);
        }
        if (programChanged)
            programDisplay.triggerAsyncUpdate();
    }

    /// Takes the current settings as the mission reference: the parameter snapshot, "collide"
    /// rounded, the mission's motion settings (valid, not yet matched) and the move controls.
    void captureMissionReference();
    /// Copies the 16 move-control plain values into the reference.
    void captureMoveReference();

    // --- Mission values (message thread) -----------------------------------------------------

    /// Sets parameter `id` to a plain value from a mission: made safe (`sanitisePlainValue`),
    /// snapped, normalised and set with host notification inside a change gesture. An id that
    /// names no parameter is ignored.
    void setParameterById (const juce::String& id, double plain);

    /// Sets the targets' motion from mission records: each becomes the target's mission motion;
    /// with `deriveMoveControls` the four move controls of every target follow from its rate and
    /// depth (inside change gestures); then a set-move command for every target whose move is 1..4
    /// (rate held to 0..7, depth to 0..2) goes straight to the main motion ring, leaving the move
    /// controls alone. A full ring drops the command.
    void applyMissionMotion (const std::array<ravelstrike::MissionMove, 4>& moves, bool deriveMoveControls);

    /// The undo history of this processor's states (the front end reaches it through the host
    /// interface). Message thread.
    vantle::MachineUndo& getUndo() noexcept override { return undo; }

    /// Message thread: runs at once what other threads left for the message thread (a program to
    /// apply, the host's program display to update). The framework's message loop does the same.
    void handlePendingUpdates();

    // --- Demo playback ------------------------------------------------------------------------------

    /// Stops the demo's playback: clears `demoActive` and, when it was set, raises `demoStopped`.
    /// Any thread (atomic exchanges).
    void cancelDemoPlayback() noexcept;

    /// The block callback plays the demo. Set by the demo start; cleared by the demo stop, a state
    /// restore and the block callback itself.
    std::atomic<bool> demoActive { false };
    /// The audio side (or a state restore) stopped the demo; taken and cleared by the front end.
    std::atomic<bool> demoStopped { false };

    // --- Motion and follow, for the field (message thread) ------------------------------------

    /// Hands a motion command to the main motion engine. A set-move command for a target 0..3
    /// whose `keepParameters` is clear first writes the target's move parameters from its legacy
    /// rate and depth (with a change gesture unless `insideGesture`). A full ring drops it.
    void pushMotionCommand (const MotionCommand& command, bool insideGesture);

    /// A follow request for the main analysis: target 0..3; hz ≤ 0 with track 0 stops following,
    /// a track id binds to that track, hz > 0 with track 0 to the track nearest to hz. False
    /// when the target is out of range or the request queue is full (dropped).
    bool requestFollow (int target, double hz, std::uint32_t trackId) noexcept;

    // --- The demo (message thread unless said) ---------------------------------------------------
    // The demo plays on a second tree and engine set (`ravelstrike::DemoEngine`, allocated at the
    // first start and kept); the block callback runs it beside the main set and cross-fades to it.

    /// Starts the demo: 0 when it started or already runs (then nothing changes), 2 while the host
    /// renders offline, 3 while "bypass" ≥ 0.5, 1 while another processor holds it; 1 to 3 change
    /// and claim nothing. A start resets the demo tree to its defaults with the user's "limit",
    /// "autolevel" and "output" and holds the undo history.
    std::int32_t startDemo() override;
    /// 0 when the demo runs here or may start, else the refusal `startDemo` would give.
    std::int32_t getDemoStatus() override;
    /// Ends the demo (nothing when it does not run): playback fades out over 0.3 s, the undo hold
    /// and the owner are released.
    void stopDemo() override;
    /// The demo runs as far as the front end is concerned (from the start to the stop).
    bool isDemoRunning() noexcept override { return demoRunning; }
    /// The cross-fade position at the end of the last block: 0 the user's sound, 1 the demo's.
    float getDemoMix() noexcept override { return demoMixShown.load (std::memory_order_acquire); }
    /// Takes and clears the demo-stopped notice. Any thread.
    bool takeDemoStopped() noexcept override { return demoStopped.exchange (false); }
    /// The host transport as the last block saw it: −1 no position, 0 stopped, 1 playing.
    std::int32_t getTransportState() noexcept override { return transportState.load (std::memory_order_relaxed); }
    /// Takes the largest |input sample| since the last take and clears it. Any thread.
    float takeInputPeak() noexcept override { return inputPeak.exchange (0.0f); }
    /// While the demo runs: stores the demo tree's values and asks the audio thread to capture the
    /// demo's motion, held flags and follow state.
    void captureDemoState() override;
    /// While the demo runs: the demo's motion stands still (its engine keeps sounding).
    void setDemoPaused (bool paused) noexcept override;
    /// While the demo runs: asks for the demo's output to fade out (10 ms).
    void requestDemoFadeOut() noexcept override;
    /// True when the demo does not run or the requested fade-out has ended.
    bool isDemoFadeOutDone() noexcept override;
    /// While the demo runs: puts the captured tree values back and asks the audio thread to restore
    /// the captured motion and follow state, then fade back in (20 ms).
    void restoreDemoState() override;
    /// True when the demo does not run or the restore has been served.
    bool isDemoRestoreDone() noexcept override;

    /// The demo's parameter tree; null before the first start.
    juce::AudioProcessorValueTreeState* demoTree() noexcept { return demoEngine ? &demoEngine->shadow.parameters : nullptr; }
    /// The demo record (for tests and benchmarks); null before the first start.
    ravelstrike::DemoEngine* demoRecord() noexcept { return demoEngine.get(); }

private:
    /// Clears `paused` and turns a pending fade-out into a restore that copies nothing.
    void resetDemoEngine() noexcept;
    /// Every demo parameter, in list order, back to its default with host notification.
    void resetDemoParameters();
    /// Audio thread: the demo's part of a block before the main motion (snapshot, hand-shake,
    /// motion update, analysis targets).
    void beginDemoBlock (ravelstrike::DemoEngine& demo, ravelstrike::EngineSettings& demoSettings,
                         const HostTransport& transport, int n) noexcept;
    /// Audio thread: the demo's chunk on its input copy, its fade and the cross-fade into the output.
    void runDemoChunk (ravelstrike::DemoEngine& demo, float* outLeft, float* outRight, int len,
                       const ravelstrike::EngineSettings& demoSettings, bool active, ravelstrike::ScopeFeed* feed) noexcept;

    std::unique_ptr<ravelstrike::DemoEngine> demoEngine;             ///< message thread; kept once made
    std::atomic<ravelstrike::DemoEngine*> demoEngineForAudio { nullptr }; ///< set once the record is complete
    bool demoRunning = false;                ///< message thread
    /// Set by a block before it decides whether it runs the demo and cleared when it is done with
    /// the record; with `demoActive` clear and a published mix of 0, no block runs the record.
    std::atomic<bool> demoInUse { false };
    bool demoForcedStop = false;             ///< audio side: the power stopped the demo (fast fade back)
    float demoMix = 0.0f;                    ///< audio side: cross-fade 0 user .. 1 demo
    std::atomic<float> demoMixShown { 0.0f }; ///< `demoMix` at the end of the last block
    std::vector<float> capturedNormalised, capturedRaw; ///< the demo tree at the last capture
    std::vector<std::atomic<float>*> demoRawValues;     ///< the demo tree's raw values, list order
    /// Serialises the demo's preparation between `prepareToPlay` and `startDemo`; never taken by
    /// the audio thread.
    std::mutex demoPrepareLock;

public:
    // --- The process-wide demo owner -------------------------------------------------------------

    /// The processor that plays the demo in this process, or null. Any thread.
    static RavelStrikeProcessor* demoOwner() noexcept;
    /// Claims the demo for this processor when no processor holds it (compare-and-swap from
    /// null); true when this processor holds it afterwards. Message thread.
    bool claimDemoOwner() noexcept;
    /// Gives the demo back when this processor holds it; another processor's claim stays.
    void releaseDemoOwner() noexcept;

    // --- Host interface (vantle::MachineHost; message thread unless a member says otherwise) ---
    // The front end's questions and commands, in the interface's slot order (ProcessorHost.cpp).

    juce::AudioProcessor& getProcessor() override { return *this; }
    /// The demo's tree while the demo runs, else `parameters`.
    juce::AudioProcessorValueTreeState& getValueTreeState() override;
    const vantle::MachineInfo& getMachineInfo() override;
    /// A `DriveScene` for `editor`: sets the editor's scene mode to 1; the scene shows "follow"
    /// of the tree in use and listens to this processor's own "follow" until it is destroyed.
    std::unique_ptr<vantle::MachineScene> createScene (vantle::MachineEditor& editor) override;
    /// The processor's own "bypass" (Power) is at 0.5 or more, also while the demo runs.
    bool isBypassed() override;
    /// The rate of the last preparation (48000 before the first). Hides the framework's getter of
    /// the same name, which answers 0 before the first preparation.
    double getSampleRate() override { return sampleRate; }
    /// Keeps the analysis and the scope feed running for 0.3 s of audio (rate × 0.3, truncated);
    /// returns that count.
    std::int32_t requestAnalysis() override;
    /// Pointers at `scopeFeed`'s atomics: 2048 ring samples, 4 targets.
    vantle::SpectrumView getSpectrumView() override;
    /// "z" + (target + 1) + "_" + suffix of the tree in use; null for a target outside 0..3 or an
    /// unknown suffix.
    juce::RangedAudioParameter* getTargetParameter (std::int32_t target, const juce::String& suffix) override;
    std::int32_t getTypeMenuSize() override;
    std::int32_t getTypeAtMenuPosition (std::int32_t position) override;
    std::int32_t getNumTypes() override;
    const char* getTypeName (std::int32_t type) override;
    const char* getTypeBlurb (std::int32_t type) override;
    const char* getTypeMenuHeading (std::int32_t type) override;
    bool typeHasCab (std::int32_t type) override;
    bool hasAutoLevel() override { return true; }
    /// 100 for the amp types 9..12, else 0.
    std::int32_t getTypeCabPercent (std::int32_t type) override;
    bool formatDriveValue (float, juce::String&) override { return false; }
    const char* getCharacterName (std::int32_t index) override;
    const char* getCharacterParameterId() override { return "character"; }
    const char* getDriveParameterId() override { return "drive"; }
    std::int32_t getNumCharacters() override;
    const char* getCharacterLabel() override { return "CHARACTER"; }
    /// The per-target suffix "eq"; no global parameter has this id.
    const char* getEqParameterId() override { return "eq"; }
    const char* getAuxParameterId() override { return nullptr; }
    const char* getEqStatusText (bool on) override;
    std::int32_t getNumEqStates() override { return 2; }
    /// `getEqStatusText` (state ≥ 1), through the interface.
    const char* getEqStateText (std::int32_t state) override;
    const vantle::FaceLayout* getFaceLayout() override;
    const char* getFollowParameterId() override { return "follow"; }
    std::array<bool, 5> getFaceFlags() override { return { true, true, true, true, true }; }
    const char* getOutputParameterId() override { return "output"; }
    juce::String formatOutputValue (float) override { return {}; }
    vantle::FaceInsetImage getFaceInsetImage() override { return {}; }
    /// "DEMO" while the demo runs, else the current mission's name.
    juce::String getMissionName() override;
    /// The file name of a user mission loaded from a file, else the mission's name.
    juce::String getMissionFileOrName() override;
    std::int32_t getNumSwitches() override;
    /// {1, −1, 2, 3, 0}; −1 is the place of the editor's own rows.
    std::vector<std::int32_t> getSwitchOrder() override;
    /// Reads the processor's own tree; empty for n outside 0..3.
    juce::String getSwitchText (std::int32_t n) override;
    /// Flips switch 0, 2 or 3, steps "collide" (1) to its next value modulo 3: on the processor's
    /// own tree (also while the demo runs) inside one change gesture. Other n do nothing.
    void toggleSwitch (std::int32_t n) override;
    /// The tutorial's steps (none yet).
    std::vector<vantle::TutorialStep> getTutorialSteps() override;
    /// The demo's steps (none yet) with its end title and hint.
    vantle::DemoScript getDemoScript() override;
    // The mission files' operations and the demo's are declared with them.

    // --- For tests and the front end ---------------------------------------------------------------

    /// Length in samples of each dry ring: the smallest power of two of at least 64 and at least
    /// the block size + 19; 0 before the first preparation.
    int dryRingLength() const noexcept { return static_cast<int> (dryLeft.size()); }
    /// The power cross-fade position: 0 processed, 1 dry. Audio thread (or while no block runs).
    float bypassMixPosition() const noexcept { return bypassMix; }

    /// The parameter tree "RavelStrike", built from the parameter layout; no framework undo.
    juce::AudioProcessorValueTreeState parameters;

    /// Keeps the four targets' home records current: listens to "z1_focus" .. "z4_db" and, on a
    /// change, writes the target's home from both current values (log2 of the focus floored at
    /// 1 Hz, |dB|, the sign of dB). Runs on whichever thread changed the parameter; ignores
    /// every change while `loading` is set or the target's dB is 0 (not placed).
    class HomeFollower : public juce::AudioProcessorValueTreeState::Listener
    {
    public:
        explicit HomeFollower (RavelStrikeProcessor& owner) noexcept : processor (owner) {}
        void parameterChanged (const juce::String& parameterId, float newValue) override;

    private:
        friend class RavelStrikeProcessor;
        RavelStrikeProcessor& processor;
        std::array<const std::atomic<float>*, 4> focusValues {};
        std::array<const std::atomic<float>*, 4> dbValues {};
    };

    HomeFollower homeFollower { *this };
    /// True while a saved state is restored: the home follower ignores every change.
    std::atomic<bool> loading { false };

    /// The main engines with the main tree's bindings and the held flags of the field.
    ravelstrike::EngineSet mainSet;
    /// The scope ring and meters for the front end; its active count is the analysis countdown.
    ravelstrike::ScopeFeed scopeFeed;

    /// −1 no play head or no position, 0 stopped, 1 playing; written every block (relaxed).
    std::atomic<std::int32_t> transportState { -1 };
    /// Largest |input sample| since it was last taken (exchange with 0); raised every block.
    std::atomic<float> inputPeak { 0.0f };

    // --- Mission files: the user's missions beside the built-in ones (message thread) ---------

    /// The folder of the user's mission files (it need not exist); an empty File when the system
    /// gives no application data folder.
    juce::File getMissionsFolder() const;
    /// Puts the missions folder below `base` instead of the user's application data; an empty File
    /// stands for a system that gives none. For tests and tools.
    void setMissionsBase (const juce::File& base);
    /// The 15 built-in missions (programs 1..15) and then every mission file of the folder in the
    /// order of `compareMissionFiles`, read anew. Remembered as the list the page shows.
    std::vector<vantle::MissionEntry> listMissions() override;
    /// The current mission's position in a fresh list, or −1.
    std::int32_t getCurrentMissionIndex() override;
    /// Opens entry `index` of the list `listMissions` last returned (a fresh one when it has not
    /// been asked yet) as one undo step "MISSION": a built-in mission as its program, a user file
    /// with every parameter but "bypass" (and "collide" when the file lacks it), the motion reset
    /// and the file's moves, the current mission and its reference. False, changing nothing, for
    /// an index outside the list or a file that is gone, too large, not XML or not a mission.
    bool openMission (std::int32_t index) override;
    /// Saves the settings (every parameter but "bypass", and the moves the audio thread runs on
    /// placed targets) as the mission of `legalMissionName (name)`, replacing a file of that name,
    /// and makes it the current mission with the settings as its reference. False, changing
    /// nothing, for a name with nothing legal, no folder, or a folder or file that cannot be made.
    bool saveMission (const juce::String& name) override;
    /// The settings differ from the current mission's reference beyond the comparison's
    /// tolerances, or the moves do once the audio thread has been seen running the mission's.
    /// False while the demo plays, with no mission or no reference. Reads no file.
    bool isMissionModified() override;

private:
    std::vector<vantle::MissionEntry> buildMissionList() const;
    void applyMissionDocument (juce::XmlElement& document, const vantle::MissionEntry& entry);

    juce::File missionsBase = ravelstrike::systemMissionsBase(); ///< the missions folder's base
    std::vector<vantle::MissionEntry> listedMissions; ///< what `listMissions` last returned
    bool missionsListed = false;                       ///< `listedMissions` holds a list

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int offset, int len, int ins, int outs,
                       const ravelstrike::EngineSettings& settings, float bypassTarget, bool analysisOn,
                       ravelstrike::ScopeFeed* feed) noexcept;
    void crossFade (float* outLeft, float* outRight, int len, float bypassTarget) noexcept;
    HostTransport readTransport() noexcept;
    bool powerIsOff() const noexcept;
    void captureMoveControls (ravelstrike::MoveControls& controls) const;
    void captureReference (ravelstrike::MissionReference& reference,
                           const std::array<ravelstrike::MissionMove, 4>& motion) const;
    void applyProgram (int program);
    void applyRequestedProgram();

    mutable std::mutex missionLock;          ///< guards `mission`; never taken by the audio thread
    ravelstrike::CurrentMission mission;     ///< under `missionLock`
    std::atomic<std::int32_t> programNumber { 0 }; ///< `mission.currentProgram`, readable without the lock
    /// A program set on another thread that the message thread has not applied yet; −1 for none.
    std::atomic<std::int32_t> requestedProgram { -1 };

    /// The undo history, listening to this processor; target steps are named "TARGET".
    vantle::MachineUndo undo { *this, "TARGET" };

    juce::AudioParameterBool* bypassParameter = nullptr;

    std::vector<float> scratchLeft, scratchRight; ///< one block of the chunk, processed in place
    std::vector<float> dryLeft, dryRight;         ///< the dry input, delayed for the cross-fade
    int dryWrite = 0;                             ///< ring position of the next dry sample
    int dryMask = 63;                             ///< ring length − 1
    int blockSize = 512;                          ///< largest block announced, at least 1
    float bypassMix = 0.0f;                       ///< 0 processed, 1 dry
    float bypassStep = 0.0f;                      ///< per sample: the cross-fade takes 10 ms
    double sampleRate = 48000.0;                  ///< the rate the engines run at

    /// Runs a function on the message thread after any thread asked for it (once per request
    /// outstanding); nothing runs after destruction.
    class MessageThreadCall : public juce::AsyncUpdater
    {
    public:
        explicit MessageThreadCall (std::function<void()> f) : call (std::move (f)) {}
        ~MessageThreadCall() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { call(); }

    private:
        std::function<void()> call;
    };

    // Last, so that they go first: neither calls into a half-destroyed processor.
    MessageThreadCall programRequest { [this] { applyRequestedProgram(); } };
    MessageThreadCall programDisplay { [this] {
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true)); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavelStrikeProcessor)
};

namespace rsface {

/// The field's hold of a target: sets or clears the held flag of target 0..3 of the processor's
/// main engines (a target outside 0..3 is ignored). Message thread.
void setEngineZoneHeld (RavelStrikeProcessor& processor, int target, bool held) noexcept;

} // namespace rsface
