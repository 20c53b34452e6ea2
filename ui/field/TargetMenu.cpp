// The target menu's content and its control mappings (see TargetMenu.h).
#include "field/TargetMenu.h"

#include "motion/MotionState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace rsface {

namespace {

// Builds the target menu from a snapshot and converts between control positions, rates, notes and
// texts. targetMenuList picks the targets a menu acts on, and buildTargetMenuList reads their
// facts to choose words, ticks and which items appear. The entries carry ids only, so acting on a
// choice is left to the caller. The rate functions share the limits below, and the control
// mappings for rate and note come in pairs that undo each other within those limits.
constexpr double kMinRateHz = 0.05;
constexpr double kMaxRateHz = 20.0;
// Must change together with the two limits, or control value 1 no longer lands on the highest
// rate.
constexpr double kRateSpan = 400.0; // kMaxRateHz / kMinRateHz

vantle::MenuEntry item (int id, std::string text, bool ticked = false)
{
    vantle::MenuEntry e;
    e.id = id;
    e.text = std::move (text);
    e.ticked = ticked;
    return e;
}

vantle::MenuEntry toggle (int id, std::string text, bool ticked)
{
    vantle::MenuEntry e = item (id, std::move (text), ticked);
    e.shortcut = "[]";
    return e;
}

vantle::MenuEntry heading (std::string text)
{
    vantle::MenuEntry e;
    e.kind = vantle::MenuEntry::heading;
    e.text = std::move (text);
    return e;
}

vantle::MenuEntry separator()
{
    vantle::MenuEntry e;
    e.kind = vantle::MenuEntry::separator;
    return e;
}

int shownMove (int move) noexcept
{
    // Comparing, naming and cycling moves all go through this clamp, which also keeps the name
    // table's index in range.
    return std::clamp (move, 0, 4);
}

template <class Pred>
bool all (const TargetMenuInput& in, Pred pred)
{
    // The listed indices are used unchecked and must be 0..3. An empty list would give true, but
    // the menu builder returns before asking.
    return std::all_of (in.list.begin(), in.list.end(), [&] (int i) { return pred (in.facts[static_cast<std::size_t> (i)]); });
}

template <class Pred>
bool any (const TargetMenuInput& in, Pred pred)
{
    return std::any_of (in.list.begin(), in.list.end(), [&] (int i) { return pred (in.facts[static_cast<std::size_t> (i)]); });
}

std::string typeName (const TargetMenuInput& in, int t)
{
    // An index outside the table yields an empty text instead of a read past its end.
    return t >= 0 && t < static_cast<int> (in.typeNames.size()) ? in.typeNames[static_cast<std::size_t> (t)] : std::string();
}

} // namespace

std::vector<int> targetMenuList (int i, const std::array<bool, 4>& present, const std::array<bool, 4>& selected)
{
    std::vector<int> list;
    if (i < 0 || i > 3 || !present[static_cast<std::size_t> (i)])
        return list;
    list.push_back (i);
    int selectedCount = 0;
    // Absent targets may still carry a selected flag, so both flags are tested.
    for (int j = 0; j < 4; ++j)
        selectedCount += present[static_cast<std::size_t> (j)] && selected[static_cast<std::size_t> (j)] ? 1 : 0;
    // A menu opened on an unselected target acts on that one alone, even when others are selected.
    if (!selected[static_cast<std::size_t> (i)] || selectedCount < 2)
        return list;
    // The opened target stays in front: with 0, 2 and 3 selected, opening on 2 gives 2, 0, 3.
    for (int j = 0; j < 4; ++j)
        if (j != i && present[static_cast<std::size_t> (j)] && selected[static_cast<std::size_t> (j)])
            list.push_back (j);
    return list;
}

const std::vector<TypeGroup>& targetTypeGroups()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The numbers index typeNames and also form the item ids.
    static const std::vector<TypeGroup> groups {
        { "TUBE & TAPE", { 0, 1, 3 } },
        { "FUZZ", { 2, 5, 7, 8, 15 } },
        { "LO-FI", { 6 } },
        { "AMPS", { 9, 10, 11, 12 } },
        { "VESK", { 13, 14, 16, 17, 18 } },
    };
    return groups;
}

