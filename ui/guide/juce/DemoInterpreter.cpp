// The demo's interpreter: every due action of the script performed at a script time (the
// framework's verbs here, the field's through the scene), the walk through an open popup menu,
// and the ghost cursor planned for the frame and drawn into the raster.
#include "guide/juce/DemoMode.h"

#include "editor/FacePainting.h"
#include "editor/juce/MachineEditor.h"
#include "editor/juce/ScreenMenu.h"
#include "guide/DemoCursor.h"
#include "guide/DemoMenuWalk.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

constexpr double kTimeSlack = 1e-9;     // an action is due this much before its time
constexpr double kMenuSeconds = 2.4;    // a menu walk: highlights at 0.8 and 1.6, the pick at 2.3
constexpr double kCharSeconds = 0.35;
constexpr double kLongGap = 1.3;        // after a gap this long the cursor enters afresh
constexpr float kEntryX = 34.0f, kEntryY = 26.0f; // it enters from below right
const char* const kSourceId = "source";

double argument(const DemoAction& action, size_t i, double fallback)
{
    // A script may leave out trailing arguments; the caller's fallback then stands in.
    return action.args.size() > i ? action.args[i] : fallback;
}

// The path's tokens, split at each ">".
std::vector<std::string> menuTokens(const std::string& path)
{
    // "A>B" gives "A" and "B", while an empty path gives one empty token. The result therefore
    // holds at least one token, which the menu walk relies on when it takes tokens.back().
    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;)
    {
        const size_t cut = path.find('>', start);
        tokens.push_back(path.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos)
            return tokens;
        start = cut + 1;
    }
}

} // namespace

bool DemoMode::isFrameworkVerb(const std::string& verb)
{
    // A verb listed here needs its own branch in performAction and cursorTarget, as both hand what
    // they don't recognise to the scene. Without a case in actionDuration it lasts 0 s.
    return verb == "type" || verb == "char" || verb == "main" || verb == "follow" || verb == "home" || verb == "menu";
}

double DemoMode::actionDuration(const DemoAction& action)
{
    if (action.verb == "menu")
        return kMenuSeconds;
    if (action.verb == "char")
        return kCharSeconds;
    // The third argument of "main" is its length in seconds: a negative one counts as 0, a missing
    // one gives 1 s.
    if (action.verb == "main")
        return action.args.size() >= 3 ? std::max(0.0, action.args[2]) : 1.0;
    if (isFrameworkVerb(action.verb))
        return 0.0;
    return editor->scene != nullptr ? editor->scene->demoActionDuration(action) : 0.0;
}

// Performs each due action again on every call until its progress reaches 1, then marks it done.
// Late calls need no catching up: a "main" of 2 s at time 5 gets progress 0.5 at t = 6, but if the
// first call comes at t = 9 it gets 1 at once and lands on its end value.
void DemoMode::runActions(double t)
{
    for (size_t s = 0; s < script.steps.size() && s < actionStates.size(); ++s)
    {
        const std::vector<DemoAction>& actions = script.steps[s].actions;
        for (size_t a = 0; a < actions.size() && a < actionStates[s].size(); ++a)
        {
            if (!running)
                return; // an action ended the demo
            ActionState& state = actionStates[s][a];
            const DemoAction& action = actions[a];
            if (state.done || action.time > t + kTimeSlack)
                continue;
            const double d = actionDuration(action);
            // An action without duration gets progress 1 on its first call, so it runs exactly
            // once.
            const double progress = d > 0.0 ? std::clamp((t - action.time) / d, 0.0, 1.0) : 1.0;
            performAction(action, state, progress);
            // Set only after performAction, which reads it as false on the first call to open the
            // menu.
            state.started = true;
            if (progress >= 1.0)
            {
                state.done = true;
                ++doneActions;
            }
        }
    }
}

