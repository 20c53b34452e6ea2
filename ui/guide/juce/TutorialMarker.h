// The first-run marker: a small file in the user's application data that records that the
// first-run offer (the demo, or the tutorial for a host without one) has been made. Only its
// existence is read back. Message thread only.
#pragma once

#include <juce_core/juce_core.h>

namespace vantle {

/// The marker of product `productName` (the machine's own name, never outside input) under the
/// application-data folder `base` (ravelstrike::systemApplicationData(), or a test's folder):
/// base/"Moxenbrook"/<legal file name of productName>".tutorial". An empty File for an empty base
/// or a name that leaves nothing legal, so that a marker is never placed outside that folder.
juce::File tutorialMarkerUnder (const juce::File& base, const juce::String& productName);

/// True exactly when a regular file exists at marker (a folder of that name does not count).
bool wasTutorialSeen (const juce::File& marker);

/// Writes the marker unless it already exists as a regular file: its folder is made with any
/// missing parents, and "tutorial seen " + the local time in ISO 8601 + CR LF goes through a
/// hidden temporary file that then replaces it. Silent on every error (the offer then comes again).
void markTutorialSeen (const juce::File& marker);

} // namespace vantle
