// The saved state: the writer and reader of the processor (with the migration of the old target
// list and of states without move controls), the mission reference's capture and texts, and the
// helpers that make outside values safe.
#include "PluginState.h"

#include "FactoryMissions.h"
#include "LegacyTargetTypes.h"
#include "ParameterBindings.h"
#include "ParameterLayout.h"
#include "RavelStrikeProcessor.h"
#include "SafeXml.h"
#include "motion/MotionState.h"
#include "motion/TargetMotion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace ravelstrike {

namespace {

constexpr std::uint32_t kStateMagic = 0x21324356; // "VC2!"
constexpr double kRangeMargin = 1.0e-6;
constexpr int kShortestReference = 21;
constexpr int kMoveControlTokens = 16;
constexpr std::array<const char*, 4> kMoveControlSuffixes { "movedepth", "moverate", "movesync", "movenote" };

const juce::Identifier paramTag ("PARAM");
const juce::Identifier idAttribute ("id");
const juce::Identifier valueAttribute ("value");

/// The text between blanks (tabs and line ends count as blanks), empty pieces skipped.
juce::StringArray splitAtBlanks (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " \t\r\n", "");
    tokens.removeEmptyStrings();
    return tokens;
}

/// The UTF-8 bytes of `text` without blanks around them.
std::string_view trimmedUtf8 (const juce::String& text) noexcept
{
    std::string_view s (text.toRawUTF8());
    const auto blank = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank (s.front()))
        s.remove_prefix (1);
    while (!s.empty() && blank (s.back()))
        s.remove_suffix (1);
    return s;
}

/// `value` is finite and within `parameter`'s range widened by the margin, after scaling into the
/// parameter's units.
bool withinRange (const juce::RangedAudioParameter* parameter, double value, double scale = 1.0) noexcept
{
    if (parameter == nullptr || !std::isfinite (value))
        return false;
    const auto& range = parameter->getNormalisableRange();
    const double plain = value * scale;
    return plain >= static_cast<double> (range.start) - kRangeMargin && plain <= static_cast<double> (range.end) + kRangeMargin;
}

/// A float's text that reads back (through a double, as the framework reads it) to the same float,
/// in every locale: the shortest form when that reads back, else the double's shortest form.
juce::String decimalText (float value)
{
    char buffer[64];
    auto result = std::to_chars (buffer, buffer + sizeof buffer, value);
    double back = 0.0;
    std::from_chars (buffer, result.ptr, back);
    if (!(static_cast<float> (back) == value))
        result = std::to_chars (buffer, buffer + sizeof buffer, static_cast<double> (value));
    return juce::String::fromUTF8 (buffer, static_cast<int> (result.ptr - buffer));
}

/// A parameter child's "value", readable in every locale.
void setValueText (juce::XmlElement& child, float plain)
{
    setPlainValueAttribute (child, valueAttribute, plain);
}

/// The "missionRef" tokens in order, read with their checks; `ok` falls at the first unusable one.
struct ReferenceTokens
{
    const juce::StringArray& tokens;
    const juce::AudioProcessorValueTreeState& tree;
    bool ok = true;

    int count() const noexcept { return tokens.size(); }

    /// A decimal that stays finite in single precision, as the fields hold it.
    double number (int i)
    {
        double v = 0.0;
        if (!readDecimal (tokens[i], v) || !std::isfinite (static_cast<float> (v)))
            ok = false;
        return v;
    }
    /// A decimal in the units of parameter `id` divided by `scale`.
    float decimal (int i, const juce::String& id, double scale = 1.0)
    {
        const double v = number (i);
        if (!withinRange (tree.getParameter (id), v, scale))
            ok = false;
        return static_cast<float> (v);
    }
    std::int32_t integer (int i)
    {
        std::int32_t v = 0;
        if (!readInteger (tokens[i], v))
            ok = false;
        return v;
    }
    std::int32_t integerIn (int i, std::int32_t low, std::int32_t high)
    {
        const std::int32_t v = integer (i);
        if (v < low || v > high)
            ok = false;
        return v;
    }
    /// An integer within the range of parameter `id` (a choice).
    std::int32_t choice (int i, const juce::String& id)
    {
        const std::int32_t v = integer (i);
        if (!withinRange (tree.getParameter (id), v))
            ok = false;
        return v;
    }
    bool flag (int i) { return integer (i) != 0; }
};