void DemoMode::performAction(const DemoAction& action, ActionState& state, double progress)
{
    const std::string& verb = action.verb;
    if (verb == "type")
    {
        MachineHost& machine = host();
        const juce::String wanted(juce::CharPointer_UTF8(action.text.c_str()));
        // The names are compared without regard to case, and the index of the first match is the
        // parameter's plain value. An unknown name changes nothing.
        for (int i = 0; i < machine.getNumTypes(); ++i)
        {
            const char* name = machine.getTypeName(i);
            if (name == nullptr || !wanted.equalsIgnoreCase(juce::String(juce::CharPointer_UTF8(name))))
                continue;
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*>(machine.getValueTreeState().getParameter(kSourceId)))
            {
                const auto& range = p->getNormalisableRange();
                // The host takes normalised values, so the index is snapped to a legal value and
                // converted to 0..1. The gesture calls around it let the host treat the change as
                // one complete edit.
                p->beginChangeGesture();
                p->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(static_cast<float>(i))));
                p->endChangeGesture();
            }
            return;
        }
        return;
    }
    if (verb == "char")
    {
        // The value switches halfway through the turn, 0.175 s after the action's time, while the
        // cursor is still moving.
        if (progress < 0.5)
            return;
        const int target = static_cast<int>(std::lround(argument(action, 0, 1.0)));
        // Later calls of the same action arrive with progress above 0.5 too; leaving when the
        // value already matches keeps the message from flashing again on each of them.
        if (static_cast<int>(std::lround(editor->parameterValue(editor->characterId))) == target)
            return;
        editor->setParameterValue(editor->characterId, static_cast<float>(target));
        editor->screen.flashMessage(juce::String(juce::CharPointer_UTF8(editor->characterKnobText().c_str())));
        return;
    }
    if (verb == "main")
    {
        const double from = argument(action, 0, 12.0);
        const double to = argument(action, 1, 12.0);
        // At progress 1 exactly `to`, whatever rounding the ease has.
        const double value = progress >= 1.0 ? to : from + (to - from) * smoothStep(progress);
        editor->setParameterValue(editor->driveId, static_cast<float>(value));
        return;
    }
    if (verb == "follow")
    {
        // The editor offers a toggle here, so it is called only when the state differs from the
        // wanted one; an unconditional call would switch follow off when it was already on.
        const bool wanted = argument(action, 0, 1.0) > 0.5;
        if (editor->isFollowOn() != wanted)
            editor->toggleFollow();
        return;
    }
    if (verb == "home")
    {
        showEnd();
        return;
    }
    if (verb == "menu")
    {
        const std::vector<std::string> tokens = menuTokens(action.text);
        // On the first call the scene performs the action at progress 0, then the demo layer is
        // raised above whatever that put up, without taking the keyboard focus. The phase starts
        // at 0 so that the three stages below run once each.
        if (!state.started)
        {
            if (editor->scene != nullptr)
                editor->scene->applyDemoAction(action, 0.0);
            demoLayer.toFront(false);
            state.menuPhase = 0.0;
        }
        // The menu can be missing or already dismissed at any frame. The walk then does nothing
        // more, yet runActions still counts the action as done when its time is up.
        MachineMenu* menu = editor->menu.getComponent();
        if (menu == nullptr || menu->model.dismissed)
            return;
        // Progress is turned back into seconds of the walk. The stages are separate tests rather
        // than a chain, so a late frame catches up in order: a first call at progress 1 gives tm =
        // 2.4 and runs all three.
        const double tm = progress * kMenuSeconds;
        int page = -1;
        if (state.menuPhase < 1.0 && tm >= 0.8)
        {
            const int row = tokens.empty() ? -1 : findMenuItem(menu->model, tokens[0], page);
            if (row >= 0)
                menu->highlightItem(page, row);
            // The phase advances even when the item was not found, so the search is not repeated
            // every frame.
            state.menuPhase = 1.0;
        }
        // A path with one token skips this stage and leaves the phase at 1, which the pick below
        // accepts as well.
        if (state.menuPhase < 2.0 && tm >= 1.6 && tokens.size() >= 2)
        {
            const int row = findMenuItem(menu->model, tokens[1], page);
            if (row >= 0)
                menu->highlightItem(page, row);
            state.menuPhase = 2.0;
        }
        if (state.menuPhase < 3.0 && tm >= 2.3)
        {
            state.menuPhase = 3.0;
            // The last token names the item to pick, whichever level it is on. It is looked up
            // afresh because page and row are not kept between calls.
            const int row = findMenuItem(menu->model, tokens.back(), page);
            if (row < 0)
            {
                // If the item is missing, the menu is dismissed without a result instead of
                // staying open over the demo.
                dismissMachineMenu(menu);
                return;
            }
            ScreenMenuModel& model = menu->model;
            if (model.dismissed || page < 0 || static_cast<size_t>(page) >= model.pages.size()
                || static_cast<size_t>(row) >= model.pages[static_cast<size_t>(page)].rows.size())
                return;
            const MenuRow& picked = model.pages[static_cast<size_t>(page)].rows[static_cast<size_t>(row)];
            // Only an enabled item without a submenu can be picked; separators and submenu rows
            // give no result.
            if (picked.kind != MenuEntry::item || !picked.enabled || picked.subMenu != nullptr)
                return;
            // The pick is stored in the model before closeMachineMenu is called, and the menu is
            // not touched after that call.
            model.result = picked.itemId;
            model.pendingAction = picked.action;
            model.closing = true;
            closeMachineMenu(menu);
        }
        return;
    }
    if (editor->scene != nullptr)
        editor->scene->applyDemoAction(action, progress);
}

