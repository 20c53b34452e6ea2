// The plug-in window's construction and teardown in their fixed orders, its layout, zoom, the
// pictures and the parameter helpers.
#include "editor/juce/MachineEditor.h"

#include "editor/juce/EditorSettings.h"
#include "editor/juce/EmbeddedPictures.h"
#include "screen/ScreenScheme.h"
#include "screen/juce/PicturePreparation.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

// Builds the plug-in window around a host machine, lays it out and serves its screen, menu and
// tours with times, parameters and pictures. The constructor takes ids and pictures from the host
// and opens the settings before it sets the size, which runs resized and, with no window yet,
// rebuilds the screen at once. Parameter access goes through findHostParameter, so an id the host
// does not know reads as 0 and ignores writes. The destructor takes the wiring apart while the
// members it touches still exist.
juce::Rectangle<int> toJuce(const PixelRect& r)
{
    return { r.x, r.y, r.w, r.h };
}

} // namespace

MachineEditor::MachineEditor(MachineHost& machine)
    : juce::AudioProcessorEditor(machine.getProcessor()), host(&machine), environment(editorEnvironment()), screen(*this),
      phosphorLnf(std::make_unique<PhosphorLnf>())
{
    screen.secondsClock = environment.seconds;
    screen.steadyClock = environment.steadyMs;

    scene = host->createScene(*this);

    // A null id becomes an empty string, which findHostParameter treats as absent, so later code
    // needs no null checks.
    characterId = host->getCharacterParameterId() != nullptr ? host->getCharacterParameterId() : "";
    eqId = host->getEqParameterId() != nullptr ? host->getEqParameterId() : "";
    outputId = host->getOutputParameterId() != nullptr ? host->getOutputParameterId() : "";
    driveId = host->getDriveParameterId() != nullptr ? host->getDriveParameterId() : "";
    characterPositions = std::clamp(static_cast<int>(host->getNumCharacters()), 2, 4);

    characterPresent = findHostParameter(characterId) != nullptr;
    eqPresent = findHostParameter(eqId) != nullptr;

    if (scene != nullptr)
        screen.raster.fieldScene = scene->fieldScene();

    faceLayout = host->getFaceLayout();
    // The generic pictures in their order; a generic case picture that the face layout replaces
    // with one it finds is not decoded (the layout's picture would replace it anyway).
    auto replaced = [this](int slot) {
        return faceLayout != nullptr && findEmbeddedResource(faceLayout->caseImages[static_cast<size_t>(slot)]).data != nullptr;
    };
    // The slot numbers follow the face layout's order, which is also that of targets below: 0 on
    // 2x, 1 on 1x, 2 off 2x, 3 off 1x. The loads here run in another order, so the numbers do too.
    caseOn2x = replaced(0) ? juce::Image() : loadGenericPicture("case_on_2x_jpg");
    caseOff2x = replaced(2) ? juce::Image() : loadGenericPicture("case_off_2x_jpg");
    caseOn1x = replaced(1) ? juce::Image() : loadGenericPicture("case_on_1x_jpg");
    caseOff1x = replaced(3) ? juce::Image() : loadGenericPicture("case_off_1x_jpg");
    glass = loadGenericPicture("glass_2x_png");
    mask = loadGenericPicture("mask_2x_png");
    sliderKnob = loadGenericPicture("slider_knob_2x_png");
    slotEmpty = loadGenericPicture("slot_empty_2x_png");
    eqDownOn = loadGenericPicture("eq_down_on_2x_png");
    eqDownOff = loadGenericPicture("eq_down_off_2x_png");
    prepareFaceSprite(sliderKnob);

    faceFlags = host->getFaceFlags();

    if (faceLayout != nullptr)
    {
        juce::Image* targets[] { &caseOn2x, &caseOn1x, &caseOff2x, &caseOff1x };
        // A null name or a picture that does not decode leaves the target as it was. Assigning a
        // juce::Image shares its pixels with the cache entry and copies none.
        for (size_t i = 0; i < 4; ++i)
            if (const juce::Image* found = getImage(faceLayout->caseImages[i]))
                *targets[i] = *found;
    }
    prepareCaseImage(caseOn2x);
    prepareCaseImage(caseOff2x);

    const MachineInfo& info = host->getMachineInfo();
    settings = openEditorSettings(environment.applicationData, juce::String(juce::CharPointer_UTF8(info.appName != nullptr ? info.appName : "")));

    // The stored number can be any int, so it is clamped before it is used to pick a scheme.
    schemeIndex = clampSchemeIndex(readSettingsInt(*settings, "screenScheme", info.defaultScheme));
    applyScreenScheme();

    // editorTimeNow counts from here, so this has to be set before anything asks for editor time.
    startTime = environment.seconds();

    addAndMakeVisible(screen);

    setWantsKeyboardFocus(true);
    setResizable(true, true);

    constrainer.setMinimumSize(kMinEditorWidth, kMinEditorHeight);
    constrainer.setMaximumSize(kMaxEditorWidth, kMaxEditorHeight);
    constrainer.setFixedAspectRatio(kEditorAspect);
    setConstrainer(&constrainer);

    // setResizable above has added the corner handle as a child, so this search has to come after
    // it.
    for (juce::Component* child : getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*>(child))
        {
            if (&corner->getLookAndFeel() != &cornerLook)
                corner->setLookAndFeel(&cornerLook);
            break;
        }

    const std::optional<double> userHeight = environment.mainDisplayUserHeight ? environment.mainDisplayUserHeight() : std::nullopt;
    const int width = initialEditorWidth(readSettingsInt(*settings, "uiW", 0), userHeight.has_value(), userHeight.value_or(0.0));
    // Calls resized synchronously while tutorial and demo are still null, which is why resized
    // tests both. The constrainer is already in place.
    setSize(width, editorHeightForWidth(width));

    waker.onActivity = [this] { wake(); };
    addMouseListener(&waker, true);

    tutorial = std::make_unique<TutorialMode>(*this);
    demo = std::make_unique<DemoMode>(*this, *host);

    // First run: the tutorial starts on this machine, which has no demo script; a machine with
    // one starts its demo instead.
    if (demo->scriptIsEmpty())
        tutorial->autoStartPending = true;
    else
        demo->autoStartPending = true;

    startTimer(kFrameTimerMs);
}

