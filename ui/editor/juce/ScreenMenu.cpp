// The popup menu component: the juce::PopupMenu conversion, the event mapping onto the model, the
// timer and the asynchronous self-deletion.
#include "editor/juce/ScreenMenu.h"

#include "editor/juce/EditorEnvironment.h"

#include <algorithm>
#include <utility>

namespace vantle {

// Connects JUCE's component events to a menu model that works in its own coordinate space. Items
// are converted from a juce::PopupMenu into a MenuList, openMachineMenu() puts a component over
// the owner, and pointer, key and timer events are translated and passed to the model. The model
// reports back through menuChanged() and takeMenuDown(), the latter ending in a deferred deletion
// of the component.
MenuList menuListFromPopup(const juce::PopupMenu& menu)
{
    MenuList list;
    // False keeps the iterator on this level. Sub-menus are converted by the recursive call below,
    // and a recursing iterator would list their items here as well.
    juce::PopupMenu::MenuItemIterator it(menu, false);
    while (it.next())
    {
        const juce::PopupMenu::Item& item = it.getItem();
        MenuEntry e;
        e.kind = item.isSeparator ? MenuEntry::separator : item.isSectionHeader ? MenuEntry::heading : MenuEntry::item;
        e.text = item.text.toStdString();
        e.id = item.itemID;
        e.ticked = item.isTicked;
        e.enabled = item.isEnabled;
        e.shortcut = item.shortcutKeyDescription.toStdString();
        if (item.subMenu != nullptr)
            e.subMenu = std::make_shared<const MenuList>(menuListFromPopup(*item.subMenu));
        e.action = item.action;
        list.push_back(std::move(e));
    }
    return list;
}

namespace {

MenuModifiers modifiersOf(const juce::ModifierKeys& m)
{
    MenuModifiers mods;
    mods.shift = m.isShiftDown();
    mods.ctrl = m.isCtrlDown();
    mods.alt = m.isAltDown();
    // On Linux and Windows the command key is Ctrl itself; only macOS has a separate one.
    mods.command = m.isCommandDown() && !m.isCtrlDown();
    return mods;
}

} // namespace

MachineMenu::MachineMenu(const MenuList& items, juce::Point<int> anchor, juce::Rectangle<int> bounds, std::function<void(int)> onPick,
                         juce::Colour light, juce::Colour dark, float scale, ScreenLink screenLink)
    : model(*this, 0.0f, 0.0f, screenLink.rasterWidth, screenLink.rasterHeight), link(std::move(screenLink)), lightColour(light),
      darkColour(dark), menuScale(std::max(scale, 0.25f)), seconds(editorEnvironment().seconds)
{
    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, false);
    setBounds(bounds);
    if (link.toDot)
    {
        model.spaceWidth = 2.0f * static_cast<float>(link.rasterWidth);
        model.spaceHeight = 2.0f * static_cast<float>(link.rasterHeight);
    }
    else
    {
        model.spaceWidth = static_cast<float>(bounds.getWidth()) / menuScale;
        model.spaceHeight = static_cast<float>(bounds.getHeight()) / menuScale;
    }
    MenuPoint start;
    if (link.toDot)
    {
        juce::Point<float> dot;
        if (link.toDot(anchor.toFloat(), dot))
            start = { 2.0f * dot.x, 2.0f * dot.y };
    }
    else
        start = { static_cast<float>(anchor.x) / menuScale, static_cast<float>(anchor.y) / menuScale };
    // Opening comes last, once the space has its final size. The items are copied, so the caller's
    // list need not outlive this call.
    model.open(std::make_shared<const MenuList>(items), start, std::move(onPick));
}

MachineMenu::~MachineMenu()
{
    stopTimer();
    stopListeningForKeys();
}

// Leaves an earlier owner first, so the menu is registered with one component at a time.
void MachineMenu::listenForKeysOn(juce::Component& owner)
{
    stopListeningForKeys();
    keyOwner = &owner;
    owner.addKeyListener(this);
}

void MachineMenu::stopListeningForKeys()
{
    if (keyOwner != nullptr)
        keyOwner->removeKeyListener(this);
    // Clearing the owner makes a second call harmless, which matters because takeMenuDown() and
    // the destructor both come here.
    keyOwner = nullptr;
}

// Handles keys that arrive at the owner instead of the menu. After dismissal it returns false, so
// the key carries on to the owner.
bool MachineMenu::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    return !model.dismissed && keyPressed(key);
}

double MachineMenu::menuNow()
{
    return seconds() * 1000.0;
}

// Sets mapped to false when the position has no dot or the menu is already dismissed. mouseDown()
// passes that flag on, so the model can tell a press outside the raster from one at the default
// point.
MenuPoint MachineMenu::toMenuSpace(juce::Point<float> p, bool& mapped) const
{
    mapped = true;
    if (!link.toDot)
        return { p.x / menuScale, p.y / menuScale };
    juce::Point<float> dot;
    if (!model.dismissed && link.toDot(p, dot))
        return { 2.0f * dot.x, 2.0f * dot.y };
    mapped = false;
    return {};
}