vantle::MenuList buildTargetMenuList (const TargetMenuInput& in)
{
    vantle::MenuList menu;
    if (in.list.empty())
        return menu;
    const std::size_t n = in.list.size();
    // The first listed target is the reference the shared type and move are compared with; the
    // early return above guarantees that it exists.
    const TargetMenuFacts& first = in.facts[static_cast<std::size_t> (in.list.front())];

    menu.push_back (heading (n > 1 ? std::to_string (n) + " TARGETS"
                                   : "TARGET " + std::to_string (in.list.front() + 1) + ": " + in.band));

    // TYPE: one shared type names itself, main or none reads MAIN, anything else MIXED.
    const bool sameType = all (in, [&] (const TargetMenuFacts& f) { return f.type == first.type; });
    // A shared type of -2 also reads MAIN here, while the MAIN entry is ticked only for exactly
    // -1.
    const std::string typeWord = !sameType ? "MIXED" : first.type < 0 ? "MAIN" : typeName (in, first.type);
    auto types = std::make_shared<vantle::MenuList>();
    types->push_back (item (menuid::typeMain, "MAIN", all (in, [] (const TargetMenuFacts& f) { return f.type == -1; })));
    for (const TypeGroup& g : targetTypeGroups())
    {
        types->push_back (heading (g.header));
        for (const int t : g.types)
            types->push_back (item (menuid::typeMain + 1 + t, typeName (in, t),
                                    all (in, [t] (const TargetMenuFacts& f) { return f.type == t; })));
    }
    vantle::MenuEntry typeMenu = item (0, "TYPE: " + typeWord);
    typeMenu.subMenu = std::move (types);
    // One attacking target in the list is enough to keep the types available.
    typeMenu.enabled = !all (in, [] (const TargetMenuFacts& f) { return f.defend; });
    menu.push_back (std::move (typeMenu));

    // Clamped values are compared, so moves 4 and 7 both count as KICK and do not read MIXED.
    const bool sameMove = all (in, [&] (const TargetMenuFacts& f) { return shownMove (f.move) == shownMove (first.move); });
    menu.push_back (item (menuid::cycleMove, std::string ("MOVE: ") + (sameMove ? moveName (first.move) : "MIXED")));
    if (any (in, [] (const TargetMenuFacts& f) { return f.move != 0; }))
    {
        menu.push_back (item (menuid::rate, "RATE"));
        // Toggles are ticked only when the whole list agrees; a mixed list shows them unticked.
        menu.push_back (toggle (menuid::sync, "SYNC", all (in, [] (const TargetMenuFacts& f) { return f.synced; })));
        menu.push_back (item (menuid::depth, "DEPTH"));
    }

    menu.push_back (separator());
    menu.push_back (toggle (menuid::on, "TARGET ON", all (in, [] (const TargetMenuFacts& f) { return f.on; })));
    menu.push_back (toggle (menuid::eq, "EQ ON", all (in, [] (const TargetMenuFacts& f) { return f.eq; })));
    menu.push_back (toggle (menuid::noFollow, "DON'T FOLLOW", all (in, [] (const TargetMenuFacts& f) { return f.noFollow; })));
    if (in.followOn)
    {
        menu.push_back (separator());
        // One bound target among several is enough to offer the release instead of the lock.
        menu.push_back (item (menuid::dotLock, any (in, [] (const TargetMenuFacts& f) { return f.bound; })
                                                   ? "LET GO OF THE DOT"
                                                   : "LOCK ON NEAREST DOT"));
    }
    menu.push_back (separator());
    // A list that mixes attack and defend is offered MAKE DEFEND.
    menu.push_back (item (menuid::attackDefend,
                          all (in, [] (const TargetMenuFacts& f) { return f.defend; }) ? "MAKE ATTACK" : "MAKE DEFEND"));
    menu.push_back (separator());
    menu.push_back (item (menuid::deleteTargets, n == 1 ? "DELETE TARGET" : "DELETE " + std::to_string (n) + " TARGETS"));
    return menu;
}

const char* moveName (int move) noexcept
{
    static constexpr const char* names[5] = { "OFF", "SWEEP", "PUMP", "WANDER", "KICK" };
    return names[shownMove (move)];
}