MachineEditor::~MachineEditor()
{
    stopTimer();
    animTimer.stopTimer();
    endFaceGesture();

    // The corner handle belongs to the base class and outlives this class's members, so it must
    // let go of cornerLook before that member is destroyed.
    for (juce::Component* child : getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*>(child))
            if (&corner->getLookAndFeel() == &cornerLook)
                corner->setLookAndFeel(nullptr);

    if (demo != nullptr)
        demo->close();
    demo.reset();
    tutorial.reset();

    // The menu's callback and any grabbed control's gesture end before the window goes.
    dismissMachineMenu(menu.getComponent());
    // Tested after the dismissal, since the pointer reads null if the menu has already been
    // deleted. Deleting it here also ends the callbacks that showMenu bound to this editor.
    if (menu != nullptr)
        delete menu.getComponent();

    removeMouseListener(&waker);

    // A window closed while zoomed keeps the width stored earlier.
    if (getWidth() >= 1 && !zoomed)
        settings->setValue("uiW", getWidth());
    settings->saveIfNeeded();
}

juce::Image MachineEditor::loadGenericPicture(const char* name)
{
    // Counts attempts, including those that yield no picture.
    ++imageLoads;
    return decodeEmbeddedPicture(findEmbeddedResource(name));
}

void MachineEditor::resized()
{
    dismissMachineMenu(menu.getComponent());

    screen.setBounds(toJuce(screenBounds(getWidth(), getHeight(), zoomed)));

    const juce::ComponentPeer* peer = getPeer();
    const float scale = screenPictureScale(peer != nullptr ? peer->getPlatformScaleFactor() : 1.0,
                                           juce::Desktop::getInstance().getGlobalScaleFactor());
    // Only a resize that keeps the zoom and the picture scale, in a real window, may wait. A zoom
    // switch, a scale change of more than 0.01 or missing pictures rebuild at once.
    if (screen.imagesReady && screen.imagesZoomed == zoomed && std::abs(screen.renderScale - scale) <= 0.01f && peer != nullptr)
    {
        // A run of resizes (a corner drag) rebuilds once, after the last of them.
        deferredScreenRebuild = true;
        rebuildRequestTime = editorTimeNow();
        rebuildScale = scale;
        wake();
    }
    else
    {
        // Drops an earlier deferred request, which would otherwise repeat the work with its older
        // scale.
        deferredScreenRebuild = false;
        rebuildScreenNow(scale);
    }

    if (tutorial != nullptr && tutorial->active && tutorial->layer() != nullptr)
        tutorial->layer()->setBounds(getLocalBounds());
    if (demo != nullptr && (demo->running || demo->ended || demo->waiting) && demo->layer() != nullptr)
        demo->layer()->setBounds(getLocalBounds());
}

