// The screen pages under the pointer in a real window: presses, drags, the scroll-bar thumb and
// the wheel injected at the window's peer reach the open page through the curved screen.
#include "support/EditorRig.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

using editortest::EditorRig;
using editortest::pumpMessages;

namespace {

class PagesWindow : public editortest::WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ASSERT_TRUE(rig.editor().screen.imagesReady);
    }

    vantle::ScreenPage& page() { return rig.editor().screenPage; }

    // The window point that shows dot (x, y).
    juce::Point<float> at(double x, double y)
    {
        const vantle::MachineScreen& s = rig.editor().screen;
        return s.getPosition().toFloat() + s.dotToScreen(x, y);
    }

    void mouse(juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        editortest::TestClock::advance(0.4); // apart enough never to make a double click
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, editortest::TestClock::wallMs);
    }

    void press(double x, double y) { mouse(at(x, y)), mouse(at(x, y), juce::ModifierKeys::leftButtonModifier); }
    void dragTo(double x, double y) { mouse(at(x, y), juce::ModifierKeys::leftButtonModifier); }
    void release(double x, double y) { mouse(at(x, y)); }
    void click(double x, double y) { press(x, y), release(x, y); }

    void wheel(double x, double y, float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at(x, y), editortest::TestClock::wallMs, w);
    }

    static double rowY(int visibleRow) { return vantle::ScreenPage::kListTop + 11.0 * visibleRow + 5.0; }
};

} // namespace

TEST_F(PagesWindow, AClickOnARowPicksItAndAClickOutsideCloses)
{
    vantle::MachineEditor& e = rig.editor();
    const int first = rig.machine.getTypeAtMenuPosition(0);
    e.setParameterValue("source", static_cast<float>(first));
    e.openScreenPage(1);
    ASSERT_EQ(page().scrollRow, 0);
    int row = 4;
    while (row < 10 && page().isSeparator(row))
        ++row;
    const int wanted = e.rowValues[static_cast<std::size_t>(row)];
    ASSERT_GE(wanted, 0);
    ASSERT_NE(wanted, first);
    mouse(at(120.0, rowY(row)));
    EXPECT_EQ(page().selectedRow, row) << "hovering highlights the row";
    click(120.0, rowY(row));
    EXPECT_EQ(e.screenPageId(), 0);
    EXPECT_EQ(std::lround(e.parameterValue("source")), wanted);

    e.openScreenPage(2);
    click(5.0, 100.0);
    EXPECT_EQ(e.screenPageId(), 0) << "a press outside the page area closes it";
}

TEST_F(PagesWindow, TheListScrollsByDragThumbAndWheel)
{
    vantle::MachineEditor& e = rig.editor();
    e.setParameterValue("source", static_cast<float>(rig.machine.getTypeAtMenuPosition(0)));
    e.openScreenPage(1);
    const double before = e.parameterValue("source");

    // A press moved by two rows up scrolls the list by two rows and picks nothing.
    press(120.0, rowY(6));
    dragTo(120.0, rowY(6) - 22.0);
    release(120.0, rowY(6) - 22.0);
    EXPECT_EQ(page().scrollRow, 2);
    EXPECT_EQ(e.screenPageId(), 1);

    // The thumb (dot rows 46 … 102 at row 2 of 12) dragged to the end of the track.
    press(246.0, 60.0);
    dragTo(246.0, 60.0 + 53.0);
    EXPECT_EQ(page().scrollRow, 12);
    release(246.0, 60.0 + 53.0);
    EXPECT_EQ(e.screenPageId(), 1);
    EXPECT_EQ(e.parameterValue("source"), before);

    wheel(120.0, rowY(3), 0.1f);
    EXPECT_EQ(page().scrollRow, 11) << "a tenth of a wheel unit up is one row towards the top";
    EXPECT_EQ(page().selectedRow, 14) << "the row now under the pointer";
    wheel(120.0, rowY(3), -0.3f);
    EXPECT_EQ(page().scrollRow, 12);
}
