// What the field's gestures do to the sound: a target dropped at 1 kHz adds energy in the octave
// around it to pink noise, a click that flips it to defend makes that octave cleaner than the
// rest, a flick sets the target moving in the processor's published motion outputs, and a
// release beside a tone's dot binds the target to that tone's track.
#include "field/juce/DriveScene.h"

#include "motion/RealFft.h"
#include "motion/TargetBox.h"
#include "support/EditorRig.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using editortest::EditorRig;

namespace {

constexpr int kBlock = 512;
constexpr int kFft = 4096;

/// Pink noise (white noise through a three-pole 1/f approximation) near −14 dBFS.
struct Pink
{
    testsupport::Noise white { 777u };
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double next()
    {
        const double w = white.next();
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        return 0.05 * (b0 + b1 + b2 + w * 0.1848);
    }
};

/// Mono input and output of `blocks` blocks of pink noise through the processor.
struct Take
{
    std::vector<double> in, out;
};

Take play(RavelStrikeProcessor& p, int blocks)
{
    Take t;
    Pink pink;
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const auto s = static_cast<float>(pink.next());
            buffer.setSample(0, i, s);
            buffer.setSample(1, i, s);
            t.in.push_back(s);
        }
        p.processBlock(buffer, midi);
        for (int i = 0; i < kBlock; ++i)
            t.out.push_back(0.5 * (buffer.getSample(0, i) + buffer.getSample(1, i)));
    }
    return t;
}

/// Energy of x between lo and hi Hz, summed over Hann-windowed frames after the first second.
double bandEnergy(const std::vector<double>& x, double lo, double hi)
{
    ravelstrike::RealFft fft;
    fft.prepare(kFft);
    std::vector<double> frame(kFft), power(kFft / 2 + 1);
    double e = 0.0;
    for (std::size_t start = 48000; start + kFft <= x.size(); start += kFft)
    {
        for (int i = 0; i < kFft; ++i)
            frame[static_cast<std::size_t>(i)] = x[start + static_cast<std::size_t>(i)]
                                                 * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFft));
        fft.powerSpectrum(frame.data(), power.data());
        for (int k = 1; k <= kFft / 2; ++k)
        {
            const double hz = k * 48000.0 / kFft;
            if (hz >= lo && hz < hi)
                e += power[static_cast<std::size_t>(k)];
        }
    }
    return e;
}

/// What the processor added to the dry signal (its latency taken out), as a sequence.
std::vector<double> residual(const Take& t)
{
    std::vector<double> r(t.out.size(), 0.0);
    for (std::size_t i = 18; i < t.out.size(); ++i)
        r[i] = t.out[i] - t.in[i - 18];
    return r;
}

class FieldSound : public ::testing::Test
{
protected:
    EditorRig rig;
    DriveScene& scene = *dynamic_cast<DriveScene*>(rig.editor().scene.get());

    juce::MouseEvent event(int clicks)
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                &rig.editor(), &rig.editor(), now, {}, now, clicks, false);
    }
    void down(double t, double x, double y, int clicks = 1)
    {
        scene.setClock(t);
        scene.mouseDown(x, y, event(clicks));
    }
    void drag(double t, double x, double y)
    {
        scene.setClock(t);
        scene.mouseDrag(x, y, event(1));
    }
    void up(double t)
    {
        scene.setClock(t);
        scene.mouseUp(event(1));
    }
    void click(double t, double x, double y, int clicks = 1)
    {
        down(t, x, y, clicks);
        up(t + 0.05);
    }
};

} // namespace

