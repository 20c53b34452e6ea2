// The motion text: its exact default, version choice, bit-exact round trips, and how malformed,
// truncated and hostile texts are refused or made safe. Also the note and legacy tables.
#include "motion/MotionState.h"
#include "motion/TargetMotion.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copying the bytes gives a comparison stricter than ==. It tells -0.0 from 0.0, and two NaNs with
// the same bits count as equal.
std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Each argument is evaluated twice, once for its bits and once for the message, so it must have no
// side effects.
#define EXPECT_SAME_DOUBLE(a, b) EXPECT_EQ(bits(a), bits(b)) << #a << " = " << (a) << " vs " << (b)

// The checks do not stop at the first difference, so one run lists each field that differs. Fields
// that a low text version leaves out are compared too, so a caller must expect their defaults
// after parsing such a text.
void expectSameState(const MotionState& a, const MotionState& b)
{
    EXPECT_SAME_DOUBLE(a.originBeat, b.originBeat);
    EXPECT_SAME_DOUBLE(a.tempoBpm, b.tempoBpm);
    EXPECT_EQ(a.reanchorPending, b.reanchorPending);
    EXPECT_EQ(a.friction, b.friction);
    for (int i = 0; i < MotionState::targetCount; ++i)
    {
        SCOPED_TRACE("target " + std::to_string(i));
        const MotionTarget& s = a.targets[static_cast<std::size_t>(i)];
        const MotionTarget& t = b.targets[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.active, t.active);
        EXPECT_SAME_DOUBLE(s.x, t.x);
        EXPECT_SAME_DOUBLE(s.y, t.y);
        EXPECT_SAME_DOUBLE(s.vx, t.vx);
        EXPECT_SAME_DOUBLE(s.vy, t.vy);
        EXPECT_EQ(s.move, t.move);
        EXPECT_EQ(s.legacyRate, t.legacyRate);
        EXPECT_EQ(s.legacyDepth, t.legacyDepth);
        EXPECT_SAME_DOUBLE(s.entryX, t.entryX);
        EXPECT_SAME_DOUBLE(s.entryY, t.entryY);
        EXPECT_SAME_DOUBLE(s.entryBeats, t.entryBeats);
        EXPECT_SAME_DOUBLE(s.depth, t.depth);
        EXPECT_SAME_DOUBLE(s.rateHz, t.rateHz);
        EXPECT_SAME_DOUBLE(s.noteBeats, t.noteBeats);
        EXPECT_EQ(s.sync, t.sync);
        EXPECT_SAME_DOUBLE(s.phase, t.phase);
    }
    EXPECT_EQ(a.paused, b.paused);
    EXPECT_SAME_DOUBLE(a.syncAnchorBeat, b.syncAnchorBeat);
    EXPECT_EQ(a.knockedOutMask, b.knockedOutMask);
    EXPECT_EQ(a.gridOn, b.gridOn);
    EXPECT_SAME_DOUBLE(a.gridBeats, b.gridBeats);
    EXPECT_SAME_DOUBLE(a.gridOffsetBeats, b.gridOffsetBeats);
    EXPECT_EQ(a.gridMask, b.gridMask);
    for (int i = 0; i < MotionState::targetCount; ++i)
        EXPECT_SAME_DOUBLE(a.gridTimes[static_cast<std::size_t>(i)], b.gridTimes[static_cast<std::size_t>(i)]);
}

/// A record unlike the default in every field, used to show that a failed parse touches nothing.
MotionState sentinel()
{
    MotionState s;
    s.originBeat = 77.0;
    s.tempoBpm = 91.0;
    s.reanchorPending = false;
    s.friction = 2;
    for (auto& t : s.targets)
    {
        t.active = true;
        t.x = 9.0;
        t.y = 12.0;
        t.move = 3;
        t.depth = 0.3;
    }
    s.paused = true;
    s.gridBeats = 8.0;
    return s;
}

// The eight numbers are active, x, y, vx, vy, move, legacy rate and legacy depth. The leading
// blank lets these pieces be joined by plain concatenation, and the later tails rely on the same
// rule.
const std::string idleTarget = " 0 0 0 0 0 0 4 1";
const std::string idleTargets = idleTarget + idleTarget + idleTarget + idleTarget;
// The header is version, origin beat, tempo, the reanchor flag and friction.
const std::string v1Default = "1 0 120 1 1" + idleTargets;

