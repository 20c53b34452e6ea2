// Counts the change gestures begun and ended on a set of parameters, so that a test can show
// that every edit closes what it opened.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace editortest {

/// Begins and ends of change gestures on the watched parameters (message thread).
struct GestureBalance : juce::AudioProcessorParameter::Listener
{
    void watch (const juce::Array<juce::AudioProcessorParameter*>& list)
    {
        for (auto* p : list)
        {
            p->addListener (this);
            watched.push_back (p);
        }
    }
    ~GestureBalance() override
    {
        for (auto* p : watched)
            p->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0;
    std::vector<juce::AudioProcessorParameter*> watched;
};

} // namespace editortest
