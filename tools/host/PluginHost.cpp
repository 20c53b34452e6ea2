// Loading, describing, processing and state of a hosted VST3 plug-in, and WAV file rendering.
#include "PluginHost.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace cinderhost
{

namespace
{
// A count other than 1 yields stereo, so callers have to keep the count to 1 or 2 themselves.
juce::AudioChannelSet layoutFor (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// Only asks; the plug-in's current layout stays as it is. The question is about one input and one
// output bus of equal width, the same pair that prepare sets.
bool layoutSupported (const juce::AudioPluginInstance& plugin, int channels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (layoutFor (channels));
    layout.outputBuses.add (layoutFor (channels));
    return plugin.checkBusesLayoutSupported (layout);
}

// Six decimals with the trailing zeros removed, then a trailing point: 48000 goes from
// "48000.000000" to "48000." to "48000", and 0.5 stays "0.5". The order matters, because the point
// shields the zeros in front of it; otherwise 48000 would shrink to 48.
juce::String plainNumber (double value)
{
    return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// The call that reads a preset file into a plug-in, made inside the visitor because the client
// object it is handed lives only for the call.
struct PresetVisitor : juce::ExtensionsVisitor
{
    // Picks the direction of the visit: when set, this preset is loaded; when null, the current
    // one is copied into saved. The block is not owned and has to outlive the visit.
    const juce::MemoryBlock* toLoad = nullptr;
    juce::MemoryBlock saved;
    // isVst3 stays false if the visit never meets a VST3 client. loadState uses it to tell that
    // case from a preset the plug-in refused.
    bool isVst3 = false, loaded = false;

    void visitVST3Client (const VST3Client& client) override
    {
        isVst3 = true;
        if (toLoad != nullptr)
            loaded = client.setPreset (*toLoad);
        else
            saved = client.getPreset();
    }
};
} // namespace

Session::Session() = default;
Session::~Session() = default;

// Takes ownership of the instance. load passes a non-null one, and the other methods rely on that
// without testing.
HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::File& file)
    : plugin (std::move (instance)), bundleFile (file)
{
}

// Releases only what prepare has set up. The body runs before the members are destroyed, so the
// plug-in still exists here.
HostedPlugin::~HostedPlugin()
{
    if (prepared)
        plugin->releaseResources();
}

// Checks the path, then the bundle type, then the module's list of plug-ins, and creates the
// instance last. Each failure returns null with error filled in. The result is not ready for audio
// until prepare has succeeded.
std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no such file or folder: " + bundle.getFullPathName();
        return nullptr;
    }
    juce::VST3PluginFormat format;
    if (! bundle.hasFileExtension (".vst3") || ! format.fileMightContainThisPluginType (bundle.getFullPathName()))
    {
        error = "not a VST3 bundle (a .vst3 folder or file is expected): " + bundle.getFullPathName();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName()
                + " (the module does not load or has no plug-in factory)";
        return nullptr;
    }

    juce::String message;
    // A module may list several plug-ins; the first is the one hosted. The rate and block size
    // given here serve creation only, since prepare sets the real ones.
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, message);
    if (instance == nullptr)
    {
        error = "the plug-in in " + bundle.getFullPathName() + " failed to load"
                + (message.isNotEmpty() ? ": " + message : juce::String());
        return nullptr;
    }
    return std::unique_ptr<HostedPlugin> (new HostedPlugin (std::move (instance), bundle));
}

// May be called again with other settings. The arguments are checked before anything is touched,
// so a bad one leaves an earlier preparation usable, while a refused layout leaves the plug-in
// unprepared.
bool HostedPlugin::prepare (double sampleRate, int maximumBlockSize, int channelCount, juce::String& error)
{
    if (channelCount < 1 || channelCount > 2)
    {
        error = "only mono and stereo are hosted, not " + juce::String (channelCount) + " channels";
        return false;
    }
    // The negated comparison also refuses a NaN rate, which sampleRate <= 0.0 would let through.
    if (maximumBlockSize < 1 || ! (sampleRate > 0.0))
    {
        error = "the block size must be at least 1 and the sample rate positive";
        return false;
    }
    if (prepared)
        plugin->releaseResources();
    // Cleared before the layout is tried, so that after a refusal the destructor does not release
    // the plug-in a second time.
    prepared = false;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (layoutFor (channelCount));
    layout.outputBuses.add (layoutFor (channelCount));
    if (! plugin->setBusesLayout (layout))
    {
        error = "the plug-in does not accept " + juce::String (channelCount == 1 ? "mono" : "stereo")
                + " input and output";
        return false;
    }

    // Offline, as a host renders a file: set before preparing so the plug-in can see it.
    plugin->setNonRealtime (true);
    plugin->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    plugin->prepareToPlay (sampleRate, maximumBlockSize);
    // Sized for the largest block allowed, so processWhole can lay every block over this memory
    // without allocating samples.
    scratch.setSize (channelCount, maximumBlockSize);
    rate = sampleRate;
    maximumBlock = maximumBlockSize;
    channels = channelCount;
    prepared = true;
    return true;
}

