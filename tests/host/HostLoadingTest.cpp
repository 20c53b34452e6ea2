// Loading: what is not a VST3 bundle gives a clear error, never a crash or a hang.
#include "HostFixture.h"

namespace
{
// Looks at the file system only, without loading, so a missing build shows up here with its path.
// The module is looked for in the 64-bit Linux folder of the bundle.
TEST (HostLoading, TheBuiltBundleExists)
{
    EXPECT_TRUE (hosttest::bundle().isDirectory()) << "no bundle at " << hosttest::bundle().getFullPathName();
    EXPECT_TRUE (hosttest::bundle().getChildFile ("Contents/x86_64-linux/CinderHollow.so").existsAsFile());
}

TEST (HostLoading, RefusesWhatIsNotAVst3Bundle)
{
    // createTempFile only picks an unused name; the directory itself is made on the next line.
    const auto dir = juce::File::createTempFile ("hostloading");
    ASSERT_TRUE (dir.createDirectory());
    const auto wav = dir.getChildFile ("tone.wav");
    juce::String error;
    ASSERT_TRUE (cinderhost::writeWavFile (wav, hosttest::testSignal (1, 100, 48000.0), 48000.0, error)) << error;
    // The same bytes as tone.wav under the other extension. The name alone changes the expected
    // message, from "not a VST3 bundle" to "no VST3 plug-in".
    ASSERT_TRUE (wav.copyFileTo (dir.getChildFile ("tone.vst3")));
    ASSERT_TRUE (dir.getChildFile ("empty.vst3").createDirectory());
    // A bundle whose module is not a plug-in module.
    const auto fakeModule = dir.getChildFile ("fake.vst3/Contents/x86_64-linux/fake.so");
    // Creates the missing parents too, so fake.vst3 and Contents come into being here.
    ASSERT_TRUE (fakeModule.getParentDirectory().createDirectory());
    ASSERT_TRUE (fakeModule.replaceWithText ("not a shared object"));

    struct Case { const char* what; juce::File file; const char* message; };
    const Case cases[] = {
        { "a missing path", dir.getChildFile ("missing.vst3"), "no such file" },
        { "a WAV file", wav, "not a VST3 bundle" },
        { "a WAV file named .vst3", dir.getChildFile ("tone.vst3"), "no VST3 plug-in" },
        { "an empty bundle", dir.getChildFile ("empty.vst3"), "no VST3 plug-in" },
        { "a bundle with a broken module", dir.getChildFile ("fake.vst3"), "no VST3 plug-in" },
    };
    for (const auto& c : cases)
    {
        // Cleared so that text left by the case before cannot satisfy the check: the last three
        // cases expect the same words.
        error.clear();
        EXPECT_EQ (cinderhost::HostedPlugin::load (c.file, error), nullptr) << c.what;
        EXPECT_TRUE (error.contains (c.message)) << c.what << ": " << error;
    }
    dir.deleteRecursively();
}
} // namespace
