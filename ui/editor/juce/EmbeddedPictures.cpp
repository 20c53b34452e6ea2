// Lookup over the framework's binary-data list of the embedded pictures (resources/).
#include "editor/juce/EmbeddedPictures.h"

#include "editor/EditorLayout.h"

#include <CinderArt.h>
#include <zlib.h>

#include <cstring>

namespace vantle {
namespace {

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The framework's PNG reader, built on the system's libpng, does not recover from a libpng error
// (its error handler returns instead of jumping back), so a damaged PNG would end the process.
// Data that starts as a PNG is handed to it only when its chunks are whole, each with a correct
// checksum, up to the closing IEND chunk.
bool pngChunksIntact(const char* data, int size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t at = 8;
    while (at + 12 <= static_cast<size_t>(size))
    {
        const std::uint32_t length = bigEndian32(bytes + at);
        if (length > static_cast<size_t>(size) - at - 12)
            return false;
        const unsigned char* type = bytes + at + 4;
        const uLong crc = crc32(0L, type, static_cast<uInt>(length + 4));
        if (crc != bigEndian32(type + 4 + length))
            return false;
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
        at += 12 + length;
    }
    return false;
}

// The same holds for the framework's JPEG reader on the system's libjpeg (its fatal error handler
// returns). Data that starts as a JPEG is handed to it only when it ends with its end marker and
// its header segments up to the scan, a frame header among them, lie within the data.
bool jpegStructureIntact(const char* data, int size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const size_t n = static_cast<size_t>(size);
    if (n < 4 || bytes[n - 2] != 0xff || bytes[n - 1] != 0xd9)
        return false;
    bool frame = false;
    size_t at = 2;
    while (at + 4 <= n && bytes[at] == 0xff)
    {
        const unsigned marker = bytes[at + 1];
        const size_t length = (size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > n)
            return false;
        frame = frame || (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc);
        if (marker == 0xda)
            return frame;
        at += 2 + length;
    }
    return false;
}

} // namespace

EmbeddedResource findEmbeddedResource(const char* name) noexcept
{
    if (name == nullptr || *name == 0)
        return {};
    const std::uint32_t hash = resourceNameHash(name);
    for (int i = 0; i < CinderArt::namedResourceListSize; ++i)
    {
        const char* candidate = CinderArt::namedResourceList[i];
        // The hash picks the candidate; the name confirms it, so a colliding name finds nothing.
        if (resourceNameHash(candidate) == hash && std::strcmp(candidate, name) == 0)
        {
            EmbeddedResource found;
            found.data = CinderArt::getNamedResource(candidate, found.size);
            return found.data != nullptr ? found : EmbeddedResource {};
        }
    }
    return {};
}

juce::Image decodeEmbeddedPicture(const EmbeddedResource& resource)
{
    if (resource.data == nullptr || resource.size < 5)
        return {};
    if (resource.size >= 8 && std::memcmp(resource.data, "\x89PNG\r\n\x1a\n", 8) == 0 && !pngChunksIntact(resource.data, resource.size))
        return {};
    if (resource.size >= 2 && std::memcmp(resource.data, "\xff\xd8", 2) == 0 && !jpegStructureIntact(resource.data, resource.size))
        return {};
    return juce::ImageFileFormat::loadFrom(resource.data, static_cast<size_t>(resource.size));
}

} // namespace vantle
