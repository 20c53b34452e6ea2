// The target menu's content and its motion control mappings: the items and their order for one
// target and for a selection, the TYPE word and ticks, the enabled and alternative texts, the
// target list, the move cycle and a chosen move's values, and the rate, note and depth mappings.
#include "field/TargetMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using rsface::TargetMenuInput;

namespace {

// Builds menus from plain input records and compares them as lists of short strings, then checks
// the small mappings behind the menu's controls. The input names the chosen targets by index and
// holds one record of facts per slot; the builder reduces those facts to shared words and ticks.
// The control mappings turn a 0..1 position into a rate or note and back, so they are tested in
// both directions. An entry's position in this array is its type number, and its menu id is 2001
// plus that.
const std::array<std::string, 19> kNames { "WARM",  "HOT",   "FUZZ",  "PUNCH", "FOLD",  "DIODE", "CRUSH",
                                           "BLOWN", "OCTAVE", "CLEAN", "CHIME", "STACK", "LEAD",  "SMASH",
                                           "SMEAR", "CHOKE", "GHOST", "SWARM", "QUAKE" };

// The facts stay at their defaults, which give type MAIN and move OFF; a test then changes what it
// needs.
TargetMenuInput input (std::vector<int> list)
{
    TargetMenuInput in;
    in.list = std::move (list);
    in.band = "MIDS";
    in.typeNames = kNames;
    return in;
}

/// "id:text" per item (shortcut appended), "#text" per heading, "-" per separator.
std::vector<std::string> describe (const vantle::MenuList& menu)
{
    std::vector<std::string> rows;
    // The row does not show whether an entry is enabled or has a submenu, so tests that care read
    // the entry itself.
    for (const vantle::MenuEntry& e : menu)
    {
        if (e.kind == vantle::MenuEntry::separator)
            rows.push_back ("-");
        else if (e.kind == vantle::MenuEntry::heading)
            rows.push_back ("#" + e.text);
        else
            rows.push_back (std::to_string (e.id) + ":" + e.text + e.shortcut + (e.ticked ? "*" : ""));
    }
    return rows;
}

// The TYPE item follows the heading directly. at() throws on an empty menu instead of reading past
// its end.
const vantle::MenuEntry& typeEntry (const vantle::MenuList& menu)
{
    return menu.at (1);
}

} // namespace

TEST (TargetMenu, OneTargetWithoutMoveAndASelectionOfThreeMoving)
{
    // The heading counts targets from 1, so index 0 reads TARGET 1. With the move off there are no
    // RATE, SYNC or DEPTH items.
    TargetMenuInput one = input ({ 0 });
    one.facts[0].on = true;
    EXPECT_EQ (describe (rsface::buildTargetMenuList (one)),
               (std::vector<std::string> { "#TARGET 1: MIDS", "0:TYPE: MAIN", "4090:MOVE: OFF", "-", "4600:TARGET ON[]*",
                                           "4500:EQ ON[]", "4400:DON'T FOLLOW[]", "-", "3001:MAKE DEFEND", "-",
                                           "3000:DELETE TARGET" }));

    TargetMenuInput three = input ({ 2, 0, 3 });
    for (const int i : { 0, 2, 3 })
    {
        three.facts[static_cast<std::size_t> (i)].move = 1;
        three.facts[static_cast<std::size_t> (i)].eq = true;
    }
    // Targets 0 and 2 keep move 1, so the word becomes MIXED, yet the motion items stay because
    // the targets do move.
    three.facts[3].move = 3;
    // A tick needs agreement across the selection: EQ is set on the three targets and is ticked,
    // while one target that is off leaves TARGET ON without its tick. SYNC behaves the same way.
    three.facts[0].on = false;
    three.facts[2].synced = false;
    three.followOn = true;
    EXPECT_EQ (describe (rsface::buildTargetMenuList (three)),
               (std::vector<std::string> { "#3 TARGETS", "0:TYPE: MAIN", "4090:MOVE: MIXED", "4100:RATE", "4700:SYNC[]",
                                           "4200:DEPTH", "-", "4600:TARGET ON[]", "4500:EQ ON[]*", "4400:DON'T FOLLOW[]",
                                           "-", "4401:LOCK ON NEAREST DOT", "-", "3001:MAKE DEFEND", "-",
                                           "3000:DELETE 3 TARGETS" }));
    // One bound target among the three is enough to turn the lock item into its opposite; row 11
    // is that item's place in the list above.
    three.facts[0].bound = true;
    EXPECT_EQ (rsface::buildTargetMenuList (three).at (11).text, "LET GO OF THE DOT");
    EXPECT_TRUE (rsface::buildTargetMenuList (input ({})).empty());
}

