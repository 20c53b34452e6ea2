// The host tool's `show`: the plug-in's editor in a real top-level window, as a music host opens
// it, with audio played through the plug-in at real-time pace on a thread of its own.
#pragma once

#include "PluginHost.h"

namespace cinderhost {

struct ShowOptions
{
    double seconds = 0.0;      ///< close after this many seconds; 0: when the window closes
    bool transport = true;     ///< give the plug-in a play head (playing, 120 BPM, moving)
    int blockSize = 512;
};

/// Opens plugin's editor in a window titled with the plug-in's name and plays signal (looped,
/// at sampleRate) through the plug-in until the time is up or the window is closed; the plug-in
/// must not be prepared by the caller. Returns 0, or a non-zero code with error set (no display,
/// no editor). Message thread.
int showEditor(HostedPlugin& plugin, const juce::AudioBuffer<float>& signal, double sampleRate, const ShowOptions& options,
               juce::String& error);

} // namespace cinderhost
