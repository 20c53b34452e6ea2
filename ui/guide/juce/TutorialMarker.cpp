// The first-run marker file, written through the mission files' replace-by-rename so that a cut
// write never leaves a half marker.
#include "guide/juce/TutorialMarker.h"

#include "MissionFiles.h"

namespace vantle {

juce::File tutorialMarkerUnder (const juce::File& base, const juce::String& productName)
{
    if (base == juce::File())
        return {};
    const auto legal = juce::File::createLegalFileName (productName);
    if (legal.isEmpty() || legal.containsAnyOf ("/\\") || legal == "." || legal == "..")
        return {};
    const auto folder = base.getChildFile ("Moxenbrook");
    const auto marker = folder.getChildFile (legal + ".tutorial");
    return marker.getParentDirectory() == folder ? marker : juce::File();
}

bool wasTutorialSeen (const juce::File& marker)
{
    return marker != juce::File() && marker.existsAsFile();
}

void markTutorialSeen (const juce::File& marker)
{
    // Anything at the path stays: a folder there (even an empty one, which a rename would
    // remove) makes the offer come again rather than be replaced.
    if (marker == juce::File() || marker.exists())
        return;
    if (!marker.getParentDirectory().createDirectory().wasOk())
        return;
    const auto text = "tutorial seen " + juce::Time::getCurrentTime().toISO8601 (true) + "\r\n";
    const auto bytes = text.toUTF8();
    ravelstrike::replaceFileContent (marker, bytes.getAddress(), bytes.sizeInBytes() - 1);
}

} // namespace vantle
