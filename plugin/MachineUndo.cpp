// The undo history's recording cycle (arm, touch, commit after the quiet time), its step labels
// and its restores through the processor's state reader with recording held.
#include "MachineUndo.h"

namespace vantle {

namespace {

/// The label of a target parameter by the text after the id's first "_".
juce::String targetLabel (const juce::String& suffix, const juce::String& targetWord)
{
    if (suffix == "source")
        return targetWord + " TYPE";
    if (suffix == "eq")
        return targetWord + " EQ";
    if (suffix == "movedepth")
        return "DEPTH";
    if (suffix == "moverate" || suffix == "movenote")
        return "RATE";
    if (suffix == "movesync")
        return "SYNC";
    // A suffix without a label of its own gives the bare target word, so such parameters of a
    // target share one step name.
    return targetWord;
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) noexcept
{
    // Two empty blocks are equal without calling memcmp, which must not be given null pointers
    // even for size 0.
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

} // namespace

MachineUndo::MachineUndo (juce::AudioProcessor& p, const juce::String& word)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }), processor (p), targetWord (word)
{
    processor.addListener (this);
}

MachineUndo::~MachineUndo()
{
    stopTimer();
    processor.removeListener (this);
}

void MachineUndo::setClock (Clock newClock)
{
    clock = std::move (newClock);
}

bool MachineUndo::onRecordingThread() noexcept
{
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager there is no message thread to compare with, so any calling thread
    // may record.
    return messages == nullptr || messages->isThisTheMessageThread();
}

bool MachineUndo::recordingAllowed() const noexcept
{
    return suppression <= 0 && onRecordingThread();
}

juce::MemoryBlock MachineUndo::captureState()
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

void MachineUndo::touch()
{
    // Quiet is measured from this time and not from the timer's start, so a running timer needs no
    // restart. After a change at 1000 ms, a check at 1290 finds 290 ms and waits; the next at 1340
    // finds 340 and commits.
    lastChange = clock();
    if (!isTimerRunning())
        startTimer (kTimerMs);
}

void MachineUndo::arm()
{
    base = captureState();
    // The very first step needs an entry to go back to, so the state before it becomes entry 0,
    // without a label.
    if (entries.empty())
    {
        entries.push_back ({ base, {} });
        index = 0;
    }
    else
    {
        // Changes made outside the history (a state the host loaded, automation) belong to the
        // current entry.
        entries[static_cast<std::size_t> (index)].bytes = base;
    }
    pending = true;
    labelFixed = false;
    label = {};
    // The count starts afresh with each step; a gesture still open from an earlier step is not
    // carried over.
    openGestures = 0;
}

void MachineUndo::commit()
{
    if (!pending)
        return;
    pending = false;
    stopTimer();
    auto snapshot = captureState();
    // Returning before the erase means that a step which changed nothing leaves the entries for
    // redo in place.
    if (sameBytes (snapshot, base))
        return;
    // With four entries and index 1, entries 2 and 3 are dropped and the snapshot becomes entry 2,
    // the new current one.
    entries.erase (entries.begin() + index + 1, entries.end());
    entries.push_back ({ std::move (snapshot), label });
    ++index;
    // Removing the oldest entry shifts the others down, so the index moves along: 52 entries at
    // index 51 become 51 at index 50.
    while (static_cast<int> (entries.size()) > kMaxEntries)
    {
        entries.erase (entries.begin());
        --index;
    }
}

void MachineUndo::beginNamedStep (const juce::String& stepLabel)
{
    if (!recordingAllowed())
        return;
    // A step already pending keeps its base and is only renamed, so its earlier changes are undone
    // together with the named ones.
    if (!pending)
        arm();
    label = stepLabel;
    labelFixed = true;
    touch();
}