TEST_F(FieldSound, DropAddsTheOctaveAndDefendCleansIt)
{
    const double x = rsface::fieldXForFrequency(1000.0), y = 100.0;
    const Take none = play(*rig.processor, 300);

    click(10.0, x, y);
    click(10.1, x, y, 2);
    ASSERT_NEAR(processortest::plainOf(*rig.processor, "z1_focus"), 1000.0f, 5.0f);
    play(*rig.processor, 40); // the target's gain settles
    const Take attack = play(*rig.processor, 300);
    EXPECT_GT(bandEnergy(attack.out, 707.0, 1414.0), 1.2 * bandEnergy(none.out, 707.0, 1414.0));

    // A quick click on it flips it to defend.
    const rsface::ZoneTarget& t = scene.model().target[0];
    const rsface::TargetBox b = rsface::targetBox(t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
    click(20.0, b.centreX, b.centreY);
    ASSERT_LT(processortest::plainOf(*rig.processor, "z1_db"), 0.0f);
    play(*rig.processor, 40);
    const Take defend = play(*rig.processor, 300);
    const auto dirt = [](const Take& take, double lo, double hi) {
        return bandEnergy(residual(take), lo, hi) / bandEnergy(take.in, lo, hi);
    };
    const double inBand = dirt(defend, 707.0, 1414.0), outside = dirt(defend, 2828.0, 5657.0);
    EXPECT_LT(inBand, 0.7 * outside) << "the defended octave carries less of the distortion";
    EXPECT_LT(inBand, dirt(none, 707.0, 1414.0));
}

TEST_F(FieldSound, FlickSetsTheTargetMovingInThePublishedOutputs)
{
    const double x = rsface::fieldXForFrequency(300.0), y = 100.0;
    click(10.0, x, y);
    click(10.1, x, y, 2);
    play(*rig.processor, 4);
    const rsface::ZoneTarget& t = scene.model().target[0];
    const rsface::TargetBox b = rsface::targetBox(t.shape, t.frequencyHz, t.widthOctaves, t.gainDb);
    down(20.0, b.centreX, b.centreY);
    for (int k = 1; k <= 9; ++k)
        drag(20.5 + 0.01 * k, b.centreX + 60.0 * k / 9.0, b.centreY);
    up(20.59);
    ASSERT_TRUE(scene.model().moving[0]);

    const MotionOutputs& out = rig.processor->mainSet.motion.outputs;
    play(*rig.processor, 2);
    const float first = out.focusHz[0].load();
    EXPECT_NE(out.flags[0].load() & 1u, 0u) << "the engine owns the thrown target";
    play(*rig.processor, 20);
    const float later = out.focusHz[0].load();
    EXPECT_GT(later, first * 1.05f) << "it keeps flying to the right";
}

TEST_F(FieldSound, ReleaseNearAShownDotLocksTheTargetToIt)
{
    processortest::setPlain(*rig.processor, "follow", 1.0f);
    RavelStrikeProcessor& p = *rig.processor;
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    long n = 0;
    const auto sine = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            rig.machine.requestAnalysis();
            for (int i = 0; i < kBlock; ++i, ++n)
            {
                const auto s = static_cast<float>(0.25 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n) / 48000.0));
                buffer.setSample(0, i, s);
                buffer.setSample(1, i, s);
            }
            p.processBlock(buffer, midi);
        }
    };
    sine(300);
    ravelstrike::FollowReport report;
    ASSERT_TRUE(p.mainSet.analysis.readReport(report));
    ASSERT_GE(report.trackCount, 1) << "the tone shows as a dot";
    const std::int32_t id = report.trackId[0];

    // Dropped 6 dots beside the dot and released there.
    const double x = rsface::fieldXForFrequency(report.trackHz[0]) + 6.0;
    click(10.0, x, 100.0);
    down(10.1, x, 100.0, 2);
    EXPECT_EQ(scene.dotNearTarget(0), static_cast<std::uint32_t>(id));
    up(10.2);
    sine(20);
    ASSERT_TRUE(p.mainSet.analysis.readReport(report));
    EXPECT_EQ(report.boundTrackId[0], id) << "the release bound the target to the dot's track";
    EXPECT_TRUE(report.manualFollow[0]) << "by a request, not by the analysis' own placement";
}