// The range test comes first because layoutFor would turn a count of 6 into a question about
// stereo.
bool HostedPlugin::supportsChannels (int channelCount) const
{
    return (channelCount == 1 || channelCount == 2) && layoutSupported (*plugin, channelCount);
}

// Works in place: the buffer is both input and output. The asserted conditions are preconditions
// for the caller, since jassert does nothing in a release build.
void HostedPlugin::processBlock (juce::AudioBuffer<float>& buffer)
{
    jassert (prepared && buffer.getNumChannels() == channels && buffer.getNumSamples() <= maximumBlock);
    // The plug-in may leave events of its own in this buffer, and they would otherwise enter the
    // next block as input.
    midi.clear();
    plugin->processBlock (buffer, midi);
}

// Runs the whole buffer through the plug-in in place and takes out its latency, so the result
// lines up with the input and keeps its length. Silence fed in after the input pushes out the last
// delayed samples. Any tail beyond the buffer's end is dropped.
void HostedPlugin::processWhole (juce::AudioBuffer<float>& buffer, int blockSize)
{
    jassert (prepared && blockSize >= 1 && blockSize <= maximumBlock);
    const int length = buffer.getNumSamples();
    // Read once, so the number of extra samples and the shift applied to the output agree for the
    // whole run. A negative report counts as zero.
    const int latency = juce::jmax (0, plugin->getLatencySamples());
    // With length 1000, latency 64 and blocks of 512, total is 1064: blocks start at 0, 512 and
    // 1024, and the last holds 40 samples. The sum is 64-bit so that it cannot overflow an int.
    const juce::int64 total = (juce::int64) length + latency;

    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        const int count = (int) juce::jmin ((juce::int64) blockSize, total - start);
        // A view of the scratch memory with this block's own length, so the plug-in sees a short
        // last block as 40 samples and not as a padded 512.
        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), channels, count);
        for (int channel = 0; channel < channels; ++channel)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto n = start + i;
                block.setSample (channel, i, n < length ? buffer.getSample (channel, (int) n) : 0.0f);
            }
        }
        processBlock (block);
        // Output sample n of the block belongs to input sample n - latency.
        for (int channel = 0; channel < channels; ++channel)
        {
            // With latency 64, outputs 0 to 63 fall before the start and are skipped, output 64
            // goes to sample 0, and output 1063 goes to 999. Writes never land beyond the samples
            // already read, so input for later blocks stays intact.
            for (int i = 0; i < count; ++i)
            {
                const auto n = start + i - latency;
                if (n >= 0 && n < length)
                    buffer.setSample (channel, (int) n, block.getSample (channel, i));
            }
        }
    }
}

