// Hosting of one VST3 plug-in as a host does it: load a bundle, describe it, set parameters by id,
// process audio in blocks, render WAV files, save and load its state. Used by the command-line
// host and by the host tests, so that the tests exercise what the tool does.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace cinderhost
{

// What a host sees of one parameter. Values are normalised 0..1; texts are the plug-in's own.
struct ParameterInfo
{
    juce::String id;      // the VST3 parameter id, in decimal
    juce::String name;
    juce::String minText, maxText, defaultText, currentText;
    float defaultValue = 0.0f, currentValue = 0.0f;
    int numSteps = 0;     // number of distinct values; a continuous parameter reports a large count
    bool automatable = false;
    bool isBypass = false;
};

struct BusInfo
{
    juce::String name;
    int channels = 0;
    bool enabled = false;
};

struct Description
{
    juce::String name, vendor, version, category, file;
    std::vector<BusInfo> inputs, outputs;
    bool monoSupported = false, stereoSupported = false;
    int latencySamples = 0;
    double sampleRate = 0.0;
    double tailSeconds = 0.0;
    juce::StringArray programs;
    int currentProgram = 0;
    std::vector<ParameterInfo> parameters;

    // The human-readable form the tool prints.
    juce::String toText() const;
};

// One loaded plug-in instance. Every call runs on the thread that created the JUCE message
// manager (see Session); the instance is prepared for one layout and rate at a time.
class HostedPlugin
{
public:
    // Loads the first plug-in in a .vst3 bundle. Returns null and sets error for a missing path,
    // a path that is not a VST3 bundle, a bundle without a plug-in, or a plug-in that fails to load.
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error);

    ~HostedPlugin();

    juce::AudioPluginInstance& instance() noexcept { return *plugin; }
    const juce::File& bundle() const noexcept { return bundleFile; }

    // Sets the bus layout (1 or 2 channels in and out) and prepares at a rate and maximum block
    // size (at least 1). False with an error when the plug-in refuses the layout.
    bool prepare (double sampleRate, int maximumBlockSize, int channels, juce::String& error);
    // Whether the plug-in accepts this many channels (1 or 2) in and out.
    bool supportsChannels (int channels) const;
    int preparedChannels() const noexcept { return channels; }
    int preparedBlockSize() const noexcept { return maximumBlock; }

    // Processes one block in place: buffer has the prepared channel count and at most the
    // prepared block size of samples (0 samples is a valid block). Prepare first.
    void processBlock (juce::AudioBuffer<float>& buffer);

    // Processes a whole buffer in place in blocks of blockSize (at least 1). The output is aligned
    // with the input: the plug-in's reported latency is compensated by running silence after the
    // input and dropping as many samples from the start. Prepare first.
    void processWhole (juce::AudioBuffer<float>& buffer, int blockSize);

    // The parameter whose id is the given VST3 id (decimal), or whose id is the given text id of a
    // JUCE plug-in (the hash that JUCE's VST3 wrapper makes of it). Null when there is none.
    juce::AudioProcessorParameter* findParameter (const juce::String& id) const;
    // Sets a parameter by id to a normalised value (0..1) or from text in the plug-in's own
    // units; false with an error for an unknown id or a value out of 0..1.
    bool setParameter (const juce::String& id, float normalisedValue, juce::String& error);
    bool setParameterFromText (const juce::String& id, const juce::String& text, juce::String& error);

    Description describe() const;

    // Selects program `program` (0 .. the number of programs − 1) as a host's program menu does,
    // and waits until the plug-in has applied it: a plug-in may apply a program on a thread of
    // its own, so the call returns once the plug-in's state has changed and then stayed the same
    // for 200 ms (or, for a program that changes nothing, after 5 s). False with an error for a
    // program out of range or a plug-in without programs.
    bool selectProgram (int program, juce::String& error);

    // The plug-in's state as a VST3 preset (the .vstpreset format, with the plug-in's class id).
    // Empty when the plug-in gives none.
    juce::MemoryBlock saveState();
    // Restores a state made by saveState. False with an error when the data is not a VST3
    // preset, belongs to another plug-in, or the plug-in rejects it.
    bool loadState (const juce::MemoryBlock& state, juce::String& error);
    bool saveStateToFile (const juce::File& file, juce::String& error);
    bool loadStateFromFile (const juce::File& file, juce::String& error);

private:
    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance>, const juce::File&);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::File bundleFile;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch;
    double rate = 0.0;
    int maximumBlock = 0;
    int channels = 0;
    bool prepared = false;
};

// The JUCE runtime (message manager) a host needs; one per process, alive while plug-ins are.
class Session
{
public:
    Session();
    ~Session();

private:
    juce::ScopedJuceInitialiser_GUI juceRuntime;
};

// Reads a WAV (or another basic format) file into a buffer; false with an error when it cannot.
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String& error);
// Writes a 32-bit float WAV file; false with an error when it cannot.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error);

// Renders a file through the plug-in at the file's rate in blocks of blockSize (at least 1):
// the output has the input's length and channel count.
bool renderFile (HostedPlugin& plugin, const juce::File& input, const juce::File& output, int blockSize,
                 juce::String& error, juce::AudioBuffer<float>* rendered = nullptr, double* renderedRate = nullptr);

// RMS over every channel and sample of a buffer, linear (0 for an empty buffer).
double rmsOf (const juce::AudioBuffer<float>& buffer);

// The program names of a VST3 instance's program lists, read from the plug-in itself: JUCE's own
// list is empty unless the plug-in has a program-change parameter, which one program lacks.
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& instance);

} // namespace cinderhost
