// The editor's screen pages on the real processor and its real missions folder: TYPE SELECT,
// MISSION SELECT, the name entry and REPLACE, and SETUP, driven by the page keys and rows as the
// window's key and mouse handlers drive them.
#include "support/EditorRig.h"

#include "screen/ScreenScheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using editortest::EditorRig;

namespace {

// Counts the change gestures and value changes of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Gestures counts gesture starts, not ends, so one complete begin/end pair adds exactly one.
    int gestures = 0, changes = 0;
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool starting) override { gestures += starting ? 1 : 0; }
};

// The editor with its mission opener watched: the index each call asks for.
class WatchedEditor : public vantle::MachineEditor
{
public:
    using MachineEditor::MachineEditor;
    // Records the index before forwarding it, so a request is counted whatever the real opener
    // then does with it. The base call keeps the rest of the editor's behaviour real.
    void openMissionAt(int index) override
    {
        opened.push_back(index);
        MachineEditor::openMissionAt(index);
    }
    // Requested list indices in call order. No test clears it, so expectations accumulate within a
    // test; openEditor() starts again with an empty one.
    std::vector<int> opened;
};

// Each test gets its own rig and editor. Tests open a page by number, set selectedRow directly or
// by keys, and read back the page's rows together with the parallel rowValues, which hold what
// each row stands for.
class Pages : public ::testing::Test
{
protected:
    // Declared before the editor because members are destroyed in reverse order: the editor refers
    // to this rig's processor and has to go first.
    EditorRig rig { EditorRig::Options { 1000.0, false } };
    std::unique_ptr<WatchedEditor> editor;

    void SetUp() override { openEditor(); }

    void openEditor()
    {
        // The old editor goes before the new one is built. With the assignment alone, make_unique
        // would finish first and two editors would briefly share the processor.
        editor.reset();
        editor = std::make_unique<WatchedEditor>(*rig.processor);
    }

    vantle::MachineEditor& e() { return *editor; }
    vantle::ScreenPage& page() { return editor->screenPage; }

    // Sends a key with no text character and returns whether the page consumed it; false means the
    // key is left for other handlers.
    bool key(int code, juce::ModifierKeys mods = {}) { return e().pageKeyPressed(juce::KeyPress(code, mods, 0)); }
    // Sends each character as both key code and text. The result is ignored because some tests
    // deliberately type characters that the name entry drops.
    void type(const std::string& text)
    {
        for (char c : text)
            e().pageKeyPressed(juce::KeyPress(c, {}, static_cast<juce::juce_wchar>(c)));
    }

    // Sets a parameter in its own units as host automation does (no gesture).
    void automate(const char* id, float value)
    {
        // The lookup gives null for an unknown id. The ASSERT below then leaves this helper but
        // not the calling test, which runs on with the failure recorded.
        juce::RangedAudioParameter* p = rig.processor->getValueTreeState().getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        // The host-facing setter takes a normalised 0 to 1 value, so the parameter's own range has
        // to convert it first.
        p->setValueNotifyingHost(p->convertTo0to1(value));
    }

    // Finds the first row holding a value, or -1 if there is none. Headings hold the value -1
    // themselves, so this cannot be used to look up a heading.
    int rowOf(std::int32_t value)
    {
        const auto found = std::find(e().rowValues.begin(), e().rowValues.end(), value);
        return found == e().rowValues.end() ? -1 : static_cast<int>(found - e().rowValues.begin());
    }

    // The SETUP row of item code: selected, then activated with Enter.
    void enterOn(std::int32_t code)
    {
        // Looked up again on every call because rows move: item 3 is row 2 without the CAB row and
        // row 3 with it.
        const int row = rowOf(code);
        ASSERT_GE(row, 0) << "item " << code;
        page().selectedRow = row;
        key(juce::KeyPress::returnKey);
    }