// Accepts the id the hosted parameter reports or the text id used inside a JUCE plug-in. The
// reported id is tried first, so it wins if both could match. A blank or unknown id gives null;
// the pointer returned belongs to the plug-in.
juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& id) const
{
    const auto trimmed = id.trim();
    if (trimmed.isEmpty())
        return nullptr;
    auto find = [this] (const juce::String& wanted) -> juce::AudioProcessorParameter* {
        for (auto* parameter : plugin->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (hosted->getParameterID() == wanted)
                    return parameter;
        return nullptr;
    };
    if (auto* exact = find (trimmed))
        return exact;
    // JUCE's VST3 wrapper turns a text id into its hash with the top bit cleared.
    return find (juce::String ((juce::uint32) trimmed.hashCode() & 0x7fffffffu));
}

// Takes the normalised value, not the parameter's own units. Nothing changes when the result is
// false.
bool HostedPlugin::setParameter (const juce::String& id, float normalisedValue, juce::String& error)
{
    auto* parameter = findParameter (id);
    if (parameter == nullptr)
    {
        error = "the plug-in has no parameter with id \"" + id + "\"";
        return false;
    }
    // Stated as "not inside the range" so that NaN, for which both comparisons are false, is
    // refused too.
    if (! (normalisedValue >= 0.0f && normalisedValue <= 1.0f))
    {
        error = "a normalised value must lie in 0..1, not " + juce::String (normalisedValue);
        return false;
    }
    // The change may still be waiting in JUCE when this returns; saveState flushes such changes
    // before it reads the preset.
    parameter->setValue (normalisedValue);
    return true;
}

// The plug-in itself converts the text, so it is read in the units the plug-in displays. The
// parameter is looked up here to make that conversion, and setParameter then applies its range
// check to the result.
bool HostedPlugin::setParameterFromText (const juce::String& id, const juce::String& text, juce::String& error)
{
    auto* parameter = findParameter (id);
    if (parameter == nullptr)
    {
        error = "the plug-in has no parameter with id \"" + id + "\"";
        return false;
    }
    return setParameter (id, parameter->getValueForText (text), error);
}

// Reads the plug-in as it stands at the call. Latency, sample rate and tail can depend on the
// preparation, so call prepare first when they should match a certain rate.
Description HostedPlugin::describe() const
{
    Description d;
    const auto& desc = plugin->getPluginDescription();
    d.name = plugin->getName();
    d.vendor = desc.manufacturerName;
    d.version = desc.version;
    d.category = desc.category;
    d.file = bundleFile.getFullPathName();

    for (int i = 0; i < plugin->getBusCount (true); ++i)
        if (auto* bus = plugin->getBus (true, i))
            d.inputs.push_back ({ bus->getName(), bus->getNumberOfChannels(), bus->isEnabled() });
    for (int i = 0; i < plugin->getBusCount (false); ++i)
        if (auto* bus = plugin->getBus (false, i))
            d.outputs.push_back ({ bus->getName(), bus->getNumberOfChannels(), bus->isEnabled() });
    d.monoSupported = layoutSupported (*plugin, 1);
    d.stereoSupported = layoutSupported (*plugin, 2);

    d.latencySamples = plugin->getLatencySamples();
    d.sampleRate = plugin->getSampleRate();
    d.tailSeconds = plugin->getTailLengthSeconds();

    // JUCE's own program list is used only when this one is empty, so names are not listed twice.
    // The current index comes from JUCE in both cases.
    d.programs = vst3ProgramNames (*plugin);
    if (d.programs.isEmpty())
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            d.programs.add (plugin->getProgramName (i));
    d.currentProgram = plugin->getCurrentProgram();

    // Null when the plug-in has no bypass parameter; the comparison below is then false
    // throughout.
    const auto* bypass = plugin->getBypassParameter();
    for (auto* parameter : plugin->getParameters())
    {
        ParameterInfo p;
        // A parameter of another type is still listed, but with its id left unset, and
        // findParameter cannot reach it.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            p.id = hosted->getParameterID();
        p.name = parameter->getName (1024);
        // The range is the plug-in's own wording for the normalised ends 0 and 1; 1024 limits the
        // length of the text.
        p.minText = parameter->getText (0.0f, 1024);
        p.maxText = parameter->getText (1.0f, 1024);
        p.defaultValue = parameter->getDefaultValue();
        p.currentValue = parameter->getValue();
        p.defaultText = parameter->getText (p.defaultValue, 1024);
        p.currentText = parameter->getText (p.currentValue, 1024);
        p.numSteps = parameter->getNumSteps();
        p.automatable = parameter->isAutomatable();
        p.isBypass = parameter == bypass;
        d.parameters.push_back (p);
    }
    return d;
}

// Writes one fact per line. Programs and parameters follow a line with their count, indented by
// two spaces, and a program's number there is the index selectProgram takes.
juce::String Description::toText() const
{
    juce::String text;
    auto line = [&text] (const juce::String& s) { text << s << "\n"; };
    // A disabled stereo bus named Input becomes "Input" 2 ch (off); an empty list becomes none.
    auto buses = [] (const std::vector<BusInfo>& list) {
        juce::StringArray parts;
        for (const auto& bus : list)
            parts.add ("\"" + bus.name + "\" " + juce::String (bus.channels) + " ch" + (bus.enabled ? "" : " (off)"));
        return parts.isEmpty() ? juce::String ("none") : parts.joinIntoString (", ");
    };

    line ("name: " + name);
    line ("vendor: " + vendor);
    line ("version: " + version);
    line ("category: " + category);
    line ("file: " + file);
    line ("input buses: " + buses (inputs));
    line ("output buses: " + buses (outputs));
    line (juce::String ("layouts: mono ") + (monoSupported ? "yes" : "no") + ", stereo " + (stereoSupported ? "yes" : "no"));
    line ("latency: " + juce::String (latencySamples) + " samples at " + plainNumber (sampleRate) + " Hz");
    line ("tail: " + plainNumber (tailSeconds) + " s");
    line ("programs: " + juce::String (programs.size()) + ", current " + juce::String (currentProgram));
    for (int i = 0; i < programs.size(); ++i)
        line ("  " + juce::String (i) + ": " + programs[i]);
    line ("parameters: " + juce::String ((int) parameters.size()));
    for (const auto& p : parameters)
        line ("  id " + p.id + " \"" + p.name + "\": range " + p.minText + " .. " + p.maxText
              + ", default " + p.defaultText + " (" + plainNumber (p.defaultValue) + ")"
              + ", current " + p.currentText + " (" + plainNumber (p.currentValue) + ")"
              + (p.isBypass ? ", bypass" : "") + (p.automatable ? "" : ", not automatable"));
    return text;
}

// Switches the program and then polls the state until it settles, because the plug-in may apply
// the change after the call returns. This blocks the calling thread for at least 200 ms after a
// change, or about 5 s if no change shows.
bool HostedPlugin::selectProgram (int program, juce::String& error)
{
    const int count = plugin->getNumPrograms();
    // A single program leaves nothing to choose, so it is reported like none at all.
    if (count < 2)
    {
        error = "the plug-in has no programs to select";
        return false;
    }
    if (program < 0 || program >= count)
    {
        error = "program " + juce::String (program) + " is out of range: the plug-in has programs 0.."
                + juce::String (count - 1);
        return false;
    }
    // Selecting the current program again would often leave the state as it is and wait out the
    // full 5 s for nothing.
    if (plugin->getCurrentProgram() == program)
        return true;

    // Taken before the switch, so that a change made at once already differs from it at the first
    // poll.
    const auto before = saveState();
    plugin->setCurrentProgram (program);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto last = before;
    auto lastChange = start;
    bool changed = false;
    for (;;)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        const auto now = clock::now();
        const auto state = saveState();
        // Every difference restarts the quiet period: changes seen at 30 ms and 120 ms let the
        // method return at about 320 ms.
        if (state != last)
        {
            last = state;
            lastChange = now;
            changed = true;
        }
        if (changed && now - lastChange >= std::chrono::milliseconds (200))
            return true;
        // No change within 5 s still counts as success, since two programs may hold the same
        // state.
        if (! changed && now - start >= std::chrono::seconds (5))
            return true;
    }
}