TEST (TargetMenu, TypeSubmenuGroupsWithoutFold)
{
    // FOLD is type 4 and would have id 2005. It is not offered, but the ids after it keep their
    // values, so an id always gives back the right type number.
    const vantle::MenuList menu = rsface::buildTargetMenuList (input ({ 1 }));
    ASSERT_NE (typeEntry (menu).subMenu, nullptr);
    EXPECT_EQ (describe (*typeEntry (menu).subMenu),
               (std::vector<std::string> { "2000:MAIN*", "#TUBE & TAPE", "2001:WARM", "2002:HOT", "2004:PUNCH", "#FUZZ",
                                           "2003:FUZZ", "2006:DIODE", "2008:BLOWN", "2009:OCTAVE", "2016:CHOKE", "#LO-FI",
                                           "2007:CRUSH", "#AMPS", "2010:CLEAN", "2011:CHIME", "2012:STACK", "2013:LEAD",
                                           "#VESK", "2014:SMASH", "2015:SMEAR", "2017:GHOST", "2018:SWARM", "2019:QUAKE" }));
}

TEST (TargetMenu, TypeWordTicksAndDefendRules)
{
    struct Case
    {
        // −1 stands for MAIN, which has id 2000; other types are positions in kNames.
        int typeA, typeB;
        bool defendA, defendB;
        const char* word;
        int tickedId; // 0: none
        bool enabled;
        const char* attackDefend;
    };
    // TYPE is disabled when both targets defend; one attack target is enough to enable it. The
    // same rule picks the last word: MAKE ATTACK appears for a pure defend selection, and a mixed
    // one offers MAKE DEFEND. Differing types read MIXED and tick nothing.
    const Case cases[] = {
        { -1, -1, false, false, "TYPE: MAIN", 2000, true, "MAKE DEFEND" },
        { 0, 0, false, true, "TYPE: WARM", 2001, true, "MAKE DEFEND" },
        { 0, 5, true, true, "TYPE: MIXED", 0, false, "MAKE ATTACK" },
        { -1, 3, false, false, "TYPE: MIXED", 0, true, "MAKE DEFEND" },
    };
    for (const Case& c : cases)
    {
        TargetMenuInput in = input ({ 0, 1 });
        in.facts[0].type = c.typeA;
        in.facts[1].type = c.typeB;
        in.facts[0].defend = c.defendA;
        in.facts[1].defend = c.defendB;
        const vantle::MenuList menu = rsface::buildTargetMenuList (in);
        SCOPED_TRACE (c.word);
        EXPECT_EQ (typeEntry (menu).text, c.word);
        EXPECT_EQ (typeEntry (menu).enabled, c.enabled);
        // A second ticked entry turns this into −1, which no case expects, so the check also
        // proves that at most one entry is ticked.
        int ticked = 0;
        for (const vantle::MenuEntry& e : *typeEntry (menu).subMenu)
            if (e.ticked)
                ticked = ticked == 0 ? e.id : -1;
        EXPECT_EQ (ticked, c.tickedId);
        // Counted from the end, because the items before it vary with the input; a separator and
        // the delete item follow it.
        EXPECT_EQ (menu.at (menu.size() - 3).text, c.attackDefend);
    }
}

