// cinder-host: loads a VST3 bundle as a host does and describes it, renders WAV files through it,
// saves and loads its state; also makes test signals. Errors go to stderr with a non-zero exit.
#include "PluginHost.h"
#include "ShowWindow.h"

#include <cstdio>
#include <random>

namespace
{
// Printed to stdout for help, and appended to the error when a command gets the wrong arguments.
// The option order promised here is the order of the steps in loadAndSetUp, so the two have to
// change together.
const char* const usage =
    "usage:\n"
    "  cinder-host describe BUNDLE [options]\n"
    "  cinder-host render BUNDLE IN.wav OUT.wav [--block N] [options]\n"
    "  cinder-host show BUNDLE [IN.wav] [--seconds S] [--no-transport] [--freq HZ | --noise] [--level DB] [options]\n"
    "  cinder-host generate OUT.wav [--seconds S] [--rate HZ] [--channels 1|2] [--freq HZ | --noise] [--level DB]\n"
    "options, applied in this order:\n"
    "  --load-state FILE      restore a state saved with --save-state\n"
    "  --program N            select program N (as 'describe' lists them: 1 is the first built-in\n"
    "                         mission) and wait until the plug-in has applied it\n"
    "  --set ID=TEXT          set a parameter by id from text in its own units (\"--set drive=12\")\n"
    "  --set-normalised ID=X  set a parameter by id to a normalised value 0..1\n"
    "  --save-state FILE      save the plug-in's state (a .vstpreset) after the command\n"
    "  --rate HZ, --block N   describe: the rate and block size to prepare at (48000, 512)\n"
    "ID is a parameter's VST3 id as 'describe' prints it, or its text id (\"bypass\").\n"
    "show opens the plug-in's editor in a window and plays IN.wav (or a generated tone or noise at\n"
    "48 kHz) through it in a loop at real-time pace, with a play head (playing, 120 BPM) unless\n"
    "--no-transport; it closes after S seconds or when the window is closed, then saves the state\n"
    "when --save-state is given. It needs a display (DISPLAY).\n"
    "render processes at the input file's rate in blocks of N samples (default 512), compensates\n"
    "the plug-in's latency and writes a 32-bit float WAV of the input's length.\n";

// Returns the code it is given, so a caller can report and leave in one statement. The default 1
// stands for work that failed, 2 for wrong usage; show passes on showEditor's own code. The
// message is an argument, not the format, so a percent sign in a path prints as it is.
int fail (const juce::String& message, int code = 1)
{
    std::fprintf (stderr, "cinder-host: %s\n", message.toRawUTF8());
    return code;
}

// Filled once by parse and then read-only for the commands. Each command reads just the fields it
// needs, and an option it has no use for is accepted without effect.
struct Options
{
    juce::StringArray positional;
    juce::String loadState, saveState;
    juce::StringArray setText, setNormalised;
    int block = 512;
    // -1 means no program was asked for, since 0 is a valid program number.
    int program = -1;
    double rate = 48000.0, seconds = 2.0, freq = 220.0, level = -12.0;
    int channels = 2;
    bool noise = false;
    // Tells a typed --seconds from the 2.0 default: generate uses the default as a length, while
    // show without the option stays open until its window is closed.
    bool secondsGiven = false;
    bool transport = true;
};

// The character check comes first because getDoubleValue gives 0 for text that is no number, which
// would pass for a real value. It turns away "12dB" and "nan", and leaves value untouched when it
// does.
bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

// Starts at index 2, after the program name and the command, and stops at the first error. Options
// and positional arguments may be mixed freely; the positional ones keep their order, and each
// command checks their count itself.
bool parse (int argc, char** argv, Options& o, juce::String& error)
{
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        // Captures i by reference: taking the value advances the loop too, so the value is not
        // read again as an argument. It is taken whatever it looks like, which is how "--level
        // -12" works.
        auto next = [&] (juce::String& value) {
            if (i + 1 >= argc)
            {
                error = arg + " needs a value";
                return false;
            }
            value = juce::String (juce::CharPointer_UTF8 (argv[++i]));
            return true;
        };
        auto number = [&] (double& value) {
            juce::String text;
            if (! next (text))
                return false;
            if (! parseNumber (text, value))
            {
                error = arg + " needs a number, not \"" + text + "\"";
                return false;
            }
            return true;
        };
        double n = 0.0;
        juce::String text;
        // A repeated option overwrites its earlier value, except --set and --set-normalised, which
        // collect every assignment in order. Whole numbers are read as double and compared with
        // their int cast: "--block 1.5" gives 1, which differs from 1.5, and is refused.
        if (arg == "--load-state") { if (! next (o.loadState)) return false; }
        else if (arg == "--save-state") { if (! next (o.saveState)) return false; }
        else if (arg == "--set") { if (! next (text)) return false; o.setText.add (text); }
        else if (arg == "--set-normalised") { if (! next (text)) return false; o.setNormalised.add (text); }
        else if (arg == "--block") { if (! number (n)) return false; o.block = (int) n; if (n < 1 || n > 1 << 20 || n != (int) n) { error = "--block needs a whole number from 1 to 1048576"; return false; } }
        else if (arg == "--rate") { if (! number (o.rate)) return false; if (o.rate < 8000 || o.rate > 768000) { error = "--rate needs 8000..768000 Hz"; return false; } }
        else if (arg == "--channels") { if (! number (n)) return false; o.channels = (int) n; if (n != 1 && n != 2) { error = "--channels needs 1 or 2"; return false; } }
        else if (arg == "--seconds") { o.secondsGiven = true; if (! number (o.seconds)) return false; if (o.seconds <= 0 || o.seconds > 600) { error = "--seconds needs 0..600"; return false; } }
        else if (arg == "--freq") { if (! number (o.freq)) return false; if (o.freq <= 0) { error = "--freq needs a positive frequency"; return false; } }
        else if (arg == "--level") { if (! number (o.level)) return false; if (o.level > 0) { error = "--level needs dBFS at or below 0"; return false; } }
        else if (arg == "--program") { if (! number (n)) return false; if (n < 0 || n > 1 << 20 || n != (int) n) { error = "--program needs a whole number from 0"; return false; } o.program = (int) n; }
        else if (arg == "--noise") o.noise = true;
        else if (arg == "--no-transport") o.transport = false;
        else if (arg.startsWith ("--")) { error = "unknown option " + arg; return false; }
        else o.positional.add (arg);
    }
    return true;
}

