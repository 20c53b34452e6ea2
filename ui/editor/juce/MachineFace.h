// The face's drawing on JUCE: the wheels re-rendered from the case picture and drawn in editor
// coordinates, their scale marks and value markers, and the bridge between decoded pictures
// and the face's plain pixel work. Message thread only.
#pragma once

#include "editor/FacePainting.h"

#include <juce_graphics/juce_graphics.h>

namespace vantle {

/// A view of data's pixels for the face's pixel work (RGB as it is, ARGB premultiplied as
/// stored, single-channel as grey). data must outlive the view.
PixelSource pixelSource(const juce::Image::BitmapData& data) noexcept;

/// pixels as a premultiplied ARGB image; a null image when pixels is empty.
juce::Image toImage(const RgbaPixels& pixels);

/// The wheel's strip of casePicture rolled to value (0..1), at case pixels; a null image when the
/// picture is missing, has under two rows or does not reach the strip.
juce::Image renderFaceWheel(const juce::Image& casePicture, const FaceWheel& wheel, double value);

/// renderFaceWheel drawn stretched into the strip's editor rectangle at scale k (pixels per face
/// unit), with no transform of its own.
void drawFaceWheel(const juce::Image& casePicture, juce::Graphics& g, double k, const FaceWheel& wheel, double value);

/// The wheel's five scale marks in face units × k (under the face's translation).
void drawWheelScale(juce::Graphics& g, float k, double x, double top, double height, int side);

/// The wheel's value marker at value (0..1) in face units × k (under the face's translation).
void drawWheelMarker(juce::Graphics& g, float k, double cx, double w, double top, double height, double value);

} // namespace vantle