TEST (TargetMenu, TargetList)
{
    using B = std::array<bool, 4>;
    struct Case
    {
        int i;
        B present, selected;
        std::vector<int> list;
    };
    // The clicked target comes first, then the other selected ones in rising order, provided they
    // are present. A clicked target that is absent or out of range gives an empty list, even when
    // its selected flag is set.
    const Case cases[] = {
        { 2, { true, true, true, true }, { true, false, true, true }, { 2, 0, 3 } },
        { 1, { true, true, true, true }, { true, false, true, true }, { 1 } },     // unselected: its own
        { 0, { true, true, false, false }, { true, false, true, false }, { 0 } }, // one selected present
        { 3, { true, false, false, true }, { true, true, false, true }, { 3, 0 } }, // absent ones left out
        { 1, { true, false, true, true }, { false, true, false, false }, {} },
        { -1, { true, true, true, true }, {}, {} },
        { 4, { true, true, true, true }, {}, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ (rsface::targetMenuList (c.i, c.present, c.selected), c.list) << "target " << c.i;
}

TEST (TargetMenu, MoveCycleAndChosenValues)
{
    // Starting from OFF, five steps visit the four moves and come back to OFF. The flag reverses
    // the direction, so a step back from 0 gives 4.
    int m = 0;
    std::string cycle;
    for (int k = 0; k < 5; ++k)
        cycle += rsface::moveName (m = rsface::nextMove (m, false)) + std::string (" ");
    EXPECT_EQ (cycle, "SWEEP PUMP WANDER KICK OFF ");
    EXPECT_EQ (rsface::nextMove (0, true), 4);
    EXPECT_EQ (rsface::nextMove (4, false), 0);
    EXPECT_EQ (rsface::nextMove (7, false), 0); // above KICK reads as KICK
    EXPECT_STREQ (rsface::moveName (9), "KICK");

    struct Case
    {
        int k, cur, rate, depth;
        int wantRate, wantDepth;
    };
    // A change of move brings that move's own rate: 4 for SWEEP, 2 for PUMP, 5 for WANDER, 1 for
    // KICK and 4 for OFF. Choosing the current move again keeps its rate of 6. The depth becomes 1
    // when starting from OFF and is otherwise kept, even when it is 0.
    const Case cases[] = {
        { 1, 0, 0, 2, 4, 1 }, { 4, 0, 6, 0, 1, 1 }, { 2, 1, 6, 2, 2, 2 },
        { 3, 4, 0, 0, 5, 0 }, { 3, 3, 6, 2, 6, 2 }, { 0, 2, 6, 2, 4, 2 },
    };
    for (const Case& c : cases)
    {
        const rsface::MoveChoice got = rsface::chooseMove (c.k, c.cur, c.rate, c.depth);
        EXPECT_EQ (got.move, c.k);
        EXPECT_EQ (got.legacyRate, c.wantRate) << c.k << " from " << c.cur;
        EXPECT_EQ (got.legacyDepth, c.wantDepth) << c.k << " from " << c.cur;
    }
}

TEST (TargetMenu, RateNoteAndDepthMappings)
{
    // The control is logarithmic, 0.05 * 400^v: the middle gives 0.05 * 20 = 1 Hz and the top
    // gives 20 Hz.
    EXPECT_NEAR (rsface::rateFromControl (0.5), 1.0, 1e-12);
    EXPECT_NEAR (rsface::rateFromControl (0.0), 0.05, 1e-12);
    EXPECT_NEAR (rsface::rateFromControl (1.0), 20.0, 1e-9);
    EXPECT_NEAR (rsface::rateFromControl (3.0), 20.0, 1e-9); // clamped before mapping
    EXPECT_NEAR (rsface::rateFromControl (-1.0), 0.05, 1e-12);
    // The inverse: 0.4 / 0.05 = 8, and ln 8 / ln 400 = 0.3471. The note argument is ignored while
    // sync is off.
    EXPECT_NEAR (rsface::rateControlValue (false, 0.4, 7), 0.3471, 1e-4);
    EXPECT_NEAR (rsface::rateControlValue (false, rsface::rateFromControl (0.73), 7), 0.73, 1e-12);
    EXPECT_DOUBLE_EQ (rsface::rateControlValue (false, 100.0, 7), 1.0);
    // With sync on, the rate is ignored and the position is the note index out of 23.
    EXPECT_DOUBLE_EQ (rsface::rateControlValue (true, 0.4, 23), 1.0);
    EXPECT_NEAR (rsface::rateControlValue (true, 0.4, 7), 7.0 / 23.0, 1e-12);

    EXPECT_EQ (rsface::noteFromControl (11.5 / 23.0), 12); // halves away from zero
    EXPECT_EQ (rsface::noteFromControl (0.5 / 23.0), 1);
    EXPECT_EQ (rsface::noteFromControl (11.49 / 23.0), 11);
    EXPECT_EQ (rsface::noteFromControl (1.7), 23);
    EXPECT_EQ (rsface::noteFromControl (-0.2), 0);
    // NaN has to be caught before the conversion to int, which is undefined for it.
    EXPECT_EQ (rsface::noteFromControl (NAN), 0);

    // Rates below 1 Hz show two decimals, from 1 Hz on just one.
    EXPECT_EQ (rsface::rateText (false, 0.4, 0), "0.40 HZ");
    EXPECT_EQ (rsface::rateText (false, 1.0, 0), "1.0 HZ");
    EXPECT_EQ (rsface::rateText (false, 20.0, 0), "20.0 HZ");
    EXPECT_EQ (rsface::rateText (true, 0.4, 7), "1 BAR");
    EXPECT_EQ (rsface::rateText (true, 0.4, 40), "1/32T"); // the nearest end of the table
    EXPECT_EQ (rsface::rateText (true, 0.4, -3), "4 BARS.");
    EXPECT_EQ (rsface::depthText (50.5), "50 %"); // halves to even
    EXPECT_EQ (rsface::depthText (51.5), "52 %");
    EXPECT_EQ (rsface::depthText (100.0), "100 %");
}

TEST (TargetMenu, NearestNoteAndTempo)
{
    // At 120 BPM a bar of four beats lasts 2 s, which is 0.5 Hz, and index 7 is 1 BAR.
    EXPECT_EQ (rsface::nearestMotionNote (0.5, 120.0), 7);
    EXPECT_EQ (rsface::nearestMotionNote (0.4, 120.0), 6);
    EXPECT_DOUBLE_EQ (rsface::noteRateHz (rsface::nearestMotionNote (0.5, 120.0), 120.0), 0.5);
    // Halfway between 1/2 (0.75 Hz) and 1/4. (1 Hz) at 90 BPM, exactly: the lower index.
    EXPECT_EQ (rsface::nearestMotionNote (0.875, 90.0), 10);
    EXPECT_EQ (rsface::nearestMotionNote (1000.0, 120.0), 23);
    EXPECT_DOUBLE_EQ (rsface::noteRateHz (23, 120.0), 20.0); // 24 Hz clamped
    // Four dotted bars are 24 beats, or 24 s at 60 BPM; that is 0.042 Hz, raised to the lowest
    // rate of 0.05.
    EXPECT_DOUBLE_EQ (rsface::noteRateHz (0, 60.0), 0.05);
    // Zero, negative and non-finite tempos fall back to 120, so later divisions have a usable
    // value.
    for (const double bad : { 0.0, -90.0, double (NAN), double (INFINITY) })
        EXPECT_DOUBLE_EQ (rsface::usableTempo (bad), 120.0) << bad;
    EXPECT_DOUBLE_EQ (rsface::usableTempo (90.0), 90.0);
}