int nextMove (int current, bool shift) noexcept
{
    // Adding 4 steps one back modulo 5 without a negative operand: OFF with Shift gives KICK.
    return (shownMove (current) + (shift ? 4 : 1)) % 5;
}

MoveChoice chooseMove (int k, int cur, int curRate, int curDepth) noexcept
{
    MoveChoice c;
    c.move = k;
    // Picking the current move again keeps its rate; another move starts from its own default.
    if (k == cur)
        c.legacyRate = curRate;
    else
        c.legacyRate = k == 2 ? 2 : k == 3 ? 5 : k == 4 ? 1 : 4;
    c.legacyDepth = cur == 0 ? 1 : curDepth;
    return c;
}

double usableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0 ? bpm : 120.0;
}

double noteRateHz (int note, double tempoBpm) noexcept
{
    // Beats per minute over beats times 60 gives cycles per second: at 120 BPM a one-beat note
    // runs at 2 Hz and an eight-beat note at 0.25 Hz.
    return std::clamp (usableTempo (tempoBpm) / (MotionTables::noteLengthBeats (note) * 60.0), kMinRateHz, kMaxRateHz);
}

int nearestMotionNote (double rateHz, double tempoBpm) noexcept
{
    const double tempo = usableTempo (tempoBpm);
    int best = 0;
    double bestDistance = INFINITY;
    for (int n = 0; n < MotionTables::noteCount; ++n)
    {
        // The note's rate is left unclamped here, unlike in noteRateHz, so notes beyond the limits
        // still differ in distance. A NaN rateHz fails each comparison and leaves index 0.
        const double d = std::fabs (tempo / (MotionTables::noteLengthBeats (n) * 60.0) - rateHz);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = n;
        }
    }
    return best;
}

int noteIndex (double note) noexcept
{
    if (!std::isfinite (note))
        return 0;
    // Clamping happens while the value is still a double, because converting an out-of-range
    // double to int is undefined.
    return static_cast<int> (std::clamp (std::round (note), 0.0, static_cast<double> (MotionTables::noteCount - 1)));
}

double rateControlValue (bool synced, double rateHz, double note) noexcept
{
    if (synced)
        return std::isfinite (note) ? std::clamp (note / 23.0, 0.0, 1.0) : 0.0;
    if (!std::isfinite (rateHz))
        return 0.0;
    // Equal control steps are equal frequency ratios: 1 Hz is 20 times the minimum, and log 20 /
    // log 400 puts it at exactly the middle, 0.5.
    return std::log (std::clamp (rateHz, kMinRateHz, kMaxRateHz) / kMinRateHz) / std::log (kRateSpan);
}

double rateFromControl (double v) noexcept
{
    if (!std::isfinite (v))
        v = 0.0;
    // Inverse of the free branch of rateControlValue: 0.5 gives 0.05 times 20, which is 1 Hz.
    return kMinRateHz * std::pow (kRateSpan, std::clamp (v, 0.0, 1.0));
}

int noteFromControl (double v) noexcept
{
    if (!std::isfinite (v))
        v = 0.0;
    // The middle position 0.5 gives 11.5, which std::round takes to note 12.
    return static_cast<int> (std::clamp (std::round (std::clamp (v, 0.0, 1.0) * 23.0), 0.0, 23.0));
}

std::string rateText (bool synced, double rateHz, double note)
{
    if (synced)
        return MotionTables::noteName (noteIndex (note));
    if (!std::isfinite (rateHz))
        rateHz = 0.0;
    char text[32];
    std::snprintf (text, sizeof text, rateHz < 1.0 ? "%.2f HZ" : "%.1f HZ", rateHz);
    return text;
}

std::string depthText (double depthPercent)
{
    if (!std::isfinite (depthPercent))
        depthPercent = 0.0;
    char text[32];
    // nearbyint follows the current rounding mode, by default half to even: 12.5 shows 12 and 13.5
    // shows 14. The doubled percent sign prints one.
    std::snprintf (text, sizeof text, "%.0f %%", std::nearbyint (depthPercent));
    return text;
}

} // namespace rsface
