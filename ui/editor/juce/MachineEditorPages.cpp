// The editor's screen pages: opening, building from the host, keys, pointer, the mission actions
// behind MISSION SELECT, SAVE MISSION and REPLACE, and the SETUP page's items. Missions are read
// and written only through the host, whose name guard keeps every file inside the missions folder.
#include "editor/juce/MachineEditor.h"

#include "screen/ScreenScheme.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vantle {
namespace {

// Page ids held in pageId, where 0 means that no page is open. The frame timer compares pageId
// with the plain numbers 1 and 3 to rebuild TYPE SELECT and SETUP on each tick, so renumbering
// these pages means changing that test too.
constexpr int kTypeSelect = 1, kMissionSelect = 2, kSetup = 3, kSaveMission = 4, kReplace = 5;

// MISSION SELECT's row values besides mission indices.
constexpr std::int32_t kNewMission = -2, kYourMissions = -3, kSaveMissionRow = -4;

int nearestInt(float v)
{
    return static_cast<int>(std::lround(v));
}

const char* onOff(bool on)
{
    return on ? "ON" : "OFF";
}

// The entry of list that is the one listed before: the same file for a user mission, the same
// name for a built-in one; −1 when it is gone.
int sameMission(const std::vector<MissionEntry>& list, const MissionEntry& wanted)
{
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        const MissionEntry& e = list[i];
        // Comparing isUser first keeps a user mission from matching a built-in one that has the
        // same name.
        if (e.isUser == wanted.isUser && (wanted.isUser ? e.path == wanted.path : e.name == wanted.name))
            return static_cast<int>(i);
    }
    return -1;
}

// Removes the last character of UTF-8 text (a stored name may hold any character).
void removeLastCharacter(std::string& text)
{
    // Bytes of the form 10xxxxxx continue a character, so they go first and the lead byte after
    // them. For "é", stored as C3 A9, the loop drops A9 and stops at C3, which the last pop
    // removes. Empty text stays empty.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// Appends one entry to each of the three lists, which must stay the same length: a row's index
// finds its text, its divider flag and the value that activatePageRow acts on.
void addRow(ScreenPage& page, std::vector<std::int32_t>& values, std::string text, std::int32_t value)
{
    page.rows.push_back(std::move(text));
    page.dividerAfter.push_back(0);
    values.push_back(value);
}

} // namespace

// Replaces any page already open. The id is set before the build, which chooses its rows by it,
// and the opening selection comes after the build because it needs those rows. The page state is
// made anew here, so a caller that fills in typedName must do so after this call, while
// pendingName must be set before REPLACE is opened, whose title reads it.
void MachineEditor::openScreenPage(int id)
{
    pageId = id;
    screenPage = ScreenPage {};
    screenPage.isOpen = true;
    screenPage.selectedRow = -1;
    pagePointer.mode = 0;
    pagePointer.wheelRemainder = 0.0;
    buildTypePage();
    selectOnOpening(screenPage);
    screen.pointerOverField = false;
    wake();
}

// Clears the rows and their values but leaves pageMissions and pendingName alone: activatePageRow
// still looks up the chosen mission after closing, and saveTypedMission clears the pending name
// itself.
void MachineEditor::closeScreenPage()
{
    pagePointer.mode = 0;
    hoverText.clear();
    pageId = 0;
    screenPage = ScreenPage {};
    rowValues.clear();
    screen.repaint();
}

