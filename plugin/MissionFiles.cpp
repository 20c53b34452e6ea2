// Mission files on disk. Names typed by the user become file names by string rules alone and are
// joined to the folder by hand: the framework's child lookup would read "~" or "/" as a path.
#include "MissionFiles.h"

#include <algorithm>

namespace ravelstrike {

juce::File systemApplicationData()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return juce::File::isAbsolutePath (base.getFullPathName()) ? base : juce::File();
}

juce::File systemMissionsBase()
{
    return systemApplicationData();
}

juce::File missionsFolderUnder (const juce::File& base)
{
    if (base == juce::File())
        return {};
    return base.getChildFile ("Application Support").getChildFile ("Moxenbrook").getChildFile ("CinderHollow Missions");
}

juce::String missionBaseName (const juce::String& path)
{
    return juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension();
}

namespace {

/// Base names ignoring case, then exactly: a strict order, so that a listing is the same every time.
bool baseNameBefore (const juce::String& x, const juce::String& y)
{
    const int order = x.compareIgnoreCase (y);
    return order != 0 ? order < 0 : x.compare (y) < 0;
}

} // namespace

bool compareMissionFiles (const juce::String& a, const juce::String& b)
{
    return baseNameBefore (missionBaseName (a), missionBaseName (b));
}

std::vector<juce::File> findMissionFiles (const juce::File& folder)
{
    if (folder == juce::File() || !folder.isDirectory())
        return {};
    // Base names taken once: a folder of hundreds of missions sorts in a few thousand compares.
    std::vector<std::pair<juce::String, juce::File>> named;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + kMissionExtension,
                                                            juce::File::findFiles))
        named.emplace_back (entry.getFile().getFileNameWithoutExtension(), entry.getFile());
    std::sort (named.begin(), named.end(), [] (const auto& a, const auto& b) { return baseNameBefore (a.first, b.first); });
    std::vector<juce::File> files;
    files.reserve (named.size());
    for (auto& [name, file] : named)
        files.push_back (std::move (file));
    return files;
}

juce::String legalMissionName (const juce::String& typed)
{
    auto legal = juce::File::createLegalFileName (typed.trim());
    juce::String kept;
    for (auto p = legal.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x20 && c != 0x7f)
            kept += c;
    }
    return kept.substring (0, kMissionNameLength);
}

juce::File missionFileIn (const juce::File& folder, const juce::String& legalName)
{
    if (folder == juce::File() || legalName.isEmpty() || legalName.containsAnyOf ("/\\"))
        return {};
    const auto fileName = legalName + kMissionExtension;
    const auto file = juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};
    return file;
}

bool replaceFileContent (const juce::File& target, const void* data, std::size_t size)
{
    if (target == juce::File())
        return false;
    // A hidden sibling that no listing shows, renamed over the target in one step.
    const auto temporary = target.getParentDirectory().getNonexistentChildFile (
        "." + target.getFileName(), ".part", false);
    bool written = false;
    {
        juce::FileOutputStream out (temporary, 16384);
        if (out.openedOk())
        {
            out.write (data, size);
            out.flush();
            written = out.getStatus().wasOk();
        }
    }
    if (written && temporary.replaceFileIn (target))
        return true;
    temporary.deleteFile();
    return false;
}

bool writeMissionDocument (const juce::XmlElement& document, const juce::File& target)
{
    juce::MemoryOutputStream text;
    document.writeTo (text, {});
    return replaceFileContent (target, text.getData(), text.getDataSize());
}

} // namespace ravelstrike