// Texts of each version holding defaults (or zeros) in their later groups.
const std::string v2Tail = " 0 0 0";
// The order is grid on, length, offset, mask and four times. Only the length has a default other
// than 0, namely 4 beats.
const std::string v3Tail = " 0 4 0 0 0 0 0 0";
const std::string v4Tail = " 0 0 0 0 0 0 0 0 0 0 0 0";
// Each target has depth, rate, note length, sync and phase. The default depth -1 lies outside the
// valid range 0 to 1, so it can mean that no depth is set.
const std::string v5Tail = " -1 0.4 4 1 0 -1 0.4 4 1 0 -1 0.4 4 1 0 -1 0.4 4 1 0";

// Only the first character is replaced, so the text must begin with a one-digit version. The
// groups after it are left as they are, which lets the tests pair a version with the wrong number
// of groups.
std::string withVersion(char digit, const std::string& text)
{
    std::string s = text;
    s[0] = digit;
    return s;
}

// The writer would store the default record as version 1. This longer text with the same content
// exists so that the parser can be tested on each group of fields.
const std::string v5Default = withVersion('5', v1Default + v2Tail + v3Tail + v4Tail + v5Tail);

std::vector<std::string> tokens(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t;)
        out.push_back(t);
    return out;
}

std::string joined(const std::vector<std::string>& t)
{
    std::string s;
    for (const auto& x : t)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

/// The default v5 text with token `index` replaced.
std::string v5With(std::size_t index, const std::string& token)
{
    // at() throws for an index beyond the text, so a wrong position fails the test instead of
    // quietly leaving the text unchanged.
    auto t = tokens(v5Default);
    t.at(index) = token;
    return joined(t);
}

// Token positions in a full text.
constexpr std::size_t headerTokens = 5, targetTokens = 8;
// Field 0 is the active flag, 1 and 2 are x and y, 3 and 4 the velocity. For example, the x of
// target 2 is token 5 + 8 * 2 + 1 = 22.
constexpr std::size_t targetToken(int target, int field) { return headerTokens + targetTokens * static_cast<std::size_t>(target) + static_cast<std::size_t>(field); }
// The groups start at tokens 37, 40, 48 and 60, and a full text has 80. Each start is also the
// token count of the version before it, which the version and truncation tests use.
constexpr std::size_t group2 = headerTokens + 4 * targetTokens;     // paused, anchor, knocked
constexpr std::size_t group3 = group2 + 3;                          // gridOn, beats, offset, mask, 4 times
constexpr std::size_t group4 = group3 + 8;                          // 4 × entry x, y, beats
constexpr std::size_t group5 = group4 + 12;                         // 4 × depth, rate, note, sync, phase
constexpr std::size_t totalTokens = group5 + 20;

// Velocities are stored per beat, so the tempo turns them into dots per second: at 120 beats per
// minute the factor is 2. Octaves and decibels are first scaled to dots, since only then can the
// two axes be combined into one length.
double speedDotsPerSecond(const MotionTarget& t, double tempo)
{
    return std::hypot(t.vx * MotionField::dotsPerOctave, t.vy * MotionField::dotsPerDb) * tempo / 60.0;
}

} // namespace

TEST(MotionState, FieldConstantsAreTheFieldsGeometry)
{
    EXPECT_EQ(MotionField::minX, std::log2(40.0));
    EXPECT_EQ(MotionField::maxX, std::log2(12000.0));
    // The field has 76 dots per factor of ten in frequency, which is about 22.9 dots per octave.
    EXPECT_EQ(MotionField::dotsPerOctave, 76.0 * std::log10(2.0));
    EXPECT_NEAR(MotionField::moveMaxY - MotionField::moveMinY, 1976.0 / 68.0, 1e-12);
}

TEST(MotionState, DefaultRecordWritesTheDefaultText)
{
    EXPECT_EQ(MotionState().write(), v1Default);
    // Parsing into a record full of other values shows that parse sets the fields itself. Starting
    // from a default record, a forgotten field would go unnoticed.
    MotionState parsed = sentinel();
    ASSERT_TRUE(MotionState::parse(v1Default, parsed));
    expectSameState(parsed, MotionState());
}

