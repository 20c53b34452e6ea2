// The way every change the target model makes to a target leaves the model: the scene implements
// it and turns the calls into parameter writes, motion commands and screen messages.
#pragma once

#include <string_view>

namespace rsface {

/// Receiver of the target model's changes. Message thread only; index is a target 0..3.
class ZoneSink
{
public:
    virtual ~ZoneSink() = default;

    /// A gesture on target index begins; a zoneReleased of the same index follows.
    virtual void zoneGrabbed(int index) = 0;
    /// Target index now sits at frequencyHz, widthOctaves wide, gainDb high (0 deletes it,
    /// positive attack, negative defend).
    virtual void zoneMoved(int index, double frequencyHz, double widthOctaves, double gainDb) = 0;
    /// The gesture on target index ends.
    virtual void zoneReleased(int index) = 0;
    /// A short upper-case message for the screen ("ZONE"/"ZONES" wording; the sink rewords it).
    virtual void zoneMessage(std::string_view text) = 0;
    /// Target index leaves the pointer at frequencyHz and gainDb with a velocity in octaves and
    /// dB per second.
    virtual void zoneThrown(int index, double frequencyHz, double gainDb, double octavesPerSecond,
                            double dbPerSecond) = 0;
    /// Moving target index is stopped where it is.
    virtual void zoneStopped(int index) = 0;
};

} // namespace rsface
