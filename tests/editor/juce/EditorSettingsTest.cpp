// The settings file: the first opening's size from the main display, stored widths within the
// limits, the width written at closing (not while zoomed) and honoured at the next opening, the
// screen scheme with its clamps, a broken, odd or unwritable file, and where the file lies.
#include "support/EditorRig.h"

#include "screen/ScreenScheme.h"

#include <gtest/gtest.h>

using editortest::EditorRig;

// Drives an editor through opening, closing and reopening to check which width and screen scheme
// it starts with and what closing leaves on disk. The settings are read at opening, so a case with
// a prepared file builds the rig unopened, writes the text and only then calls open(). One rig
// keeps its folder from one opening to the next, which lets a width stored by close() turn up in
// the following editor.
TEST(EditorSettingsFile, FirstOpeningSizeFollowsTheMainDisplay)
{
    struct Case
    {
        std::optional<double> userArea;
        int width, height;
    };
    // The width is 1.05 times the display figure, so 1000 gives 1050 and 1080 gives 1134. The ends
    // are held: 600 would give 630 but opens at 720, and 1400 would give 1470 but opens at 1350.
    const Case cases[] { { 1000.0, 1050, 700 }, { 1080.0, 1134, 756 }, { 600.0, 720, 480 }, { 1400.0, 1350, 900 },
                         { std::nullopt, 900, 600 } };
    for (const Case& c : cases)
    {
        EditorRig rig({ c.userArea, true });
        EXPECT_EQ(rig.editor().getWidth(), c.width) << c.userArea.value_or(-1);
        EXPECT_EQ(rig.editor().getHeight(), c.height) << c.userArea.value_or(-1);
    }
}

TEST(EditorSettingsFile, StoredWidthIsHonouredWithinTheLimits)
{
    struct Case
    {
        const char* uiW;
        int width, height;
    };
    // A number beyond the limits moves to the nearer one, 500 to 600 and 3000 to 2400. Text that
    // is not wholly a number, zero, a negative and a value too large for an int count as no width,
    // so they give the display's 1050 instead of a limit.
    const Case cases[] { { "500", 600, 400 }, { "3000", 2400, 1600 }, { "1200", 1200, 800 }, { "abc", 1050, 700 },
                         { "12abc", 1050, 700 }, { "0", 1050, 700 }, { "-40", 1050, 700 },
                         { "99999999999999", 1050, 700 } };
    for (const Case& c : cases)
    {
        EditorRig rig({ 1000.0, false });
        rig.writeSettings(EditorRig::settingsXml(c.uiW, {}));
        rig.open();
        EXPECT_EQ(rig.editor().getWidth(), c.width) << c.uiW;
        EXPECT_EQ(rig.editor().getHeight(), c.height) << c.uiW;
    }
    const juce::ComponentBoundsConstrainer& limits = EditorRig().editor().constrainer;
    EXPECT_EQ(limits.getMinimumWidth(), 600);
    EXPECT_EQ(limits.getMinimumHeight(), 400);
    EXPECT_EQ(limits.getMaximumWidth(), 2400);
    EXPECT_EQ(limits.getMaximumHeight(), 1600);
    EXPECT_DOUBLE_EQ(limits.getFixedAspectRatio(), 1.5);
}

TEST(EditorSettingsFile, ClosingStoresTheWidthExceptWhileZoomed)
{
    EditorRig rig({ 1000.0, true });
    EXPECT_FALSE(rig.settingsFile().exists());
    rig.editor().setSize(1200, 800);
    rig.close();
    ASSERT_TRUE(rig.settingsFile().existsAsFile());
    EXPECT_TRUE(rig.settingsFile().isAChildOf(rig.folder));
    EXPECT_EQ(rig.settingsFile().getFileName(), "CinderHollow.settings");
    EXPECT_EQ(rig.settingsFile().getParentDirectory().getFileName(), "Moxenbrook");
    const auto xml = juce::parseXML(rig.settingsFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));

    rig.open();
    EXPECT_EQ(rig.editor().getWidth(), 1200);
    EXPECT_FALSE(rig.editor().zoomed) << "every opening starts unzoomed";
    // Zoom is set before the resize, so 900 is a zoomed size that closing must not store. The next
    // opening still finds the 1200 of the first closing; without a stored width this display would
    // give 1050.
    rig.editor().setZoom(true);
    rig.editor().setSize(900, 600);
    rig.close();
    rig.open();
    EXPECT_EQ(rig.editor().getWidth(), 1200);
}

TEST(EditorSettingsFile, ScreenSchemeIsReadWithItsDefaultAndClamps)
{
    struct Case
    {
        juce::String text;
        int scheme;
    };
    // The scheme is held to 0 to 11, so 14 becomes 11. Text that is not a whole number is refused
    // rather than cut short: 2.5 gives the default 0, not 2.
    const Case cases[] { { "14", 11 }, { "-3", 0 }, { "", 0 }, { "7", 7 }, { "seven", 0 }, { "2.5", 0 } };
    for (const Case& c : cases)
    {
        EditorRig rig({ 1000.0, false });
        rig.writeSettings(EditorRig::settingsXml({}, c.text));
        rig.open();
        EXPECT_EQ(rig.editor().schemeIndex, c.scheme) << c.text;
    }
    // The machine's own default when the file holds none.
    EditorRig rig({ 1000.0, false });
    EXPECT_EQ(rig.machine.getMachineInfo().defaultScheme, 0);
    rig.open();
    EXPECT_EQ(rig.editor().schemeIndex, 0);
    // Another machine's default, through a double that describes it.
    testsupport::ForwardingMachineHost through(rig.machine);
    // A copy, so only the default scheme differs from the real machine. No scheme was written for
    // this rig, so the 4 has to come from here.
    vantle::MachineInfo other = rig.machine.getMachineInfo();
    other.defaultScheme = 4;
    through.info = &other;
    rig.open(&through);
    EXPECT_EQ(rig.editor().schemeIndex, 4);
}

TEST(EditorSettingsFile, BrokenFilesGiveDefaultsAndAnUnwritableFolderStaysSilent)
{
    // The third text is well-formed and its 2000 lies within the limits, so only its wrong root
    // element keeps the editor at 1050. The second breaks off inside a tag.
    for (const juce::String& text : { juce::String("not xml at all \x01\x02"), juce::String("<PROPERTIES><VALUE name=\"uiW\""),
                                       juce::String("<OTHER><VALUE name=\"uiW\" val=\"2000\"/></OTHER>"), juce::String() })
    {
        EditorRig rig({ 1000.0, false });
        rig.writeSettings(text);
        const juce::File neighbour = rig.settingsFile().getSiblingFile("keep.txt");
        neighbour.replaceWithText("mine");
        rig.open();
        EXPECT_EQ(rig.editor().getWidth(), 1050) << text;
        EXPECT_EQ(rig.editor().schemeIndex, 0) << text;
        rig.close();
        EXPECT_EQ(neighbour.loadFileAsString(), "mine");
        // The settings file, the neighbour and the rig's first-run marker.
        EXPECT_EQ(rig.settingsFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 3);
    }

    // The application-data folder is a plain file: nothing can be saved, the window works.
    EditorRig rig({ 1000.0, false });
    const juce::File blocker = rig.folder.getChildFile("blocker");
    blocker.replaceWithText("x");
    // Set before open(), so that both this opening and its closing meet a path under which no
    // folder can be made.
    vantle::editorEnvironment().applicationData = blocker;
    rig.open();
    rig.tick();
    EXPECT_EQ(rig.editor().getWidth(), 1050);
    rig.close();
    EXPECT_TRUE(blocker.existsAsFile());
}
