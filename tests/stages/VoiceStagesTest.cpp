// The voice stage set (which stage and which settings per voice and
// character) and the voice lane's tone coefficient.
#include "stages/GentleStages.h"
#include "stages/LibraryStages.h"
#include "stages/MeasuredStage.h"
#include "stages/ProductStages.h"
#include "stages/VoiceStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ravelstrike;
using kerv::vesk::Stage;

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// The factory returns an owning pointer, so the temporary stage lives until its name has been
// compared. Voices 4 and 9 and the out-of-range 40 and -1 all yield the stage named "voice" for
// every character tried.
TEST(VoiceStages, EachVoiceAndCharacterMakesItsStage)
{
    // gentle is the name expected for character 0, brutal the one for the other characters tried.
    // Voices such as 1 and 3 carry one name in both columns, so the name cannot tell their
    // variants apart; the settings test below does that.
    struct Case { int voice; const char* gentle; const char* brutal; };
    const Case cases[] {
        { 0, "gentle", "voice" }, { 1, "Hot Tape", "Hot Tape" }, { 2, "gentle", "Hard Fuzz" },
        { 3, "Punch Pre", "Punch Pre" }, { 4, "voice", "voice" }, { 5, "gentle", "Half 2" },
        { 6, "Lo-Fi Crush", "Lo-Fi Crush" }, { 7, "Blown", "Blown" }, { 8, "Octave", "Octave" },
        { 9, "voice", "voice" }, { 40, "voice", "voice" }, { -1, "voice", "voice" },
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(makeVoiceStage(c.voice, 0)->name(), c.gentle) << c.voice;
        // Characters outside the usual range, -1 and 7, must pick the same stage as 1 and 2: only
        // 0 selects the gentle column.
        for (int character : { 1, 2, -1, 7 })
            EXPECT_STREQ(makeVoiceStage(c.voice, character)->name(), c.brutal) << c.voice << " " << character;
    }
    // Identity stages where the table says so.
    for (auto [voice, character] : { std::pair { 4, 0 }, { 4, 2 }, { 9, 0 }, { 12, 1 } })
        EXPECT_EQ(makeVoiceStage(voice, character)->shape(0.77), 0.77) << voice;
    // A name does not prove the class, so the type is checked too. The pointer cast gives null on
    // a mismatch, which fails the expectation instead of throwing.
    EXPECT_NE(dynamic_cast<GentleCurveStage*>(makeVoiceStage(0, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<kerv::vesk::MeasuredStage*>(makeVoiceStage(5, 2).get()), nullptr);
}

// No stage here is prepared, so the values read must already have been set by makeVoiceStage. The
// reference casts throw std::bad_cast if the factory makes another class, which ends the test at
// that point.
TEST(VoiceStages, SettingsAreWrittenBeforePreparation)
{
    auto g = makeVoiceStage(0, 0);
    // The mode equals the voice number: 0, 2 and 5 for the gentle voices checked here.
    EXPECT_EQ(dynamic_cast<GentleCurveStage&>(*g).mode, 0);
    EXPECT_EQ(dynamic_cast<GentleCurveStage&>(*makeVoiceStage(2, 0)).mode, 2);
    EXPECT_EQ(dynamic_cast<GentleCurveStage&>(*makeVoiceStage(5, 0)).mode, 5);
    // Several voices share the name "voice", so the curve is what identifies this one.
    EXPECT_EQ(dynamic_cast<CurveStage&>(*makeVoiceStage(0, 1)).curve, VoiceCurve::offsetTube);

    auto hotG = makeVoiceStage(1, 0);
    auto& hg = dynamic_cast<GentleHotStage&>(*hotG);
    EXPECT_EQ(hg.emphasisGainDb, 9.0);
    EXPECT_EQ(hg.threshold, 0.12);
    EXPECT_EQ(hg.ratio, 1.5);
    EXPECT_EQ(hg.attackSeconds, 0.01);
    EXPECT_EQ(hg.emphasisHz, 2500.0); // default kept

    auto hotB = makeVoiceStage(1, 1);
    auto& hb = dynamic_cast<kerv::ravelstrike::HotTapeStage&>(*hotB);
    // The cast above would also accept a class derived from HotTapeStage, so this rules out the
    // gentle one.
    EXPECT_EQ(dynamic_cast<GentleHotStage*>(&hb), nullptr);
    // Expected and actual values pair up by position: index 6 is the ratio, 3.5 against the gentle
    // 1.5, and index 11 the threshold, 0.08 against 0.12. A new setting needs an entry at the same
    // place in both arrays.
    const double hotExpect[] { 20, 1500, 0, 65, 2.2, 12000, 3.5, 0.015, 13, 2500, 7, 0.08, 0.15 };
    const double hotGot[] { hb.emphasisGainDb, hb.emphasisHz, hb.bumpGainDb, hb.bumpHz, hb.knee, hb.lowPassHz, hb.ratio,
                            hb.attackSeconds, hb.deemphasisGainDb, hb.deemphasisHz, hb.preBumpGainDb, hb.threshold,
                            hb.releaseSeconds };
    for (size_t i = 0; i < std::size(hotExpect); ++i)
        EXPECT_EQ(hotGot[i], hotExpect[i]) << i;

    auto punchG = makeVoiceStage(3, 0), punchB = makeVoiceStage(3, 1);
    auto& pg = dynamic_cast<kerv::ravelstrike::PunchStage&>(*punchG);
    auto& pb = dynamic_cast<kerv::ravelstrike::PunchStage&>(*punchB);
    const double punchGExpect[] { 5, 2200, 2, 0.3, 4, 5, 9, 150, -1.5 };
    const double punchBExpect[] { 14, 2500, 10, 0.55, 12, 14, 15, 150, -6.5 };
    // The order of the fields must match both expected arrays; the third, presenceNetDb, is 2 for
    // gentle and 10 for brutal.
    auto punchFields = [](const kerv::ravelstrike::PunchStage& p) {
        return std::vector<double> { p.presenceBoostDb, p.presenceHz, p.presenceNetDb, p.bias, p.exponent,
                                     p.transientDb, p.lowCutDb, p.lowShelfHz, p.lowNetDb };
    };
    EXPECT_EQ(punchFields(pg), std::vector<double>(std::begin(punchGExpect), std::end(punchGExpect)));
    EXPECT_EQ(punchFields(pb), std::vector<double>(std::begin(punchBExpect), std::end(punchBExpect)));

    auto crushG = makeVoiceStage(6, 0), crushB = makeVoiceStage(6, 1);
    auto& cg = dynamic_cast<GentleCrushStage&>(*crushG);
    auto& cb = dynamic_cast<kerv::ravelstrike::LoFiCrushStage&>(*crushB);
    EXPECT_EQ(cg.steps, 5.0);
    EXPECT_EQ(cg.smoothing, 0.2);
    EXPECT_EQ(cb.steps, 2.0);
    EXPECT_EQ(cb.smoothing, 0.1);
    EXPECT_EQ(cb.holdHz, 12000.0);

    auto blownG = makeVoiceStage(7, 0), blownB = makeVoiceStage(7, 1);
    auto& bg = dynamic_cast<GentleBlownStage&>(*blownG);
    auto& bb = dynamic_cast<kerv::ravelstrike::BlownStage&>(*blownB);
    // The parentheses around the braced list keep the preprocessor from splitting the macro's
    // arguments at its commas.
    EXPECT_EQ(std::vector<double>({ bg.drive, bg.offset, bg.core, bg.highPassHz, bg.peakGainDb }),
              std::vector<double>({ 2.5, 0.3, 0.04, 110, 6 }));
    EXPECT_EQ(std::vector<double>({ bb.drive, bb.offset, bb.core, bb.highPassHz, bb.peakGainDb }),
              std::vector<double>({ 7, 0.45, 0.15, 150, 8 }));

    auto octG = makeVoiceStage(8, 0), octB = makeVoiceStage(8, 1);
    auto& og = dynamic_cast<GentleOctaveStage&>(*octG);
    auto& ob = dynamic_cast<kerv::ravelstrike::OctaveStage&>(*octB);
    EXPECT_EQ(og.drive, 2.0);
    EXPECT_EQ(og.mix, 0.64);
    EXPECT_EQ(ob.drive, 3.5);
    EXPECT_EQ(ob.mix, 0.85);
}

// Assertions stop the test at the first non-finite value, so a broken stage does not report
// thousands of failures.
TEST(VoiceStages, EveryVoiceStagePreparesCharacterisesAndShapes)
{
    for (int voice = 0; voice <= 9; ++voice)
        for (int character : { 0, 2 })
        {
            auto s = makeVoiceStage(voice, character);
            // Order matters: the stage gets its rate first, is then characterised, and only
            // afterwards are its compensation table read and samples run.
            s->prepare(176400.0);
            s->characteriseStage();
            s->setSmallSignalMode(true);
            for (double v : s->levelCompensation)
                ASSERT_TRUE(std::isfinite(v)) << voice << " " << character;
            for (int i = 0; i < 2000; ++i)
            {
                // The peak of 3.0 drives the stages well beyond ±1. 2000 samples at 176400 Hz
                // cover about five cycles of 440 Hz.
                const double x = 3.0 * std::sin(2.0 * kPi * 440.0 * i / 176400.0);
                // Both channels get the same sample; the channel index goes to pre and post, while
                // shape takes none.
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_TRUE(std::isfinite(s->post(ch, s->shape(s->pre(ch, x))))) << voice << " " << character;
            }
        }
}

// The expected coefficient is t / (t + 1) with t = tan(pi * f / rate), and f is held to at most
// 0.45 of the rate. Unclamped, 30000 Hz at 48000 would give t of about -2.41 and a coefficient of
// about 1.71; clamped, it is about 0.863.
TEST(VoiceStages, ToneCoefficientClampsToTheUsableBand)
{
    // The rows cover zero, a frequency above the limit, one exactly on it (21600 / 48000 = 0.45)
    // and one inside the band, where 12000 / 192000 = 1/16 gives about 0.166.
    const struct { double f, rate, expect; } cases[] {
        { 0.0, 48000.0, 0.0 },
        { 30000.0, 48000.0, std::tan(kPi * 0.45) / (std::tan(kPi * 0.45) + 1.0) },
        { 21600.0, 48000.0, std::tan(kPi * 0.45) / (std::tan(kPi * 0.45) + 1.0) },
        { 12000.0, 192000.0, std::tan(kPi / 16.0) / (std::tan(kPi / 16.0) + 1.0) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(toneCoefficient(c.f, c.rate), c.expect, 1e-15) << c.f << " " << c.rate;
    // Quarter of the rate: t = 1, coefficient one half.
    EXPECT_NEAR(toneCoefficient(12000.0, 48000.0), 0.5, 1e-15);
}