    // Gives an empty string for an item that has no row, so a comparison fails cleanly instead of
    // indexing the rows with -1.
    std::string label(std::int32_t code)
    {
        const int row = rowOf(code);
        return row < 0 ? std::string() : page().rows[static_cast<std::size_t>(row)];
    }

    juce::String flash() { return e().screen.flashText; }

    // Collects names as the files spell them ("My Tune"), not the upper-case labels shown on the
    // page, in the order the host lists them.
    std::vector<std::string> userMissions()
    {
        std::vector<std::string> names;
        for (const vantle::MissionEntry& m : rig.machine.listMissions())
            if (m.isUser)
                names.push_back(m.name.toStdString());
        return names;
    }
};

} // namespace

TEST_F(Pages, TypeSelectListsTheMenuAndPicksInOneGesture)
{
    vantle::MachineHost& host = rig.machine;
    const int position = 14;
    const int type = host.getTypeAtMenuPosition(position);
    // Set before the page opens, so that the page opens with this type as both its current and its
    // selected row.
    automate("source", static_cast<float>(type));
    e().openScreenPage(1);

    EXPECT_EQ(e().screenPageId(), 1);
    EXPECT_EQ(page().title, "TYPE SELECT");
    EXPECT_EQ(page().footer, "ENTER: PICK  ESC: BACK");
    ASSERT_EQ(page().rows.size(), 23u);
    // Menu position of the next type. Heading rows do not advance it, so it lags behind the row
    // index by the number of headings passed.
    int types = 0;
    for (std::size_t r = 0; r < page().rows.size(); ++r)
    {
        const std::string& text = page().rows[r];
        if (e().rowValues[r] == -1)
        {
            // The size check demands at least one character between the opening "- " and the
            // closing " -", which take four characters themselves.
            EXPECT_TRUE(text.rfind("- ", 0) == 0 && text.size() > 4 && text.substr(text.size() - 2) == " -") << text;
            continue;
        }
        const int t = e().rowValues[r];
        EXPECT_EQ(t, host.getTypeAtMenuPosition(types++)) << "menu order";
        const std::string name = host.getTypeName(t);
        // The name fills a seven-character column and the blurb starts at index 7. A four-letter
        // name is therefore followed by three spaces.
        EXPECT_EQ(text.substr(0, 7), (name + "       ").substr(0, 7)) << text;
        EXPECT_EQ(text.substr(7), host.getTypeBlurb(t));
    }
    // Together with the order check in the loop, this shows that the page lists the whole menu,
    // with nothing missing or added at the end.
    EXPECT_EQ(types, host.getTypeMenuSize());
    EXPECT_NE(std::find(page().rows.begin(), page().rows.end(), "- TUBE & TAPE -"), page().rows.end());

    const int sel = page().selectedRow;
    EXPECT_EQ(page().currentRow, sel);
    EXPECT_EQ(e().rowValues[static_cast<std::size_t>(sel)], type);
    // The page opens with five rows above the selection where it can. It shows 11 rows, so 23 rows
    // scroll to 12 at most: selection 16 gives 11, while 18 would give 13 and is held at 12.
    EXPECT_EQ(page().scrollRow, std::max(0, std::min(12, sel - 5)));

    GestureCounter counter;
    juce::RangedAudioParameter* source = rig.processor->getValueTreeState().getParameter("source");
    // Attached after the automation above, so the count covers just the two key presses. Moving
    // the highlight must not start a gesture; Enter must start one.
    source->addListener(&counter);
    key(juce::KeyPress::downKey);
    const int next = e().rowValues[static_cast<std::size_t>(page().selectedRow)];
    EXPECT_EQ(next, host.getTypeAtMenuPosition(position + 1)) << "down skips any heading";
    key(juce::KeyPress::returnKey);
    // The counter lives on the stack, so it has to be detached before the test ends. No ASSERT
    // stands between adding and removing it that could return early.
    source->removeListener(&counter);
    EXPECT_EQ(std::lround(e().parameterValue("source")), next);
    EXPECT_EQ(counter.gestures, 1);
    EXPECT_EQ(e().screenPageId(), 0);
    EXPECT_FALSE(page().isOpen);
}

