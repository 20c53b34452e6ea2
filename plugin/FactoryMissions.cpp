// The built-in missions: the fourteen constant tables of plain values (every table lists its
// entries in host order without "bypass" and "limit"), the fifteen records with their names and
// motion, and the record's filling.
#include "FactoryMissions.h"

#include "ParameterBindings.h"
#include "ParameterLayout.h"

#include <iterator>

namespace ravelstrike {

namespace {

/// "FATBIT": 65 entries.
constexpr FactoryMissionEntry kFatbitTable[] = {
    { "drive", 26.0944f }, { "source", 6.0f }, { "character", 1.0f }, { "oversample", 0.0f },
    { "z1_focus", 300.40475f }, { "z1_width", 0.59259546f }, { "z1_db", 5.6855783f }, { "z1_source", 0.0f },
    { "z2_focus", 1538.2875f }, { "z2_width", 1.5f }, { "z2_db", -0.49999952f }, { "z2_source", 0.0f },
    { "z3_focus", 3125.295f }, { "z3_width", 0.7906619f }, { "z3_db", 17.858889f }, { "z3_source", 17.0f },
    { "z4_focus", 60.89042f }, { "z4_width", 0.9993249f }, { "z4_db", 11.515231f }, { "z4_source", 18.0f },
    { "autolevel", 1.0f }, { "output", -6.085812f }, { "mix", 100.0f }, { "stereo", 0.0f },
    { "cabauto", 1.0f }, { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f },
    { "z4_shape", 0.0f }, { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f },
    { "collide", 1.0f }, { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f },
    { "z3_nofollow", 0.0f }, { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f },
    { "z4_eq", 0.0f }, { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f },
    { "z3_on", 1.0f }, { "z4_on", 1.0f }, { "z1_movedepth", 43.36505f }, { "z1_moverate", 0.38849193f },
    { "z1_movesync", 0.0f }, { "z1_movenote", 16.0f }, { "z2_movedepth", 67.04903f },
    { "z2_moverate", 0.5589778f }, { "z2_movesync", 0.0f }, { "z2_movenote", 11.0f },
    { "z3_movedepth", 50.0f }, { "z3_moverate", 0.4f }, { "z3_movesync", 1.0f }, { "z3_movenote", 7.0f },
    { "z4_movedepth", 50.0f }, { "z4_moverate", 0.4f }, { "z4_movesync", 1.0f }, { "z4_movenote", 7.0f },
};

/// "DIRTROAD": 66 entries.
constexpr FactoryMissionEntry kDirtroadTable[] = {
    { "drive", 21.8022f }, { "source", 11.0f }, { "character", 1.0f }, { "oversample", 0.0f },
    { "z1_focus", 244.59221f }, { "z1_width", 1.5f }, { "z1_db", 6.2063384f }, { "z1_source", 3.0f },
    { "z2_focus", 698.5199f }, { "z2_width", 1.5f }, { "z2_db", 17.97911f }, { "z2_source", 0.0f },
    { "z3_focus", 7869.121f }, { "z3_width", 2.5022814f }, { "z3_db", -18.191214f }, { "z3_source", 0.0f },
    { "z4_focus", 3279.7556f }, { "z4_width", 1.5f }, { "z4_db", 11.166311f }, { "z4_source", 13.0f },
    { "autolevel", 1.0f }, { "output", 2.2613497f }, { "mix", 100.0f }, { "stereo", 0.0f },
    { "cabauto", 1.0f }, { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f },
    { "z4_shape", 0.0f }, { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f },
    { "collide", 1.0f }, { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f },
    { "z3_nofollow", 0.0f }, { "z4_nofollow", 0.0f }, { "z1_eq", 1.0f }, { "z2_eq", 0.0f }, { "z3_eq", 1.0f },
    { "z4_eq", 0.0f }, { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f },
    { "z3_on", 1.0f }, { "z4_on", 1.0f }, { "z1_movedepth", 50.0f }, { "z1_moverate", 0.4f },
    { "z1_movesync", 1.0f }, { "z1_movenote", 7.0f }, { "z2_movedepth", 10.07605f },
    { "z2_moverate", 0.16481528f }, { "z2_movesync", 0.0f }, { "z2_movenote", 7.0f },
    { "z3_movedepth", 50.0f }, { "z3_moverate", 0.4f }, { "z3_movesync", 1.0f }, { "z3_movenote", 7.0f },
    { "z4_movedepth", 50.0f }, { "z4_moverate", 0.4f }, { "z4_movesync", 1.0f }, { "z4_movenote", 7.0f },
    { "lawMode", 2.0f },
};

/// "SUPER HOT": 66 entries.
constexpr FactoryMissionEntry kSuperHotTable[] = {
    { "drive", 12.1202f }, { "source", 1.0f }, { "character", 2.0f }, { "oversample", 0.0f },
    { "z1_focus", 184.4471f }, { "z1_width", 1.5f }, { "z1_db", 9.776123f }, { "z1_source", 0.0f },
    { "z2_focus", 52.49328f }, { "z2_width", 1.5f }, { "z2_db", 13.799987f }, { "z2_source", 0.0f },
    { "z3_focus", 731.3451f }, { "z3_width", 1.5f }, { "z3_db", 14.101034f }, { "z3_source", 0.0f },
    { "z4_focus", 8000.0f }, { "z4_width", 1.5f }, { "z4_db", 0.0f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 2.2613497f }, { "mix", 100.0f }, { "stereo", 0.0f },
    { "cabauto", 1.0f }, { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f },
    { "z4_shape", 0.0f }, { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f },
    { "collide", 1.0f }, { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f },
    { "z3_nofollow", 0.0f }, { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f },
    { "z4_eq", 0.0f }, { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f },
    { "z3_on", 1.0f }, { "z4_on", 1.0f }, { "z1_movedepth", 50.0f }, { "z1_moverate", 0.4f },
    { "z1_movesync", 1.0f }, { "z1_movenote", 7.0f }, { "z2_movedepth", 50.0f }, { "z2_moverate", 0.4f },
    { "z2_movesync", 1.0f }, { "z2_movenote", 7.0f }, { "z3_movedepth", 50.0f }, { "z3_moverate", 0.4f },
    { "z3_movesync", 1.0f }, { "z3_movenote", 7.0f }, { "z4_movedepth", 50.0f }, { "z4_moverate", 0.4f },
    { "z4_movesync", 1.0f }, { "z4_movenote", 7.0f }, { "lawMode", 2.0f },
};

/// "WOW": 66 entries.
constexpr FactoryMissionEntry kWowTable[] = {
    { "drive", 23.0414f }, { "source", 18.0f }, { "character", 1.0f }, { "oversample", 0.0f },
    { "z1_focus", 1757.5361f }, { "z1_width", 1.5f }, { "z1_db", 29.023443f }, { "z1_source", 0.0f },
    { "z2_focus", 621.4851f }, { "z2_width", 1.5f }, { "z2_db", 24.860666f }, { "z2_source", 0.0f },
    { "z3_focus", 46.1625f }, { "z3_width", 1.5f }, { "z3_db", 0.0f }, { "z3_source", 0.0f },
    { "z4_focus", 9178.049f }, { "z4_width", 1.5f }, { "z4_db", 0.0f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 0.0f }, { "mix", 32.94815f }, { "stereo", 0.0f }, { "cabauto", 1.0f },
    { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f }, { "z4_shape", 0.0f },
    { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f }, { "collide", 0.0f },
    { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f }, { "z3_nofollow", 0.0f },
    { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f }, { "z4_eq", 0.0f },
    { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f }, { "z3_on", 0.0f },
    { "z4_on", 1.0f }, { "z1_movedepth", 13.353093f }, { "z1_moverate", 8.849817f }, { "z1_movesync", 0.0f },
    { "z1_movenote", 23.0f }, { "z2_movedepth", 13.353093f }, { "z2_moverate", 8.460776f },
    { "z2_movesync", 0.0f }, { "z2_movenote", 21.0f }, { "z3_movedepth", 36.754112f },
    { "z3_moverate", 20.0f }, { "z3_movesync", 0.0f }, { "z3_movenote", 11.0f },
    { "z4_movedepth", 35.781677f }, { "z4_moverate", 20.0f }, { "z4_movesync", 0.0f },
    { "z4_movenote", 17.0f }, { "lawMode", 2.0f },
};

/// "DRIVER": 66 entries.
constexpr FactoryMissionEntry kDriverTable[] = {
    { "drive", 17.4084f }, { "source", 15.0f }, { "character", 1.0f }, { "oversample", 0.0f },
    { "z1_focus", 4193.2573f }, { "z1_width", 0.9065131f }, { "z1_db", 10.142259f }, { "z1_source", 0.0f },
    { "z2_focus", 1344.4146f }, { "z2_width", 1.5f }, { "z2_db", 7.3222303f }, { "z2_source", 0.0f },
    { "z3_focus", 74.80968f }, { "z3_width", 1.5f }, { "z3_db", 0.0f }, { "z3_source", 0.0f },
    { "z4_focus", 12000.0f }, { "z4_width", 1.5f }, { "z4_db", 7.3333063f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 0.0f }, { "mix", 100.0f }, { "stereo", 0.0f }, { "cabauto", 1.0f },
    { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f }, { "z4_shape", 0.0f },
    { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f }, { "collide", 0.0f },
    { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f }, { "z3_nofollow", 0.0f },
    { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f }, { "z4_eq", 0.0f },
    { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f }, { "z3_on", 1.0f },
    { "z4_on", 1.0f }, { "z1_movedepth", 50.0f }, { "z1_moverate", 0.4f }, { "z1_movesync", 1.0f },
    { "z1_movenote", 7.0f }, { "z2_movedepth", 50.0f }, { "z2_moverate", 0.4f }, { "z2_movesync", 1.0f },
    { "z2_movenote", 7.0f }, { "z3_movedepth", 50.0f }, { "z3_moverate", 0.4f }, { "z3_movesync", 1.0f },
    { "z3_movenote", 7.0f }, { "z4_movedepth", 35.781677f }, { "z4_moverate", 20.0f },
    { "z4_movesync", 0.0f }, { "z4_movenote", 17.0f }, { "lawMode", 2.0f },
};

/// "CHAOS": 66 entries.
constexpr FactoryMissionEntry kChaosTable[] = {
    { "drive", 25.4975f }, { "source", 8.0f }, { "character", 2.0f }, { "oversample", 0.0f },
    { "z1_focus", 153.00504f }, { "z1_width", 0.25f }, { "z1_db", 18.52865f }, { "z1_source", 0.0f },
    { "z2_focus", 150.4167f }, { "z2_width", 1.5f }, { "z2_db", 20.843966f }, { "z2_source", 0.0f },
    { "z3_focus", 1413.3302f }, { "z3_width", 1.5f }, { "z3_db", 4.1881475f }, { "z3_source", 9.0f },
    { "z4_focus", 4530.124f }, { "z4_width", 1.5f }, { "z4_db", 17.973322f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", -15.17372f }, { "mix", 100.0f }, { "stereo", 0.0f },
    { "cabauto", 1.0f }, { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f },
    { "z4_shape", 0.0f }, { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f },
    { "collide", 1.0f }, { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f },
    { "z3_nofollow", 0.0f }, { "z4_nofollow", 0.0f }, { "z1_eq", 1.0f }, { "z2_eq", 1.0f }, { "z3_eq", 1.0f },
    { "z4_eq", 1.0f }, { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f },
    { "z3_on", 1.0f }, { "z4_on", 1.0f }, { "z1_movedepth", 100.0f }, { "z1_moverate", 4.0493126f },
    { "z1_movesync", 0.0f }, { "z1_movenote", 22.0f }, { "z2_movedepth", 100.0f },
    { "z2_moverate", 4.0493126f }, { "z2_movesync", 0.0f }, { "z2_movenote", 22.0f },
    { "z3_movedepth", 100.0f }, { "z3_moverate", 4.0493126f }, { "z3_movesync", 0.0f },
    { "z3_movenote", 22.0f }, { "z4_movedepth", 100.0f }, { "z4_moverate", 4.0493126f },
    { "z4_movesync", 0.0f }, { "z4_movenote", 22.0f }, { "lawMode", 2.0f },
};

/// "PHASER": 66 entries.
constexpr FactoryMissionEntry kPhaserTable[] = {
    { "drive", 13.8044f }, { "source", 0.0f }, { "character", 1.0f }, { "oversample", 0.0f },
    { "z1_focus", 1000.0001f }, { "z1_width", 0.6000001f }, { "z1_db", 18.0f }, { "z1_source", 0.0f },
    { "z2_focus", 2799.999f }, { "z2_width", 0.6000001f }, { "z2_db", 11.999999f }, { "z2_source", 16.0f },
    { "z3_focus", 1059.4989f }, { "z3_width", 0.27023873f }, { "z3_db", 0.0f }, { "z3_source", 0.0f },
    { "z4_focus", 8000.0f }, { "z4_width", 1.5f }, { "z4_db", 0.0f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 0.03051567f }, { "mix", 41.55247f }, { "stereo", 0.0f },
    { "cabauto", 1.0f }, { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f },
    { "z4_shape", 0.0f }, { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f },
    { "collide", 0.0f }, { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f },
    { "z3_nofollow", 0.0f }, { "z4_nofollow", 0.0f }, { "z1_eq", 1.0f }, { "z2_eq", 1.0f }, { "z3_eq", 0.0f },
    { "z4_eq", 1.0f }, { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f },
    { "z3_on", 1.0f }, { "z4_on", 1.0f }, { "z1_movedepth", 100.0f }, { "z1_moverate", 0.4f },
    { "z1_movesync", 1.0f }, { "z1_movenote", 7.0f }, { "z2_movedepth", 100.0f }, { "z2_moverate", 0.4f },
    { "z2_movesync", 1.0f }, { "z2_movenote", 4.0f }, { "z3_movedepth", 29.111225f },
    { "z3_moverate", 10.210033f }, { "z3_movesync", 0.0f }, { "z3_movenote", 20.0f },
    { "z4_movedepth", 50.0f }, { "z4_moverate", 0.4f }, { "z4_movesync", 1.0f }, { "z4_movenote", 7.0f },
    { "lawMode", 2.0f },
};

/// "TREMOCAB": 66 entries.
constexpr FactoryMissionEntry kTremocabTable[] = {
    { "drive", 8.5723f }, { "source", 9.0f }, { "character", 1.0f }, { "oversample", 0.0f },
    { "z1_focus", 401.57715f }, { "z1_width", 2.7903934f }, { "z1_db", 0.49999952f }, { "z1_source", 0.0f },
    { "z2_focus", 6026.018f }, { "z2_width", 3.791721f }, { "z2_db", 0.49999952f }, { "z2_source", 0.0f },
    { "z3_focus", 3000.0f }, { "z3_width", 1.5f }, { "z3_db", 0.0f }, { "z3_source", 0.0f },
    { "z4_focus", 8000.0f }, { "z4_width", 1.5f }, { "z4_db", 0.0f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", -1.9999995f }, { "mix", 100.0f }, { "stereo", 0.0f },
    { "cabauto", 1.0f }, { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f },
    { "z4_shape", 0.0f }, { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f },
    { "collide", 0.0f }, { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f },
    { "z3_nofollow", 0.0f }, { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f },
    { "z4_eq", 0.0f }, { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f },
    { "z3_on", 1.0f }, { "z4_on", 1.0f }, { "z1_movedepth", 99.33238f }, { "z1_moverate", 4.330001f },
    { "z1_movesync", 0.0f }, { "z1_movenote", 7.0f }, { "z2_movedepth", 99.33238f },
    { "z2_moverate", 4.330001f }, { "z2_movesync", 0.0f }, { "z2_movenote", 7.0f }, { "z3_movedepth", 50.0f },
    { "z3_moverate", 0.4f }, { "z3_movesync", 1.0f }, { "z3_movenote", 7.0f }, { "z4_movedepth", 50.0f },
    { "z4_moverate", 0.4f }, { "z4_movesync", 1.0f }, { "z4_movenote", 7.0f }, { "lawMode", 2.0f },
};

/// "ROBBOWUB": 66 entries.
constexpr FactoryMissionEntry kRobbowubTable[] = {
    { "drive", 12.0f }, { "source", 18.0f }, { "character", 1.0f }, { "oversample", 0.0f },
    { "z1_focus", 1259.7999f }, { "z1_width", 2.564007f }, { "z1_db", 25.380314f }, { "z1_source", 0.0f },
    { "z2_focus", 228.78064f }, { "z2_width", 1.5f }, { "z2_db", 13.987302f }, { "z2_source", 0.0f },
    { "z3_focus", 12000.0f }, { "z3_width", 1.5f }, { "z3_db", 8.713256f }, { "z3_source", 6.0f },
    { "z4_focus", 562.0098f }, { "z4_width", 1.5f }, { "z4_db", 0.0f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 0.0f }, { "mix", 100.0f }, { "stereo", 0.0f }, { "cabauto", 1.0f },
    { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f }, { "z4_shape", 0.0f },
    { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f }, { "collide", 0.0f },
    { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f }, { "z3_nofollow", 0.0f },
    { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f }, { "z4_eq", 0.0f },
    { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f }, { "z3_on", 1.0f },
    { "z4_on", 1.0f }, { "z1_movedepth", 26.173418f }, { "z1_moverate", 9.342377f }, { "z1_movesync", 0.0f },
    { "z1_movenote", 14.0f }, { "z2_movedepth", 63.311302f }, { "z2_moverate", 0.4f },
    { "z2_movesync", 1.0f }, { "z2_movenote", 17.0f }, { "z3_movedepth", 50.0f }, { "z3_moverate", 0.4f },
    { "z3_movesync", 1.0f }, { "z3_movenote", 7.0f }, { "z4_movedepth", 50.0f }, { "z4_moverate", 0.4f },
    { "z4_movesync", 1.0f }, { "z4_movenote", 7.0f }, { "lawMode", 2.0f },
};

/// "KEYWARMER": 66 entries.
constexpr FactoryMissionEntry kKeywarmerTable[] = {
    { "drive", 12.0f }, { "source", 0.0f }, { "character", 2.0f }, { "oversample", 0.0f },
    { "z1_focus", 12000.0f }, { "z1_width", 2.955654f }, { "z1_db", -30.0f }, { "z1_source", 0.0f },
    { "z2_focus", 154.75851f }, { "z2_width", 0.95307755f }, { "z2_db", 6.253302f }, { "z2_source", 11.0f },
    { "z3_focus", 3000.0f }, { "z3_width", 1.5f }, { "z3_db", 0.0f }, { "z3_source", 0.0f },
    { "z4_focus", 8000.0f }, { "z4_width", 1.5f }, { "z4_db", 0.0f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 0.0f }, { "mix", 100.0f }, { "stereo", 0.0f }, { "cabauto", 1.0f },
    { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f }, { "z4_shape", 0.0f },
    { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f }, { "collide", 1.0f },
    { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f }, { "z3_nofollow", 0.0f },
    { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f }, { "z4_eq", 0.0f },
    { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f }, { "z3_on", 1.0f },
    { "z4_on", 1.0f }, { "z1_movedepth", 50.0f }, { "z1_moverate", 0.4f }, { "z1_movesync", 1.0f },
    { "z1_movenote", 7.0f }, { "z2_movedepth", 50.0f }, { "z2_moverate", 0.4f }, { "z2_movesync", 1.0f },
    { "z2_movenote", 7.0f }, { "z3_movedepth", 50.0f }, { "z3_moverate", 0.4f }, { "z3_movesync", 1.0f },
    { "z3_movenote", 7.0f }, { "z4_movedepth", 50.0f }, { "z4_moverate", 0.4f }, { "z4_movesync", 1.0f },
    { "z4_movenote", 7.0f }, { "lawMode", 2.0f },
};

/// "GHOSTGTR": 66 entries.
constexpr FactoryMissionEntry kGhostgtrTable[] = {
    { "drive", 9.6495f }, { "source", 16.0f }, { "character", 2.0f }, { "oversample", 0.0f },
    { "z1_focus", 1933.6262f }, { "z1_width", 1.5f }, { "z1_db", 8.028678f }, { "z1_source", 0.0f },
    { "z2_focus", 1055.3105f }, { "z2_width", 1.5f }, { "z2_db", 17.817879f }, { "z2_source", 0.0f },
    { "z3_focus", 2091.0198f }, { "z3_width", 1.5f }, { "z3_db", 7.783846f }, { "z3_source", 0.0f },
    { "z4_focus", 177.64961f }, { "z4_width", 1.5f }, { "z4_db", 8.962101f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 0.0f }, { "mix", 100.0f }, { "stereo", 0.0f }, { "cabauto", 1.0f },
    { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f }, { "z4_shape", 0.0f },
    { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f }, { "collide", 1.0f },
    { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f }, { "z3_nofollow", 0.0f },
    { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f }, { "z4_eq", 0.0f },
    { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f }, { "z3_on", 1.0f },
    { "z4_on", 1.0f }, { "z1_movedepth", 50.0f }, { "z1_moverate", 0.4f }, { "z1_movesync", 1.0f },
    { "z1_movenote", 4.0f }, { "z2_movedepth", 50.0f }, { "z2_moverate", 0.4f }, { "z2_movesync", 1.0f },
    { "z2_movenote", 7.0f }, { "z3_movedepth", 50.0f }, { "z3_moverate", 0.4f }, { "z3_movesync", 1.0f },
    { "z3_movenote", 7.0f }, { "z4_movedepth", 50.0f }, { "z4_moverate", 0.4f }, { "z4_movesync", 1.0f },
    { "z4_movenote", 7.0f }, { "lawMode", 2.0f },
};

/// "PICKGTR": 65 entries.
constexpr FactoryMissionEntry kPickgtrTable[] = {
    { "drive", 2.7364f }, { "source", 15.0f }, { "character", 0.0f }, { "oversample", 0.0f },
    { "z1_focus", 290.06882f }, { "z1_width", 2.5744429f }, { "z1_db", 19.59327f }, { "z1_source", 0.0f },
    { "z2_focus", 995.6925f }, { "z2_width", 1.5f }, { "z2_db", 30.0f }, { "z2_source", 0.0f },
    { "z3_focus", 3000.0f }, { "z3_width", 1.5f }, { "z3_db", 0.0f }, { "z3_source", 0.0f },
    { "z4_focus", 8000.0f }, { "z4_width", 1.5f }, { "z4_db", 0.0f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 0.0f }, { "mix", 43.705357f }, { "stereo", 0.0f }, { "cabauto", 1.0f },
    { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f }, { "z4_shape", 0.0f },
    { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f }, { "collide", 1.0f },
    { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f }, { "z3_nofollow", 0.0f },
    { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 1.0f }, { "z3_eq", 0.0f }, { "z4_eq", 0.0f },
    { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f }, { "z3_on", 1.0f },
    { "z4_on", 1.0f }, { "z1_movedepth", 50.0f }, { "z1_moverate", 0.4f }, { "z1_movesync", 1.0f },
    { "z1_movenote", 7.0f }, { "z2_movedepth", 50.0f }, { "z2_moverate", 0.4f }, { "z2_movesync", 1.0f },
    { "z2_movenote", 7.0f }, { "z3_movedepth", 50.0f }, { "z3_moverate", 0.4f }, { "z3_movesync", 1.0f },
    { "z3_movenote", 7.0f }, { "z4_movedepth", 50.0f }, { "z4_moverate", 0.4f }, { "z4_movesync", 1.0f },
    { "z4_movenote", 7.0f },
};

/// "BASSDRIVE": 65 entries.
constexpr FactoryMissionEntry kBassdriveTable[] = {
    { "drive", 12.0f }, { "source", 2.0f }, { "character", 1.0f }, { "oversample", 0.0f },
    { "z1_focus", 102.76318f }, { "z1_width", 1.5f }, { "z1_db", 9.741111f }, { "z1_source", 5.0f },
    { "z2_focus", 12000.0f }, { "z2_width", 1.5f }, { "z2_db", 27.09112f }, { "z2_source", 0.0f },
    { "z3_focus", 3000.0f }, { "z3_width", 1.5f }, { "z3_db", 0.0f }, { "z3_source", 0.0f },
    { "z4_focus", 8000.0f }, { "z4_width", 1.5f }, { "z4_db", 0.0f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 0.0f }, { "mix", 15.157967f }, { "stereo", 0.0f }, { "cabauto", 1.0f },
    { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f }, { "z4_shape", 0.0f },
    { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f }, { "collide", 1.0f },
    { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f }, { "z3_nofollow", 0.0f },
    { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f }, { "z4_eq", 0.0f },
    { "nothrow", 0.0f }, { "followatk", 0.0f }, { "z1_on", 1.0f }, { "z2_on", 1.0f }, { "z3_on", 1.0f },
    { "z4_on", 1.0f }, { "z1_movedepth", 29.63653f }, { "z1_moverate", 0.43604025f }, { "z1_movesync", 1.0f },
    { "z1_movenote", 5.0f }, { "z2_movedepth", 50.0f }, { "z2_moverate", 0.4f }, { "z2_movesync", 1.0f },
    { "z2_movenote", 7.0f }, { "z3_movedepth", 50.0f }, { "z3_moverate", 0.4f }, { "z3_movesync", 1.0f },
    { "z3_movenote", 7.0f }, { "z4_movedepth", 50.0f }, { "z4_moverate", 0.4f }, { "z4_movesync", 1.0f },
    { "z4_movenote", 7.0f },
};

/// "DRUMCRAFT": 45 entries.
constexpr FactoryMissionEntry kDrumcraftTable[] = {
    { "drive", -1.6521f }, { "source", 1.0f }, { "character", 1.0f }, { "oversample", 0.0f },
    { "z1_focus", 462.86926f }, { "z1_width", 1.9295233f }, { "z1_db", -13.570511f }, { "z1_source", 0.0f },
    { "z2_focus", 12000.0f }, { "z2_width", 1.5f }, { "z2_db", 12.384371f }, { "z2_source", 0.0f },
    { "z3_focus", 88.303154f }, { "z3_width", 1.5f }, { "z3_db", -27.20877f }, { "z3_source", 0.0f },
    { "z4_focus", 8000.0f }, { "z4_width", 1.5f }, { "z4_db", 0.0f }, { "z4_source", 0.0f },
    { "autolevel", 1.0f }, { "output", 0.68159294f }, { "mix", 49.807693f }, { "stereo", 0.0f },
    { "cabauto", 1.0f }, { "cab", 100.0f }, { "z1_shape", 0.0f }, { "z2_shape", 0.0f }, { "z3_shape", 0.0f },
    { "z4_shape", 0.0f }, { "friction", 1.0f }, { "motionpause", 0.0f }, { "songlock", 0.0f },
    { "collide", 1.0f }, { "follow", 0.0f }, { "z1_nofollow", 0.0f }, { "z2_nofollow", 0.0f },
    { "z3_nofollow", 0.0f }, { "z4_nofollow", 0.0f }, { "z1_eq", 0.0f }, { "z2_eq", 0.0f }, { "z3_eq", 0.0f },
    { "z4_eq", 0.0f }, { "nothrow", 0.0f }, { "followatk", 0.0f },
};

/// What a built-in mission adds to the default record.
struct MissionData
{
    // Must be a string literal or other text that outlives the program's use of the table, because
    // only the pointer is stored here. factoryMissionName returns it and makeFactoryMission copies
    // it into the record.
    const char* name;
    // Equal to name in the fourteen rows that have a table. The last row is where they part, "Sub
    // Guard" against "SUB GUARD", so code that looks a mission up by text has to know which of the
    // two it holds.
    const char* displayName;
    // One record per target, in target order, so element 0 belongs to the target that the tables
    // call z1. In PHASER the first element { 1, 4, 2 } gives that target move 1, rate 4 and depth
    // 2. These values stand beside the table's move entries and are not computed from them.
    std::array<MissionMove, 4> motion;
    // Repeats the "collide" entry of the row's table, 1 for FATBIT and 0 for WOW, because
    // mirrorTable has no branch for that id. Whoever changes one of the two must change the other,
    // or the record and its table will disagree.
    std::int32_t collide;
    // True for DRUMCRAFT and "Sub Guard", the two rows without any movedepth, moverate, movesync
    // or movenote entries: DRUMCRAFT's table ends at "followatk" and "Sub Guard" has no table. The
    // other thirteen tables spell out all sixteen of those entries, and their rows say false.
    bool deriveMoveControls;
    // Points at one of the constant tables above, which have static storage, so a record may keep
    // the pointer for as long as it likes and nobody frees it. Null marks the one mission that is
    // built in code by makeFactoryMission.
    const FactoryMissionEntry* table;
    // Taken with std::size from the same array that table names, so adding or removing an entry
    // needs no edit here. It must be 0 when table is null, since mirrorTable relies on the count
    // alone to stay off the pointer.
    int tableCount;
};

/// In program order (program = index + 1); the motion records are {move, rate, depth} per target.
constexpr std::array<MissionData, kFactoryMissionCount> kMissions { {
    { "FATBIT", "FATBIT", { { { 4, 1, 1 }, { 4, 1, 1 }, { 3, 5, 1 }, { 0, 4, 1 } } }, 1, false, kFatbitTable, static_cast<int> (std::size (kFatbitTable)) },
    { "DIRTROAD", "DIRTROAD", { { { 0, 4, 1 }, { 1, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 1, false, kDirtroadTable, static_cast<int> (std::size (kDirtroadTable)) },
    { "SUPER HOT", "SUPER HOT", { { { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 1, false, kSuperHotTable, static_cast<int> (std::size (kSuperHotTable)) },
    { "WOW", "WOW", { { { 1, 4, 1 }, { 1, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 0, false, kWowTable, static_cast<int> (std::size (kWowTable)) },
    { "DRIVER", "DRIVER", { { { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 0, false, kDriverTable, static_cast<int> (std::size (kDriverTable)) },
    { "CHAOS", "CHAOS", { { { 3, 5, 1 }, { 3, 5, 1 }, { 3, 5, 1 }, { 3, 5, 1 } } }, 1, false, kChaosTable, static_cast<int> (std::size (kChaosTable)) },
    { "PHASER", "PHASER", { { { 1, 4, 2 }, { 1, 5, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 0, false, kPhaserTable, static_cast<int> (std::size (kPhaserTable)) },
    { "TREMOCAB", "TREMOCAB", { { { 2, 2, 1 }, { 2, 2, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 0, false, kTremocabTable, static_cast<int> (std::size (kTremocabTable)) },
    { "ROBBOWUB", "ROBBOWUB", { { { 1, 4, 1 }, { 1, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 0, false, kRobbowubTable, static_cast<int> (std::size (kRobbowubTable)) },
    { "KEYWARMER", "KEYWARMER", { { { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 1, false, kKeywarmerTable, static_cast<int> (std::size (kKeywarmerTable)) },
    { "GHOSTGTR", "GHOSTGTR", { { { 3, 5, 1 }, { 3, 4, 1 }, { 3, 4, 1 }, { 3, 4, 1 } } }, 1, false, kGhostgtrTable, static_cast<int> (std::size (kGhostgtrTable)) },
    { "PICKGTR", "PICKGTR", { { { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 1, false, kPickgtrTable, static_cast<int> (std::size (kPickgtrTable)) },
    { "BASSDRIVE", "BASSDRIVE", { { { 4, 1, 1 }, { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 1, false, kBassdriveTable, static_cast<int> (std::size (kBassdriveTable)) },
    { "DRUMCRAFT", "DRUMCRAFT", { { { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 1, true, kDrumcraftTable, static_cast<int> (std::size (kDrumcraftTable)) },
    { "Sub Guard", "SUB GUARD", { { { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 }, { 0, 4, 1 } } }, 1, true, nullptr, 0 },
} };

/// The settings a table's entries stand for (entries of other parameters leave them alone).
void mirrorTable (EngineSettings& s, const FactoryMissionEntry* table, int count)
{
    // With a count of 0 the body never runs, so a null table is never read. Entries are applied in
    // table order and nothing checks for repeats, so if an id appeared twice the later value would
    // win.
    for (int i = 0; i < count; ++i)
    {
        // Building a juce::String copies the text to the heap, and the suffix below makes another,
        // so this loop is work for loading a mission and not for the audio callback. The
        // comparisons that follow are case-sensitive, so an id must be spelled exactly as in the
        // tables.
        const juce::String id (table[i].id);
        // Every entry is a float, whatever it stands for. The branches below turn it into what the
        // setting needs: unchanged for levels and frequencies, nearestInteger for choices,
        // isSwitchOn for switches, and times 0.01 for "mix" and "cab", so WOW's mix of 32.94815
        // becomes about 0.329.
        const float v = table[i].value;
        // Picks out the per-target ids z1_ to z4_ that have at least one character after the
        // underscore. An id that passes never reaches the global branches below, even if its
        // suffix is unknown. Anything else, such as "friction", "follow", "collide" or "lawMode",
        // falls through that chain unmatched and is found only in the table itself.
        if (id.length() > 3 && id[0] == 'z' && id[1] >= '1' && id[1] <= '4' && id[2] == '_')
        {
            // The digit test above keeps the index within 0 to 3: '3' - '1' gives 2, the third
            // target. It is a reference, so the assignments below change the settings in place; a
            // copy would lose them.
            auto& target = s.targets[static_cast<std::size_t> (id[1] - '1')];
            // Drops the three characters of the prefix, so "z2_focus" becomes "focus" and one
            // chain serves all four targets.
            const auto suffix = id.substring (3);
            // Focus, width and amount are taken as they stand, with no clamping, so the tables
            // themselves must hold values in range. The target's source is rounded and then mapped
            // by legacyTypeCode, whereas the global "source" further down is stored as the rounded
            // choice itself. The suffixes shape, nofollow, movedepth, moverate, movesync and
            // movenote have no branch and change nothing here.
            if (suffix == "focus") target.focus = v;
            else if (suffix == "width") target.width = v;
            else if (suffix == "db") target.amount = v;
            else if (suffix == "source") target.zoneCode = legacyTypeCode (nearestInteger (v));
            else if (suffix == "eq") target.eq = isSwitchOn (v);
            else if (suffix == "on") target.on = isSwitchOn (v);
        }
        else if (id == "drive") s.drive = v;
        else if (id == "source") s.type = nearestInteger (v);
        else if (id == "character") s.character = nearestInteger (v);
        else if (id == "oversample") s.oversample = nearestInteger (v);
        else if (id == "autolevel") s.autoLevel = isSwitchOn (v);
        else if (id == "output") s.output = v;
        else if (id == "mix") s.mix = v * 0.01f;
        else if (id == "stereo") s.stereo = nearestInteger (v);
        else if (id == "cabauto") s.cabAuto = isSwitchOn (v);
        else if (id == "cab") s.cab = v * 0.01f;
    }
}

} // namespace

// Gives a focus and a width to the targets whose amount is exactly 0 and leaves the rest as they
// are. It runs only for records without a table: many tables hold a chosen position for a target
// at 0 dB, such as WOW's third at 46.1625 Hz, and this method would move that one to 3000 Hz.
void FactoryMission::fillTargetDefaults() noexcept
{
    // Indexed by target and in Hz. The loop below runs over settings.targets, so this array and
    // the next must have at least as many elements as there are targets; a fifth target would need
    // a fifth value in both.
    static constexpr std::array<float, 4> focus { 1000.0f, 120.0f, 3000.0f, 8000.0f };
    // Parallel to focus: element t of both describes the same target. The first target alone gets
    // the wider 2.0, the same width that "Sub Guard" sets for it by hand.
    static constexpr std::array<float, 4> width { 2.0f, 1.5f, 1.5f, 1.5f };
    // The comparison with 0 is exact on purpose of the rule it keeps: an amount of 0 means the
    // target is not placed, while even a small one counts as placed. TREMOCAB's 0.49999952, for
    // example, would be left alone.
    for (std::size_t t = 0; t < settings.targets.size(); ++t)
        if (settings.targets[t].amount == 0.0f)
        {
            // Only the position changes. The amount stays 0, so the target remains unplaced and
            // merely has a sensible spot to start from once its amount is raised.
            settings.targets[t].focus = focus[t];
            // Written together with the focus, so that a target never ends up with a default focus
            // and a width left from elsewhere.
            settings.targets[t].width = width[t];
        }
}

// Fills the caller's record in place for a zero-based index, so index 3 is WOW, which is program
// 4. The steps build on each other: reset, copy the row, mirror the table into the settings, add
// the hand-set values of the mission without a table, and last fill the positions still open. An
// index out of range gives a default record with the target defaults, not an error.
FactoryMission& makeFactoryMission (FactoryMission& record, int index)
{
    // The reset must come first because mirrorTable writes only the settings its table names.
    // DRUMCRAFT has no "on" entries, so if the same record had held WOW before, the third target
    // would keep WOW's "z3_on" of 0 and stay switched off.
    record = FactoryMission {};
    // Both ends are checked while the index is still signed; after the cast below, a negative
    // value would turn into a huge one and read far outside the array.
    if (index >= 0 && index < kFactoryMissionCount)
    {
        // kMissions is sized by kFactoryMissionCount. More rows than that do not compile, but a
        // missing row would be filled with zeros, and its null table would send it down the branch
        // for "Sub Guard". The count and the rows therefore have to change together, and their
        // order sets the program numbers.
        const auto& m = kMissions[static_cast<std::size_t> (index)];
        record.name = m.name;
        record.displayName = m.displayName;
        // Comes from the row and not from the table, since mirrorTable skips the move entries.
        record.motion = m.motion;
        // Also taken from the row, because mirrorTable passes over the "collide" entry.
        record.collide = m.collide;
        // Tells the record's user that the move controls are not spelled out in a table, which is
        // the case for DRUMCRAFT and "Sub Guard".
        record.deriveMoveControls = m.deriveMoveControls;
        // Copies the pointer, not the entries. The record still needs the table after the settings
        // are mirrored, because entries such as "friction", "songlock", "z1_shape" and "lawMode"
        // have no place in what mirrorTable writes.
        record.table = m.table;
        // Travels with the pointer: the table has no end marker, so this count is the only way to
        // know where it stops.
        record.tableCount = m.tableCount;
        // Works on settings that are still at their defaults, so whatever the table does not name
        // keeps its default value. For the row without a table the count is 0 and the call changes
        // nothing.
        mirrorTable (record.settings, m.table, m.tableCount);
        // Of the fifteen rows only the last has no table. A second mission without one would
        // receive these same values, so it would need a test of its own here.
        if (m.table == nullptr)
        {
            // "Sub Guard": a low target defending the bass, the others left for the user.
            record.settings.drive = 15.0f;
            // Has to be set before fillTargetDefaults runs at the end. That method goes by the
            // amount, and the amount set two lines down is what keeps this 60 Hz from being
            // replaced by the first target's default of 1000 Hz.
            record.settings.targets[0].focus = 60.0f;
            // Matches the default width of the first target, but must be set here because
            // fillTargetDefaults will pass this target by.
            record.settings.targets[0].width = 2.0f;
            // Negative, so this target cuts where most placed targets in the tables boost. Being
            // different from 0, it also marks the target as placed, so fillTargetDefaults touches
            // only those of the other three whose amount is still 0.
            record.settings.targets[0].amount = -15.0f;
        }
    }
    // Tests the record and not the row, so it covers two cases: "Sub Guard", whose row has no
    // table, and an index out of range, where the block above was skipped. Missions with a table
    // are left out because each table gives all four focus and width values itself, including
    // those of targets at 0 dB.
    if (record.table == nullptr)
        record.fillTargetDefaults();
    // The same object the caller passed in, returned so that the call can be used inside an
    // expression. No new record is created, and the caller's record has to outlive the reference.
    return record;
}

// Turns the choice number of a target's source into the code kept in zoneCode. mirrorTable calls
// it with the rounded table value, so FATBIT's "z3_source" of 17.0 arrives here as 17.
int legacyTypeCode (int choice) noexcept
{
    // The mapping is kept in one place and only forwarded here, so a change to it reaches the
    // built-in missions as well.
    return targetCodeForChoice (choice);
}

// Takes the same zero-based index as makeFactoryMission but reads the constant row directly, so a
// list of names can be built without filling any records.
juce::String factoryMissionDisplayName (int index)
{
    // An index outside the list yields an empty string, so a caller can recognise the end of the
    // list by it, as no row has an empty name.
    if (index < 0 || index >= kFactoryMissionCount)
        return {};
    // The row's text is converted to a juce::String, so the caller gets a copy of its own.
    return kMissions[static_cast<std::size_t> (index)].displayName;
}

// The counterpart of factoryMissionDisplayName for the plain name. The two answers differ only for
// index 14, where this one gives "Sub Guard" and the other "SUB GUARD".
juce::String factoryMissionName (int index)
{
    // The same bounds as in makeFactoryMission, where such an index leads to a default record;
    // here it gives an empty string.
    if (index < 0 || index >= kFactoryMissionCount)
        return {};
    // The cast to an unsigned index is valid only after the check above has ruled out negative
    // values.
    return kMissions[static_cast<std::size_t> (index)].name;
}

} // namespace ravelstrike
