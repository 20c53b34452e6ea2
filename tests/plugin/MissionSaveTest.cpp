// The mission list (built-in missions, then the folder's files in order, with their labels), the
// current entry, and saving: the legal name, the file's bytes, names that try to leave the folder,
// and saves that fail changing nothing.
#include "FactoryMissions.h"
#include "MissionFiles.h"
#include "MissionTestSupport.h"
#include "ParameterLayout.h"

#include <gtest/gtest.h>

namespace
{
using missiontest::MissionRig;
using processortest::setPlain;

/// Every file and folder below `folder` (hidden ones too), by its path relative to it, sorted.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    // The iteration order is up to the file system, so the paths are sorted before tests compare
    // them as one joined string. Folders are entries of their own, which makes an unexpected empty
    // folder show up too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// Keeps the order of `list`, so a joined result checks how the missions are sorted as well as
// which ones are there.
juce::StringArray userNames (const std::vector<vantle::MissionEntry>& list)
{
    juce::StringArray names;
    for (const auto& e : list)
        if (e.isUser)
            names.add (e.name);
    return names;
}

TEST (MissionList, TheBuiltInMissionsFirstThenTheFolderInOrder)
{
    MissionRig rig;
    // Listed before any file is written: the missions folder need not exist for the built-in ones
    // to appear.
    const auto builtIn = rig.p->listMissions();
    ASSERT_EQ (builtIn.size(), 15u);
    for (int i = 0; i < 15; ++i)
    {
        const auto& e = builtIn[static_cast<std::size_t> (i)];
        // Built-in programs count from 1. A user mission carries 0, as checked for Alpha below, so
        // `program` alone tells the two kinds apart.
        EXPECT_EQ (e.program, i + 1);
        EXPECT_EQ (e.name, ravelstrike::factoryMissionName (i));
        EXPECT_EQ (e.label, ravelstrike::factoryMissionDisplayName (i));
        EXPECT_FALSE (e.isUser);
        EXPECT_TRUE (e.path.isEmpty());
    }

    // Written out of order on purpose, with a hidden file and two names too long for a label, so
    // that one listing covers sorting, hidden files and shortening.
    for (const char* name : { "beta", "Alpha", "my very long mission", "supercalifragilistic", ".hidden" })
        rig.writeMission (name, "<x/>");
    rig.folder.getChildFile ("notes.txt").replaceWithText ("not a mission");
    rig.folder.getChildFile ("folder.rsmission").createDirectory(); // a folder is not a mission
    rig.folder.getChildFile ("sub").createDirectory();
    // A mission one level down must stay out of the list: the search does not descend into
    // subfolders.
    rig.folder.getChildFile ("sub/deep.rsmission").replaceWithText ("<x/>");

    const auto list = rig.p->listMissions();
    // 15 built-in missions and the five files; notes.txt, the two folders and the nested file add
    // nothing.
    ASSERT_EQ (list.size(), 20u);
    EXPECT_EQ (userNames (list).joinIntoString ("|"), ".hidden|Alpha|beta|my very long mission|supercalifragilistic");
    // The user entries start at index 15 with .hidden, which puts Alpha at 16, "my very long
    // mission" at 18 and the last one at 19.
    const auto& alpha = list[16];
    EXPECT_EQ (alpha.label, "ALPHA");
    EXPECT_TRUE (alpha.isUser);
    EXPECT_EQ (alpha.program, 0);
    EXPECT_EQ (alpha.path, rig.folder.getChildFile ("Alpha.rsmission").getFullPathName());
    // Two ways of shortening: a name of several words stops after a whole word and gets no dot,
    // while a single long word is cut after eight letters and gets one.
    EXPECT_EQ (list[18].label, "MY VERY");
    EXPECT_EQ (list[19].label, "SUPERCAL.");

    // Another instance's save shows the next time the list is asked for.
    rig.writeMission ("Zed", "<x/>");
    // By character code "Zed" would come before "beta"; standing last shows that the order ignores
    // case.
    EXPECT_EQ (rig.p->listMissions().back().name, "Zed");
}

TEST (MissionList, NoApplicationDataFolderShowsTheBuiltInMissionsAndSavesNothing)
{
    MissionRig rig;
    // An empty base stands for a system that reports no application data folder. The missions
    // folder must then be an empty File too, not a path relative to the working directory.
    rig.p->setMissionsBase ({});
    EXPECT_EQ (rig.p->getMissionsFolder(), juce::File());
    EXPECT_EQ (rig.p->listMissions().size(), 15u);
    EXPECT_FALSE (rig.p->saveMission ("Lost"));
    EXPECT_EQ (rig.p->currentMission().missionName, "");
}

TEST (MissionList, TheFolderLiesUnderTheUsersApplicationData)
{
    // A plain processor instead of the rig, because the rig replaces the base folder. The test
    // asks for the path and saves nothing, so the user's real folder gets no file.
    RavelStrikeProcessor p;
    const auto folder = p.getMissionsFolder();
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("Application Support/Moxenbrook/CinderHollow Missions"));
    // The folders are chosen to sort the other way round (/a before /x), so the result shows that
    // the file name decides and not the full path.
    EXPECT_TRUE (ravelstrike::compareMissionFiles ("/x/Alpha.rsmission", "/a/beta.rsmission"));
    EXPECT_FALSE (ravelstrike::compareMissionFiles ("/a/beta.rsmission", "/x/Alpha.rsmission"));
    // Just the last extension is removed. A name that is nothing but the extension is kept whole,
    // so the base name does not become empty.
    EXPECT_EQ (ravelstrike::missionBaseName ("/x/my.file.rsmission"), "my.file");
    EXPECT_EQ (ravelstrike::missionBaseName ("/x/.rsmission"), ".rsmission");
}