// Rebuilds whichever page is open, not only TYPE SELECT. It can run on every frame, so it refills
// the rows and keeps the rest of the page state, such as the scroll position and the typed name.
void MachineEditor::buildTypePage()
{
    if (pageId == 0)
        return;
    // The highlight follows its item, not its index: a rebuild may add or remove rows above it
    // (the cab row comes and goes with the type), and Enter must change what the user picked.
    const int oldRow = screenPage.selectedRow;
    const bool hadItem = oldRow >= 0 && static_cast<std::size_t>(oldRow) < rowValues.size();
    // INT_MIN is only a filler for the case without a selected row; keptSelection is not called
    // then.
    const std::int32_t oldValue = hadItem ? rowValues[static_cast<std::size_t>(oldRow)] : INT_MIN;

    screenPage.rows.clear();
    screenPage.dividerAfter.clear();
    rowValues.clear();
    screenPage.currentRow = -1;

    if (pageId == kTypeSelect)
    {
        screenPage.title = "TYPE SELECT";
        screenPage.footer = "ENTER: PICK  ESC: BACK";
        const int current = nearestInt(parameterValue("source"));
        const int n = host->getTypeMenuSize();
        for (int p = 0; p < n; ++p)
        {
            const int t = host->getTypeAtMenuPosition(p);
            // A heading goes in ahead of its type, and currentRow is taken from the row count only
            // afterwards, so the mark lands on the type and not on its heading. Headings carry -1,
            // which is no type, and activatePageRow relies on isSeparator to turn them away before
            // the value is written to "source".
            if (const char* heading = host->getTypeMenuHeading(t); heading != nullptr && *heading != '\0')
                addRow(screenPage, rowValues, headingRowText(heading), -1);
            const char* name = host->getTypeName(t);
            const char* blurb = host->getTypeBlurb(t);
            if (t == current)
                screenPage.currentRow = static_cast<int>(screenPage.rows.size());
            addRow(screenPage, rowValues, typeRowText(name != nullptr ? name : "", blurb != nullptr ? blurb : ""), t);
        }
    }
    else
        buildMenuPage();

    // The selection is restored only once all the rows exist, since the old value has to be looked
    // for among the new ones.
    if (hadItem)
        screenPage.selectedRow = keptSelection(screenPage, rowValues, oldRow, oldValue);
    // The rebuilt list may be shorter than the one the scroll position was set for.
    clampPageScroll(screenPage);
}

// Fills the pages other than TYPE SELECT. It appends without clearing, so it depends on
// buildTypePage having emptied the rows, dividers and values just before.
void MachineEditor::buildMenuPage()
{
    switch (pageId)
    {
        case kMissionSelect:
        {
            screenPage.title = "MISSION SELECT";
            screenPage.footer = "ENTER: GO  ESC: BACK";
            // The mission rows' values are indices into this copy of the list, so the list and the
            // rows must be replaced together.
            pageMissions = host->listMissions();
            const int current = host->getCurrentMissionIndex();
            addRow(screenPage, rowValues, "NEW MISSION", kNewMission);
            bool headed = false;
            for (std::size_t i = 0; i < pageMissions.size(); ++i)
            {
                // The heading is added once, before the first user mission, which relies on the
                // host listing built-in missions first. With two built-in missions and one user
                // mission, the rows are NEW MISSION 0, the built-in ones 1 and 2, the heading 3,
                // the user mission 4 and SAVE MISSION 5; a current index of 2 therefore marks row
                // 4.
                if (pageMissions[i].isUser && !headed)
                {
                    addRow(screenPage, rowValues, "- YOUR MISSIONS -", kYourMissions);
                    headed = true;
                }
                if (static_cast<int>(i) == current)
                    screenPage.currentRow = static_cast<int>(screenPage.rows.size());
                addRow(screenPage, rowValues, pageMissions[i].label.toStdString(), static_cast<std::int32_t>(i));
            }
            addRow(screenPage, rowValues, "SAVE MISSION", kSaveMissionRow);
            // With no current mission and no name, the mark goes to row 0, NEW MISSION.
            if (current < 0 && host->getMissionName().isEmpty())
                screenPage.currentRow = 0;
            break;
        }
        case kSetup:
        {
            screenPage.title = "SETUP";
            screenPage.footer = "ENTER: CHANGE  ESC: BACK";
            // One bit for each fixed item, with code 3 setting 0x8, so these codes must stay below
            // 32. The machine's own switches are not in the mask; they come from the switch order
            // passed along with it.
            std::uint32_t present = 0;
            for (int code = 0; code <= setupitem::tutorial; ++code)
                if (setupItemPresent(code))
                    present |= 1u << code;
            std::vector<std::int32_t> codes;
            setupItemCodes(present, host->getSwitchOrder(), codes, screenPage.dividerAfter);
            for (std::int32_t code : codes)
            {
                // Rows are pushed directly instead of through addRow because setupItemCodes has
                // been handed dividerAfter to fill; addRow would append further entries to it.
                screenPage.rows.push_back(setupItemLabel(code));
                rowValues.push_back(code);
            }
            break;
        }
        case kSaveMission:
            screenPage.title = "SAVE MISSION";
            screenPage.footer = "TYPE A NAME";
            // This page has no rows, so activating a row on it does nothing; its input goes to
            // typedName through nameEntryKey.
            screenPage.textEntry = true;
            break;
        case kReplace:
            screenPage.title = "REPLACE " + pendingName + "?";
            screenPage.footer = "ENTER: YES  ESC: NO";
            addRow(screenPage, rowValues, "YES", 1);
            addRow(screenPage, rowValues, "NO", 0);
            break;
        default:
            break;
    }
}

