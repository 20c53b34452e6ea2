// The J-37 stage: bilinear emphasis sections and their exact inverses, and the tape curve held
// beyond its extremes (found by scanning the curve once per prepare).
#include "stages/J37Stage.h"

#include "stages/ModelData.h"

#include <algorithm>
#include <cmath>

namespace kerv::vesk {
namespace {

// Colours a signal with a saturation curve set between an emphasis filter and its inverse. prepare
// derives both filter chains from the sample rate, finds where the curve peaks and bottoms out,
// tabulates it with its input held inside those limits, then clears the memories. A sample passes
// pre, shape and post in that order; pre and post keep separate memories per channel, so one
// channel's samples must arrive in sequence.
struct PoleZero { double logPole, logZero; };
constexpr std::array<PoleZero, 3> kSections { {
    { 8.532197640396943, 8.259518218056598 },   // 808 Hz over 615 Hz
    { 11.177549593512662, 10.552151414456633 }, // 11381 Hz over 6089 Hz
    { 11.17756315816144, 10.552151402637874 },  // the same, once more
} };

double runSection(const J37Stage::Section& s, double x, double& x1, double& y1) noexcept
{
    const double y = s.b0 * x + s.b1 * x1 - s.a1 * y1;
    x1 = x;
    y1 = dsp::flushed(y);
    return y;
}

} // namespace

const char* J37Stage::name() const { return "J-37 (Dirtiest 7.5)"; }

double J37Stage::lookup(double v) noexcept
{
    using namespace modeldata;
    // Warps v so that the table is finest around 0: scaled inputs of -120 to 120 give u from -1 to
    // 1, and v = 0 lands in the middle.
    const double u = std::asinh(v * kJ37InputGain * 0.25 / kJ37InputScale) / std::asinh(120.0);
    const double p = (u + 1.0) * 0.5 * (kJ37Points - 1);
    // The negated test also catches NaN, before the cast to int below.
    if (!(p > 0.0))
        return kJ37Values[0];
    if (p >= kJ37Points - 1)
        return kJ37Values[kJ37Points - 1];
    const int i = static_cast<int>(p);
    return kJ37Values[i] + (kJ37Values[i + 1] - kJ37Values[i]) * (p - i);
}

void J37Stage::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const double k = 2.0 * sampleRate;
    for (size_t i = 0; i < kSections.size(); ++i)
    {
        const double p = std::exp(kSections[i].logPole), z = std::exp(kSections[i].logZero);
        Section& e = emphasis[i];
        // Gain is 1 at 0 Hz and p / z at Nyquist, about 1.31 for the first section.
        e.b0 = (k + z) * (p / z) / (k + p);
        e.b1 = (z - k) * (p / z) / (k + p);
        e.a1 = (p - k) / (k + p);
        Section& d = deEmphasis[i];
        // The emphasis equation solved for its input. It is stable because z > 0 keeps |b1 / b0|
        // below 1.
        d.b0 = 1.0 / e.b0;
        d.b1 = e.a1 / e.b0;
        d.a1 = e.b1 / e.b0;
    }

    // The first strictly largest value at or above 0 and the first strictly smallest below.
    double best = -1e9;
    upperLimit = 64.0;
    for (double v = 0.0; v <= 64.0; v += 0.005)
    {
        const double value = lookup(v);
        if (value > best)
        {
            best = value;
            upperLimit = v;
        }
    }
    best = 1e9;
    lowerLimit = -64.0;
    for (double v = 0.0; v >= -64.0; v -= 0.005)
    {
        const double value = lookup(v);
        if (value < best)
        {
            best = value;
            lowerLimit = v;
        }
    }
    curve.fill([this](double x) { return lookup(std::min(std::max(x, lowerLimit), upperLimit)); });
    // Read from the table rather than from lookup, so that shape(0) is exactly 0.
    bias = curve(0.0);
    reset();
}

void J37Stage::reset()
{
    preMemory = {};
    postMemory = {};
}

double J37Stage::pre(int channel, double x)
{
    auto& memory = preMemory[static_cast<unsigned>(channel) & 1u];
    for (size_t i = 0; i < emphasis.size(); ++i)
        x = runSection(emphasis[i], x, memory[i].x1, memory[i].y1);
    return x;
}

double J37Stage::shape(double x) { return curve(x) - bias; }

double J37Stage::post(int channel, double x)
{
    auto& memory = postMemory[static_cast<unsigned>(channel) & 1u];
    for (size_t i = 0; i < deEmphasis.size(); ++i)
        x = runSection(deEmphasis[i], x, memory[i].x1, memory[i].y1);
    return x;
}

} // namespace kerv::vesk