juce::String MachineUndo::labelForParameter (int parameterIndex) const
{
    // Both an index outside the parameter list and a parameter without an id end as null here.
    const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (processor.getParameters()[parameterIndex]);
    if (parameter == nullptr)
        return "CHANGE";
    const auto& id = parameter->paramID;
    // For example, "z2_movenote" passes "movenote" on and is labelled "RATE".
    if (id.length() >= 2 && id[0] == 'z' && juce::CharacterFunctions::isDigit (id[1]) && id.containsChar ('_'))
        return targetLabel (id.fromFirstOccurrenceOf ("_", false, false), targetWord);
    if (id == "source")
        return "TYPE";
    if (id == "output")
        return "OUT";
    if (id == "bypass")
        return "POWER";
    if (id == "stereo")
        return "PROCESS";
    if (id == "cabauto")
        return "CAB";
    if (id == "motionpause")
        return "PAUSE";
    return parameter->getName (32).toUpperCase();
}

void MachineUndo::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // Gestures can begin on any thread (host automation runs on the audio thread): the thread
    // test comes first, so that no other thread touches the history.
    if (!recordingAllowed())
        return;
    if (!pending)
        arm();
    // The first gesture names the step; gestures that join it before the commit keep that name.
    if (!labelFixed && label.isEmpty())
        label = labelForParameter (parameterIndex);
    ++openGestures;
    touch();
}

void MachineUndo::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    if (!recordingAllowed() || !pending)
        return;
    // A gesture may end in a later step than it began in, after the count was reset. Going below 0
    // would let the next open gesture bring the count to 0 and the step commit in the middle of
    // it.
    openGestures = std::max (openGestures - 1, 0);
    touch();
}

void MachineUndo::timerStep()
{
    // An open gesture holds the step however long it rests; its end calls touch, so the full quiet
    // time follows.
    if (pending && openGestures == 0 && clock() - lastChange >= kQuietMs)
        commit();
}

juce::String MachineUndo::getUndoLabel() const
{
    if (pending)
        return label;
    if (index >= 1)
        return entries[static_cast<std::size_t> (index)].label;
    return {};
}

void MachineUndo::restoreEntry()
{
    // The restore's own parameter changes record nothing, also when it ends by an exception.
    struct Held
    {
        explicit Held (int& s) : count (s) { ++count; }
        ~Held() { --count; }
        int& count;
    } held (suppression);
    const auto& bytes = entries[static_cast<std::size_t> (index)].bytes;
    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
}

juce::String MachineUndo::undo()
{
    // Turns an unfinished edit into an entry first, so that this undo takes back that edit and not
    // the one before it.
    commit();
    if (index <= 0)
        return {};
    // The label belongs to the entry being left, so it is read before the index moves; redo reads
    // it after moving, from the entry it enters.
    const auto undone = entries[static_cast<std::size_t> (index)].label;
    --index;
    restoreEntry();
    return undone.isEmpty() ? juce::String ("CHANGE") : undone;
}

juce::String MachineUndo::redo()
{
    // If this records a change, the entries ahead are dropped and there is nothing left to redo.
    commit();
    if (index + 1 >= static_cast<int> (entries.size()))
        return {};
    ++index;
    restoreEntry();
    const auto& redone = entries[static_cast<std::size_t> (index)].label;
    return redone.isEmpty() ? juce::String ("CHANGE") : redone;
}

bool MachineUndo::canUndo() const noexcept
{
    // A pending step counts before it is known whether it changed the state, so undo can still
    // return an empty label.
    return index > 0 || pending;
}

bool MachineUndo::canRedo() const noexcept
{
    return !pending && index + 1 < static_cast<int> (entries.size());
}

void MachineUndo::beginHold()
{
    // commit does not look at the suppression count, so a step left pending would be committed
    // later by the timer with the changes made during the hold in it.
    commit();
    ++suppression;
    ++holdCount;
}

void MachineUndo::endHold()
{
    // Restores raise the suppression count too, so holds are counted separately and a surplus call
    // cannot release a running restore.
    if (holdCount <= 0)
        return;
    --holdCount;
    --suppression;
}

std::size_t MachineUndo::memoryBytes() const noexcept
{
    // The base keeps its bytes after a commit, so it is counted while no step is pending as well;
    // labels are not counted.
    std::size_t bytes = base.getSize();
    for (const auto& entry : entries)
        bytes += entry.bytes.getSize();
    return bytes;
}

} // namespace vantle
