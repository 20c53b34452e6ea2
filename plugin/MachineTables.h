// The static answers of the host interface: the machine's description and face, the type and
// character tables with their menu order, and the four machine switches. Constant data only;
// every function is safe from any thread and clamps what it is given.
#pragma once

#include "host/MachineRecords.h"

#include <array>
#include <cstdint>

namespace ravelstrike {

inline constexpr int kTypeCount = 19;     ///< character types 0..18
inline constexpr int kTypeMenuSize = 18;  ///< menu positions; type 4 ("FOLD") is not offered
inline constexpr int kCharacterCount = 3; ///< GENTLE, NORMAL, BRUTAL
inline constexpr int kSwitchCount = 4;    ///< songlock, collide, nothrow, followatk

/// The machine's description (never changing).
const vantle::MachineInfo& machineInfo() noexcept;
/// The face description in 870-unit face coordinates (never changing).
const vantle::FaceLayout& faceLayout() noexcept;

/// Upper-case name and one-line blurb of a type; the type is clamped to 0..18.
const char* typeDisplayName (int type) noexcept;
const char* typeBlurb (int type) noexcept;
/// The heading shown before a type's row in the type menu, or null (also outside 0..18).
const char* typeMenuHeading (int type) noexcept;
/// The amp types 9..12, which have a cabinet filter.
bool typeHasCab (int type) noexcept;

/// The type menu: the types in their groups, each group led by the type that carries its
/// heading. Built once on first use (thread-safe).
const std::array<std::int32_t, kTypeMenuSize>& typeMenuOrder() noexcept;

/// "GENTLE", "NORMAL" or "BRUTAL"; the index is clamped to 0..2.
const char* characterDisplayName (int index) noexcept;

/// Parameter id of machine switch n (0..3), or null outside that range.
const char* switchParameterId (int n) noexcept;

} // namespace ravelstrike