/// A version-1 zone code (1 + a stage type of the old target list) as today's code.
std::int32_t migratedZoneCode (std::int32_t storedCode)
{
    if (storedCode < 1)
        return 0;
    const auto& legacy = legacyTargetTypes();
    for (std::size_t k = 0; k < legacy.size(); ++k)
        if (legacy[k] + 1 == storedCode)
        {
            const int choice = legacyTypeIndexToChoice (static_cast<int> (k) + 1);
            return choice <= 0 ? 0 : targetCodeForChoice (choice);
        }
    return 0;
}

void setOrRemove (juce::XmlElement& xml, const juce::Identifier& name, bool condition, const juce::String& value)
{
    if (condition)
        xml.setAttribute (name, value);
    else
        xml.removeAttribute (name);
}

/// Sets `name` just before the first of `followers` that `xml` carries, or last when it carries
/// none of them.
void setAttributeBefore (juce::XmlElement& xml, const juce::Identifier& name, const juce::String& value,
                         std::initializer_list<const char*> followers)
{
    xml.removeAttribute (name);
    int at = xml.getNumAttributes();
    for (int i = 0; i < xml.getNumAttributes() && at == xml.getNumAttributes(); ++i)
        for (const char* follower : followers)
            if (xml.getAttributeName (i) == follower)
                at = i;
    std::vector<std::pair<juce::String, juce::String>> after;
    for (int i = at; i < xml.getNumAttributes(); ++i)
        after.emplace_back (xml.getAttributeName (i), xml.getAttributeValue (i));
    for (const auto& attribute : after)
        xml.removeAttribute (attribute.first);
    xml.setAttribute (name, value);
    for (const auto& attribute : after)
        xml.setAttribute (attribute.first, attribute.second);
}

} // namespace

void setPlainValueAttribute (juce::XmlElement& element, const juce::Identifier& attribute, float plain)
{
    element.setAttribute (attribute, static_cast<double> (plain));
    double back = 0.0;
    if (!readDecimal (element.getStringAttribute (attribute), back) || !(static_cast<float> (back) == plain))
        element.setAttribute (attribute, decimalText (plain));
}

float defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.getNormalisableRange().snapToLegalValue (parameter.convertFrom0to1 (parameter.getDefaultValue()));
}

juce::String normaliseMissionName (const juce::String& name)
{
    const auto words = splitAtBlanks (name.toUpperCase().trim());
    juce::String label;
    for (const auto& word : words)
    {
        const auto joined = label.isEmpty() ? word : label + " " + word;
        if (joined.length() > 9)
            break;
        label = joined;
    }
    if (label.isEmpty() && !words.isEmpty())
        label = words[0].substring (0, 8) + ".";
    return label;
}

float sanitisePlainValue (const juce::RangedAudioParameter& parameter, double plain)
{
    if (withinRange (&parameter, plain))
        return static_cast<float> (plain);
    return defaultPlainValue (parameter);
}