bool DemoMode::actionHasCursor(const DemoAction& action)
{
    if (action.verb == "home")
        return false;
    if (isFrameworkVerb(action.verb))
        return true;
    // For the field's verbs the scene is asked for a position at progress 0; the coordinates are
    // thrown away and only the answer counts.
    double x = 0.0, y = 0.0;
    return editor->scene != nullptr && editor->scene->demoCursorPosition(action, 0.0, x, y);
}

// Gives the cursor's place at progress p, in face units when onFace is set and in dots otherwise,
// so callers must check onFace before mixing two results. For "menu" it also updates menuPoints,
// which carry over from frame to frame.
bool DemoMode::cursorTarget(const DemoAction& action, double p, float& x, float& y, bool& onFace)
{
    const std::string& verb = action.verb;
    if (verb == "home")
        return false;
    if (verb == "type")
    {
        x = 237.0f;
        y = 15.0f;
        onFace = false;
        return true;
    }
    if (verb == "char")
    {
        // The knob starts from the target of the latest earlier "char" in the script, or from 1 if
        // there is none. With >=, the later of two entries at the same time wins.
        double c0 = 1.0, latest = -1e300;
        for (const DemoStep& step : script.steps)
            for (const DemoAction& other : step.actions)
                if (other.verb == "char" && other.time < action.time && other.time >= latest)
                {
                    latest = other.time;
                    c0 = std::round(argument(other, 0, 1.0));
                }
        const double target = argument(action, 0, 1.0);
        // The ease's argument reaches 1 at p = 0.7, about 0.245 s into the action. Each step of
        // the value is 30 face units wide: 1 lies at x 817.5 and 2 at 847.5.
        const double c = c0 + (target - c0) * smoothStep(p / 0.7);
        x = static_cast<float>(787.5 + 30.0 * c);
        y = 216.0f;
        onFace = true;
        return true;
    }
    if (verb == "main")
    {
        const double from = argument(action, 0, 12.0);
        const double to = argument(action, 1, 12.0);
        // A rising value moves the cursor up, one face unit per unit of value: from 12 to 24 it
        // ends at y 376. The clamp limits only the cursor's travel to 36 units either way, not the
        // parameter set in performAction.
        const double d = std::clamp((to - from) * smoothStep(p), -36.0, 36.0);
        x = 816.0f;
        y = static_cast<float>(388.0 - d);
        onFace = true;
        return true;
    }
    if (verb == "follow")
    {
        // This point serves when there is no layout or its button area is empty; otherwise the
        // cursor goes to the middle of the area, stored as x, y, width, height.
        x = 817.5f;
        y = 285.0f;
        if (editor->faceLayout != nullptr)
        {
            const auto& r = editor->faceLayout->followButtonArea;
            if (r[2] > 0.0f && r[3] > 0.0f)
            {
                x = r[0] + r[2] * 0.5f;
                y = r[1] + r[3] * 0.5f;
            }
        }
        onFace = true;
        return true;
    }
    if (verb == "menu")
    {
        double sx = 0.0, sy = 0.0;
        if (editor->scene == nullptr || !editor->scene->demoCursorPosition(action, 0.0, sx, sy))
            return false;
        const double tm = p * kMenuSeconds;
        // Before the walk begins the points of an earlier menu are forgotten. From then on they
        // are kept, so the cursor holds its place after the menu has closed.
        if (tm <= 0.0)
            menuPoints = {};
        MachineMenu* menu = editor->menu.getComponent();
        if (menu != nullptr && menu->isVisible())
        {
            const std::vector<std::string> tokens = menuTokens(action.text);
            const ScreenMenuModel& model = menu->model;
            for (size_t i = 0; i < 2; ++i)
            {
                if (i >= tokens.size() || tokens[i].empty() || !menu->link.toDot || model.dismissed)
                    continue;
                int page = -1;
                const int row = findMenuItem(model, tokens[i], page);
                if (row < 0)
                    continue;
                const MenuPage& pg = model.pages[static_cast<size_t>(page)];
                const MenuRow& found = pg.rows[static_cast<size_t>(row)];
                // The point must clear the row itself and the next item below it, so the larger
                // right edge of the two counts and separators between them are skipped.
                float r = menuItemRight(pg, found);
                size_t next = static_cast<size_t>(row) + 1;
                while (next < pg.rows.size() && pg.rows[next].kind == MenuEntry::separator)
                    ++next;
                if (next < pg.rows.size() && pg.rows[next].kind == MenuEntry::item)
                    r = std::max(r, menuItemRight(pg, pg.rows[next]));
                // Menu units are half dots: a right edge of 100 gives x 53, and a row at y 40 with
                // height 24 on a page scrolled by 10 gives y 21.
                menuPoints[i] = { (r + 6.0f) / 2.0f, (found.y - pg.scroll + found.height / 2.0f) / 2.0f, true };
            }
        }
        // A point not found falls back to the one before it: the second to the first, the first to
        // the start. A path with one token thus rests on its only item.
        const float startX = static_cast<float>(sx), startY = static_cast<float>(sy);
        const float p1x = menuPoints[0].valid ? menuPoints[0].x : startX;
        const float p1y = menuPoints[0].valid ? menuPoints[0].y : startY;
        const float p2x = menuPoints[1].valid ? menuPoints[1].x : p1x;
        const float p2y = menuPoints[1].valid ? menuPoints[1].y : p1y;
        auto between = [](float a, float b, double s) { return static_cast<float>(a + (b - a) * easeOutCubic(s)); };
        // The glides last 0.45 s and end no later than the highlights: the first arrives at 0.51
        // for the one at 0.8, the second at 1.6 just as its item lights up. The cursor then waits
        // there for the pick at 2.3. At tm = 0.285 the first glide is at s = 0.5.
        if (tm < 0.06)
            x = startX, y = startY;
        else if (tm < 0.51)
            x = between(startX, p1x, (tm - 0.06) / 0.45), y = between(startY, p1y, (tm - 0.06) / 0.45);
        else if (tm < 1.15)
            x = p1x, y = p1y;
        else if (tm < 1.6)
            x = between(p1x, p2x, (tm - 1.15) / 0.45), y = between(p1y, p2y, (tm - 1.15) / 0.45);
        else
            x = p2x, y = p2y;
        onFace = false;
        return true;
    }
    double sx = 0.0, sy = 0.0;
    if (editor->scene == nullptr || !editor->scene->demoCursorPosition(action, p, sx, sy))
        return false;
    x = static_cast<float>(sx);
    y = static_cast<float>(sy);
    onFace = false;
    return true;
}

