// The twelve colour schemes of the dot screen: the phosphor colour of lit dots, the two accents
// the field mixes its attack and defend colours from, and the colour of the dark glass.
#pragma once

namespace vantle {

/// One colour scheme; colours are red, green, blue in 0..1 (sRGB, not linear).
struct ScreenScheme
{
    const char* name;        ///< shown on the SETUP page
    float phosphor[3];       ///< colour of lit dots
    float firstAccent[3];    ///< the field's attack colour is mixed from it
    float secondAccent[3];   ///< the field's defend colour is mixed from it
    float background[3];     ///< colour of the dark glass
};

/// Number of schemes; valid indices are 0..kScreenSchemeCount − 1.
constexpr int kScreenSchemeCount = 12;

/// The scheme of index; an index outside 0..11 (12 or more, or negative) gives scheme 0 ("Amber").
const ScreenScheme& screenScheme(int index) noexcept;

} // namespace vantle
