// The gentle curves of the voice stages and the two plain curve stages.
#include "stages/GentleStages.h"
#include "stages/LibraryStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ravelstrike;
using kerv::vesk::Stage;
using kerv::vesk::tanhPade;

// The stages are set up before the table because the cases hold references to them. The diode's
// negative side follows −0.1·((1 − x/0.03)^0.3 − 1): x = −0.03 makes the bracket 2, and x = −3
// makes it 101, giving −0.299. The octave value mixes 0.64 of sqrt(x² + 0.09) − 0.3 with 0.36 of
// x; at x = −0.1 the root is sqrt(0.1) and the dry part −0.036.
TEST(GentleStages, CurvesHitTheirDesignValues)
{
    GentleCurveStage warm(0), fuzz(2), three(3), diode(5);
    GentleHotStage hot;
    GentleCrushStage crush;
    // With 5 steps the centres lie at multiples of 0.2, so the inputs below are chosen to land on
    // ±0.4, the second step on either side.
    crush.steps = 5.0;
    crush.smoothing = 0.2;
    GentleOctaveStage octave;
    octave.drive = 2.0;
    octave.mix = 0.64;
    CurveStage tube(VoiceCurve::offsetTube), identity(VoiceCurve::identity);
    kerv::vesk::TubeStage library;
    struct Case { const char* what; Stage& stage; double x; double expect; double tol; };
    const std::vector<Case> cases {
        { "warm soft-clips the positive half", warm, 1.0, 0.653, 1e-3 },
        { "warm stays nearly linear below 0", warm, -1.0, -0.998, 1e-3 },
        { "fuzz positive", fuzz, 0.1, tanhPade(0.26 / 0.53) * 0.53, 1e-15 },
        { "fuzz negative", fuzz, -1.0, 3.0 * std::asinh(-2.6 / 3.0), 1e-15 },
        { "diode passes the positive half", diode, 0.5, 0.5, 0.0 },
        { "diode knee", diode, -0.03, -0.1 * (std::pow(2.0, 0.3) - 1.0), 1e-12 },
        { "diode grows as the 0.3 power", diode, -3.0, -0.299, 1e-3 },
        { "an unused mode passes", three, -0.7, -0.7, 0.0 },
        { "hot positive", hot, 0.5, tanhPade(0.5 / 0.7) * 0.7, 1e-15 },
        { "hot negative", hot, -2.0, 6.0 * std::asinh(-2.0 / 6.0), 1e-15 },
        { "crush on a step centre", crush, std::atanh(0.4), 0.4, 1e-6 },
        { "crush negative step centre", crush, 4.0 * std::sinh(-0.4 / 4.0), -0.4, 1e-12 },
        { "octave rests at 0", octave, 0.0, 0.0, 1e-15 },
        { "octave rounds the rectifier", octave, -0.1, std::asinh(((std::sqrt(0.1) - 0.3) * 0.64 - 0.036) * 2.0), 1e-15 },
        { "offset tube is the library tube", tube, 0.8, library.shape(0.8), 1e-15 },
        { "offset tube bottom", tube, -10.0, -1.50688, 1e-5 },
        { "identity", identity, 3.5, 3.5, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.stage.shape(c.x), c.expect, c.tol) << c.what;
}

// The central difference straddles 0, so the diode's two branches must meet there with the same
// slope; on the negative side that is 0.1·0.3/0.03 = 1. For the blown stage, the curve's value at
// the rest point drive·offset = 2.5·0.3 = 0.75 has to cancel at zero input.
TEST(GentleStages, DiodeCurveHasSlopeOneAtZeroAndGentleBlownRestsAtZero)
{
    GentleCurveStage diode(5);
    EXPECT_NEAR((diode.shape(1e-7) - diode.shape(-1e-7)) / 2e-7, 1.0, 1e-5);

    GentleBlownStage blown;
    blown.drive = 2.5;
    blown.offset = 0.3;
    blown.core = 0.04;
    blown.prepare(48000.0);
    EXPECT_DOUBLE_EQ(blown.gentleDcTerm, tanhPade(0.75));
    EXPECT_DOUBLE_EQ(blown.dcTerm, tanhPade(0.75));
    EXPECT_NEAR(blown.shape(0.0), 0.0, 1e-15);
    // A negative rest point uses the asinh branch.
    blown.offset = -0.3;
    // The rest terms are worked out in prepare(), so a new offset needs another call. Without it
    // the term would still be the positive side's value of about 0.635 instead of about −0.746.
    blown.prepare(48000.0);
    EXPECT_DOUBLE_EQ(blown.gentleDcTerm, 4.0 * std::asinh(-0.75 / 4.0));
    EXPECT_NEAR(blown.shape(0.0), 0.0, 1e-15);
}