void MachineMenu::mouseMove(const juce::MouseEvent& event)
{
    bool mapped;
    model.pointerMove(toMenuSpace(event.position, mapped));
}

void MachineMenu::mouseExit(const juce::MouseEvent&)
{
    model.pointerExit();
}

void MachineMenu::mouseDown(const juce::MouseEvent& event)
{
    bool mapped;
    const MenuPoint p = toMenuSpace(event.position, mapped);
    model.pointerDown(p, mapped, event.mods.isRightButtonDown(), modifiersOf(event.mods));
}

void MachineMenu::mouseDrag(const juce::MouseEvent& event)
{
    bool mapped;
    model.pointerDrag(toMenuSpace(event.position, mapped), modifiersOf(event.mods));
}

void MachineMenu::mouseUp(const juce::MouseEvent&)
{
    model.pointerUp();
}

void MachineMenu::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    bool mapped;
    const MenuPoint p = toMenuSpace(event.position, mapped);
    // Undoes the system's reversed scrolling, so the model receives the wheel's physical
    // direction: a reversed 0.2 becomes -0.2.
    model.wheel(p, wheel.isReversed ? -wheel.deltaY : wheel.deltaY);
}

void MachineMenu::paint(juce::Graphics&) {}

// The result tells JUCE whether the key was used; false lets it travel on to the parent.
bool MachineMenu::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    MenuKey k = MenuKey::other;
    if (code == juce::KeyPress::upKey)
        k = MenuKey::up;
    else if (code == juce::KeyPress::downKey)
        k = MenuKey::down;
    else if (code == juce::KeyPress::leftKey)
        k = MenuKey::left;
    else if (code == juce::KeyPress::rightKey)
        k = MenuKey::right;
    else if (code == juce::KeyPress::returnKey)
        k = MenuKey::enter;
    else if (code == juce::KeyPress::escapeKey)
        k = MenuKey::escape;
    return model.keyPressed(k, modifiersOf(key.getModifiers()));
}

void MachineMenu::timerCallback()
{
    model.timerStep();
}

void MachineMenu::setItemControls(std::map<int, MenuItemControls> controls, std::function<juce::PopupMenu()> rebuildItems)
{
    std::function<MenuList()> rebuild;
    // An empty callback stays empty. Wrapping it would give the model a function that looks
    // callable but throws when run.
    if (rebuildItems)
        rebuild = [r = std::move(rebuildItems)] { return menuListFromPopup(r()); };
    // The typed local selects the MenuList overload, so this does not call itself.
    setItemControls(std::move(controls), std::move(rebuild));
}

void MachineMenu::setItemControls(std::map<int, MenuItemControls> controls, std::function<MenuList()> rebuildItems)
{
    model.setItemControls(std::move(controls), std::move(rebuildItems));
}

void MachineMenu::menuChanged()
{
    repaint();
    if (link.wake)
        link.wake();
}

// The model can get here from inside one of this component's own event handlers, so deleting at
// once would destroy objects still in use on the call stack.
void MachineMenu::takeMenuDown()
{
    stopListeningForKeys();
    setVisible(false);
    // The parent is read before removal, because afterwards the component no longer has one, and
    // the parent is still needed to take the focus.
    juce::Component* parent = getParentComponent();
    if (parent != nullptr)
        parent->removeChildComponent(this);
    // The safe pointer turns null if something else deletes the menu first, and the delayed delete
    // then does nothing.
    juce::MessageManager::callAsync([self = juce::Component::SafePointer<MachineMenu>(this)] { delete self.getComponent(); });
    if (parent != nullptr && parent->isShowing())
        parent->grabKeyboardFocus();
    if (link.wake)
        link.wake();
}

// The menu deletes itself after it is taken down, so the returned pointer does not own it and may
// dangle later. It covers the owner's local bounds, which makes an anchor in owner coordinates
// valid in the menu's own.
MachineMenu* openMachineMenu(juce::Component& owner, const MenuList& items, juce::Point<int> anchor, std::function<void(int)> onPick,
                             MachineMenu::ScreenLink link)
{
    auto* menu = new MachineMenu(items, anchor, owner.getLocalBounds(), std::move(onPick), juce::Colours::white, juce::Colours::black,
                                 1.0f, std::move(link));
    owner.addChildComponent(menu);
    menu->listenForKeysOn(owner);
    menu->toFront(false);
    // The menu has to be visible before it asks for focus, as JUCE gives focus only to showing
    // components.
    menu->setVisible(true);
    if (owner.isShowing())
        menu->grabKeyboardFocus();
    // About 62 model steps per second, until the destructor stops the timer.
    menu->startTimer(16);
    return menu;
}

// Null is accepted and ignored.
void dismissMachineMenu(MachineMenu* menu)
{
    if (menu != nullptr)
        menu->model.dismiss();
}

void closeMachineMenu(MachineMenu* menu)
{
    if (menu != nullptr)
        menu->model.closeMenu();
}

} // namespace vantle
