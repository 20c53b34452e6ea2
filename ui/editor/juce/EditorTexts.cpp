// The small texts and states the editor's poll, header and face readouts show: the undo buttons
// and their hints, the type name, the follow switch, the drive readout and the mission title.
#include "editor/juce/MachineEditor.h"

#include "MachineUndo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vantle {

// Turns host and editor state into the short strings and flags the screen shows. undoStatusText
// gets its answers from undoHistoryState and writes them into a ScreenState, giving way to an open
// page or a bright status line. The remaining functions read parameters and host names afresh at
// each call and store nothing.
bool MachineEditor::undoHistoryState(bool& canUndo, bool& canRedo, juce::String& undoLabel, juce::String& redoLabel)
{
    const MachineUndo& u = host->getUndo();
    const int index = u.getIndex();
    // A pending change can be undone even at index 0, and it blocks redo. With nothing pending,
    // index 1 of 3 entries allows redo and names entry 2.
    canUndo = index > 0 || u.isPending();
    canRedo = !u.isPending() && index + 1 < u.getNumEntries();
    undoLabel = u.getUndoLabel();
    redoLabel = canRedo ? u.getEntryLabel(index + 1) : juce::String();
    return true;
}

void MachineEditor::undoStatusText(ScreenState& state)
{
    if (state.page.isOpen)
        return;
    bool canUndo = false, canRedo = false;
    juce::String undoLabel, redoLabel;
    if (!undoHistoryState(canUndo, canRedo, undoLabel, redoLabel))
        return;
    state.undoAvailable = true;
    state.canUndo = canUndo;
    state.canRedo = canRedo;
    // The deadline is in steady milliseconds, so setPressedChrome must be given a time from the
    // same clock.
    state.pressedChromeCode = environment.steadyMs() < pressedChromeUntil ? pressedChromeCode : 0;
    // The button flags are already set by now; a bright message only keeps its text from being
    // replaced by a hint.
    if (state.statusBright)
        return;
    if (state.hoverChromeCode == 3)
        state.statusText = canUndo ? ("UNDO: " + undoLabel).toStdString() : std::string("NOTHING TO UNDO");
    else if (state.hoverChromeCode == 4)
        state.statusText = canRedo ? ("REDO: " + redoLabel).toStdString() : std::string("NOTHING TO REDO");
    else
        return;
    state.statusDim = true;
}

std::string MachineEditor::typeNameText()
{
    const int type = static_cast<int>(std::lround(parameterValue("source")));
    const char* found = host->getTypeName(type);
    std::string name = found != nullptr ? found : "";
    if (!faceFlags[2])
        return name;
    std::size_t longest = name.size();
    for (int i = 0, n = host->getTypeMenuSize(); i < n; ++i)
        if (const char* other = host->getTypeName(host->getTypeAtMenuPosition(i)))
            longest = std::max(longest, std::strlen(other));
    // The name is centred in the width of the longest one, so the readout keeps its width: 4
    // characters in 9 get 2 spaces before and 3 after. Since longest starts at the name's own
    // size, the subtraction cannot go below zero.
    const std::size_t before = (longest - name.size()) / 2;
    return std::string(before, ' ') + name + std::string(longest - name.size() - before, ' ');
}

bool MachineEditor::isFollowOn()
{
    const char* id = host->getFollowParameterId();
    if (id == nullptr || findHostParameter(id) == nullptr)
        return false;
    return parameterValue(id) >= 0.5f;
}

float MachineEditor::mainWheelValue()
{
    // The default drive is read in its own units, another one as the normalised 0..1 value.
    // mainWheelText relies on this split for its two formats.
    if (isDefaultDriveId())
        return parameterValue(juce::String(driveId));
    const juce::RangedAudioParameter* p = findHostParameter(juce::String(driveId));
    return p != nullptr ? p->getValue() : 0.0f;
}

juce::String MachineEditor::mainWheelText(float value)
{
    juce::String own;
    if (host->formatDriveValue(value, own))
        return own;
    const char* label = host->getMachineInfo().mainKnobLabel;
    char number[48];
    // A default drive of 3 prints "+3.0DB", and another drive at 0.5 prints "50%".
    if (isDefaultDriveId())
        std::snprintf(number, sizeof(number), "%s%.1fDB", value >= 0.0f ? "+" : "", static_cast<double>(value));
    else
        std::snprintf(number, sizeof(number), "%ld%%", std::lround(static_cast<double>(value) * 100.0));
    return juce::String(juce::CharPointer_UTF8(label != nullptr ? label : "")) + " " + juce::String(number);
}

std::string MachineEditor::missionTitle()
{
    const juce::String name = host->getMissionName();
    if (name.isEmpty())
        return "NEW";
    return (host->isMissionModified() ? name + "*" : name).toStdString();
}

} // namespace vantle
