// The popup menus' look-and-feel.
#include "editor/juce/PhosphorLnf.h"

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

// Derives the popup menus' colours from a screen scheme. Float channels become opaque 8-bit
// colours here, and both the constructor and applyScheme() hand five of them to setPopupColours(),
// which stores them in the look-and-feel. A later applyScheme() call replaces all five.
juce::Colour opaque(float r, float g, float b, float gain = 1.0f)
{
    // Gain is applied before the clamp, and the clamp before the cast, so a bright channel stops
    // at 255 instead of wrapping. A channel of 0.5 with gain 0.92 gives 117.
    auto channel = [gain](float v) {
        return static_cast<juce::uint8>(std::lround(std::clamp(v * gain, 0.0f, 1.0f) * 255.0f));
    };
    return juce::Colour(channel(r), channel(g), channel(b));
}

void setPopupColours(juce::LookAndFeel& lnf, juce::Colour background, juce::Colour text, juce::Colour header,
                     juce::Colour highlight, juce::Colour highlightedText)
{
    lnf.setColour(juce::PopupMenu::backgroundColourId, background);
    lnf.setColour(juce::PopupMenu::textColourId, text);
    lnf.setColour(juce::PopupMenu::headerTextColourId, header);
    lnf.setColour(juce::PopupMenu::highlightedBackgroundColourId, highlight);
    lnf.setColour(juce::PopupMenu::highlightedTextColourId, highlightedText);
}

} // namespace

PhosphorLnf::PhosphorLnf()
{
    setPopupColours(*this, juce::Colour(0xff07110eu), juce::Colour(0xff5cf0c8u), juce::Colour(0xff2f9e83u),
                    juce::Colour(0xff1d6b58u), juce::Colour(0xffe8fff8u));
}

juce::Font PhosphorLnf::getPopupMenuFont()
{
    return juce::Font(juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::bold);
}

void PhosphorLnf::applyScheme(const ScreenScheme& scheme)
{
    const float* p = scheme.phosphor;
    const float* b = scheme.background;
    const juce::Colour background = opaque(b[0], b[1], b[2]);
    // Background serves twice, so the highlighted row shows inverted: dark text on phosphor when
    // the scheme's background is dark.
    setPopupColours(*this, background, opaque(p[0], p[1], p[2]), opaque(p[0], p[1], p[2], 0.6f),
                    opaque(p[0], p[1], p[2], 0.92f), background);
}

} // namespace vantle