TEST_F(Pages, PageKeysWrapPageAndLeaveModifiedKeysAlone)
{
    // Starts on the first type of the menu so that a single Up has to wrap.
    automate("source", static_cast<float>(rig.machine.getTypeAtMenuPosition(0)));
    e().openScreenPage(1);
    ASSERT_EQ(page().selectedRow, 1) << "row 0 is a heading";
    EXPECT_TRUE(key(juce::KeyPress::upKey));
    EXPECT_EQ(page().selectedRow, 22) << "up from the first type wraps to the last";
    EXPECT_EQ(page().scrollRow, 12);
    EXPECT_TRUE(key(juce::KeyPress::pageUpKey));
    // A page is the 11 visible rows: 12 - 11 = 1, and Page Down returns from 1 to 12.
    EXPECT_EQ(page().scrollRow, 1);
    EXPECT_TRUE(key(juce::KeyPress::pageDownKey));
    EXPECT_EQ(page().scrollRow, 12);
    EXPECT_EQ(page().selectedRow, 22) << "paging leaves the selection";

    // Modified keys must come back unconsumed and also change nothing, which is why the page
    // number and the selection are checked after all three.
    EXPECT_FALSE(key(juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE(key(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE(key(juce::KeyPress::returnKey, juce::ModifierKeys::altModifier));
    EXPECT_EQ(e().screenPageId(), 1) << "Ctrl+Escape does not close a page";
    EXPECT_EQ(page().selectedRow, 22);
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_EQ(e().screenPageId(), 0);
    EXPECT_FALSE(key(juce::KeyPress::escapeKey)) << "no page, no page keys";
}

TEST_F(Pages, TypeSelectFollowsTheHostAndKeepsTheHighlightedType)
{
    vantle::MachineHost& host = rig.machine;
    automate("source", static_cast<float>(host.getTypeAtMenuPosition(3)));
    e().openScreenPage(1);
    // Moves the highlight off the current type, so that the two rows can be told apart when the
    // host changes the source.
    key(juce::KeyPress::downKey);
    const int picked = e().rowValues[static_cast<std::size_t>(page().selectedRow)];
    automate("source", static_cast<float>(host.getTypeAtMenuPosition(19)));
    e().buildTypePage(); // the frame loop's rebuild
    // The current row follows the parameter, while the highlight is kept by the type it stands on.
    // Both are read through rowValues, so the check does not depend on row numbers.
    EXPECT_EQ(e().rowValues[static_cast<std::size_t>(page().currentRow)], host.getTypeAtMenuPosition(19));
    EXPECT_EQ(e().rowValues[static_cast<std::size_t>(page().selectedRow)], picked);
}

TEST_F(Pages, MissionSelectListsNewBuiltInsYourMissionsAndSave)
{
    e().openScreenPage(2);
    EXPECT_EQ(page().title, "MISSION SELECT");
    EXPECT_EQ(page().footer, "ENTER: GO  ESC: BACK");
    // NEW MISSION, 15 built-ins and SAVE MISSION make 17 rows. Two user missions add themselves
    // and one heading, giving the 20 expected below.
    ASSERT_EQ(page().rows.size(), 17u) << "no user missions: no heading";
    EXPECT_EQ(page().rows.front(), "NEW MISSION");
    EXPECT_EQ(page().rows.back(), "SAVE MISSION");
    EXPECT_EQ(page().currentRow, 0) << "the new mission is current";

    // Saved in reverse alphabetical order, so that finding ALPHA above BRAVO below shows the list
    // is not in the order of saving.
    ASSERT_TRUE(rig.machine.saveMission("Bravo"));
    ASSERT_TRUE(rig.machine.saveMission("Alpha"));
    rig.processor->setCurrentProgram(3);
    // Opened again because the rows were taken before the two missions were saved.
    e().openScreenPage(2);
    const std::vector<vantle::MissionEntry> list = rig.machine.listMissions();
    ASSERT_EQ(page().rows.size(), 20u);
    for (int i = 0; i < 15; ++i)
    {
        EXPECT_EQ(page().rows[static_cast<std::size_t>(i + 1)], list[static_cast<std::size_t>(i)].label.toStdString());
        // A mission row carries its index in listMissions(). Built-ins sit one row below their
        // index because of NEW MISSION; user missions sit two below, because the heading comes in
        // between.
        EXPECT_EQ(e().rowValues[static_cast<std::size_t>(i + 1)], i);
    }
    EXPECT_EQ(page().rows[16], "- YOUR MISSIONS -");
    EXPECT_EQ(page().rows[17], "ALPHA");
    EXPECT_EQ(page().rows[18], "BRAVO");
    EXPECT_EQ(page().currentRow, 3) << "program 3 is the third built-in";
    EXPECT_EQ(page().selectedRow, 3);

    // Set directly, to put the selection on the heading itself and show that Enter there has no
    // effect.
    page().selectedRow = 16;
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(e().screenPageId(), 2) << "the heading does nothing";

    page().selectedRow = 0;
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(e().screenPageId(), 0);
    EXPECT_EQ(rig.processor->getCurrentProgram(), 0);
    EXPECT_EQ(flash(), "NEW MISSION");

    e().openScreenPage(2);
    page().selectedRow = 5;
    key(juce::KeyPress::returnKey);
    // Row 5 is list index 4. The single entry also shows that neither the heading nor NEW MISSION
    // went through openMissionAt.
    EXPECT_EQ(editor->opened, std::vector<int> { 4 });
    EXPECT_EQ(e().screenPageId(), 0);
}

// The page holds a list that can go stale while it is open. Enter has to find the chosen mission
// again in the present list, since an old index could now belong to a different file.
TEST_F(Pages, AMissionGoneSinceTheListWasTakenNeverOpensAnother)
{
    ASSERT_TRUE(rig.machine.saveMission("Alpha"));
    ASSERT_TRUE(rig.machine.saveMission("Bravo"));
    ASSERT_TRUE(rig.machine.saveMission("Charlie"));
    e().openScreenPage(2);
    // Built-ins take indices 0 to 14, so the user missions start at 15: Alpha 15, Bravo 16,
    // Charlie 17.
    const int alpha = rowOf(15), bravo = rowOf(16);
    ASSERT_EQ(page().rows[static_cast<std::size_t>(alpha)], "ALPHA");

    // Another instance or a file manager removes ALPHA while the page shows it.
    const juce::File folder = rig.processor->getMissionsFolder();
    ASSERT_TRUE(folder.findChildFiles(juce::File::findFiles, false, "Alpha.*").getFirst().deleteFile());
    page().selectedRow = bravo;
    key(juce::KeyPress::returnKey);
    ASSERT_EQ(editor->opened.size(), 1u);
    // With Alpha gone, Bravo has moved from 16 to 15. The index is resolved against a fresh list,
    // so passing on the stale 16 would name Charlie and fail.
    EXPECT_EQ(rig.machine.listMissions()[static_cast<std::size_t>(editor->opened[0])].name, "Bravo")
        << "the same file in the list as it is now";

    e().openScreenPage(2);
    // The reopened page has Bravo at 15 and Charlie at 16. Deleting Charlie leaves no file to
    // find, so the opener must not be called a second time.
    const int charlie = rowOf(16);
    ASSERT_EQ(page().rows[static_cast<std::size_t>(charlie)], "CHARLIE");
    ASSERT_TRUE(folder.findChildFiles(juce::File::findFiles, false, "Charlie.*").getFirst().deleteFile());
    page().selectedRow = charlie;
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(editor->opened.size(), 1u) << "nothing opens in its place";
    EXPECT_EQ(flash(), "COULD NOT LOAD");
    EXPECT_EQ(e().screenPageId(), 0);
}

TEST_F(Pages, TheNameEntryTypesAndSavesAMission)
{
    e().openScreenPage(2);
    // -4 is the value of the SAVE MISSION row, whose row number shifts as user missions are added.
    page().selectedRow = rowOf(-4);
    key(juce::KeyPress::returnKey);
    ASSERT_EQ(e().screenPageId(), 4);
    EXPECT_EQ(page().title, "SAVE MISSION");
    EXPECT_EQ(page().footer, "TYPE A NAME");
    EXPECT_TRUE(page().textEntry);
    EXPECT_EQ(page().typedName, "") << "the new mission has no name to offer";

    type("my test._?/");
    // Letters are turned to upper case and the four punctuation marks are dropped, while the space
    // is kept.
    EXPECT_EQ(page().typedName, "MY TEST");
    EXPECT_TRUE(key(juce::KeyPress::backspaceKey));
    // Delete removes the last character just as Backspace does, so seven characters become five.
    EXPECT_TRUE(key(juce::KeyPress::deleteKey));
    EXPECT_EQ(page().typedName, "MY TE");
    // Shift must be accepted here, unlike on the list pages, where Shift with an arrow key is
    // refused. This S and the t after it complete "MY TEST" again.
    EXPECT_TRUE(e().pageKeyPressed(juce::KeyPress('S', juce::ModifierKeys::shiftModifier, 'S'))) << "typed with Shift";
    type("t");
    e().pagePointerDown(2.0, 2.0);
    EXPECT_EQ(e().screenPageId(), 4) << "the mouse does nothing on the name entry";
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(e().screenPageId(), 0);
    EXPECT_EQ(flash(), "MISSION SAVED");
    EXPECT_EQ(userMissions(), std::vector<std::string> { "MY TEST" });
    EXPECT_TRUE(e().pendingName.empty());

    // Unchanged since it was saved: SAVE MISSION offers its name; after a change, nothing.
    e().openScreenPage(2);
    page().selectedRow = rowOf(-4);
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(page().typedName, "MY TEST");
    // Any parameter change marks the mission as modified, so its name is no longer offered and the
    // entry starts empty.
    automate("drive", 40.0f);
    e().openScreenPage(2);
    page().selectedRow = rowOf(-4);
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(page().typedName, "");

    type("   ");
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(e().screenPageId(), 4) << "a name of spaces does not save";
    type(std::string(40, 'x'));
    // The three spaces already typed count towards the limit: 3 + 29 = 32, so 11 of the 40
    // characters are dropped.
    EXPECT_EQ(page().typedName, "   " + std::string(29, 'X')) << "32 characters at most";
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_EQ(e().screenPageId(), 2) << "Escape goes back to MISSION SELECT";
}

TEST_F(Pages, AUserMissionOfTheSameNameAsksToReplaceIt)
{
    ASSERT_TRUE(rig.machine.saveMission("My Tune"));
    // Changes the mission after saving it. The name entry then starts empty, and the final
    // isMissionModified() check shows that the replacement stored the new state.
    automate("drive", 30.0f);
    e().openScreenPage(4);
    // Differs from the saved name in case alone, which must still count as the same mission. The
    // title then shows the spelling of the file, not the typed one.
    type("MY TUNE");
    key(juce::KeyPress::returnKey);
    ASSERT_EQ(e().screenPageId(), 5);
    EXPECT_EQ(page().title, "REPLACE My Tune?");
    EXPECT_EQ(page().footer, "ENTER: YES  ESC: NO");
    EXPECT_EQ(page().rows, (std::vector<std::string> { "YES", "NO" }));
    EXPECT_FALSE(key(juce::KeyPress::pageDownKey)) << "REPLACE takes no paging";

    key(juce::KeyPress::escapeKey);
    ASSERT_EQ(e().screenPageId(), 4);
    EXPECT_EQ(page().typedName, "My Tune") << "the name as the file has it";
    key(juce::KeyPress::returnKey);
    ASSERT_EQ(e().screenPageId(), 5);
    // REPLACE opens with YES highlighted, so one Down reaches NO.
    key(juce::KeyPress::downKey);
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(e().screenPageId(), 4) << "NO returns to the name entry";
    // The first Enter submits the name and opens REPLACE again; the second accepts YES, which is
    // already highlighted.
    key(juce::KeyPress::returnKey);
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(e().screenPageId(), 0);
    EXPECT_EQ(flash(), "MISSION SAVED");
    EXPECT_EQ(userMissions(), std::vector<std::string> { "My Tune" }) << "the file was replaced";
    EXPECT_FALSE(rig.machine.isMissionModified());

    // A built-in mission's name is no user mission: it saves at once.
    const juce::String builtIn = rig.machine.listMissions()[0].label;
    e().openScreenPage(4);
    type(builtIn.toStdString());
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(e().screenPageId(), 0) << builtIn;
    EXPECT_EQ(flash(), "MISSION SAVED");
}

TEST_F(Pages, ASaveThatFailsSaysSoAndCloses)
{
    // A file where the missions folder should be: the folder cannot be made (root ignores modes).
    const juce::File folder = rig.processor->getMissionsFolder();
    // The folder has to go before a file can take its path, and the next line makes sure the
    // parent exists so that this file can be written.
    folder.deleteRecursively();
    ASSERT_TRUE(folder.getParentDirectory().createDirectory());
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    e().openScreenPage(4);
    type("ANYTHING");
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(e().screenPageId(), 0);
    EXPECT_EQ(flash(), "COULD NOT SAVE");
    // The pending name is cleared after a failed save as well as after a successful one.
    EXPECT_TRUE(e().pendingName.empty());
    EXPECT_EQ(folder.loadFileAsString(), "not a folder");
}

TEST_F(Pages, SetupListsThisMachinesItemsInThreeGroups)
{
    // Cuts each row at its colon to leave the item's name. A row without a colon is kept whole,
    // because find() then returns npos. The rows are read at each call, so it can be used again
    // after the page changes.
    auto names = [this] {
        std::vector<std::string> out;
        for (const std::string& row : page().rows)
            out.push_back(row.substr(0, row.find(':')));
        return out;
    };
    automate("source", 0.0f);
    e().openScreenPage(3);
    EXPECT_EQ(page().title, "SETUP");
    EXPECT_EQ(page().footer, "ENTER: CHANGE  ESC: BACK");
    EXPECT_EQ(names(), (std::vector<std::string> { "AUTO LEVEL", "LIMIT", "PROCESS", "OVERSAMPLE", "COLLIDE", "FRICTION",
                                                   "THROWING", "FOLLOW ADDS", "SONG LOCK", "SCREEN", "TUTORIAL" }));
    // A 1 marks a row with a divider below it. Rows 3 and 8 carry one, so the groups have four,
    // five and two rows.
    EXPECT_EQ(page().dividerAfter, (std::vector<std::uint8_t> { 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0 }));
    // Eleven rows just fit. The CAB row that source 9 adds below makes twelve, and the page
    // scrolls.
    EXPECT_FALSE(vantle::pageScrolls(page()));

    automate("source", 9.0f);
    e().openScreenPage(3);
    EXPECT_EQ(names()[2], "CAB");
    EXPECT_EQ(page().rows.size(), 12u);
    EXPECT_TRUE(vantle::pageScrolls(page()));
    automate("source", 13.0f);
    e().openScreenPage(3);
    EXPECT_EQ(page().rows.size(), 11u);

    automate("stereo", 2.0f);
    automate("oversample", 1.0f);
    // Despite its name, this call refreshes the open SETUP page, which would otherwise still show
    // the values from when it was opened.
    e().buildTypePage();
    EXPECT_EQ(label(3), "PROCESS: SIDE ONLY");
    EXPECT_EQ(label(2), "OVERSAMPLE: OFF");
    EXPECT_EQ(label(101), rig.machine.getSwitchText(1).toStdString());
    EXPECT_EQ(label(4), "SCREEN: " + juce::String(vantle::screenScheme(0).name).toUpperCase().toStdString());
}

TEST_F(Pages, SetupRowsChangeTheirSettings)
{
    // This source has a CAB row, which the presses on item 7 need.
    automate("source", 10.0f);
    automate("stereo", 2.0f);
    // Automatic cab is switched on first, so that finding it off after the presses shows that
    // choosing a level by hand ends it.
    automate("cabauto", 1.0f);
    automate("autolevel", 0.0f);
    e().openScreenPage(3);

    enterOn(3);
    EXPECT_EQ(label(3), "PROCESS: STEREO");
    // The choice wraps from 2 to 0.
    EXPECT_EQ(std::lround(e().parameterValue("stereo")), 0);

    // Holds the label before any press and after each of five, so six entries cover the five-step
    // cycle and its return to the start.
    std::vector<std::string> cab { label(7) };
    for (int i = 0; i < 5; ++i)
    {
        enterOn(7);
        cab.push_back(label(7));
    }
    EXPECT_EQ(cab, (std::vector<std::string> { "CAB: 100 %", "CAB: 75 %", "CAB: 50 %", "CAB: 25 %", "CAB: OFF", "CAB: 100 %" }));
    EXPECT_LT(e().parameterValue("cabauto"), 0.5f);

    enterOn(0);
    EXPECT_EQ(flash(), "AUTO LEVEL ON");
    EXPECT_EQ(label(0), "AUTO LEVEL: ON");
    enterOn(0);
    EXPECT_EQ(flash(), "AUTO OFF: TRIM WITH OUT");

    std::vector<std::string> collide { label(101) };
    for (int i = 0; i < 3; ++i)
    {
        enterOn(101);
        collide.push_back(label(101));
        EXPECT_EQ(page().selectedRow, rowOf(101)) << "the highlight stays on its setting";
    }
    // Three presses come back to the start, and the pairwise checks below show that the three
    // states in between all differ.
    EXPECT_EQ(collide.front(), collide.back());
    EXPECT_NE(collide[1], collide[0]);
    EXPECT_NE(collide[2], collide[1]);
    EXPECT_NE(collide[2], collide[0]);

    const float friction = e().parameterValue("friction");
    enterOn(9);
    // The starting value is not assumed, just the step: 0 to 1, 1 to 2, 2 to 0.
    EXPECT_EQ(std::lround(e().parameterValue("friction")), (std::lround(friction) + 1) % 3);
    const float limit = e().parameterValue("limit");
    enterOn(8);
    EXPECT_NE(e().parameterValue("limit") >= 0.5f, limit >= 0.5f);

    // With the CAB row there are 12 rows, so 1 is the furthest scroll position and can be told
    // apart from a reset to 0.
    page().scrollRow = 1;
    enterOn(4);
    EXPECT_EQ(page().scrollRow, 1) << "an activation does not scroll to the top";

    enterOn(12);
    EXPECT_EQ(e().screenPageId(), 0) << "TUTORIAL closes the page";
}

TEST_F(Pages, TheHighlightStaysOnItsSettingWhenTheCabRowComesAndGoes)
{
    automate("source", 0.0f);
    automate("stereo", 0.0f);
    e().openScreenPage(3);
    page().selectedRow = rowOf(3);
    ASSERT_EQ(page().selectedRow, 2);
    automate("source", 11.0f); // host automation adds the CAB row above PROCESS
    e().buildTypePage();
    EXPECT_EQ(page().selectedRow, 3);
    const float cab = e().parameterValue("cab");
    // Row 2 is now CAB. Had the highlight kept its row number instead of its item, this Enter
    // would change the cab level.
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(std::lround(e().parameterValue("stereo")), 1) << "Enter changes what the user picked";
    EXPECT_EQ(e().parameterValue("cab"), cab);
    automate("source", 0.0f);
    e().buildTypePage();
    EXPECT_EQ(e().rowValues[static_cast<std::size_t>(page().selectedRow)], 3);
}

TEST_F(Pages, TheSchemeCycleIsStoredAndRecoloursThePopupLook)
{
    editor.reset(); // it would save its own settings over the file when it goes
    // Written while no editor exists and before the new one is built, because the editor takes its
    // scheme from this file when it opens.
    rig.writeSettings(EditorRig::settingsXml("", "7"));
    openEditor();
    ASSERT_EQ(e().schemeIndex, 7);
    e().openScreenPage(3);
    std::vector<int> schemes;
    for (int i = 0; i < 6; ++i)
    {
        enterOn(4);
        schemes.push_back(e().schemeIndex);
        // Checked after each press, so the choice must be stored at once. The fallback of -1
        // cannot match any scheme index.
        EXPECT_EQ(e().settings->getIntValue("screenScheme", -1), e().schemeIndex);
        // A fresh look with the same scheme serves as the reference, so the test does not repeat
        // colour values.
        vantle::PhosphorLnf look;
        look.applyScheme(vantle::screenScheme(e().schemeIndex));
        for (int id : { juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId })
            EXPECT_EQ(e().phosphorLnf->findColour(id), look.findColour(id)) << "scheme " << e().schemeIndex;
        EXPECT_EQ(label(4), "SCREEN: " + juce::String(vantle::screenScheme(e().schemeIndex).name).toUpperCase().toStdString());
    }
    // The cycle runs through indices 0 to 4. The stored 7 lies outside it and joins at 3, as (7 +
    // 1) % 5 gives.
    EXPECT_EQ(schemes, (std::vector<int> { 3, 4, 0, 1, 2, 3 }));
}

TEST_F(Pages, TwoHundredMissionsOfLongNamesListAndScroll)
{
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(rig.machine.saveMission("LONG MISSION NAME NUMBER " + juce::String(i).paddedLeft('0', 3) + " ABCD"));
    e().openScreenPage(2);
    // NEW MISSION, 15 built-ins, the heading, 200 user missions and SAVE MISSION add up to 218.
    ASSERT_EQ(page().rows.size(), 218u);
    // The last user mission has index 15 + 199 = 214 and sits two rows further down, after NEW
    // MISSION and the heading.
    EXPECT_EQ(page().rows[216], rig.machine.listMissions()[214].label.toStdString()) << "the host's display label";
    EXPECT_EQ(page().selectedRow, page().currentRow) << "the last one saved is current";
    // Row 216 would ask for scroll position 211, but 218 rows with 11 visible stop at 207.
    EXPECT_EQ(page().scrollRow, std::max(0, std::min(page().maxScroll(), page().selectedRow - 5)));
    const vantle::ScrollBarGeometry bar = page().scrollBarGeometry();
    // Both ends of the thumb are inclusive, hence the + 1. The track from 35 to 154 is 120 long,
    // and 120 * 11 / 218 is about 6.
    EXPECT_EQ(bar.thumbBottom - bar.thumbTop + 1, 6);
    EXPECT_GE(bar.thumbTop, 35);
    EXPECT_LE(bar.thumbBottom, 154);

    page().selectedRow = 217;
    key(juce::KeyPress::downKey);
    EXPECT_EQ(page().selectedRow, 0) << "from SAVE MISSION down wraps to NEW MISSION";
    EXPECT_EQ(page().scrollRow, 0);
    key(juce::KeyPress::upKey);
    // Up from row 0 wraps to row 217, which brings the view to its end, with the thumb on the last
    // line of the track.
    EXPECT_EQ(page().scrollRow, 207);
    EXPECT_EQ(page().scrollBarGeometry().thumbBottom, 154);
    e().pageWheel(1.0, 60.0);
    // One wheel step of 1.0 moves the view up ten rows, from 207 to 197.
    EXPECT_EQ(page().scrollRow, 197);
}
