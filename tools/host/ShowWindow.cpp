// The host tool's editor window: a top-level window holding the plug-in's editor, an audio
// thread that feeds blocks at real-time pace under a play head, and a timer that ends the
// message loop when the time is up or the window was closed.
#include "ShowWindow.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace cinderhost {
namespace {

// Playing at 120 BPM in 4/4 from the song's start, advanced by the audio thread.
class MovingPlayHead : public juce::AudioPlayHead
{
public:
    explicit MovingPlayHead(double rate) : sampleRate(rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const juce::int64 samples = position.load();
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setTimeInSamples(samples);
        info.setTimeInSeconds(samples / sampleRate);
        const double ppq = samples / sampleRate * 2.0;
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(std::floor(ppq / 4.0) * 4.0);
        return info;
    }

    std::atomic<juce::int64> position { 0 };

private:
    double sampleRate;
};

class ShowWindow : public juce::DocumentWindow
{
public:
    explicit ShowWindow(const juce::String& name)
        : juce::DocumentWindow(name, juce::Colours::black, juce::DocumentWindow::closeButton)
    {
    }
    void closeButtonPressed() override { closed = true; }
    bool closed = false;
};

class Stopper : public juce::Timer
{
public:
    Stopper(ShowWindow& w, double limitSeconds) : window(w), limit(limitSeconds) { startTimer(50); }
    void timerCallback() override
    {
        const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        if (window.closed || (limit > 0.0 && elapsed >= limit))
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

private:
    ShowWindow& window;
    double limit;
    double start = juce::Time::getMillisecondCounterHiRes();
};

} // namespace

int showEditor(HostedPlugin& plugin, const juce::AudioBuffer<float>& signal, double sampleRate, const ShowOptions& options,
               juce::String& error)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0 || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        error = "no display to open a window on (DISPLAY is not set or cannot be opened)";
        return 3;
    }
    juce::AudioPluginInstance& instance = plugin.instance();
    if (!instance.hasEditor())
    {
        error = "the plug-in has no editor";
        return 3;
    }
    const int channels = plugin.supportsChannels(signal.getNumChannels()) ? signal.getNumChannels() : 2;
    if (!plugin.prepare(sampleRate, options.blockSize, channels, error))
        return 1;
    // The window plays live, at real-time pace, as a music host does while it shows an editor.
    instance.setNonRealtime(false);

    MovingPlayHead playHead(sampleRate);
    if (options.transport)
        instance.setPlayHead(&playHead);

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
    if (editor == nullptr)
    {
        instance.setPlayHead(nullptr);
        error = "the plug-in made no editor";
        return 3;
    }

    std::atomic<bool> playing { true };
    std::thread audio([&] {
        juce::AudioBuffer<float> block(channels, options.blockSize);
        const int length = signal.getNumSamples();
        int read = 0;
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration<double>(options.blockSize / sampleRate);
        while (playing)
        {
            for (int i = 0; i < options.blockSize; ++i, ++read)
                for (int c = 0; c < channels; ++c)
                    block.setSample(c, i, length > 0 ? signal.getSample(std::min(c, signal.getNumChannels() - 1), read % length) : 0.0f);
            plugin.processBlock(block);
            playHead.position += options.blockSize;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });

    {
        ShowWindow window(instance.getName());
        window.setUsingNativeTitleBar(true);
        window.setContentNonOwned(editor.get(), true);
        window.setResizable(editor->isResizable(), false);
        window.setTopLeftPosition(40, 40);
        window.setVisible(true);
        Stopper stopper(window, options.seconds);
        juce::MessageManager::getInstance()->runDispatchLoop();
        window.clearContentComponent();
        // The editor goes first, as a host closes it before it lets the plug-in go.
        editor.reset();
    }
    playing = false;
    audio.join();
    instance.setPlayHead(nullptr);
    return 0;
}

} // namespace cinderhost