void MachineEditor::rebuildScreenNow(float scale)
{
    ++screenRebuilds;
    screen.rebuildImages(scale);
}

void MachineEditor::setZoom(bool on)
{
    if (on == zoomed)
        return;
    zoomed = on;
    // The editor's own bounds have not changed, so the framework would not call this by itself.
    // Pictures made for the other zoom mode fail the test in resized and are rebuilt immediately.
    resized();
    repaint();
}

void MachineEditor::applyScreenScheme()
{
    phosphorLnf->applyScheme(screenScheme(schemeIndex));
}

juce::RangedAudioParameter* MachineEditor::findHostParameter(const juce::String& id)
{
    if (id.isEmpty())
        return nullptr;
    return host->getValueTreeState().getParameter(id);
}

float MachineEditor::parameterValue(const juce::String& id)
{
    const juce::RangedAudioParameter* p = findHostParameter(id);
    if (p == nullptr)
        return 0.0f;
    // Clamps the normalised value, converts it to the parameter's units, then snaps it to a legal
    // step. In a linear range of 0 to 10 with step 1, 0.62 becomes 6.2 and then 6.
    const auto& range = p->getNormalisableRange();
    return range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, p->getValue())));
}

void MachineEditor::setParameterValue(const juce::String& id, float value)
{
    juce::RangedAudioParameter* p = findHostParameter(id);
    if (p == nullptr)
        return;
    const auto& range = p->getNormalisableRange();
    // The gesture calls must enclose the change, so that the host can treat it as one complete
    // edit. The value is snapped in real units before it is normalised.
    p->beginChangeGesture();
    p->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(value)));
    p->endChangeGesture();
}

double MachineEditor::editorTimeNow()
{
    return environment.seconds() - startTime;
}

double MachineEditor::eventTime(const juce::MouseEvent& event)
{
    // Event stamps use the wall clock, which shares no zero with editor time, so only the event's
    // age is carried over. An age of 0.05 s at editor time 12.00 gives 11.95.
    return editorTimeNow() - eventAgeSeconds(environment.wallMs(), event.eventTime.toMilliseconds());
}

double MachineEditor::nowSeconds()
{
    return environment.seconds();
}

bool MachineEditor::isMenuOpen()
{
    // A closing menu no longer counts as open here, yet isLayerShown keeps it drawn until it is
    // dismissed.
    return menu != nullptr && menu->isShowing() && !menu->model.closing;
}

void MachineEditor::showMenu(const juce::PopupMenu& items, juce::Rectangle<int> anchor, std::function<void(int)> onPick)
{
    showMenu(menuListFromPopup(items), anchor, std::move(onPick));
}

