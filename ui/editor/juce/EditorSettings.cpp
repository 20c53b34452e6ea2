// The editor's settings file.
#include "editor/juce/EditorSettings.h"

#include <limits>

namespace vantle {

// Opens the per-user XML settings file and reads whole numbers from it, checking their text first.
// openEditorSettings joins the path from editorSettingsFile with these options, and
// readSettingsInt then gives the caller's fallback for whatever does not parse.
juce::PropertiesFile::Options editorSettingsOptions(const juce::String& applicationName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    // openEditorSettings passes an explicit path, so the folder and suffix here do not decide
    // where the file goes; editorSettingsFile does.
    options.folderName = "Moxenbrook";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = 500;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    return options;
}

juce::File editorSettingsFile(const juce::File& base, const juce::String& applicationName)
{
    // The name comes from the machine's description; it never makes a path of its own.
    juce::String name = juce::File::createLegalFileName(applicationName).removeCharacters("/\\").trim();
    if (name.isEmpty() || name == "." || name == "..")
        name = "CinderHollow";
    return base.getChildFile("Moxenbrook").getChildFile(name + ".settings");
}

std::unique_ptr<juce::PropertiesFile> openEditorSettings(const juce::File& base, const juce::String& applicationName)
{
    auto settings = std::make_unique<juce::PropertiesFile>(editorSettingsFile(base, applicationName),
                                                           editorSettingsOptions(applicationName));
    settings->reload();
    return settings;
}

int readSettingsInt(const juce::PropertiesFile& settings, const juce::String& key, int fallback)
{
    if (!settings.containsKey(key))
        return fallback;
    const juce::String text = settings.getValue(key).trim();
    const juce::String digits = text.startsWithChar('-') ? text.substring(1) : text;
    // Ten digits are enough for 2147483647 and keep the text well inside 64 bits. A lone "-"
    // leaves no digits and falls back, as does "+5".
    if (digits.isEmpty() || digits.length() > 10 || !digits.containsOnly("0123456789"))
        return fallback;
    const juce::int64 value = text.getLargeIntValue();
    // 9999999999 passes the digit test and is turned away here, before the cast could change its
    // value.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(value);
}

} // namespace vantle
