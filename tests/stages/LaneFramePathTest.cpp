// The frame path of the alive, mangle, voice and amp lanes (both channels' four sub-samples in
// one call) against their per-sample path: shape on channel 0's sub-samples, then channel 1's, the
// same for the colour of a defended band, and both channels' pre and post in one call. The
// voice lane's frame may take its curve's powers from the vector math library (within 1e-14 of
// the scalar ones), so the paths agree within kBound, far below anything audible (-180 dB).
#include "stages/AliveLane.h"
#include "stages/AmpLane.h"
#include "stages/MangleLane.h"
#include "stages/VoiceLane.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <string>

namespace {

using kerv::ravelstrike::RsLane;

enum class Kind { alive, mangle, voice, amp };

constexpr double kBound = 1e-9;

std::unique_ptr<RsLane> makeLane(Kind kind, int mode)
{
    switch (kind)
    {
        case Kind::alive: return std::make_unique<ravelstrike::AliveLane>(mode);
        case Kind::mangle: return std::make_unique<ravelstrike::MangleLane>(mode);
        case Kind::voice: return std::make_unique<ravelstrike::VoiceLane>(mode);
        case Kind::amp: return std::make_unique<ravelstrike::AmpLane>(mode);
    }
    return nullptr;
}

} // namespace

TEST(LaneFramePath, MatchesTheSampleBySamplePathForEveryModeAndCharacter)
{
    struct Case
    {
        Kind kind;
        const char* name;
        std::vector<int> modes;
        double bound = kBound;
    };
    const Case cases[] = {
        { Kind::alive, "alive", { 0, 1 } },
        { Kind::mangle, "mangle", { 0, 1, 2, 3 } },
        { Kind::voice, "voice", { 0, 1, 2, 3, 5, 6, 7, 8 } },
        // The amp's frame clamps its power stage's input at ±4.97, where its per-sample path
        // saturates at ±1: loud frames differ by the rational's 6e-7 short of 1 there (−124 dB).
        { Kind::amp, "amp", { 0, 1, 2, 3 }, 1e-6 },
    };
    constexpr int frames = 3000;
    for (const Case& c : cases)
        for (int mode : c.modes)
            for (int character = 0; character < 3; ++character)
            {
                SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode) + " character "
                             + std::to_string(character));
                std::unique_ptr<RsLane> lanes[2] = { makeLane(c.kind, mode), makeLane(c.kind, mode) };
                for (auto& lane : lanes)
                {
                    lane->setVariant(character);
                    lane->prepare(48000.0, 192000.0);
                }
                // Noise in bursts, different on each channel, while the drive sweeps 6 .. 42 dB as
                // the chain sets it every sample: detectors, gates, grains and echoes all move.
                testsupport::Noise noise { 99u };
                double previous[2] = { 0.0, 0.0 };
                for (int n = 0; n < frames; ++n)
                {
                    const double drive = 6.0 + 36.0 * n / frames;
                    const double level = (n / 400) % 2 == 0 ? 0.8 : 0.05;
                    double frame[2][4];
                    double single[2][4];
                    for (auto& lane : lanes)
                        lane->setDrive(drive);
                    // Both channels' pre in one call against each channel's.
                    double in[2];
                    for (int ch = 0; ch < 2; ++ch)
                        in[ch] = level * (ch == 0 ? 1.0 : 0.6) * noise.next();
                    double both[2] = { in[0], in[1] };
                    lanes[0]->preFrame(both);
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const double x = both[ch];
                        ASSERT_NEAR(x, lanes[1]->pre(ch, in[ch]), kBound) << "frame " << n;
                        // Four sub-samples between the last base sample and this one.
                        for (int i = 0; i < 4; ++i)
                            frame[ch][i] = single[ch][i] = previous[ch] + (x - previous[ch]) * (i + 1) / 4.0;
                        previous[ch] = x;
                    }
                    lanes[0]->processFrame(frame);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 4; ++i)
                            single[ch][i] = lanes[1]->shape(ch, single[ch][i]);
                    // A defended band's colour, frame against sub-sample by sub-sample.
                    double band[2][4];
                    for (auto& channel : band)
                        for (double& v : channel)
                            v = 0.3 * level * noise.next();
                    double colour[2][4];
                    std::copy(&band[0][0], &band[0][0] + 8, &colour[0][0]);
                    lanes[0]->postOversampledFrame(colour);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 4; ++i)
                        {
                            ASSERT_NEAR(colour[ch][i], lanes[1]->postOversampled(ch, band[ch][i]), kBound)
                                << "frame " << n << " channel " << ch << " sub " << i;
                            // A lane that says it leaves the band alone does.
                            if (!lanes[0]->coloursDefendedBand())
                            {
                                ASSERT_EQ(colour[ch][i], band[ch][i]) << "frame " << n;
                            }
                        }
                    double back[2];
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        for (int i = 0; i < 4; ++i)
                            ASSERT_NEAR(frame[ch][i], single[ch][i], c.bound) << "frame " << n << " channel " << ch << " sub " << i;
                        back[ch] = 0.25 * (frame[ch][0] + frame[ch][1] + frame[ch][2] + frame[ch][3]);
                    }
                    // Both channels' post in one call against each channel's.
                    double out[2] = { back[0], back[1] };
                    lanes[0]->postFrame(out);
                    for (int ch = 0; ch < 2; ++ch)
                        ASSERT_NEAR(out[ch], lanes[1]->post(ch, back[ch]), kBound) << "frame " << n;
                }
            }
}