// Returns the preset bytes that loadState accepts, or an empty block if the plug-in offers no VST3
// client.
juce::MemoryBlock HostedPlugin::saveState()
{
    // JUCE passes parameter changes on to the plug-in's controller lazily; its own state call
    // flushes them, so make it first.
    juce::MemoryBlock flush;
    plugin->getStateInformation (flush);

    PresetVisitor visitor;
    plugin->getExtensions (visitor);
    return visitor.saved;
}

bool HostedPlugin::loadState (const juce::MemoryBlock& state, juce::String& error)
{
    // The size is tested first so that memcmp has four bytes to read.
    if (state.getSize() < 4 || std::memcmp (state.getData(), "VST3", 4) != 0)
    {
        error = "not a VST3 preset (it does not start with \"VST3\")";
        return false;
    }
    PresetVisitor visitor;
    visitor.toLoad = &state;
    plugin->getExtensions (visitor);
    if (! visitor.isVst3)
    {
        error = "the plug-in is not a VST3 instance";
        return false;
    }
    if (! visitor.loaded)
    {
        error = "the plug-in rejected the state (a preset of another plug-in, or damaged)";
        return false;
    }
    // A preset load bypasses JUCE's own copy of the parameter values; a round trip through its
    // state call refreshes that copy from the plug-in.
    juce::MemoryBlock current;
    plugin->getStateInformation (current);
    plugin->setStateInformation (current.getData(), (int) current.getSize());
    return true;
}