bool readDecimal (const juce::String& text, double& out) noexcept
{
    auto s = trimmedUtf8 (text);
    // from_chars takes a '-' of its own but no '+'.
    if (!s.empty() && s.front() == '+')
    {
        s.remove_prefix (1);
        if (!s.empty() && s.front() == '-')
            return false;
    }
    double v = 0.0;
    const auto result = std::from_chars (s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

bool readInteger (const juce::String& text, std::int32_t& out) noexcept
{
    auto s = trimmedUtf8 (text);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix (1);
    std::int32_t v = 0;
    const auto result = std::from_chars (s.data(), s.data() + s.size(), v);
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

juce::String writeMissionReferenceText (const MissionReference& reference)
{
    const auto& s = reference.settings;
    juce::StringArray tokens;
    const auto flag = [] (bool b) { return juce::String (b ? "1" : "0"); };
    tokens.add (decimalText (s.drive));
    tokens.add (juce::String (s.type));
    tokens.add (juce::String (s.character));
    tokens.add (decimalText (s.engagementShift));
    tokens.add (juce::String (s.oversample));
    for (const auto& t : s.targets)
    {
        tokens.add (decimalText (t.focus));
        tokens.add (decimalText (t.width));
        tokens.add (decimalText (t.amount));
        tokens.add (juce::String (t.zoneCode));
    }
    tokens.add (flag (s.autoLevel));
    tokens.add (decimalText (s.output));
    tokens.add (decimalText (s.mix));
    tokens.add (juce::String (s.stereo));
    tokens.add (flag (s.cabAuto));
    tokens.add (decimalText (s.cab));
    for (const auto& t : s.targets)
        tokens.add (juce::String (t.shape));
    for (const auto& t : s.targets)
        tokens.add (flag (t.eq));
    for (const auto& t : s.targets)
        tokens.add (flag (t.on));
    if (reference.motionValid)
        for (const auto& m : reference.motion)
        {
            tokens.add (juce::String (m.move));
            tokens.add (juce::String (m.rate));
            tokens.add (juce::String (m.depth));
        }
    return tokens.joinIntoString (" ");
}

bool readMissionReferenceText (const juce::String& text, int targetListVersion,
                               const juce::AudioProcessorValueTreeState& tree, MissionReference& reference)
{
    const auto tokens = splitAtBlanks (text);
    if (tokens.size() < kShortestReference)
        return false;

    MissionReference r = reference;
    auto& s = r.settings;
    ReferenceTokens in { tokens, tree };
    s.drive = in.decimal (0, "drive");
    s.type = in.choice (1, "source");
    s.character = in.choice (2, "character");
    s.engagementShift = static_cast<float> (in.number (3));
    s.oversample = in.choice (4, "oversample");
    for (int t = 0; t < kTargetSlots; ++t)
    {
        auto& target = s.targets[static_cast<std::size_t> (t)];
        const int first = 5 + 4 * t;
        target.focus = in.decimal (first, targetParameterId (t, "focus"));
        target.width = in.decimal (first + 1, targetParameterId (t, "width"));
        target.amount = in.decimal (first + 2, targetParameterId (t, "db"));
        target.zoneCode = in.integerIn (first + 3, 0, 96);
        if (targetListVersion < kTargetListVersion && in.ok)
            target.zoneCode = migratedZoneCode (target.zoneCode);
    }

    const int n = in.count();
    int i = kShortestReference;
    if (n >= 24)
    {
        s.autoLevel = in.flag (21);
        s.output = in.decimal (22, "output");
        s.mix = in.decimal (23, "mix", 100.0);
        i = 24;
    }
    if (i < n)
        s.stereo = in.choice (i++, "stereo");
    s.cabAuto = i < n ? in.flag (i++) : true;
    s.cab = i < n ? in.decimal (i++, "cab", 100.0) : 0.3f;
    for (auto& target : s.targets)
        target.shape = i < n ? in.integerIn (i++, 0, 2) : 0;
    for (auto& target : s.targets)
        target.eq = i < n ? in.flag (i++) : false;
    for (auto& target : s.targets)
        target.on = i < n ? in.flag (i++) : true;
    r.valid = true;
    if (n - i >= 12)
    {
        for (auto& m : r.motion)
        {
            m.move = in.integerIn (i++, 0, 4);
            m.rate = in.integerIn (i++, 0, 7);
            m.depth = in.integerIn (i++, 0, 2);
        }
        r.motionValid = true;
    }

    if (!in.ok)
        return false;
    reference = r;
    return true;
}

juce::String writeMoveControlsText (const MoveControls& controls)
{
    juce::String text;
    for (const auto& target : controls)
        for (const float value : target)
        {
            char buffer[400]; // the widest float with 9 decimals fits
            const auto result = std::to_chars (buffer, buffer + sizeof buffer, static_cast<double> (value),
                                               std::chars_format::fixed, 9);
            text += juce::String::fromUTF8 (buffer, static_cast<int> (result.ptr - buffer)) + " ";
        }
    return text;
}

bool readMoveControlsText (const juce::String& text, const juce::AudioProcessorValueTreeState& tree,
                           MoveControls& controls)
{
    const auto tokens = splitAtBlanks (text);
    if (tokens.size() < kMoveControlTokens)
        return false;
    MoveControls read {};
    for (int t = 0; t < kTargetSlots; ++t)
        for (int c = 0; c < 4; ++c)
        {
            double v = 0.0;
            if (!readDecimal (tokens[4 * t + c], v)
                || !withinRange (tree.getParameter (targetParameterId (t, kMoveControlSuffixes[static_cast<std::size_t> (c)])), v))
                return false;
            read[static_cast<std::size_t> (t)][static_cast<std::size_t> (c)] = static_cast<float> (v);
        }
    controls = read;
    return true;
}

void writeMoveNotesAsIntegers (juce::XmlElement& state)
{
    for (int t = 0; t < kTargetSlots; ++t)
    {
        const auto id = targetParameterId (t, "movenote");
        for (auto* child : state.getChildIterator())
            if (child->getStringAttribute (idAttribute) == id)
            {
                // Held to ±1e9 first (NaN as 0) so that the conversion is defined.
                const double stored = child->getDoubleAttribute (valueAttribute);
                const double held = std::isnan (stored) ? 0.0 : std::clamp (stored, -1.0e9, 1.0e9);
                child->setAttribute (valueAttribute, juce::String (static_cast<juce::int64> (std::llround (held))));
            }
    }
}

namespace {

constexpr int kRootAttributesWritten = 11;

/// Every element leaves room for what the writer adds (the root's attributes, a parameter's value),
/// so that a state read is written back within the reader's limits; no attribute name is one that
/// the framework's value tree reads as binary data ("base64:..."), which could repeat another name.
bool fitsTheStateWriter (const juce::XmlElement& element)
{
    const int count = element.getNumAttributes();
    if (count > OutsideXmlLimits::maxAttributes - kRootAttributesWritten)
        return false;
    for (int i = 0; i < count; ++i)
        if (element.getAttributeName (i).startsWith ("base64:"))
            return false;
    for (const auto* child : element.getChildIterator())
        if (!fitsTheStateWriter (*child))
            return false;
    return true;
}

} // namespace

std::unique_ptr<juce::XmlElement> unwrapSavedState (const void* data, int sizeInBytes, const juce::Identifier& rootTag)
{
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kStateMagic)
        return nullptr;
    const auto length = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return nullptr;
    std::size_t textBytes = std::min (static_cast<std::size_t> (sizeInBytes - 8), static_cast<std::size_t> (length));
    if (const void* nul = std::memchr (bytes + 8, 0, textBytes))
        textBytes = static_cast<std::size_t> (static_cast<const char*> (nul) - (bytes + 8));
    auto xml = parseOutsideXml (bytes + 8, textBytes);
    if (xml == nullptr || !xml->hasTagName (rootTag.toString()) || !fitsTheStateWriter (*xml))
        return nullptr;
    return xml;
}

} // namespace ravelstrike

// --- The processor's state ----------------------------------------------------------------------

using namespace ravelstrike;

namespace {

/// Sets a flag for the life of a scope and clears it on every way out.
struct ScopedFlag
{
    explicit ScopedFlag (std::atomic<bool>& f) noexcept : flag (f) { flag.store (true); }
    ~ScopedFlag() { flag.store (false); }
    ScopedFlag (const ScopedFlag&) = delete;
    ScopedFlag& operator= (const ScopedFlag&) = delete;
    std::atomic<bool>& flag;
};

/// The "id" of every child. (The framework binds a parameter to any child that carries its id,
/// whatever the child's tag, so the reader and the writer treat every such child as its
/// parameter's: a restore cannot reach a parameter around the checks.)
std::set<juce::String> parameterIdsOf (const juce::XmlElement& xml)
{
    std::set<juce::String> ids;
    for (const auto* child : xml.getChildIterator())
        ids.insert (child->getStringAttribute (idAttribute));
    return ids;
}

void appendParameter (juce::XmlElement& xml, const juce::String& id, float plain)
{
    auto* child = xml.createNewChildElement (paramTag.toString());
    child->setAttribute (idAttribute, id);
    setValueText (*child, plain);
}

/// The motion text to save: the text of the state the motion engine would save, when it reads
/// back and some target is active; empty otherwise.
juce::String motionTextToSave (const TargetMotion& motion)
{
    const std::string text = motion.stateToSave().write();
    MotionState check;
    if (!MotionState::parse (text, check))
        return {};
    for (const auto& target : check.targets)
        if (target.active)
            return juce::String (text);
    return {};
}

} // namespace

ravelstrike::CurrentMission RavelStrikeProcessor::currentMission() const
{
    const std::lock_guard<std::mutex> lock (missionLock);
    return mission;
}

void RavelStrikeProcessor::captureMoveControls (MoveControls& controls) const
{
    for (int t = 0; t < kTargetSlots; ++t)
        for (int c = 0; c < 4; ++c)
            controls[static_cast<std::size_t> (t)][static_cast<std::size_t> (c)]
                = mainSet.bindings.read (ParameterBindings::movedepth (t) + c);
}

void RavelStrikeProcessor::captureReference (MissionReference& reference, const std::array<MissionMove, 4>& motion) const
{
    snapshotParameters (reference.settings, mainSet.bindings);
    reference.collide = nearestInteger (mainSet.bindings.read (ParameterBindings::collide));
    reference.valid = true;
    reference.motion = motion;
    reference.motionValid = true;
    reference.motionMatched = false;
    captureMoveControls (reference.moveControls);
}

void RavelStrikeProcessor::captureMissionReference()
{
    changeMission ([this] (CurrentMission& m) { captureReference (m.reference, m.missionMotion); });
}

void RavelStrikeProcessor::captureMoveReference()
{
    changeMission ([this] (CurrentMission& m) { captureMoveControls (m.reference.moveControls); });
}

void RavelStrikeProcessor::cancelDemoPlayback() noexcept
{
    if (demoActive.exchange (false))
        demoStopped.store (true);
}

void RavelStrikeProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return;

    // Each parameter's child (of any tag: see parameterIdsOf) carries the value in place. The
    // framework's flush writes a value only when its normalised form changed since the last flush,
    // so a child can keep a loaded text the parameter snapped (a switch at 0.1) or lack a value (a
    // child the restore added).
    for (auto* child : xml->getChildIterator())
        if (const auto* raw = parameters.getRawParameterValue (child->getStringAttribute (idAttribute)))
            setValueText (*child, raw->load());
    writeMoveNotesAsIntegers (*xml);

    const auto m = currentMission();
    xml->setAttribute ("product", "Cinderhollow");
    xml->setAttribute ("version", "1.0.1");
    xml->setAttribute ("mission", m.missionName);
    xml->setAttribute ("program", m.currentProgram);
    xml->setAttribute ("zoneList", kTargetListVersion);
    xml->setAttribute ("missionUser", m.missionIsUser ? "1" : "0");
    // A conditional attribute that a loaded root brought along goes when its condition does not
    // hold, so that no value of an earlier state comes back.
    setOrRemove (*xml, "missionFile", m.missionIsUser && m.missionFile.isNotEmpty(), m.missionFile);
    const bool referenceValid = m.reference.valid;
    setOrRemove (*xml, "missionRef", referenceValid, referenceValid ? writeMissionReferenceText (m.reference) : juce::String());
    setOrRemove (*xml, "missionMoveControls", referenceValid,
                 referenceValid ? writeMoveControlsText (m.reference.moveControls) : juce::String());
    setOrRemove (*xml, "missionRefCollide", referenceValid, juce::String (m.reference.collide));

    // The reader takes "motion" out of the tree, so the writer puts it back, once the others stand,
    // where a written state holds it: a state read and written again comes out byte for byte.
    const auto motionText = motionTextToSave (mainSet.motion);
    if (motionText.isNotEmpty())
        setAttributeBefore (*xml, "motion", motionText, { "missionRef", "missionMoveControls", "missionRefCollide" });
    else
        xml->removeAttribute ("motion");

    copyXmlToBinary (*xml, destData);
}

void RavelStrikeProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = unwrapSavedState (data, sizeInBytes, parameters.state.getType());
    if (xml == nullptr)
        return;

    cancelDemoPlayback();
    // The state is the later word: a program another thread set and the message thread has not
    // applied yet does not come over it.
    requestedProgram.store (-1);

    // The current mission.
    std::int32_t program = 0, user = 0;
    if (!readInteger (xml->getStringAttribute ("program"), program) || program < 0 || program >= kProgramCount)
        program = 0; // the host has 16 programs
    readInteger (xml->getStringAttribute ("missionUser"), user);
    const bool isUser = user != 0;
    auto name = xml->getStringAttribute ("mission");
    if (name.isNotEmpty())
    {
        if (isUser)
            name = normaliseMissionName (name);
        else if (program >= 1 && program <= kFactoryMissionCount)
            name = factoryMissionDisplayName (program - 1);
    }
    const auto file = isUser ? xml->getStringAttribute ("missionFile") : juce::String();
    changeMission ([&] (CurrentMission& m) {
        m.currentProgram = program;
        m.missionName = name;
        m.missionIsUser = isUser;
        m.missionFile = file;
    });

    // Shapes are always bells.
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute (idAttribute).endsWith ("_shape"))
            child->setAttribute (valueAttribute, 0);

    // Target list version 1 numbered a target's type by the old list (1-based).
    std::int32_t version = 1;
    if (xml->hasAttribute ("zoneList") && !readInteger (xml->getStringAttribute ("zoneList"), version))
        version = 1;
    if (version < kTargetListVersion)
        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute (idAttribute);
            if (id.endsWith ("_source") && id != "source")
            {
                double old = 0.0;
                readDecimal (child->getStringAttribute (valueAttribute), old);
                child->setAttribute (valueAttribute, legacyTypeIndexToChoice (nearestInteger (static_cast<float> (old))));
            }
        }
    xml->setAttribute ("zoneList", kTargetListVersion);

    // Every known value made safe; a text that is not a number counts as not finite.
    for (auto* child : xml->getChildIterator())
        if (auto* parameter = parameters.getParameter (child->getStringAttribute (idAttribute)))
        {
            double plain = std::numeric_limits<double>::quiet_NaN();
            readDecimal (child->getStringAttribute (valueAttribute), plain);
            setValueText (*child, sanitisePlainValue (*parameter, static_cast<float> (plain)));
        }

    // Parameters older states lack take their defaults rather than the current values.
    const auto present = parameterIdsOf (*xml);
    for (const char* id : { "autolevel", "output", "mix", "stereo", "cabauto", "cab", "nothrow", "z1_on", "z2_on", "z3_on", "z4_on" })
        if (present.count (id) == 0)
            if (auto* parameter = parameters.getParameter (id))
                appendParameter (*xml, id, defaultPlainValue (*parameter));

    // Move controls that a state lacks come from its motion's legacy rate and depth.
    MotionState legacyMotion;
    MotionState::parse (xml->getStringAttribute ("motion").toRawUTF8(), legacyMotion);
    for (int t = 0; t < kTargetSlots; ++t)
    {
        const auto& target = legacyMotion.targets[static_cast<std::size_t> (t)];
        const std::array<double, 4> values {
            100.0 * TargetMotion::legacyDepthValue (target.legacyDepth),
            0.4,
            target.legacyRate == 7 ? 0.0 : 1.0,
            static_cast<double> (TargetMotion::nearestNoteDivision (TargetMotion::legacyMovePeriodBeats (target.legacyRate, 120.0))),
        };
        for (std::size_t c = 0; c < values.size(); ++c)
        {
            const auto id = targetParameterId (t, kMoveControlSuffixes[c]);
            if (present.count (id) == 0)
                appendParameter (*xml, id, static_cast<float> (values[c]));
        }
    }

    {
        // The home follower ignores the parameter changes of the restore: the targets' homes
        // come with the motion state.
        const ScopedFlag loadingNow (loading);

        mainSet.motion.loadStateText (xml->getStringAttribute ("motion").toRawUTF8());
        xml->removeAttribute ("motion");
        parameters.replaceState (juce::ValueTree::fromXml (*xml));

        MissionReference reference = currentMission().reference;
        std::int32_t collide = 0;
        if (!readInteger (xml->getStringAttribute ("missionRefCollide"), collide)
            || !withinRange (parameters.getParameter ("collide"), collide))
            collide = nearestInteger (mainSet.bindings.read (ParameterBindings::collide));
        reference.collide = collide;

        // Switches stand exactly on or off.
        for (auto* p : getParameters())
            if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
            {
                const float exact = toggle->get() ? 1.0f : 0.0f;
                if (static_cast<juce::AudioProcessorParameter*> (toggle)->getValue() != exact)
                    toggle->setValueNotifyingHost (exact);
            }

        captureMoveControls (reference.moveControls);
        readMoveControlsText (xml->getStringAttribute ("missionMoveControls"), parameters, reference.moveControls);

        reference.valid = false;
        reference.motionValid = false;
        if (name.isNotEmpty()
            && !readMissionReferenceText (xml->getStringAttribute ("missionRef"), version, parameters, reference))
        {
            // No usable reference: the loaded settings are the reference.
            changeMission ([&] (CurrentMission& m) {
                captureReference (reference, m.missionMotion);
                reference.motionValid = false;
                m.reference = reference;
            });
            return;
        }
        changeMission ([&] (CurrentMission& m) { m.reference = reference; });
    }
}
