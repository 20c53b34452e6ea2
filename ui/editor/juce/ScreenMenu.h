// The popup menu's transparent component over the whole editor: it takes the editor's clicks,
// wheel and keys while the menu is open, maps them onto the dot screen's half-dot units for the
// menu model, runs the menu's 16 ms timer and takes itself down (deleted by the message loop)
// when the menu closes. The menu is seen only in the screen's raster. Message thread only.
#pragma once

#include "editor/ScreenMenuModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

namespace vantle {

/// A juce::PopupMenu as the menu model describes it: items, section headers, separators,
/// submenus, ticks, enabled flags, shortcut texts and actions.
MenuList menuListFromPopup(const juce::PopupMenu& menu);

class MachineMenu : public juce::Component, public juce::Timer, private juce::KeyListener, private MenuShell
{
public:
    using Row = MenuRow;
    using Page = MenuPage;

    /// How the menu reaches the screen: built by the editor, copied into the menu.
    struct ScreenLink
    {
        /// Editor point → dot point; false when the point is not on the screen.
        std::function<bool(juce::Point<float>, juce::Point<float>&)> toDot;
        /// Wakes the editor's frame loop and forces its next frame.
        std::function<void()> wake;
        int rasterWidth = ScreenRaster::kWidth;
        int rasterHeight = ScreenRaster::kHeight;
    };

    /// A menu of items opened at anchor (editor coordinates) over bounds; onPick gets the picked
    /// id or 0, exactly once. Without link.toDot the menu lays out in the component's pixels
    /// divided by scale (at least 0.25) and paints nothing.
    MachineMenu(const MenuList& items, juce::Point<int> anchor, juce::Rectangle<int> bounds, std::function<void(int)> onPick,
                juce::Colour lightColour, juce::Colour darkColour, float scale, ScreenLink link);
    /// Ends a grabbed control's gesture; reports nothing.
    ~MachineMenu() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    /// Nothing: the menu is drawn into the screen's raster.
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void timerCallback() override;
    /// Also takes the keys that reach owner while the menu lacks the keyboard focus (a window
    /// system's focus event may hand it back to the editor): the menu takes its keys itself.
    void listenForKeysOn(juce::Component& owner);

    /// Stores the controls by item id and the callable that rebuilds the items every 16 ms (may be
    /// empty); a menu with controls stays open after a pick.
    void setItemControls(std::map<int, MenuItemControls> controls, std::function<juce::PopupMenu()> rebuildItems);
    /// The JUCE-free form of setItemControls, for callers that describe their items as a MenuList.
    void setItemControls(std::map<int, MenuItemControls> controls, std::function<MenuList()> rebuildItems);
    /// Highlights row of page level (the demo's entry point too).
    void highlightItem(int level, int row) { model.highlightItem(level, row); }
    /// Draws every open page into the frame (the screen's popup layer).
    void renderIntoRaster(const DotPlotter& plot) const { model.renderIntoRaster(plot); }
    /// The menu moves: the frame loop runs at 60 frames per second.
    bool isAnimating() { return model.isAnimating(menuNow()); }

    ScreenMenuModel model;
    ScreenLink link;
    juce::Colour lightColour, darkColour;
    float menuScale;

private:
    MenuPoint toMenuSpace(juce::Point<float> p, bool& mapped) const;
    double menuNow() override;
    bool menuTimerRunning() override { return isTimerRunning(); }
    void startMenuTimer() override { startTimer(16); }
    void stopMenuTimer() override { stopTimer(); }
    void menuChanged() override;
    void takeMenuDown() override;

    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;
    void stopListeningForKeys();

    double (*seconds)() noexcept;
    juce::Component::SafePointer<juce::Component> keyOwner;

    JUCE_DECLARE_NON_COPYABLE(MachineMenu)
};

/// Makes the menu over owner (bounds: all of it), adds it above the other children, shows it,
/// focuses it when owner is showing and starts its timer.
MachineMenu* openMachineMenu(juce::Component& owner, const MenuList& items, juce::Point<int> anchor, std::function<void(int)> onPick,
                             MachineMenu::ScreenLink link);
/// Closes menu at once and reports 0 (null: nothing).
void dismissMachineMenu(MachineMenu* menu);
/// Takes menu down and reports its result (null: nothing).
void closeMachineMenu(MachineMenu* menu);

} // namespace vantle