TEST (MissionSave, WritesTheFileTheFormatDescribesByteForByte)
{
    MissionRig rig;
    // Values whose plain and normalised forms are exact in single precision.
    setPlain (*rig.p, "z1_focus", 40.0f);
    setPlain (*rig.p, "z1_width", 6.0f);
    // A target needs an amount other than zero to count as placed. Targets 2 and 3 get one here,
    // while 1 and 4 keep their default of 0.
    setPlain (*rig.p, "z2_db", 15.0f);
    setPlain (*rig.p, "z3_db", -15.0f);
    for (int t = 0; t < 4; ++t)
        setPlain (*rig.p, ravelstrike::targetParameterId (t, "moverate"), 20.0f);
    setPlain (*rig.p, "bypass", 1.0f); // never saved
    // Move 0 means no move, so this rate and depth must not reach the file or the mission's
    // motion.
    rig.publishMove (0, 0, 2, 2);
    rig.publishMove (1, 2, 3, 0);
    rig.publishMove (2, 1, 7, 2);
    rig.publishMove (3, 4, 1, 1); // moving, but not placed: no record
    ASSERT_TRUE (rig.p->saveMission ("Fixture"));

    juce::MemoryBlock written, fixture;
    ASSERT_TRUE (rig.folder.getChildFile ("Fixture.rsmission").loadFileAsData (written));
    // __FILE__ may be relative to the working directory or absolute. getChildFile takes both,
    // since an absolute path replaces the folder it is called on.
    const auto fixtureFile = juce::File::getCurrentWorkingDirectory().getChildFile (__FILE__).getSiblingFile (
        "fixtures/Fixture.rsmission");
    ASSERT_TRUE (fixtureFile.loadFileAsData (fixture)) << fixtureFile.getFullPathName();
    // The text comparison comes first because it prints a readable difference; the comparison of
    // the blocks after it is the one that covers each byte.
    EXPECT_EQ (written.toString(), fixture.toString());
    EXPECT_TRUE (written == fixture);

    const auto m = rig.p->currentMission();
    // In the order move, rate, depth. The first entry is empty because its move is 0, the last
    // because target 4 is not placed, although it was published as 4, 1, 1.
    const std::array<ravelstrike::MissionMove, 4> motion { { {}, { 2, 3, 0 }, { 1, 7, 2 }, {} } };
    EXPECT_EQ (m.missionMotion, motion);
    // The reference needs the same motion as the mission, because the modified check compares the
    // running moves with it.
    EXPECT_EQ (m.reference.motion, motion);
}

TEST (MissionSave, TheLegalNameNamesTheFileTheMissionAndItsLabel)
{
    struct Case
    {
        const char* typed;
        const char* legal;
        const char* label;
    };
    // Illegal characters go first, then the name is cut to 32. The third name has 39 characters
    // without its slashes and keeps xyz and 29 more; cutting before removing would have left 29 in
    // all. The label is made from the legal name, and eight characters such as "Big Riff" still
    // fit without a dot.
    const Case cases[] = {
        { "  a/b:c", "abc", "ABC" },
        { "abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz012345", "ABCDEFGH." },
        { "x/y/z/abcdefghijklmnopqrstuvwxyz0123456789", "xyzabcdefghijklmnopqrstuvwxyz012", "XYZABCDE." },
        { "Big Riff", "Big Riff", "BIG RIFF" },
    };
    for (const auto& c : cases)
    {
        MissionRig rig;
        ASSERT_TRUE (rig.p->saveMission (c.typed)) << c.typed;
        // Listed from above the base folder, so a file or folder made beside it would show as
        // well. The save makes the whole chain of folders, the base included.
        EXPECT_EQ (filesBelow (rig.base.getParentDirectory()).joinIntoString ("|"),
                   "base|base/Application Support|base/Application Support/Moxenbrook|"
                   "base/Application Support/Moxenbrook/CinderHollow Missions|"
                   "base/Application Support/Moxenbrook/CinderHollow Missions/" + juce::String (c.legal) + ".rsmission")
            << c.typed;
        const auto xml = juce::parseXML (rig.folder.getChildFile (juce::String (c.legal) + ".rsmission"));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name"), c.legal);
        const auto m = rig.p->currentMission();
        // The mission keeps both forms: the legal name, which finds its file again, and the
        // shortened label for showing.
        EXPECT_EQ (m.missionFile, c.legal);
        EXPECT_EQ (m.missionName, c.label);
        EXPECT_TRUE (m.missionIsUser);
    }
}

