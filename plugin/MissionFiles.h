// The user's mission files on disk: where the missions folder lies, which files in it are missions
// and in what order, the legal file name of a typed name (never a path out of the folder), and the
// writing of a mission document that leaves an existing file intact when it fails.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ravelstrike {

inline constexpr const char* kMissionExtension = ".rsmission";       ///< every mission file's ending
inline constexpr const char* kMissionRootTag = "RAVELSTRIKEMISSION"; ///< a mission document's root
inline constexpr int kMissionNameLength = 32;                       ///< longest legal mission name

/// The user's application-data folder as the system gives it (~/.config, or $XDG_CONFIG_HOME): the
/// base of every file the product keeps for the user. An empty File when the system gives no
/// absolute folder. Any thread.
juce::File systemApplicationData();

/// The base the missions folder lies under: the user's application data. Any thread.
juce::File systemMissionsBase();

/// The missions folder below `base`: "Application Support/Moxenbrook/CinderHollow Missions". An
/// empty File for an empty base. The folder need not exist. Any thread.
juce::File missionsFolderUnder (const juce::File& base);

/// A mission file's base name: its file name without the extension (the whole name when no "."
/// follows its first character). Any thread.
juce::String missionBaseName (const juce::String& path);

/// The order of mission files: true when a's base name sorts before b's ignoring case; base names
/// equal but for case fall back to their exact order, so a listing is the same every time.
bool compareMissionFiles (const juce::String& a, const juce::String& b);

/// The mission files directly in `folder` (every file ending in ".rsmission", hidden ones too, no
/// sub-folders) in the order of `compareMissionFiles`. Empty for a missing or empty folder.
/// Message thread or a worker (reads the folder).
std::vector<juce::File> findMissionFiles (const juce::File& folder);

/// The legal name of a typed mission name: trimmed of surrounding white space, with what the
/// framework's rule for file names removes (and every control character) removed, cut to its
/// first 32 characters. Empty when nothing usable is left. Any thread.
juce::String legalMissionName (const juce::String& typed);

/// The file of mission `legalName` in `folder`: "<legalName>.rsmission" as a direct child of the
/// folder, or an empty File when the name is empty, holds a separator or would resolve anywhere
/// else (a name is never read as a path, so "~" or ".." name files in the folder). Any thread.
juce::File missionFileIn (const juce::File& folder, const juce::String& legalName);

/// Writes `document` in the framework's default text format (XML declaration, indented, CR LF)
/// to `target` through a temporary sibling that is renamed over it, so that a failed write leaves
/// an existing file as it was. False when the temporary cannot be written or renamed (then it is
/// removed). Message thread or a worker.
bool writeMissionDocument (const juce::XmlElement& document, const juce::File& target);

/// Writes size bytes at data to `target` through a hidden temporary sibling (".<name>…part",
/// stream buffer 16384 bytes) that is renamed over it, so that a failed write leaves an existing
/// file as it was. False for an empty target or when the temporary cannot be written or renamed
/// (then it is removed). The target's folder must exist. Message thread or a worker.
bool replaceFileContent (const juce::File& target, const void* data, std::size_t size);

} // namespace ravelstrike
