// The popup menus' look: the default monospaced typeface and colours taken from the dot
// screen's scheme, so that a menu looks like part of the screen.
#pragma once

#include "screen/ScreenScheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantle {

class PhosphorLnf : public juce::LookAndFeel_V4
{
public:
    /// Starts with the green phosphor's five popup colours (background, text, header text,
    /// highlighted background, highlighted text).
    PhosphorLnf();

    /// The default monospaced typeface, height 14, bold.
    juce::Font getPopupMenuFont() override;

    /// Takes the popup colours from scheme: its background, its phosphor, the phosphor × 0.6 for
    /// headers, × 0.92 behind the highlighted row, and the background for highlighted text.
    void applyScheme(const ScreenScheme& scheme);
};

} // namespace vantle