TEST (MissionSave, HostileNamesNeverWriteOutsideTheFolder)
{
    struct Case
    {
        const char* typed;
        const char* file; ///< the one file written in the folder, or null for none
    };
    // Separators and control characters are dropped while dots and tildes stay, so "../escape"
    // becomes the harmless file name "..escape". A name with nothing left is refused. One literal
    // is split in two because "\x01c" would be read as a single hex escape.
    const Case cases[] = {
        { "~", "~.rsmission" },
        { "~/escape", "~escape.rsmission" },
        { "~root", "~root.rsmission" },
        { "../escape", "..escape.rsmission" },
        { "..", "...rsmission" },
        { ".", "..rsmission" },
        { "/tmp/escape", "tmpescape.rsmission" },
        { "..\\..\\escape", "....escape.rsmission" },
        { "a\nb\x01" "c\x7f", "abc.rsmission" },
        { "/", nullptr },
        { "//\\\\", nullptr },
        { "\t\x01\x02", nullptr },
        { "   ", nullptr },
        { "", nullptr },
        { ":*?<>|\"", nullptr },
    };
    // A name read as a path relative to the working directory would land in this empty one.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // The loop below uses no ASSERT, so a failing case still reaches the line that restores the
    // working directory. Tests that find fixtures through a relative __FILE__ depend on that.
    missiontest::TemporaryFolder working;
    ASSERT_TRUE (working.root.setAsCurrentWorkingDirectory());
    for (const auto& c : cases)
    {
        MissionRig rig;
        const auto parent = rig.base.getParentDirectory();
        setPlain (*rig.p, "drive", 20.0f);
        EXPECT_EQ (rig.p->saveMission (c.typed), c.file != nullptr) << c.typed;
        if (c.file != nullptr)
        {
            EXPECT_EQ (filesBelow (rig.folder).joinIntoString ("|"), c.file) << c.typed;
            EXPECT_TRUE (filesBelow (parent).contains ("base/Application Support/Moxenbrook/CinderHollow Missions/"
                                                       + juce::String (c.file)));
            // Four folders and the file: nothing else was made anywhere under the rig's temporary
            // folder.
            EXPECT_EQ (filesBelow (parent).size(), 5) << c.typed;
            EXPECT_EQ (rig.p->getCurrentMissionIndex(), 15) << c.typed;
        }
        else
        {
            // A refused name is turned down before the folders are made, so not even an empty
            // missions folder is left behind.
            EXPECT_TRUE (filesBelow (parent).isEmpty()) << c.typed;
            EXPECT_EQ (rig.p->currentMission().missionName, "");
            EXPECT_FALSE (rig.p->currentMission().reference.valid);
        }
    }
    EXPECT_TRUE (filesBelow (working.root).isEmpty());
    // JUCE expands a leading "~" to the home folder on POSIX systems, so this looks where an
    // unfiltered "~/escape" would have ended up.
    EXPECT_FALSE (juce::File ("~/escape.rsmission").exists());
    cwd.setAsCurrentWorkingDirectory();
}

