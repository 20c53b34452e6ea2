// The one way outside text (a host's saved state, a mission file) becomes an XML element: the
// text is bounded in size, nesting and attributes per element and may declare nothing, before the
// framework's parser, which expands declared entities without end, opens SYSTEM paths, recurses
// per level and handles an element's attributes in quadratic time, sees it.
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
    static constexpr int maxAttributes = 64;          ///< most attributes of one element
};

/// Whether `bytes` bytes of UTF-8 at `text` may go to the framework's parser: at most
/// `OutsideXmlLimits::maxBytes`, no NUL byte, valid UTF-8, no markup declaration ("<!DOCTYPE",
/// "<!ENTITY" or any other "<!" but a comment or a CDATA section), processing instructions (the
/// XML declaration) only before the first element, every comment, section, instruction and tag
/// closed, every tag a name right after its '<' and attributes of the form name="value" (at most
/// `OutsideXmlLimits::maxAttributes`), every '&' a short reference ("&amp;", "&#65;", "&#x41;"),
/// and elements nested no deeper than `OutsideXmlLimits::maxDepth`. Well-formedness beyond that
/// (matching tags, one root) is the parser's. Any thread; no allocation.
bool isSafeOutsideXml (const char* text, std::size_t bytes) noexcept;

/// The document element of outside UTF-8 text, or null when `isSafeOutsideXml` refuses the text,
/// the framework's parser fails on it, or an element repeats an attribute name (which the parser
/// would keep). The parser never reads a file. Any thread (allocates).
std::unique_ptr<juce::XmlElement> parseOutsideXml (const char* text, std::size_t bytes);

/// As above, for text already in a string.
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text);

/// The document element of a file's text, read only when the file is a regular file (or a link
/// to one) of at most `OutsideXmlLimits::maxBytes` bytes, and never past that bound; null when it
/// is anything else, larger, cannot be read or is refused as above. A UTF-8 byte-order mark at the start is skipped. Message thread or a worker (file I/O).
std::unique_ptr<juce::XmlElement> readOutsideXmlFile (const juce::File& file);

} // namespace ravelstrike