TEST(MotionState, DoublesAreWrittenAsSeventeenSignificantDigits)
{
    MotionState s;
    s.targets[0].active = true;
    // A depth other than -1 makes the writer choose version 5. Without it the rate would not be
    // written at all, and token group5 + 1 would not exist.
    s.targets[0].depth = 0.5;
    s.targets[0].rateHz = 0.4;
    const auto t = tokens(s.write());
    ASSERT_EQ(t.size(), totalTokens);
    EXPECT_EQ(t[group5 + 1], "0.40000000000000002");

    // Byte for byte what "%.17g" gives in the C locale, over the whole range of doubles.
    std::mt19937_64 rng(7);
    // The samples cover negative zero, the smallest subnormal and smallest normal number, the
    // largest finite one, values on both sides of the switch to exponent notation and more digits
    // than a double can hold.
    const double samples[] = { 0.1, -0.0, 1e21, 1e-5, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                               123456789012345678.0, 1.0 / 3.0, 4.0, -12.5 };
    std::vector<double> values(std::begin(samples), std::end(samples));
    // Random bit patterns spread over the whole range of exponents, where uniform random values
    // would cluster near the upper end. Infinities and NaNs among them are dropped.
    for (int i = 0; i < 2000; ++i)
    {
        double v;
        const std::uint64_t b = rng();
        std::memcpy(&v, &b, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
    }
    for (double v : values)
    {
        MotionState r;
        // The writer stores the origin as it is, even beyond 1e7. Limiting happens only in parse,
        // so this field can carry the whole range of doubles.
        r.originBeat = v;
        char expected[64];
        // snprintf follows the current locale, so the comparison holds only while the C locale is
        // active. The locale test below must therefore restore what it changes.
        std::snprintf(expected, sizeof expected, "%.17g", v);
        ASSERT_EQ(tokens(r.write())[1], expected);
    }
}

TEST(MotionState, WriterChoosesTheLowestVersionThatHoldsTheRecord)
{
    struct Case { const char* name; std::function<void(MotionState&)> change; char version; };
    // Grid times alone, or a rate and phase without a depth, do not raise the version, so they are
    // lost when written. An entry offset does raise it to 4 even with a glide length of 0,
    // although parse then clears the offset again.
    const Case cases[] = {
        { "default", [](MotionState&) {}, '1' },
        { "grid times only", [](MotionState& s) { s.gridTimes = { 1, 2, 3, 4 }; }, '1' },
        { "move params without depth", [](MotionState& s) { s.targets[2].rateHz = 3.0; s.targets[2].phase = 0.5; }, '1' },
        { "paused", [](MotionState& s) { s.paused = true; }, '2' },
        { "anchor", [](MotionState& s) { s.syncAnchorBeat = -3.0; }, '2' },
        { "knocked out", [](MotionState& s) { s.knockedOutMask = 4; }, '2' },
        { "grid on", [](MotionState& s) { s.gridOn = true; }, '3' },
        { "grid beats", [](MotionState& s) { s.gridBeats = 2.0; }, '3' },
        { "grid offset", [](MotionState& s) { s.gridOffsetBeats = 0.5; }, '3' },
        { "grid mask", [](MotionState& s) { s.gridMask = 1; s.paused = true; }, '3' },
        { "entry x", [](MotionState& s) { s.targets[3].entryX = 0.1; }, '4' },
        { "entry beats", [](MotionState& s) { s.targets[0].entryBeats = 0.5; s.gridOn = true; }, '4' },
        { "depth of an inactive target", [](MotionState& s) { s.targets[1].depth = 0.0; }, '5' },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MotionState s;
        c.change(s);
        const std::string text = s.write();
        EXPECT_EQ(text[0], c.version);
        // The array is indexed by the version digit, and the leading 0 fills the unused index 0.
        // This catches a text whose digit is right but whose groups are missing or surplus.
        const std::size_t expectedTokens[] = { 0, group2, group3, group4, group5, totalTokens };
        EXPECT_EQ(tokens(text).size(), expectedTokens[c.version - '0']);
    }
}

TEST(MotionState, EveryVersionRoundTripsBitExactly)
{
    // The fixed seed makes a failure repeatable. The ranges below stay inside what parse accepts
    // unchanged, because a limited or reset value would break the exact comparison.
    std::mt19937_64 rng(2024);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    for (int version = 1; version <= 5; ++version)
    {
        for (int trial = 0; trial < 200; ++trial)
        {
            MotionState s;
            s.originBeat = uniform(-1e7, 1e7);
            s.tempoBpm = uniform(1.0001, 1999.9);
            s.reanchorPending = integer(0, 1) != 0;
            s.friction = integer(0, 2);
            const double bps = s.tempoBpm / 60.0;
            for (auto& t : s.targets)
            {
                t.active = integer(0, 1) != 0;
                // An active target is kept inside the field, since parse would move it there. The
                // position of an inactive one is read back as it stands, so it may lie outside.
                t.x = t.active ? uniform(MotionField::minX, MotionField::maxX) : uniform(-50.0, 50.0);
                t.y = t.active ? uniform(MotionField::minY, MotionField::maxY) : uniform(-50.0, 50.0);
                // Dividing dots per second by beats per second gives dots per beat. The top speed
                // of 639 stays below the limit of 640, so parse has no reason to rescale the
                // velocity.
                const double angle = uniform(0.0, 6.28), speed = uniform(0.0, 639.0) / bps;
                t.vx = std::cos(angle) * speed / MotionField::dotsPerOctave;
                t.vy = std::sin(angle) * speed / MotionField::dotsPerDb;
                t.move = integer(0, 4);
                t.legacyRate = integer(0, 7);
                t.legacyDepth = integer(0, 2);
            }
            if (version >= 2)
            {
                s.paused = integer(0, 1) != 0;
                // A random anchor is practically never 0, which forces at least version 2 whatever
                // the random flag and mask turn out to be. The random grid length does the same
                // for version 3.
                s.syncAnchorBeat = uniform(-1e7, 1e7);
                s.knockedOutMask = static_cast<std::uint32_t>(integer(0, 15));
            }
            if (version >= 3)
            {
                s.gridOn = integer(0, 1) != 0;
                s.gridBeats = uniform(0.25, 64.0);
                s.gridOffsetBeats = uniform(-1e3, 1e3);
                s.gridMask = static_cast<std::uint32_t>(integer(0, 15));
                for (double& g : s.gridTimes)
                    g = uniform(-1e3, 1e3);
            }
            if (version >= 4)
            {
                for (auto& t : s.targets)
                {
                    // The first target always gets a glide, so that the record needs version 4.
                    // The others get one at random, to mix running glides with empty ones.
                    if (integer(0, 1) != 0 || &t == &s.targets[0])
                    {
                        t.entryX = uniform(-8.0, 8.0);
                        t.entryY = uniform(-30.0, 30.0);
                        // The length must be above 0 and below 1e6. At either bound parse would
                        // clear the offsets together with the length.
                        t.entryBeats = uniform(1e-6, 999999.0);
                    }
                }
            }
            if (version >= 5)
            {
                for (auto& t : s.targets)
                {
                    // The phase is set also for targets that keep depth -1. Version 5 must carry
                    // it for them too, as it does not depend on the other move values.
                    t.phase = uniform(-1e6, 1e6);
                    // The second target always gets a depth, which forces version 5.
                    if (integer(0, 2) != 0 || &t == &s.targets[1])
                    {
                        t.depth = uniform(0.0, 1.0);
                        t.rateHz = uniform(0.05, 20.0);
                        t.noteBeats = uniform(1.0 / 12.0, 24.0);
                        t.sync = integer(0, 1) != 0;
                    }
                }
            }
            const std::string text = s.write();
            // This checks the writer's choice and also the generator above: if the values did not
            // call for the intended version, the trial would test a different one.
            ASSERT_EQ(text[0], '0' + version) << text;
            MotionState back = sentinel();
            ASSERT_TRUE(MotionState::parse(text, back)) << text;
            expectSameState(back, s);
            // expectSameState records failures without ending the test. Stopping here prints the
            // offending text once, instead of going on through hundreds of further trials.
            if (HasFailure())
                FAIL() << text;
        }
    }
}

TEST(MotionState, ParseAppliesTheValueRules)
{
    struct Case { const char* name; std::string text; std::function<void(const MotionState&)> check; };
    const Case cases[] = {
        { "version 1 leaves every later field default", v1Default, [](const MotionState& s) { expectSameState(s, MotionState()); } },
        { "blanks of any kind, signs and trailing text",
          "\t 1\n0  +120 \r1 1" + idleTargets + " 9 junk", [](const MotionState& s) { expectSameState(s, MotionState()); } },
        { "friction 7 reads as 2", "1 0 120 1 7" + idleTargets, [](const MotionState& s) { EXPECT_EQ(s.friction, 2); } },
        { "friction -1 reads as 0", "1 0 120 1 -1" + idleTargets, [](const MotionState& s) { EXPECT_EQ(s.friction, 0); } },
        { "flags from any non-zero value", "1 0 120 -5 1 3 6 2 0 0 0 4 1" + idleTarget + idleTarget + idleTarget,
          [](const MotionState& s) { EXPECT_TRUE(s.reanchorPending); EXPECT_TRUE(s.targets[0].active); } },
        { "move -3, legacy rate 12, legacy depth -1", "1 0 120 1 1 0 0 0 0 0 -3 12 -1" + idleTarget + idleTarget + idleTarget,
          [](const MotionState& s) {
              // Whole numbers out of range go to the nearest end: move to 0..4, legacy rate to
              // 0..7, legacy depth to 0..2. Tempo is treated differently, since an unusable one
              // falls back to 120 as a whole.
              EXPECT_EQ(s.targets[0].move, 0);
              EXPECT_EQ(s.targets[0].legacyRate, 7);
              EXPECT_EQ(s.targets[0].legacyDepth, 0);
          } },
        { "move 9, legacy depth 5", "1 0 120 1 1 0 0 0 0 0 9 3 5" + idleTarget + idleTarget + idleTarget,
          [](const MotionState& s) { EXPECT_EQ(s.targets[0].move, 4); EXPECT_EQ(s.targets[0].legacyDepth, 2); } },
        { "tempo 2000 reads as 120", "1 0 2000 1 1" + idleTargets, [](const MotionState& s) { EXPECT_EQ(s.tempoBpm, 120.0); } },
        { "tempo 1 reads as 120", "1 0 1 1 1" + idleTargets, [](const MotionState& s) { EXPECT_EQ(s.tempoBpm, 120.0); } },
        { "tempo 1999.5 stays", "1 0 1999.5 1 1" + idleTargets, [](const MotionState& s) { EXPECT_EQ(s.tempoBpm, 1999.5); } },
        { "tempo nan reads as 120", "1 0 nan 1 1" + idleTargets, [](const MotionState& s) { EXPECT_EQ(s.tempoBpm, 120.0); } },
        { "tempo inf reads as 120", "1 0 inf 1 1" + idleTargets, [](const MotionState& s) { EXPECT_EQ(s.tempoBpm, 120.0); } },
        { "grid length 0.2 resets length and offset", withVersion('3', v1Default + v2Tail) + " 1 0.2 3 5 1 2 3 4",
          [](const MotionState& s) {
              // The offset 3 would be valid by itself but is reset along with the length 0.2,
              // which is below the minimum of 0.25. The switch, the mask and the times do not
              // depend on the length and stay.
              EXPECT_EQ(s.gridBeats, 4.0);
              EXPECT_EQ(s.gridOffsetBeats, 0.0);
              EXPECT_TRUE(s.gridOn);
              EXPECT_EQ(s.gridMask, 5u);
              EXPECT_EQ(s.gridTimes[3], 4.0);
          } },
        { "grid length nan resets length and offset", withVersion('3', v1Default + v2Tail) + " 1 nan 3 5 1 2 3 4",
          [](const MotionState& s) { EXPECT_EQ(s.gridBeats, 4.0); EXPECT_EQ(s.gridOffsetBeats, 0.0); } },
        { "grid length 64 stays", withVersion('3', v1Default + v2Tail) + " 0 64 3 0 0 0 0 0",
          [](const MotionState& s) { EXPECT_EQ(s.gridBeats, 64.0); EXPECT_EQ(s.gridOffsetBeats, 3.0); } },
        { "entry lengths 0, 1e6 and nan clear their offsets, 0.5 keeps them",
          withVersion('4', v1Default + v2Tail + v3Tail) + " 1 2 0 1 2 1000000 nan nan nan 0.25 -3 0.5",
          [](const MotionState& s) {
              // The third target's offsets are NaN and still accepted, because its unusable length
              // clears them. With a running glide the same offsets make the text fail, as the
              // malformed cases show.
              for (int i = 0; i < 3; ++i)
              {
                  const auto& t = s.targets[static_cast<std::size_t>(i)];
                  EXPECT_EQ(t.entryX, 0.0);
                  EXPECT_EQ(t.entryY, 0.0);
                  EXPECT_EQ(t.entryBeats, 0.0);
              }
              EXPECT_EQ(s.targets[3].entryX, 0.25);
              EXPECT_EQ(s.targets[3].entryY, -3.0);
              EXPECT_EQ(s.targets[3].entryBeats, 0.5);
          } },
        { "depth 1.5 restores the move defaults and keeps the phase",
          withVersion('5', v1Default + v2Tail + v3Tail + v4Tail) + " 1.5 2 8 0 0.75 0.25 3 2 0 0.5 -1 0.4 4 1 0 1 20 24 1 -2",
          [](const MotionState& s) {
              // Depth, rate, note length and sync are reset as one set when one of them is out of
              // range. So the rate 2, the note 8 and sync 0 are given up because the depth is 1.5,
              // and only the phase 0.75 survives.
              const auto& a = s.targets[0];
              EXPECT_EQ(a.depth, -1.0);
              EXPECT_EQ(a.rateHz, 0.4);
              EXPECT_EQ(a.noteBeats, 4.0);
              EXPECT_TRUE(a.sync);
              EXPECT_EQ(a.phase, 0.75);
              // The reset concerns one target at a time: its neighbour keeps its own values.
              const auto& b = s.targets[1];
              EXPECT_EQ(b.depth, 0.25);
              EXPECT_EQ(b.rateHz, 3.0);
              EXPECT_EQ(b.noteBeats, 2.0);
              EXPECT_FALSE(b.sync);
              EXPECT_EQ(b.phase, 0.5);
              // Depth 1, rate 20 and note length 24 are the upper bounds themselves, and they are
              // accepted.
              EXPECT_EQ(s.targets[3].depth, 1.0);
              EXPECT_EQ(s.targets[3].rateHz, 20.0);
              EXPECT_EQ(s.targets[3].noteBeats, 24.0);
              EXPECT_EQ(s.targets[3].phase, -2.0);
          } },
        { "rate below 0.05 or note above 24 restores the move defaults",
          withVersion('5', v1Default + v2Tail + v3Tail + v4Tail) + " 0.5 0.04 4 0 0 0.5 1 24.5 0 0 -1 0.4 4 1 0 -1 0.4 4 1 0",
          [](const MotionState& s) {
              // The depth 0.5 is valid in both targets. It is dropped because of the rate 0.04 in
              // the first and the note length 24.5 in the second.
              EXPECT_EQ(s.targets[0].depth, -1.0);
              EXPECT_EQ(s.targets[1].depth, -1.0);
              EXPECT_TRUE(s.targets[1].sync);
          } },
        { "a phase that is not a number reads as 0", v5With(group5 + 4, "nan"),
          [](const MotionState& s) { EXPECT_EQ(s.targets[0].phase, 0.0); } },
        { "an infinite phase reads as 0", v5With(group5 + 9, "-inf"),
          [](const MotionState& s) { EXPECT_EQ(s.targets[1].phase, 0.0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The record starts with values of its own, such as paused set and a grid length of 8, so
        // fields expected at their defaults must really be reset by parse.
        MotionState s = sentinel();
        ASSERT_TRUE(MotionState::parse(c.text, s)) << c.text;
        c.check(s);
    }
}

TEST(MotionState, HostileNumbersAreMadeSafe)
{
    // Target 0 active far off the field and far too fast; target 1 inactive far off the field.
    auto t = tokens(v5Default);
    t[1] = "1e300";                        // originBeat
    t[2] = "2000";                         // tempo: falls back to 120, and the speed limit with it
    t[targetToken(0, 0)] = "1";
    t[targetToken(0, 1)] = "1e300";
    t[targetToken(0, 2)] = "-4";
    // These components are so large that their squares would overflow a double. The limit must
    // still give a finite speed and keep the ratio of the two components.
    t[targetToken(0, 3)] = "-3e200";
    t[targetToken(0, 4)] = "4e200";
    t[targetToken(1, 1)] = "-1e300";
    t[targetToken(1, 2)] = "77";
    t[targetToken(1, 3)] = "1e30";
    t[group2 + 1] = "-1e300";              // syncAnchorBeat
    t[group3 + 2] = "1e20";                // gridOffsetBeats
    t[group3 + 4] = "-1e300";              // gridTimes[0]
    MotionState s;
    ASSERT_TRUE(MotionState::parse(joined(t), s));

    // Beat values are limited to 1e7 in either direction, with the sign kept. Only finite numbers
    // get this treatment, since a NaN or infinity in these fields fails the parse.
    EXPECT_EQ(s.originBeat, 1e7);
    EXPECT_EQ(s.syncAnchorBeat, -1e7);
    EXPECT_EQ(s.gridOffsetBeats, 1e7);
    EXPECT_EQ(s.gridTimes[0], -1e7);
    EXPECT_EQ(s.tempoBpm, 120.0);

    const MotionTarget& a = s.targets[0];
    EXPECT_EQ(a.x, MotionField::maxX);
    EXPECT_EQ(a.y, MotionField::minY);
    // The speed is limited with the tempo after its fallback: 640 dots per second at 120 is 320
    // dots per beat. With the rejected 2000 it would be 19.2 per beat, and this line would see
    // 38.4 instead of 640.
    EXPECT_NEAR(speedDotsPerSecond(a, 120.0), 640.0, 1e-9);
    EXPECT_NEAR(std::atan2(a.vy, a.vx), std::atan2(4.0, -3.0), 1e-12) << "the direction is kept";

    const MotionTarget& b = s.targets[1];
    EXPECT_EQ(b.x, -1e300) << "an inactive target's position is not used and stays as read";
    EXPECT_EQ(b.y, 77.0);
    // The velocity is limited for an inactive target too, unlike its position.
    EXPECT_NEAR(speedDotsPerSecond(b, 120.0), 640.0, 1e-9);

    // A velocity limited at its own tempo comes back unchanged.
    MotionState fast;
    fast.tempoBpm = 97.0;
    fast.targets[2].active = true;
    fast.targets[2].x = 8.0;
    fast.targets[2].y = 10.0;
    // This is 640 dots per second turned into about 17.3 octaves per beat. Calculated back, the
    // speed may round to slightly above 640, and parse must still not scale it again, or a saved
    // state would drift with each save and load.
    fast.targets[2].vx = 640.0 / MotionField::dotsPerOctave / (97.0 / 60.0);
    MotionState back;
    ASSERT_TRUE(MotionState::parse(fast.write(), back));
    expectSameState(back, fast);
}

TEST(MotionState, MalformedTruncatedAndHostileTextsFailAndTouchNothing)
{
    // A vector is used because the truncated texts are appended below. The text with a NUL is
    // built with an explicit length of 12, as it would otherwise end at the NUL and test a mere
    // truncation.
    std::vector<std::pair<std::string, std::string>> cases = {
        { "empty", "" },
        { "blanks only", " \t\n" },
        { "header of four numbers", "1 0 120 1" },
        { "header only", "1 0 120 1 1" },
        { "version 0", withVersion('0', v1Default) },
        { "version 6", withVersion('6', v1Default) },
        { "version -1", "-" + v1Default },
        { "version 2 without its group", withVersion('2', v1Default) },
        { "letters in a target", "1 0 120 1 1 0 abc 0 0 0 0 4 1" + idleTarget + idleTarget + idleTarget },
        { "a leading letter", "x" + v1Default },
        { "a NUL inside", std::string("1 0 120\0 1 1", 12) + idleTargets },
        { "a sign without digits", "1 0 120 + 1" + idleTargets },
        { "two signs", "1 0 120 +-1 1" + idleTargets },
        { "a hexadecimal number", "1 0 0x10 1 1" + idleTargets },
        { "an integer beyond 32 bits", "1 0 120 1 99999999999" + idleTargets },
        { "a double beyond the range", "1 1e999 120 1 1" + idleTargets },
        { "a negative mask", v5With(group2 + 2, "-1") },
        { "a mask beyond 32 bits", v5With(group2 + 2, "4294967296") },
        { "origin nan", v5With(1, "nan") },
        { "origin inf", v5With(1, "inf") },
        { "x nan", v5With(targetToken(2, 1), "nan") },
        { "y inf", v5With(targetToken(3, 2), "inf") },
        { "vx -inf", v5With(targetToken(0, 3), "-inf") },
        { "vy nan", v5With(targetToken(1, 4), "nan(1)") },
        { "anchor nan", v5With(group2 + 1, "nan") },
        { "grid offset inf", v5With(group3 + 2, "infinity") },
        { "grid time nan", v5With(group3 + 7, "nan") },
        { "entry offset nan while its glide runs", [] {
              // The length 2 starts a glide on target 1, so its NaN offset would be used and the
              // text has to fail. With a length of 0 the offset would just be cleared.
              auto t = tokens(v5Default);
              t[group4 + 3] = "nan";
              t[group4 + 5] = "2";
              return joined(t);
          }() },
    };
    // Every text cut short by whole numbers fails, at every version.
    const auto full = tokens(v5Default);
    for (std::size_t n = 0; n < totalTokens; ++n)
    {
        // The cut text keeps its first digit 5, so it must fail at each length, even where the
        // numbers happen to fill a lower version completely, as 37 numbers do for version 1.
        std::vector<std::string> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        if (n == group2 || n == group3 || n == group4 || n == group5)
        {
            // Complete at a lower version: that version must parse, and version 5 must not.
            const char lower = n == group2 ? '1' : n == group3 ? '2' : n == group4 ? '3' : '4';
            MotionState s;
            EXPECT_TRUE(MotionState::parse(withVersion(lower, joined(cut)), s)) << n;
        }
        cases.emplace_back("cut to " + std::to_string(n) + " numbers", joined(cut));
    }

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE(name);
        MotionState s = sentinel();
        EXPECT_FALSE(MotionState::parse(text, s)) << text;
        // Parse may write to the caller's record only once the whole text is accepted. The longest
        // cut fails at the very last number, so values stored while reading would show up here.
        expectSameState(s, sentinel());
    }
}

TEST(MotionState, TextDoesNotDependOnTheLocale)
{
    MotionState s;
    s.targets[0].active = true;
    s.targets[0].x = 10.25;
    s.targets[0].y = 6.5;
    s.targets[0].depth = 0.4;
    s.tempoBpm = 97.5;
    // The reference text is written before the locale is changed, so that it can be compared with
    // the text written under a decimal comma.
    const std::string inC = s.write();

    const char* commaLocales[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR" };
    // The name is copied into a string because later calls of setlocale may overwrite the buffer
    // it points to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    // The same locale goes by different names on different systems, so several spellings are tried
    // and the first one installed is used.
    for (const char* name : commaLocales)
        if (std::setlocale(LC_ALL, name) != nullptr)
        {
            found = name;
            break;
        }
    // Leaving the test here needs no restoring, since a call of setlocale that fails does not
    // change the locale.
    if (found == nullptr)
        GTEST_SKIP() << "no decimal-comma locale installed";

    char probe[16];
    // The probe proves that the locale really affects number formatting. Without it the test could
    // pass under a locale that still uses a decimal point.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const std::string written = s.write();
    MotionState back;
    const bool parsed = MotionState::parse(inC, back);
    // The locale is put back before the first check. A failing ASSERT leaves the test at once and
    // would otherwise hand the comma locale to the tests that follow, so the results are only
    // stored until here.
    std::setlocale(LC_ALL, before.c_str());

    EXPECT_STREQ(probe, "0,5") << found << " is a decimal-comma locale";
    EXPECT_EQ(written, inC);
    ASSERT_TRUE(parsed);
    expectSameState(back, s);
}

TEST(MotionState, NoteAndLegacyTables)
{
    // Each note length must lead back to its own index, which also means that no two divisions
    // share a length.
    for (int i = 0; i < MotionTables::noteCount; ++i)
        EXPECT_EQ(TargetMotion::nearestNoteDivision(MotionTables::noteLengthBeats(i)), i) << i;
    // Index 7 is 4 beats and the next shorter note is 3 beats, so 3.5 lies exactly between them.
    // Indices run from long to short, so the longer note is the lower index.
    EXPECT_EQ(TargetMotion::nearestNoteDivision(3.5), 7) << "a tie goes to the longer note";
    // The nearest length is the triplet of two bars, 8 * 2/3 = 5.33 beats. It is 0.33 away, while
    // the 4 beats of one bar are 1 away.
    EXPECT_EQ(TargetMotion::nearestNoteDivision(5.0), 6);
    EXPECT_EQ(TargetMotion::nearestNoteDivision(100.0), 0);
    // Zero and negative lengths have no matching note and give the shortest one, just as lengths
    // beyond the table give the longest.
    EXPECT_EQ(TargetMotion::nearestNoteDivision(0.0), 23);
    EXPECT_EQ(TargetMotion::nearestNoteDivision(-4.0), 23);
    EXPECT_EQ(TargetMotion::nearestNoteDivision(4.0), 7);
    EXPECT_STREQ(MotionTables::noteName(7), "1 BAR");
    EXPECT_STREQ(MotionTables::noteName(6), "2 BARS T");
    // An index outside the table goes to its nearest end, so -3 names the first entry and 99 the
    // last.
    EXPECT_STREQ(MotionTables::noteName(-3), "4 BARS.");
    EXPECT_STREQ(MotionTables::noteName(99), "1/32T");
    EXPECT_EQ(MotionTables::noteLengthBeats(40), 1.0 / 12.0);

    const double periods[] = { 0.25, 0.5, 1, 2, 4, 8, 16 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(TargetMotion::legacyMovePeriodBeats(i, 120.0), periods[i]) << i;
    // Index 7 is a fixed time and not a number of beats: 5 beats at 120 and 3.75 beats at 90 both
    // last 2.5 seconds. This makes it the one entry here that depends on the tempo argument, and
    // index 12 is limited to it.
    EXPECT_EQ(TargetMotion::legacyMovePeriodBeats(7, 120.0), 5.0);
    EXPECT_EQ(TargetMotion::legacyMovePeriodBeats(12, 90.0), 3.75);
    EXPECT_EQ(TargetMotion::legacyMovePeriodBeats(-5, 120.0), 0.25);
    EXPECT_STREQ(MotionTables::legacyRateName(7), "FREE");
    EXPECT_STREQ(MotionTables::legacyRateName(-1), "1/16");

    // Unlike the tables above, this one does not go to the nearest end: -1 gives the full depth
    // 1.0 and not the 0.25 of index 0.
    EXPECT_EQ(TargetMotion::legacyDepthValue(0), 0.25);
    EXPECT_EQ(TargetMotion::legacyDepthValue(1), 0.5);
    EXPECT_EQ(TargetMotion::legacyDepthValue(2), 1.0);
    EXPECT_EQ(TargetMotion::legacyDepthValue(9), 1.0);
    EXPECT_EQ(TargetMotion::legacyDepthValue(-1), 1.0); // every index but 0 and 1
}