TEST (MissionSave, ASavedMissionIsCurrentAtItsPlaceAndNotModified)
{
    MissionRig rig;
    rig.writeMission ("Alpha", "<x/>");
    rig.writeMission ("gamma", "<x/>");
    setPlain (*rig.p, "z1_db", 9.0f);
    setPlain (*rig.p, "drive", 30.0f);
    rig.p->setCurrentProgram (3);
    // Set again after the program change, so that 30 is what gets saved whatever drive the program
    // brought.
    setPlain (*rig.p, "drive", 30.0f);
    ASSERT_TRUE (rig.p->saveMission ("beta"));
    // Saving moves the current entry from built-in program 3 to the user mission, and a user
    // mission reports program 0.
    EXPECT_EQ (rig.p->getCurrentProgram(), 0);
    // Alpha takes index 15, the first after the built-in missions, and beta follows it.
    EXPECT_EQ (rig.p->getCurrentMissionIndex(), 16);
    EXPECT_EQ (userNames (rig.p->listMissions()).joinIntoString ("|"), "Alpha|beta|gamma");
    EXPECT_FALSE (rig.p->isMissionModified());
    setPlain (*rig.p, "drive", 31.0f);
    EXPECT_TRUE (rig.p->isMissionModified());

    // Saved again under the same name: the file is replaced, nothing is added.
    ASSERT_TRUE (rig.p->saveMission ("beta"));
    EXPECT_EQ (userNames (rig.p->listMissions()).size(), 3);
    const auto xml = juce::parseXML (rig.folder.getChildFile ("beta.rsmission"));
    ASSERT_NE (xml, nullptr);
    // The file holds the plain value, 31, not the normalised one between 0 and 1.
    EXPECT_EQ (xml->getChildByAttribute ("id", "drive")->getDoubleAttribute ("v"), 31.0);
    EXPECT_FALSE (rig.p->isMissionModified());
}

TEST (MissionSave, TheExactNameIsCurrentBeforeOneEqualButForCase)
{
    MissionRig rig;
    ASSERT_TRUE (rig.p->saveMission ("alpha"));
    ASSERT_TRUE (rig.p->saveMission ("Alpha"));
    ASSERT_EQ (rig.p->listMissions().size(), 17u); // the temporary folder tells case apart
    // The two names differ in case alone, and the capital sorts first: Alpha at 15, alpha at 16.
    EXPECT_EQ (rig.p->getCurrentMissionIndex(), 15);
    ASSERT_TRUE (rig.p->saveMission ("alpha"));
    // A search that ignored case from the start would stop at Alpha, index 15. Getting 16 shows
    // that an exact match is looked for first.
    EXPECT_EQ (rig.p->getCurrentMissionIndex(), 16);
    // A mission whose file is now spelt otherwise is still found, ignoring case.
    rig.folder.getChildFile ("alpha.rsmission").moveFileTo (rig.folder.getChildFile ("ALPHa.rsmission"));
    rig.folder.getChildFile ("Alpha.rsmission").deleteFile();
    // The current mission is still "alpha" and ALPHa is the one user file left, so it can be found
    // only by the fallback that ignores case.
    EXPECT_EQ (rig.p->getCurrentMissionIndex(), 15);
    rig.folder.getChildFile ("ALPHa.rsmission").deleteFile();
    // With no file left to match, the current mission has no place in the list.
    EXPECT_EQ (rig.p->getCurrentMissionIndex(), -1);
}

TEST (MissionSave, AFailedSaveChangesNothing)
{
    // The folder cannot be made (its base is a file), or the file cannot be replaced (a folder
    // stands in its place): false, the mission, its motion and its reference as they were.
    for (const bool folderFails : { true, false })
    {
        MissionRig rig;
        ASSERT_TRUE (rig.p->saveMission ("Keep"));
        const auto before = rig.p->currentMission();
        // Together with the amount set next, this is a move that a successful save would record,
        // so a mission updated too early would show up in the comparison of the motion.
        rig.publishMove (0, 3, 5, 1);
        setPlain (*rig.p, "z1_db", 6.0f);
        if (folderFails)
        {
            rig.p->setMissionsBase (rig.temporary.root.getChildFile ("plain file"));
            // With a plain file where the base folder should be, no folder can be created below
            // it.
            ASSERT_TRUE (rig.temporary.root.getChildFile ("plain file").replaceWithText ("x"));
        }
        else
            ASSERT_TRUE (rig.folder.getChildFile ("Other.rsmission").getChildFile ("inside").createDirectory());

        EXPECT_FALSE (rig.p->saveMission ("Other")) << folderFails;
        const auto after = rig.p->currentMission();
        EXPECT_EQ (after.missionMotion, before.missionMotion);
        EXPECT_EQ (after.missionName, "KEEP");
        EXPECT_EQ (after.missionFile, "Keep");
        // The live amount is 6 by now; 0 is the value from when "Keep" was saved, so the reference
        // was not taken anew.
        EXPECT_EQ (after.reference.settings.targets[0].amount, 0.0f);
        if (!folderFails)
        {
            EXPECT_TRUE (rig.folder.getChildFile ("Other.rsmission/inside").isDirectory());
            // The exact listing also proves that the failed replacement left no temporary file in
            // the folder.
            EXPECT_EQ (filesBelow (rig.folder).joinIntoString ("|"), "Keep.rsmission|Other.rsmission|Other.rsmission/inside");
        }
    }
}
} // namespace