// The editor's width spans 870 face units and its left top corner is face point (15, 10). At a
// width of 1740, k is 2 pixels per unit, so a screen at x 100 with a local x of 40 gives face x
// 85. The width is kept at 1 or more because k divides here.
void DemoMode::dotToFace(double dotX, double dotY, float& faceX, float& faceY)
{
    const MachineScreen& screen = editor->screen;
    const juce::Point<float> local = screen.dotToScreen(dotX, dotY);
    const float k = static_cast<float>(std::max(editor->getWidth(), 1)) / 870.0f;
    faceX = (static_cast<float>(screen.getX()) + local.x) / k + 15.0f;
    faceY = (static_cast<float>(screen.getY()) + local.y) / k + 10.0f;
}

// The inverse of dotToFace. It fails outside the screen component, where screenToDot gives no dot,
// and for dots beyond the raster, so a caller getting true can draw at that dot.
bool DemoMode::faceToDot(float faceX, float faceY, double& dotX, double& dotY)
{
    const MachineScreen& screen = editor->screen;
    const float k = static_cast<float>(editor->getWidth()) / 870.0f;
    const juce::Point<float> p((faceX - 15.0f) * k, (faceY - 10.0f) * k);
    if (!screen.getBounds().toFloat().contains(p))
        return false;
    if (!screen.screenToDot(p - screen.getPosition().toFloat(), dotX, dotY))
        return false;
    return dotX >= 0.0 && dotX < ScreenRaster::kWidth && dotY >= 0.0 && dotY < ScreenRaster::kHeight;
}