void MachineEditor::showMenu(const MenuList& items, juce::Rectangle<int> anchor, std::function<void(int)> onPick)
{
    // The old menu goes first, then any open page, so the new menu replaces both.
    dismissMachineMenu(menu.getComponent());
    if (pageId != 0)
        closeScreenPage();
    // An empty rectangle at 0,0 means the mouse position. Any other anchor gives its top-left
    // corner in screen coordinates, even when it is empty.
    const juce::Point<int> onScreen = anchor.isEmpty() && anchor.getPosition().isOrigin()
                                          ? juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt()
                                          : anchor.getPosition();
    const juce::Point<int> at = getLocalPoint(nullptr, onScreen);
    MachineMenu::ScreenLink link;
    // Takes a point in the editor's coordinates. When the screen has no dot for it, the result is
    // false and dot stays untouched.
    link.toDot = [this](juce::Point<float> p, juce::Point<float>& dot) {
        double x = 0.0, y = 0.0;
        if (!screen.screenToDot(screen.getLocalPoint(this, p), x, y))
            return false;
        dot = { static_cast<float>(x), static_cast<float>(y) };
        return true;
    };
    link.wake = [this] {
        screen.forceRender = true;
        wake();
    };
    menu = openMachineMenu(*this, items, at, std::move(onPick), std::move(link));
    wake();
}

bool MachineEditor::isLayerShown(ScreenLayer layer)
{
    // Tutorial layer: its dimming and caption over the chrome while the tour shows.
    if (layer == ScreenLayer::tutorial)
        return tutorial != nullptr && tutorial->active;
    return layer == ScreenLayer::popupMenu && menu != nullptr && !menu->model.dismissed;
}

void MachineEditor::drawLayer(ScreenLayer layer, ScreenRaster& raster, const DotPlotter& plot)
{
    if (layer == ScreenLayer::tutorial && tutorial != nullptr)
        tutorial->drawIntoRaster(raster.levels.data(), plot);
    if (layer == ScreenLayer::popupMenu && menu != nullptr)
        menu->renderIntoRaster(plot);
}

bool MachineEditor::isEqOn()
{
    return eqPresent && parameterValue(eqId) >= 0.5f;
}

bool MachineEditor::isDefaultDriveId() const
{
    return driveId == "drive";
}

const juce::Image* MachineEditor::getImage(const char* name)
{
    if (name == nullptr)
        return nullptr;
    auto found = imageCache.find(name);
    if (found == imageCache.end())
    {
        // A failed load is stored too, so that it is never tried again.
        ++imageLoads;
        found = imageCache.emplace(name, decodeEmbeddedPicture(findEmbeddedResource(name))).first;
    }
    // The pointer leads into the cache, which keeps ownership. A stored failure gives null on each
    // request without another decode.
    return found->second.isValid() ? &found->second : nullptr;
}

juce::Rectangle<float> MachineEditor::faceRectToComponent(float x, float y, float w, float h) const
{
    const UnitRect r = vantle::faceRectToEditor({ x, y, w, h }, getWidth());
    return { static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h) };
}

juce::Rectangle<int> MachineEditor::faceAnimationArea() const
{
    // The qualifier is needed: without it the name would find this member, which takes no width.
    return toJuce(vantle::faceAnimationArea(getWidth()));
}

bool MachineEditor::isFaceAnimating()
{
    if (faceLayout == nullptr)
        return false;
    const double window = faceAnimationMs(faceLayout->frameMs, faceLayout->burstHoldMs, faceLayout->burstFadeMs);
    // The later of the two switches counts, so a second one during the animation starts the window
    // again. An event at 10.0 s seen at 10.3 s is 300 ms old.
    const double last = std::max(eqEvent.time, followEvent.time);
    return (nowSeconds() - last) * 1000.0 < window;
}

void MachineEditor::setPressedChrome(int code, double untilMs)
{
    pressedChromeCode = code;
    pressedChromeUntil = untilMs;
}

void MachineEditor::takeKeyboardFocus()
{
    // JUCE expects a component to be showing when it grabs the focus, so a hidden editor leaves it
    // alone.
    if (isShowing())
        grabKeyboardFocus();
}

ScreenPictures MachineEditor::screenPictures()
{
    return { caseOn2x, glass, mask };
}

} // namespace vantle