void MachineEditor::moveSelection(int direction)
{
    movePageSelection(screenPage, direction);
}

void MachineEditor::scrollScreenPage(int deltaRows)
{
    scrollPage(screenPage, deltaRows);
}

// Carries out a row's action for both Enter and a pointer release. A row of -1, meaning nothing is
// selected, is ignored like any other row out of range.
void MachineEditor::activatePageRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rowValues.size() || screenPage.isSeparator(row))
        return;
    // Copied out before acting, because closing or reopening a page clears or refills rowValues.
    const std::int32_t value = rowValues[static_cast<std::size_t>(row)];
    switch (pageId)
    {
        case kTypeSelect:
            setParameterValue("source", static_cast<float>(value));
            closeScreenPage();
            break;
        case kMissionSelect:
            if (value == kSaveMissionRow)
            {
                const juce::String stored = host->getMissionFileOrName();
                const bool modified = host->isMissionModified();
                openScreenPage(kSaveMission);
                // The name field starts with the stored name only when the mission is unmodified;
                // otherwise it starts empty. It is set after the page opens, since opening resets
                // typedName.
                if (!modified && stored.isNotEmpty())
                    screenPage.typedName = stored.toStdString();
            }
            else if (value == kNewMission)
            {
                closeScreenPage();
                host->getProcessor().setCurrentProgram(0);
                screen.flashMessage("NEW MISSION");
            }
            else if (value >= 0)
            {
                // The page's list may be stale (another instance or a file manager may have added
                // or removed a file since): open the same mission in a fresh list, never another.
                closeScreenPage();
                const int index = static_cast<std::size_t>(value) < pageMissions.size()
                                      ? sameMission(host->listMissions(), pageMissions[static_cast<std::size_t>(value)])
                                      : -1;
                if (index < 0)
                    screen.flashMessage("COULD NOT LOAD");
                else
                    openMissionAt(index);
            }
            break;
        case kSetup:
            applySetupItem(value);
            // SETUP stays open after a change and is rebuilt at once to show the new label. The
            // tutorial item closes the page, hence the second look at pageId.
            if (pageId == kSetup)
                buildTypePage();
            break;
        case kReplace:
            if (value == 1)
                saveTypedMission();
            else
                backToNameEntry();
            break;
        default:
            break;
    }
}

// Returns true when the key was used. The editor's keyPressed returns this result directly while a
// page is open, so a key refused here does not go on to undo or to the scene.
bool MachineEditor::pageKeyPressed(const juce::KeyPress& key)
{
    if (pageId == 0)
        return false;
    // Name entry comes before the modifier test, which would otherwise reject capitals typed with
    // Shift.
    if (pageId == kSaveMission && nameEntryKey(key))
        return true;
    const juce::ModifierKeys mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        if (pageId == kSaveMission)
            openScreenPage(kMissionSelect);
        else if (pageId == kReplace)
            backToNameEntry();
        else
            closeScreenPage();
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        moveSelection(code == juce::KeyPress::upKey ? -1 : +1);
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        activatePageRow(screenPage.selectedRow);
        return true;
    }
    if ((code == juce::KeyPress::pageUpKey || code == juce::KeyPress::pageDownKey) && pageId != kReplace)
    {
        scrollScreenPage(code == juce::KeyPress::pageUpKey ? -ScreenPage::kVisibleRows : ScreenPage::kVisibleRows);
        return true;
    }
    return false;
}

