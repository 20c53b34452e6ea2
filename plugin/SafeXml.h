// The one way outside text (a host's saved state, a mission file) becomes an XML element: the
// text is bounded in size and nesting and may declare nothing, before the framework's parser,
// which expands declared entities without end, opens SYSTEM paths and recurses per level, sees it.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace ravelstrike {

/// What outside XML may be. Both of the plug-in's formats (the saved state and a mission file)
/// are two levels deep and a few kilobytes long.
struct OutsideXmlLimits
{
    static constexpr std::size_t maxBytes = 1u << 20; ///< longest text, in bytes (1 MiB)
    static constexpr int maxDepth = 8;                ///< deepest element nesting
};

/// Whether `bytes` bytes of UTF-8 at `text` may go to the framework's parser: at most
/// `OutsideXmlLimits::maxBytes`, no NUL byte, valid UTF-8, no markup declaration ("<!DOCTYPE",
/// "<!ENTITY" or any other "<!" but a comment or a CDATA section), every comment, CDATA section,
/// processing instruction, tag and quoted attribute value closed, and elements nested no deeper
/// than `OutsideXmlLimits::maxDepth`. Says nothing about well-formedness beyond that. Any thread;
/// no allocation.
bool isSafeOutsideXml (const char* text, std::size_t bytes) noexcept;

/// The document element of outside UTF-8 text, or null when `isSafeOutsideXml` refuses the text or
/// the framework's parser fails on it. The parser never reads a file. Any thread (allocates).
std::unique_ptr<juce::XmlElement> parseOutsideXml (const char* text, std::size_t bytes);

/// As above, for text already in a string.
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text);

/// The document element of a file's text, read only when the file holds at most
/// `OutsideXmlLimits::maxBytes` bytes; null when it is larger, cannot be read or is refused as
/// above. A UTF-8 byte-order mark at the start is skipped. Message thread or a worker (file I/O).
std::unique_ptr<juce::XmlElement> readOutsideXmlFile (const juce::File& file);

} // namespace ravelstrike