// A relative path is resolved against the working directory, as juce::File expects a full path; an
// absolute path comes back unchanged.
juce::File fileArg (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Loads the bundle and applies --load-state, --program and the --set options.
std::unique_ptr<cinderhost::HostedPlugin> loadAndSetUp (const Options& o, juce::String& error)
{
    // The callers have checked the positional count, so entry 0 exists. Each early return below
    // leaves error set and lets the unique_ptr unload the plug-in.
    auto plugin = cinderhost::HostedPlugin::load (fileArg (o.positional[0]), error);
    if (plugin == nullptr)
        return nullptr;
    if (o.loadState.isNotEmpty() && ! plugin->loadStateFromFile (fileArg (o.loadState), error))
        return nullptr;
    // Comes after the state and before the parameters, so that single values override both.
    // selectProgram waits for the plug-in to apply the program; otherwise a late program change
    // could overwrite the values set next.
    if (o.program >= 0)
    {
        if (! plugin->selectProgram (o.program, error))
            return nullptr;
        std::printf ("program %d: %s\n", o.program, plugin->instance().getProgramName (o.program).toRawUTF8());
    }
    for (const auto& assignment : o.setText)
    {
        // Needed because a string without "=" would come back whole as the id, with an empty text.
        if (! assignment.contains ("="))
        {
            error = "--set needs ID=TEXT, not \"" + assignment + "\"";
            return nullptr;
        }
        // Splits at the first "=", so the text may hold more of them: "name=a=b" sets name to
        // "a=b".
        if (! plugin->setParameterFromText (assignment.upToFirstOccurrenceOf ("=", false, false),
                                            assignment.fromFirstOccurrenceOf ("=", false, false), error))
            return nullptr;
    }
    // Runs after all the --set texts, so for the same parameter the normalised value wins,
    // whatever the order on the command line.
    for (const auto& assignment : o.setNormalised)
    {
        double value = 0.0;
        if (! assignment.contains ("=") || ! parseNumber (assignment.fromFirstOccurrenceOf ("=", false, false), value))
        {
            error = "--set-normalised needs ID=NUMBER, not \"" + assignment + "\"";
            return nullptr;
        }
        if (! plugin->setParameter (assignment.upToFirstOccurrenceOf ("=", false, false), (float) value, error))
            return nullptr;
    }
    return plugin;
}

// Last step of describe and render, run after their work so that the saved state is the one the
// plug-in ends with. Without --save-state it just returns the success code.
int finish (cinderhost::HostedPlugin& plugin, const Options& o)
{
    juce::String error;
    if (o.saveState.isNotEmpty())
    {
        if (! plugin.saveStateToFile (fileArg (o.saveState), error))
            return fail (error);
        std::printf ("state saved to %s\n", fileArg (o.saveState).getFullPathName().toRawUTF8());
    }
    return 0;
}

int describe (const Options& o)
{
    if (o.positional.size() != 1)
        return fail (juce::String ("describe needs one bundle\n") + usage, 2);
    juce::String error;
    auto plugin = loadAndSetUp (o, error);
    if (plugin == nullptr)
        return fail (error);
    // Prepared as a host would before asking for the latency: stereo where it can, else mono.
    if (! plugin->prepare (o.rate, o.block, 2, error) && ! plugin->prepare (o.rate, o.block, 1, error))
        return fail (error);
    // Needs the prepare above, because latency and layout are reported for a prepared instance.
    std::fputs (plugin->describe().toText().toRawUTF8(), stdout);
    return finish (*plugin, o);
}

int render (const Options& o)
{
    if (o.positional.size() != 3)
        return fail (juce::String ("render needs a bundle, an input and an output file\n") + usage, 2);
    juce::String error;
    auto plugin = loadAndSetUp (o, error);
    if (plugin == nullptr)
        return fail (error);
    juce::AudioBuffer<float> out;
    double rate = 0.0;
    const auto output = fileArg (o.positional[2]);
    // Also hands back the rendered samples and the file's rate for the summary below; --rate plays
    // no part here.
    if (! cinderhost::renderFile (*plugin, fileArg (o.positional[1]), output, o.block, error, &out, &rate))
        return fail (error);
    // Linear RMS, turned into dBFS below with a floor of -200, so silence prints as -200.00 rather
    // than minus infinity. An RMS of 0.1 prints as -20.00.
    const auto rms = cinderhost::rmsOf (out);
    std::printf ("rendered %s: %d samples (%.3f s) at %.0f Hz, %d channels, blocks of %d, RMS %.6f (%.2f dBFS)\n",
                 output.getFullPathName().toRawUTF8(), out.getNumSamples(), out.getNumSamples() / rate, rate,
                 out.getNumChannels(), o.block, rms, juce::Decibels::gainToDecibels (rms, -200.0));
    return finish (*plugin, o);
}

int generate (const Options& o)
{
    if (o.positional.size() != 1)
        return fail (juce::String ("generate needs one output file\n") + usage, 2);
    // Rounded, so that a product just under a whole number does not lose a sample. The limits in
    // parse keep it within int: 600 s at 768000 Hz is 460,800,000 samples.
    const int length = (int) std::lround (o.seconds * o.rate);
    juce::AudioBuffer<float> signal (o.channels, length);
    // The level is the peak, not the RMS: -12 dB gives a gain of about 0.251, and a sine of that
    // peak has an RMS near 0.178. JUCE's default floor makes -100 dB and below plain silence.
    const double gain = juce::Decibels::decibelsToGain (o.level);
    // The fixed seed repeats the same noise on each run, so results can be compared.
    std::mt19937 random (12345);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    for (int i = 0; i < length; ++i)
    {
        for (int channel = 0; channel < o.channels; ++channel)
        {
            // Worked out from i each time rather than summed up, so rounding errors do not build
            // up over a long file.
            const double phase = juce::MathConstants<double>::twoPi * o.freq * i / o.rate;
            // Noise draws a new number per channel. The tone's second channel runs 0.25 radians
            // ahead, so the two channels differ and a swap or a mono sum shows.
            const double v = o.noise ? uniform (random) : std::sin (phase + channel * 0.25);
            signal.setSample (channel, i, (float) (gain * v));
        }
    }
    juce::String error;
    const auto output = fileArg (o.positional[0]);
    if (! cinderhost::writeWavFile (output, signal, o.rate, error))
        return fail (error);
    std::printf ("wrote %s: %d samples at %.0f Hz, %d channels, RMS %.6f\n", output.getFullPathName().toRawUTF8(),
                 length, o.rate, o.channels, cinderhost::rmsOf (signal));
    return 0;
}
// The editor in a window with audio playing through the plug-in.
int show (const Options& o)
{
    if (o.positional.size() < 1 || o.positional.size() > 2)
        return fail (juce::String ("show needs a bundle and at most one input file\n") + usage, 2);
    // The signal is made or read before the plug-in is loaded, so an unreadable input file ends
    // the command early.
    juce::String error;
    juce::AudioBuffer<float> signal;
    double rate = 48000.0;
    if (o.positional.size() == 2)
    {
        if (! cinderhost::readAudioFile (fileArg (o.positional[1]), signal, rate, error))
            return fail (error);
    }
    else
    {
        // One second of the tone or noise, looped.
        signal.setSize (2, 48000);
        // Another fixed seed, for noise that repeats between runs.
        std::mt19937 random (7);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        const double gain = std::pow (10.0, o.level / 20.0);
        // The buffer lasts one second, so a tone of a whole number of hertz fits in whole cycles
        // and loops without a step: 220 Hz gives exactly 220 cycles in 48000 samples. Both
        // channels carry the same tone here.
        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                signal.setSample (channel, i, (float) (gain * (o.noise ? uniform (random)
                                                                      : std::sin (juce::MathConstants<double>::twoPi * o.freq * i / rate))));
    }
    auto plugin = loadAndSetUp (o, error);
    if (plugin == nullptr)
        return fail (error);
    cinderhost::ShowOptions options;
    // 0 switches the time limit off.
    options.seconds = o.secondsGiven ? o.seconds : 0.0;
    options.transport = o.transport;
    options.blockSize = o.block;
    // Passed on unprepared, as showEditor prepares the plug-in itself. It returns once the window
    // is gone and the audio thread has been joined.
    const int code = cinderhost::showEditor (*plugin, signal, rate, options, error);
    if (code != 0)
        return fail (error, code);
    // Saved only now, so that changes made in the editor are part of the state.
    if (o.saveState.isNotEmpty() && ! plugin->saveStateToFile (fileArg (o.saveState), error))
        return fail (error);
    std::printf ("showed the editor of %s\n", plugin->instance().getName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail (juce::String ("no command\n") + usage, 2);
    const juce::String command (argv[1]);
    // Answered before the options are parsed and before JUCE starts.
    if (command == "--help" || command == "-h" || command == "help")
    {
        std::fputs (usage, stdout);
        return 0;
    }
    Options options;
    juce::String error;
    if (! parse (argc, argv, options, error))
        return fail (error, 2);

    // Has to exist before a plug-in is loaded and outlive it. The plug-ins are locals of the
    // command functions, so they are gone before this is destroyed at the end of main.
    cinderhost::Session session;
    if (command == "describe")
        return describe (options);
    if (command == "render")
        return render (options);
    if (command == "generate")
        return generate (options);
    if (command == "show")
        return show (options);
    // Reached after parsing, so with an unknown command a bad option is reported first.
    return fail ("unknown command \"" + command + "\"\n" + usage, 2);
}
