// Small picture routines of the screen and the face: scaling an embedded picture down to the
// screen's size, turning pictures into the byte arrays of the CRT renderer, the two fixed
// retouching passes of the case and slider-knob pictures, and the high-resolution clock.
// Message thread only.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vantle {

/// picture scaled to exactly w × h (ARGB): halved with high quality while it is at least twice
/// as large both ways, then scaled once. A null image when picture is invalid or w or h ≤ 0.
juce::Image downsampleImage(const juce::Image& picture, int w, int h);

/// Red, green, blue of every pixel, row by row (width × height × 3 bytes): RGB pixels as they
/// are, ARGB pixels unpremultiplied, single-channel pixels as grey. Empty for an invalid image.
std::vector<std::uint8_t> imageRgbBytes(const juce::Image& picture);

/// The red channel of every pixel, row by row (width × height bytes), read as imageRgbBytes
/// does; for the grey mask picture. Empty for an invalid image.
std::vector<std::uint8_t> imageRedBytes(const juce::Image& picture);

/// imageRgbBytes of picture scaled to w × h (w × h × 3 bytes). When w and h are both at most the
/// picture's size, each pixel is the exact area average of the source pixels it covers (partly
/// covered pixels weighed by their share; ARGB averaged premultiplied, then unpremultiplied), read
/// straight from picture; a larger size takes imageRgbBytes(downsampleImage(picture, w, h)).
/// Empty when picture is invalid or w or h ≤ 0.
std::vector<std::uint8_t> downsampledRgbBytes(const juce::Image& picture, int w, int h);

/// The red channel of downsampledRgbBytes (w × h bytes), made the same way; for the mask.
std::vector<std::uint8_t> downsampledRedBytes(const juce::Image& picture, int w, int h);

/// Cleans up the four dark corners of an 1800 × 1200 case picture in place (made unique first):
/// a dark region reaching the corner pixel is repainted from the edge beyond it and the pixels
/// next to it blend in. Pictures of any other size are left alone.
void prepareCaseImage(juce::Image& picture);

/// Evens out the shadow of a 160 × 168 sprite (the slider knob) in place (made unique first):
/// two bands of rows get the shadow alpha interpolated between the rows around them, and from
/// row 140 on no shadow pixel is more opaque than 32. Pictures of any other size are left alone.
void prepareFaceSprite(juce::Image& picture);

/// The high-resolution counter in seconds (no fixed origin). Any thread.
double hiResSeconds() noexcept;

} // namespace vantle
