// The 17-point character level correction tables, indexed by type.
#include "stages/CharacterLevelCorrection.h"

namespace ravelstrike {
namespace {

using Table = float[kCharacterCorrectionPoints];

// Holds one constant table for each type that has a correction and hands out a pointer to it by
// type number. Entry i belongs to 3 · i dB of drive, so kHot[8], −2.69 dB, applies at 24 dB. A
// list with too few values would still compile, with zeros filling the end.
constexpr Table kHot { -0.55f, -0.59f, -0.66f, -0.82f, -1.08f, -1.43f, -1.86f, -2.31f, -2.69f,
                       -3.09f, -3.49f, -3.84f, -4.15f, -4.44f, -4.52f, -4.52f, -4.46f };
constexpr Table kPunch { -7.52f, -7.26f, -6.79f, -6.28f, -5.5f, -4.75f, -4.63f, -4.48f, -4.44f,
                         -4.51f, -4.72f, -5.09f, -5.45f, -5.79f, -5.85f, -5.64f, -5.56f };
constexpr Table kFold { 0.01f, -0.01f, -0.06f, -0.16f, -0.33f, -0.65f, -1.04f, -0.99f, -0.84f,
                        -0.59f, -0.45f, -0.28f, -0.56f, -0.62f, -0.47f, -0.42f, -0.36f };
constexpr Table kDiode { 0.68f, 0.86f, 0.92f, 1.08f, 1.21f, 1.29f, 1.32f, 1.38f, 1.42f,
                         1.44f, 1.44f, 1.44f, 1.44f, 1.46f, 1.48f, 1.32f, 1.0f };
constexpr Table kCrush { -0.25f, -0.25f, -0.35f, -0.59f, -0.81f, -1.18f, -1.43f, -1.83f, -2.2f,
                         -2.47f, -2.73f, -3.03f, -3.34f, -3.61f, -3.78f, -3.9f, -4.0f };
// This curve is not monotonic: it drops from 0.76 to −3.09 dB over the first 3 dB step and is back
// at −1.22 dB one step later.
constexpr Table kBlown { 0.76f, -3.09f, -1.22f, -1.1f, -2.61f, -2.18f, -1.43f, -0.81f, -0.98f,
                         -1.75f, -2.04f, -2.34f, -2.71f, -3.14f, -3.63f, -4.22f, -4.49f };
constexpr Table kOctave { 2.74f, 2.46f, 1.95f, 1.49f, 1.06f, 0.64f, 0.2f, -0.29f, -0.72f,
                          -0.9f, -1.07f, -1.3f, -1.71f, -2.62f, -3.14f, -3.45f, -3.84f };

} // namespace

const float* characterLevelCorrectionTable(int type) noexcept
{
    // The tables have static storage, so a returned pointer stays valid. Type 2 and numbers
    // outside the cases, negative ones included, give nullptr, which callers must test for before
    // indexing.
    switch (type)
    {
        case 1: return kHot;
        case 3: return kPunch;
        case 4: return kFold;
        case 5: return kDiode;
        case 6: return kCrush;
        case 7: return kBlown;
        case 8: return kOctave;
        default: return nullptr;
    }
}

} // namespace ravelstrike
