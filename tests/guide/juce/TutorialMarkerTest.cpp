// The first-run marker in a temporary application-data folder: its place and name, its content,
// folders made on the way, a folder or a file in the way, and the offer coming back once it is gone.
#include "guide/juce/TutorialMarker.h"

#include "MachineTables.h"
#include "plugin/MissionTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
using missiontest::TemporaryFolder;

juce::File productMarker (const juce::File& base)
{
    return vantle::tutorialMarkerUnder (base, ravelstrike::machineInfo().productName);
}

TEST (TutorialMarker, LiesUnderTheMakersFolderNamedForTheProductAndNeverElsewhere)
{
    TemporaryFolder temporary;
    EXPECT_EQ (productMarker (temporary.root), temporary.root.getChildFile ("Moxenbrook/CinderHollow.tutorial"));
    EXPECT_EQ (productMarker (juce::File()), juce::File());
    for (const char* name : { "", "..", "/", "." })
        EXPECT_EQ (vantle::tutorialMarkerUnder (temporary.root, name), juce::File()) << name;
    // A name with separators becomes a legal file name in the same folder.
    EXPECT_EQ (vantle::tutorialMarkerUnder (temporary.root, "../up/out"),
               temporary.root.getChildFile ("Moxenbrook/..upout.tutorial"));
}

TEST (TutorialMarker, MarkingMakesTheFoldersAndWritesTheTimeOnceAndDeletingBringsTheOfferBack)
{
    TemporaryFolder temporary;
    const auto base = temporary.root.getChildFile ("no such/app data");
    const auto marker = productMarker (base);
    EXPECT_FALSE (vantle::wasTutorialSeen (marker));

    vantle::markTutorialSeen (marker);
    ASSERT_TRUE (vantle::wasTutorialSeen (marker));
    const auto text = marker.loadFileAsString().toStdString();
    EXPECT_TRUE (std::regex_match (text, std::regex (R"(tutorial seen \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)\r\n)")))
        << text;
    // Only the marker is left in its folder: the temporary went into it.
    EXPECT_EQ (marker.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 1);

    // A marker that exists is left as it is.
    ASSERT_TRUE (marker.replaceWithText ("kept"));
    vantle::markTutorialSeen (marker);
    EXPECT_EQ (marker.loadFileAsString(), "kept");

    ASSERT_TRUE (marker.deleteFile());
    EXPECT_FALSE (vantle::wasTutorialSeen (marker));
}

TEST (TutorialMarker, AFolderOrAFileInTheWayCountsAsNotSeenAndMarkingFailsSilently)
{
    TemporaryFolder temporary;
    const auto marker = productMarker (temporary.root);
    ASSERT_TRUE (marker.createDirectory().wasOk());
    EXPECT_FALSE (vantle::wasTutorialSeen (marker));
    vantle::markTutorialSeen (marker);
    EXPECT_TRUE (marker.isDirectory());
    EXPECT_FALSE (vantle::wasTutorialSeen (marker));
    EXPECT_EQ (marker.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), 1);

    // The maker's folder is a plain file: nothing can be written below it.
    TemporaryFolder blocked;
    ASSERT_TRUE (blocked.root.getChildFile ("Moxenbrook").replaceWithText ("not a folder"));
    const auto unreachable = productMarker (blocked.root);
    vantle::markTutorialSeen (unreachable);
    EXPECT_FALSE (vantle::wasTutorialSeen (unreachable));
    EXPECT_EQ (blocked.root.getChildFile ("Moxenbrook").loadFileAsString(), "not a folder");
    vantle::markTutorialSeen (juce::File()); // no folder at all: nothing happens
}

} // namespace