// An empty state is refused before the file is touched, because replaceWithData deletes the file
// when given no bytes. Otherwise it writes through a temporary file, so a failed write does not
// leave a half-written preset in place of the old one.
bool HostedPlugin::saveStateToFile (const juce::File& file, juce::String& error)
{
    const auto state = saveState();
    if (state.isEmpty())
    {
        error = "the plug-in gave no state";
        return false;
    }
    if (! file.replaceWithData (state.getData(), state.getSize()))
    {
        error = "cannot write the state file " + file.getFullPathName();
        return false;
    }
    return true;
}

bool HostedPlugin::loadStateFromFile (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such state file: " + file.getFullPathName();
        return false;
    }
    juce::MemoryBlock state;
    if (! file.loadFileAsData (state))
    {
        error = "cannot read the state file " + file.getFullPathName();
        return false;
    }
    if (! loadState (state, error))
    {
        // loadState knows only bytes, so the path is put in front of its message here.
        error = file.getFullPathName() + ": " + error;
        return false;
    }
    return true;
}

// Resizes buffer to the file's channels and length. sampleRate is set only on success; buffer may
// already be resized when reading the samples fails.
bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such audio file: " + file.getFullPathName();
        return false;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "not an audio file that can be read: " + file.getFullPathName();
        return false;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = file.getFullPathName() + " has " + juce::String (reader->numChannels)
                + " channels; only mono and stereo are rendered";
        return false;
    }
    // AudioBuffer counts samples in int. The limit of 1073741823, about 6.2 hours at 48 kHz, keeps
    // the casts below exact.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
    {
        error = file.getFullPathName() + " is too long";
        return false;
    }
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The reader converts integer samples to float, so files of different bit depths arrive in the
    // same scale.
    if (! reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "cannot read the samples of " + file.getFullPathName();
        return false;
    }
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error)
{
    // createOutputStream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr || stream->failedToOpen())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    // The stream is lent with get() because a failed call does not take it over; the unique_ptr
    // must then still free it. JUCE writes 32-bit WAV as float, so samples beyond 1.0 are not
    // clipped.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write a WAV file at " + plainNumber (sampleRate) + " Hz: " + file.getFullPathName();
        return false;
    }
    stream.release(); // the writer owns the stream now
    // Flushing here lets a late write error be returned, which the writer's destructor could not
    // do.
    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) || ! writer->flush())
    {
        error = "cannot write the samples of " + file.getFullPathName();
        return false;
    }
    return true;
}

// Reads the input, prepares the plug-in at the file's own rate and channel count, processes, and
// writes. The first failing step ends it with that step's message. The input is read in full and
// closed before the output is opened, so both may name the same file. rendered and renderedRate
// may be null and are filled only after the file is written. The plug-in stays prepared with these
// settings.
bool renderFile (HostedPlugin& plugin, const juce::File& input, const juce::File& output, int blockSize,
                 juce::String& error, juce::AudioBuffer<float>* rendered, double* renderedRate)
{
    if (blockSize < 1)
    {
        error = "the block size must be at least 1";
        return false;
    }
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    if (! readAudioFile (input, audio, sampleRate, error))
        return false;
    if (! plugin.prepare (sampleRate, blockSize, audio.getNumChannels(), error))
        return false;
    plugin.processWhole (audio, blockSize);
    if (! writeWavFile (output, audio, sampleRate, error))
        return false;
    if (rendered != nullptr)
        *rendered = audio;
    if (renderedRate != nullptr)
        *renderedRate = sampleRate;
    return true;
}

// One figure over all channels together: a stereo buffer with 1.0 throughout on the left and
// silence on the right gives the root of 0.5, about 0.707.
double rmsOf (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    const auto count = (double) buffer.getNumChannels() * buffer.getNumSamples();
    // An empty buffer counts as silence and avoids dividing zero by zero.
    if (count <= 0.0)
        return 0.0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / count);
}

} // namespace cinderhost
