// The pictures compiled into the plug-in: lookup by resource name and decoding.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantle {

/// One embedded resource's bytes; data is null and size 0 when there is none.
struct EmbeddedResource
{
    const char* data = nullptr;
    int size = 0;
};

/// The resource of that name ("case_on_2x_jpg"): the one whose name hash matches and whose name
/// is the same. Nothing for a null or empty name. Any thread.
EmbeddedResource findEmbeddedResource(const char* name) noexcept;

/// The picture in resource by the first image format that understands its bytes; an invalid
/// image for a missing resource, one shorter than 5 bytes, bytes no format decodes, or a PNG
/// whose chunks are cut short or fail their checksums, or a JPEG whose header segments or end
/// marker are missing (the framework's readers on the system's codecs cannot recover from those).
juce::Image decodeEmbeddedPicture(const EmbeddedResource& resource);

} // namespace vantle