// Handles the editing keys only without modifiers, then offers the key's character to the name. A
// false result lets pageKeyPressed try the key as a page key.
bool MachineEditor::nameEntryKey(const juce::KeyPress& key)
{
    const juce::ModifierKeys mods = key.getModifiers();
    const int code = key.getKeyCode();
    if (!mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
    {
        if (code == juce::KeyPress::escapeKey)
        {
            openScreenPage(kMissionSelect);
            return true;
        }
        if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        {
            removeLastCharacter(screenPage.typedName);
            return true;
        }
        if (code == juce::KeyPress::returnKey)
        {
            const juce::String typed = juce::String::fromUTF8(screenPage.typedName.c_str()).trim();
            // A blank name leaves the page open, and the key still counts as used.
            if (typed.isEmpty())
                return true;
            // The name is made legal and shortened before the search for an existing mission, so
            // the comparison uses the name that would be saved: typing "A/B" becomes "AB" and
            // finds a user mission called "AB".
            const juce::String legal = juce::File::createLegalFileName(typed).substring(0, static_cast<int>(kMissionNameLength));
            pendingName = legal.toStdString();
            for (const MissionEntry& e : host->listMissions())
                if (e.isUser && e.name.equalsIgnoreCase(legal))
                {
                    // The existing spelling wins: typing "lead" when "Lead" exists asks to replace
                    // "Lead" and saves under that name. Built-in missions are not considered.
                    pendingName = e.name.toStdString();
                    openScreenPage(kReplace);
                    return true;
                }
            saveTypedMission();
            return true;
        }
    }
    const juce::juce_wchar c = key.getTextCharacter();
    if (c <= 0)
        return false;
    return typeNameCharacter(screenPage.typedName, static_cast<char32_t>(c)) != NameCharacter::notAName;
}

// Saves under pendingName, reached from name entry when the name is new or from YES on REPLACE.
// The page closes whether or not the save succeeds, and the flash tells which.
void MachineEditor::saveTypedMission()
{
    const bool ok = host->saveMission(juce::String::fromUTF8(pendingName.c_str()));
    closeScreenPage();
    screen.flashMessage(ok ? "MISSION SAVED" : "COULD NOT SAVE");
    pendingName.clear();
}

// Returns from REPLACE with the name in question filled in. This is the legal or existing
// spelling, which may differ from what was typed.
void MachineEditor::backToNameEntry()
{
    const std::string name = pendingName;
    openScreenPage(kSaveMission);
    screenPage.typedName = name;
    pendingName.clear();
}

// A press that pressPage does not accept closes the page. During name entry presses are ignored,
// so a stray click cannot lose the typed name.
void MachineEditor::pagePointerDown(double x, double y)
{
    if (pageId == 0 || screenPage.textEntry)
        return;
    if (!pressPage(screenPage, pagePointer, x, y))
        closeScreenPage();
}

void MachineEditor::pagePointerDrag(double y)
{
    dragPage(screenPage, pagePointer, y);
}

void MachineEditor::pagePointerUp()
{
    // The press is finished before the row is activated, because the action may close this page or
    // open another.
    const int row = releasePage(screenPage, pagePointer);
    if (row >= 0)
        activatePageRow(row);
}

void MachineEditor::hoverPageRow(double y)
{
    hoverPage(screenPage, pagePointer, y);
}

void MachineEditor::pageWheel(double deltaY, double y)
{
    if (screenPage.textEntry)
        return;
    wheelPage(screenPage, pagePointer, deltaY, y);
}

// --- SETUP -----------------------------------------------------------------------------------

bool MachineEditor::setupItemPresent(int code)
{
    switch (code)
    {
        case setupitem::autoLevel: return host->hasAutoLevel();
        case setupitem::oversample: return findHostParameter("oversample") != nullptr;
        case setupitem::process: return findHostParameter("stereo") != nullptr;
        case setupitem::screen:
        case setupitem::limit: return true;
        case setupitem::cab: return host->typeHasCab(nearestInt(parameterValue("source")));
        case setupitem::friction: return findHostParameter("friction") != nullptr;
        case setupitem::hitGrit: return findHostParameter("hitgrit") != nullptr;
        // Offered only while something moves and the scene has no motion controls of its own, so
        // this row can vanish while SETUP is open.
        case setupitem::freezeAll: return scene != nullptr && scene->isAnythingMoving() && !scene->hasMotionControls();
        case setupitem::tutorial: return !demo->scriptIsEmpty() || !host->getTutorialSteps().empty();
        default: break;
    }
    if (code < setupitem::switchBase)
        return false;
    // A code from switchBase up stands for switch number code minus switchBase, and counts as
    // present only if the host lists that number.
    const std::vector<std::int32_t> order = host->getSwitchOrder();
    return std::find(order.begin(), order.end(), code - setupitem::switchBase) != order.end();
}

std::string MachineEditor::cabItemLabel()
{
    return cabLabelText(parameterValue("cabauto") >= 0.5f, parameterValue("cab"));
}

// The on/off labels use the same 0.5 threshold as the toggle in applySetupItem, so a label and the
// change it triggers agree on the current state.
std::string MachineEditor::setupItemLabel(int code)
{
    static constexpr const char* kProcess[] { "STEREO", "MID ONLY", "SIDE ONLY" };
    static constexpr const char* kFriction[] { "STICKY", "FLOATY", "FOREVER" };
    switch (code)
    {
        case setupitem::autoLevel: return std::string("AUTO LEVEL: ") + onOff(parameterValue("autolevel") >= 0.5f);
        case setupitem::oversample:
        {
            const juce::RangedAudioParameter* p = findHostParameter("oversample");
            return "OVERSAMPLE: " + (p != nullptr ? p->getCurrentValueAsText().toUpperCase().toStdString() : std::string());
        }
        // The clamp keeps the index within the three names whatever the parameter holds.
        case setupitem::process: return std::string("PROCESS: ") + kProcess[std::clamp(nearestInt(parameterValue("stereo")), 0, 2)];
        case setupitem::screen: return "SCREEN: " + juce::String(screenScheme(schemeIndex).name).toUpperCase().toStdString();
        case setupitem::cab: return cabItemLabel();
        case setupitem::limit: return std::string("LIMIT: ") + onOff(parameterValue("limit") >= 0.5f);
        case setupitem::friction: return std::string("FRICTION: ") + kFriction[std::clamp(nearestInt(parameterValue("friction")), 0, 2)];
        case setupitem::hitGrit: return std::string("HIT GRIT: ") + onOff(parameterValue("hitgrit") >= 0.5f);
        case setupitem::freezeAll: return "FREEZE ALL";
        case setupitem::tutorial: return "TUTORIAL";
        default: break;
    }
    return code >= setupitem::switchBase ? host->getSwitchText(code - setupitem::switchBase).toStdString() : std::string();
}

void MachineEditor::applySetupItem(int code)
{
    // Returns the new state, which the auto level message uses to choose its text.
    auto toggle = [this](const char* id) {
        const bool wasOn = parameterValue(id) >= 0.5f;
        setParameterValue(id, wasOn ? 0.0f : 1.0f);
        return !wasOn;
    };
    // Moves to the next choice and wraps after the last: with a count of 3, value 2 becomes (2 +
    // 1) % 3 = 0. The count must not be zero.
    auto step = [this](const char* id, int count) {
        setParameterValue(id, static_cast<float>((nearestInt(parameterValue(id)) + 1) % count));
    };
    switch (code)
    {
        case setupitem::autoLevel:
            screen.flashMessage(toggle("autolevel") ? "AUTO LEVEL ON" : "AUTO OFF: TRIM WITH OUT");
            return;
        case setupitem::oversample:
        {
            const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(findHostParameter("oversample"));
            // The minimum of 1 keeps an empty choice list from causing a division by zero; a
            // parameter that is not a choice is stepped as two states.
            step("oversample", choice != nullptr ? std::max(choice->choices.size(), 1) : 2);
            return;
        }
        case setupitem::process: step("stereo", 3); return;
        case setupitem::screen: setScreenScheme(nextScreenScheme(schemeIndex, host->getMachineInfo().defaultScheme)); return;
        case setupitem::cab: cycleCab(); return;
        case setupitem::limit: toggle("limit"); return;
        case setupitem::friction: step("friction", 3); return;
        case setupitem::hitGrit: toggle("hitgrit"); return;
        case setupitem::freezeAll:
            if (scene != nullptr)
                scene->freezeAll();
            return;
        case setupitem::tutorial:
            // The page must close first, since the tutorial receives keys only while no page is
            // open. A demo script takes precedence over the tutorial's own steps.
            closeScreenPage();
            if (!demo->scriptIsEmpty())
                demo->requestStart(true);
            else
                tutorial->start();
            return;
        default: break;
    }
    if (code >= setupitem::switchBase)
        host->toggleSwitch(code - setupitem::switchBase);
}

// The first step out of automatic mode sets a fixed 75; later steps go from the current amount to
// the one nextCabAmount gives. Nothing here turns automatic mode back on.
void MachineEditor::cycleCab()
{
    if (parameterValue("cabauto") >= 0.5f)
    {
        setParameterValue("cabauto", 0.0f);
        setParameterValue("cab", 75.0f);
        return;
    }
    setParameterValue("cab", static_cast<float>(nextCabAmount(parameterValue("cab"))));
}

void MachineEditor::setScreenScheme(int index)
{
    // Clamped before it is stored, so both the saved setting and the scheme lookup get an index
    // within the list.
    schemeIndex = std::clamp(index, 0, kScreenSchemeCount - 1);
    settings->setValue("screenScheme", schemeIndex);
    applyScreenScheme();
}

} // namespace vantle