void DemoMode::updateCursor(double t)
{
    // Every early return below relies on this reset to leave the cursor hidden, without marks or a
    // line.
    resetCursor(); // a frame without a current action shows no cursor
    GhostCursor& next = cursor;

    const DemoAction* current = nullptr;
    const DemoAction* previous = nullptr;
    for (const DemoStep& step : script.steps)
        for (const DemoAction& action : step.actions)
        {
            if (action.verb == "home" || !actionHasCursor(action))
                continue;
            // An action takes the cursor over before its time, so that it can travel there: one at
            // 10.0 becomes current at 9.55, a "spawn" already at 9.35. The last match in script
            // order wins, and the match before it becomes previous.
            const double lead = action.verb == "spawn" ? 0.65 : 0.45;
            if (action.time - lead <= t)
            {
                previous = current;
                current = &action;
            }
        }
    if (current == nullptr)
        return;

    const DemoAction& action = *current;
    const std::string& verb = action.verb;
    const double T = action.time;
    const double d = actionDuration(action);
    const double lead = verb == "spawn" ? 0.65 : 0.45;
    // A "spawn" needs the cursor in place 0.2 s early because its first press comes at T − 0.16.
    const double pre = verb == "spawn" ? 0.2 : 0.0;
    const double p = d <= 0.0 ? 1.0 : std::clamp((t - T) / d, 0.0, 1.0);
    float tx = 0.0f, ty = 0.0f;
    bool face = false;
    if (!cursorTarget(action, p, tx, ty, face))
        return;
    next.visible = true;
    next.onFace = face;
    next.x = tx;
    next.y = ty;
    next.alpha = 1.0f;

    if (t >= T - pre)
    {
        auto within = [t](double from, double to) { return t >= from && t < to; };
        // A mark exists only from its moment until kCursorMarkLife has passed. The list is rebuilt
        // each frame from t, so no mark has to be aged or removed.
        auto mark = [&](double at, int kind, float mx, float my) {
            const double age = t - at;
            if (age >= 0.0 && age < kCursorMarkLife)
                next.marks.push_back({ mx, my, age, kind });
        };
        if (verb == "spawn")
        {
            // Two short presses of 0.06 s, the second at the action's own time, each with its
            // mark.
            next.pressed = within(T - 0.16, T - 0.1) || within(T, T + 0.06);
            mark(T - 0.16, 0, tx, ty);
            mark(T, 0, tx, ty);
        }
        else if (verb == "raise" || verb == "main" || verb == "char" || verb == "throw" || verb == "fling")
        {
            next.pressed = within(T, T + d);
            float sx = tx, sy = ty;
            bool startFace = face;
            // The start is used only when it lies on the same surface as the target, since face
            // units and dots cannot share one line.
            const bool hasStart = cursorTarget(action, 0.0, sx, sy, startFace) && startFace == face;
            mark(T, 0, hasStart ? sx : tx, hasStart ? sy : ty);
            // The line from the grab point shows only while the button is held; a "char" turn gets
            // none.
            if (next.pressed && verb != "char" && hasStart)
            {
                next.hasLine = true;
                next.lineX = sx;
                next.lineY = sy;
            }
            if (verb == "throw" || verb == "fling")
                mark(T + d, 1, tx, ty);
        }
        else if (verb == "menu")
        {
            // The second press falls at 2.3 s, when performAction makes the pick; the two times
            // must be changed together.
            next.pressed = within(T, T + 0.08) || within(T + 2.3, T + 2.38);
            // The opening mark belongs where the menu was called up, and by now tx and ty may have
            // moved on to an item.
            double sx = tx, sy = ty;
            if (editor->scene != nullptr)
                editor->scene->demoCursorPosition(action, 0.0, sx, sy);
            mark(T, 2, static_cast<float>(sx), static_cast<float>(sy));
            mark(T + 2.3, 0, tx, ty);
            // A slow sway of 0.8 dots with a period of 1.8 s is added to the pointer alone, not to
            // its marks; 0.45 s after T it is at its full 0.8.
            if (t - T >= 0.35)
                next.y += static_cast<float>(0.8 * std::sin(2.0 * juce::MathConstants<double>::pi * (t - T) / 1.8));
        }
        else
        {
            next.pressed = within(T, T + 0.08);
            mark(T, 0, tx, ty);
        }
        // The cursor rests for 0.9 s after the action and then fades over 0.4 s: 1.1 s after the
        // end alpha is 0.5, and from about 1.3 s it is hidden.
        if (t > T + d + 0.9)
        {
            next.alpha = static_cast<float>(std::max(0.0, 1.0 - (t - (T + d) - 0.9) / 0.4));
            if (next.alpha <= 0.0f)
                next.visible = false;
        }
    }
    else
    {
        // The approach is computed in face units throughout, because it may begin on the face and
        // end on the screen or the other way round.
        float endX = tx, endY = ty;
        if (!face)
            dotToFace(tx, ty, endX, endY);
        float startX = endX + kEntryX, startY = endY + kEntryY;
        // The gap runs from the end of the previous action to the start of this approach. If that
        // one ended at 8.0, an action at 9.5 leaves 1.05 s and the cursor comes from its last
        // place; one at 10.0 leaves 1.55 s and it enters afresh.
        if (previous != nullptr && (T - lead) - (previous->time + actionDuration(*previous)) < kLongGap)
        {
            float px = 0.0f, py = 0.0f;
            bool prevFace = false;
            if (cursorTarget(*previous, 1.0, px, py, prevFace))
            {
                // px and py can be both input and output, as dotToFace takes its dot position by
                // value.
                if (!prevFace)
                    dotToFace(px, py, px, py);
                startX = px;
                startY = py;
            }
        }
        // The glide fills the time from T − lead to T − pre, which is 0.45 s for a "spawn" and for
        // the other verbs alike.
        const double s = easeOutCubic(std::clamp((t - (T - lead)) / (lead - pre), 0.0, 1.0));
        const float fx = static_cast<float>(startX + (endX - startX) * s);
        const float fy = static_cast<float>(startY + (endY - startY) * s);
        double dx = 0.0, dy = 0.0;
        // The surface is chosen anew each frame, so the cursor changes from face to raster as it
        // crosses the screen's edge.
        if (faceToDot(fx, fy, dx, dy))
        {
            next.onFace = false;
            next.x = static_cast<float>(dx);
            next.y = static_cast<float>(dy);
        }
        else
        {
            next.onFace = true;
            next.x = fx;
            next.y = fy;
        }
    }
}

void DemoMode::drawCursor(const DotPlotter& plot)
{
    // A cursor on the face has its coordinates in face units, which would be wrong as dots, so
    // nothing is plotted for it here.
    if (!running || !cursor.visible || cursor.onFace)
        return;
    if (cursor.hasLine)
        plotCursorLine(plot, cursor.lineX, cursor.lineY, cursor.x, cursor.y, cursor.alpha);
    for (const CursorMark& m : cursor.marks)
        plotCursorMark(plot, m.x, m.y, m.age, m.kind);
    plotCursorPointer(plot, cursor.x, cursor.y, cursor.alpha, cursor.pressed);
}

} // namespace vantle
