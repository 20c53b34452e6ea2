// The product's demo script: thirteen timed steps with their captions, placements and the actions
// played during them, kept as one table so that the demonstration reads top to bottom.
#include "RavelStrikeProcessor.h"

#include <initializer_list>

namespace {

// One timed action of a step. Its list owns nothing: it views an array created along with the
// table that holds the row, so a row must not outlive that table.
struct ScriptAction
{
    // Counts from the same zero as the step's start: the flip at 7.2, in the step that starts at
    // 5.0, comes 2.2 into that step.
    double time;
    const char* verb;
    // How many numbers there are depends on the verb: spawn carries four, flip two, and type none,
    // since its choice stands in the text.
    std::initializer_list<double> args;
    // Rows that need no word give an empty string, not a null pointer.
    const char* text;
};

// One row of the table: a caption with its placement, and the actions that play under it, listed
// in time order.
struct ScriptStep
{
    // A row carries no end time, and the rows stand in ascending order of start.
    double start;
    // May be empty: the step at 41.3 clears the targets' scene without a caption.
    const char* caption;
    const char* placement;
    std::initializer_list<ScriptAction> actions;
};

} // namespace

// Builds a new script on each call and returns it by value, so the caller's copy does not depend
// on the local table.
vantle::DemoScript RavelStrikeProcessor::getDemoScript()
{
    // Action times are script times, not offsets from their step's start.
    const ScriptStep kSteps[] {
        { 0.0, "TARGET A PART. PUSH IT UP, IT DISTORTS HARDER.", "top",
          { { 1.0, "spawn", { 0, 1800, 6, 1.3 }, "" }, { 1.8, "raise", { 0, 18, 1.6 }, "" } } },
        { 5.0, "DEFEND THE SUBS. THEY STAY CLEAN.", "top",
          { { 5.9, "spawn", { 1, 75, 15, 1.4 }, "" }, { 7.2, "flip", { 1, -15 }, "" } } },
        { 8.5, "DRIVE UP. THE REST DISTORTS HARDER.", "top",
          { { 8.8, "main", { 12, 25, 1.5 }, "" }, { 12.8, "main", { 25, 12, 0.7 }, "" } } },
        { 13.6, "THROW IT. THE DISTORTION MOVES WITH IT.", "top",
          { { 14.3, "spawn", { 2, 420, 8, 1 }, "" },
            { 15.1, "spawn", { 3, 6500, 14, 1 }, "" },
            { 16.2, "throw", { 2, 44, -50, 0.12 }, "" } } },
        { 19.6, "SET IT TO WANDER. IT ROAMS ON ITS OWN.", "bottom",
          { { 20.2, "menu", { 3 }, "MOVE>WANDER" }, { 22.6, "rate", { 3, 7 }, "" } } },
        { 24.6, "18 TYPES. EACH ONE BREAKS IT DIFFERENTLY.", "bottom-right",
          { { 25.1, "type", {}, "HOT" },
            { 26.3, "type", {}, "FUZZ" },
            { 27.5, "type", {}, "STACK" },
            { 28.7, "type", {}, "SMASH" },
            { 29.9, "type", {}, "SWARM" } } },
        { 31.6, "CHARACTER: FROM GENTLE TO BRUTAL.", "bottom",
          { { 32.1, "char", { 0 }, "" }, { 33.0, "char", { 1 }, "" }, { 33.9, "char", { 2 }, "" } } },
        { 35.0, "SELECT ALL. THROW THEM ALL.", "bottom",
          { { 35.7, "selectall", {}, "" },
            { 36.8, "fling", { 2, -20, -100, 0.1 }, "" },
            { 39.3, "fling", { 3, 26, 40, 0.1 }, "" } } },
        { 41.3, "", "top",
          { { 44.2, "key", {}, "DELETE" }, { 44.5, "type", {}, "HOT" }, { 44.9, "char", { 1 }, "" } } },
        { 45.4, "DRIVE: HOW MUCH GLOBAL DISTORTION.", "top",
          { { 45.8, "main", { 12, 36, 1.5 }, "" }, { 47.4, "main", { 36, 22, 0.8 }, "" } } },
        { 48.4, "NO TARGETS? DRIVE PUSHES EVERYTHING.", "top", { { 48.7, "main", { 22, 12, 1 }, "" } } },
        { 50.4, "FOLLOW FINDS THE ENERGY AND RIDES IT.", "top", { { 50.7, "follow", { 1 }, "" } } },
        { 53.7, "YOUR TURN.", "top", { { 53.7, "home", {}, "" } } },
    };

    vantle::DemoScript script;
    for (const ScriptStep& row : kSteps)
    {
        vantle::DemoStep step;
        step.start = row.start;
        step.caption = row.caption;
        step.placement = row.placement;
        // The numbers are copied into a vector here because the row's list only views storage that
        // ends with this function.
        for (const ScriptAction& a : row.actions)
            step.actions.push_back ({ a.time, a.verb, std::vector<double> (a.args), a.text });
        // The step is declared anew for each row, so nothing reads it after the move.
        script.steps.push_back (std::move (step));
    }
    script.endTitle = "YOUR TURN";
    script.endText = "DOUBLE-CLICK TO DROP A TARGET.";
    return script;
}
