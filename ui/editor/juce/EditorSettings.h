// The editor's settings file (the window width and the screen scheme): where it lives, how it is
// opened, and its values read with defaults and clamps, since the file is outside input.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vantle {

/// The settings file's options: XML, per user, case-sensitive keys, saved 500 ms after a change.
juce::PropertiesFile::Options editorSettingsOptions(const juce::String& applicationName);

/// The settings file of applicationName: base/"Moxenbrook"/<name>.settings (the name made a legal
/// file name; "CinderHollow" when nothing of it is left).
juce::File editorSettingsFile(const juce::File& base, const juce::String& applicationName);

/// The settings file opened and read from disk; a missing or unreadable file holds nothing.
std::unique_ptr<juce::PropertiesFile> openEditorSettings(const juce::File& base, const juce::String& applicationName);

/// The integer stored under key; fallback when the key is absent or its text is not a whole
/// number (an optional minus sign, then digits) within the int range.
int readSettingsInt(const juce::PropertiesFile& settings, const juce::String& key, int fallback);

} // namespace vantle
