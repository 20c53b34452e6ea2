// The Saturn stage: section design, the record blend at the fixed drive position, and the
// evaluation of a Saturn curve record.
#include "stages/SaturnStage.h"

#include "stages/ModelData.h"

#include <algorithm>
#include <cmath>

namespace kerv::vesk {
namespace {

// Runs a signal through a filter cascade, a static curve and a second cascade. `prepare` does the
// costly work: it turns the mode's model sections into coefficients and bakes two stored records,
// gains included, into one curve, so the per-sample calls only run difference equations and read
// that curve. A sample passes `pre`, `shape` and `post` in that order. Filter memories are
// separate per channel and cascade, while coefficients and curve serve both channels.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDrivePosition = 0.49; // the key the records are blended at
constexpr const char* kNames[SaturnStage::kModeCount] {
    "Saturn Warm Tape", "Saturn Warm Tube", "Saturn Clean Tube", "Saturn Gentle Sat"
};

double runSection(const SaturnStage::Section& s, double x, double& x1, double& x2, double& y1, double& y2) noexcept
{
    const double y = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

} // namespace

namespace modeldata {

// Horner's scheme from the highest coefficient down, so poly[0] is the constant term: coefficients
// 1, 2, 3 at v = 2 give 3, then 8, then 17.
double saturnPolynomial(const SaturnCurveRecord& record, double v) noexcept
{
    double sum = 0.0;
    for (int i = kSaturnPolyOrder - 1; i >= 0; --i)
        sum = sum * v + record.poly[i];
    return sum;
}

// Node i lies at v = x·sinh(a·u)/sinh(a) with u = 2i/(n − 1) − 1, which packs the nodes densely
// around zero. The asinh inverts that spacing to a fractional index p: v = 0 gives the middle (n −
// 1)/2, v = x gives n − 1.
double saturnTable(const SaturnModel& model, const SaturnCurveRecord& record, double v) noexcept
{
    constexpr double a = kSaturnWarp;
    constexpr int n = kSaturnPoints;
    const double x = model.halfRange;
    const double* t = record.table;
    const double u = std::asinh(std::sinh(a) * v / x) / a;
    const double p = (u + 1.0) * 0.5 * (n - 1);
    // Below the table the first segment is extended as a straight line in v; the divisor is the
    // distance between the first two nodes.
    if (!(p > 0.0)) // also NaN, which must not reach the index
        return t[0] + (t[1] - t[0]) * (v + x) / (x * (std::sinh(a * (2.0 / (n - 1) - 1.0)) / std::sinh(a) + 1.0));
    // The last node is handled here too, so that t[i + 1] below stays inside the table.
    if (p >= n - 1)
        return t[n - 1] + (t[n - 1] - t[n - 2]) * (v - x) / (x * (1.0 - std::sinh(a - 2.0 * a / (n - 1)) / std::sinh(a)));
    const int i = static_cast<int>(p);
    return t[i] + (t[i + 1] - t[i]) * (p - i);
}

double saturnCurve(const SaturnModel& model, const SaturnCurveRecord& record, double v) noexcept
{
    // NaN fails this comparison and goes on to the table, which returns NaN.
    if (std::fabs(v) < model.polyLimit)
        return saturnPolynomial(record, v);
    return saturnTable(model, record, v);
}

} // namespace modeldata

// The clamp keeps `mode` a valid index for both the names and the models; 7 becomes 3.
SaturnStage::SaturnStage(int newMode) : mode(std::clamp(newMode, 0, kModeCount - 1)) {}

const char* SaturnStage::name() const { return kNames[mode]; }

SaturnStage::Section SaturnStage::designSection(int type, double frequency, double gainDb, double q, double rate) noexcept
{
    // The upper limit is applied last and wins: 30000 Hz at a rate of 48000 becomes 23520.
    const double fc = std::min(0.49 * rate, std::max(frequency, 1.0));
    Section s;
    if (type == 0 || type == 1)
    {
        // First-order high-pass (0) or low-pass (1), with the tangent placing the cutoff exactly;
        // gain and q are ignored.
        const double k = std::tan(kPi * fc / rate);
        s.a1 = (k - 1.0) / (k + 1.0);
        if (type == 0)
        {
            s.b0 = 1.0 / (k + 1.0);
            s.b1 = -s.b0;
        }
        else
        {
            s.b0 = s.b1 = k / (k + 1.0);
        }
        s.b2 = s.a2 = 0.0;
        return s;
    }
    const double w = 2.0 * kPi * fc / rate;
    const double c = std::cos(w), sn = std::sin(w);
    // Half the dB gain as a factor, because shelves and peak reach A² at full effect.
    const double A = std::pow(10.0, gainDb / 40.0);
    double b0, b1, b2, a0, a1, a2;
    if (type == 4 || type == 5)
    {
        // Low shelf (4) or high shelf (5). Here q is the shelf slope, not a resonance: at q = 1
        // the last root is √2 whatever the gain.
        const double beta = 2.0 * std::sqrt(A) * (sn / 2.0) * std::sqrt((A + 1.0 / A) * (1.0 / q - 1.0) + 2.0);
        if (type == 4)
        {
            b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
            b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
            a0 = (A + 1.0) + (A - 1.0) * c + beta;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
            a2 = (A + 1.0) + (A - 1.0) * c - beta;
        }
        else
        {
            b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
            b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
            a0 = (A + 1.0) - (A - 1.0) * c + beta;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
            a2 = (A + 1.0) - (A - 1.0) * c - beta;
        }
    }
    else
    {
        // Peak (6), high-pass (2) and, for what remains, low-pass; here q is the usual quality
        // factor.
        const double alpha = sn / (2.0 * q);
        a1 = -2.0 * c;
        if (type == 6)
        {
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * c;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a2 = 1.0 - alpha / A;
        }
        else if (type == 2)
        {
            b0 = b2 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            a0 = 1.0 + alpha;
            a2 = 1.0 - alpha;
        }
        else
        {
            b0 = b2 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            a0 = 1.0 + alpha;
            a2 = 1.0 - alpha;
        }
    }
    // runSection has no a0 term, so it is divided out here.
    s.b0 = b0 / a0;
    s.b1 = b1 / a0;
    s.b2 = b2 / a0;
    s.a1 = a1 / a0;
    s.a2 = a2 / a0;
    return s;
}

void SaturnStage::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    const modeldata::SaturnModel& model = modeldata::kSaturnModels[mode];
    // Model sections beyond the tenth are dropped, as the arrays hold no more.
    preCount = std::min(model.preCount, kMaxSections);
    postCount = std::min(model.postCount, kMaxSections);
    for (int i = 0; i < preCount; ++i)
    {
        const modeldata::SaturnSection& s = model.pre[i];
        preSections[static_cast<size_t>(i)] = designSection(s.type, s.frequency, s.gainDb, s.q, sampleRate);
    }
    for (int i = 0; i < postCount; ++i)
    {
        const modeldata::SaturnSection& s = model.post[i];
        postSections[static_cast<size_t>(i)] = designSection(s.type, s.frequency, s.gainDb, s.q, sampleRate);
    }

    // The two records around the drive position and the blend weight between them.
    const modeldata::SaturnCurveRecord* records = model.records;
    const int count = model.recordCount;
    int lower = 0, upper = 0;
    double t = 0.0;
    // A position outside the keys takes the nearest end record alone, with t = 0, instead of
    // extrapolating.
    if (records[0].key >= kDrivePosition || count == 1)
    {
        lower = upper = 0;
    }
    else if (records[count - 1].key <= kDrivePosition)
    {
        lower = upper = count - 1;
    }
    else
    {
        // Needs keys in ascending order. Keys 0.4 and 0.6 around 0.49 give t = 0.45, so 55 % of
        // the lower record and 45 % of the upper.
        int j = 1;
        while (j < count - 1 && records[j].key < kDrivePosition)
            ++j;
        lower = j - 1;
        upper = j;
        t = (kDrivePosition - records[lower].key) / (records[upper].key - records[lower].key);
    }
    const modeldata::SaturnCurveRecord& lo = records[lower];
    const modeldata::SaturnCurveRecord& hi = records[upper];
    // The gains are blended in dB and only then made linear, which is a geometric mean of the
    // factors.
    const double gi = std::pow(10.0, ((1.0 - t) * lo.inputGainDb + t * hi.inputGainDb) / 20.0);
    const double go = std::pow(10.0, ((1.0 - t) * lo.outputGainDb + t * hi.outputGainDb) / 20.0);
    curve.fill([&](double x) {
        const double v = x * gi * 0.25;
        return ((1.0 - t) * modeldata::saturnCurve(model, lo, v) + t * modeldata::saturnCurve(model, hi, v)) * go;
    });
    // Old memories belong to the previous coefficients and would cause a transient with the new
    // ones.
    reset();
}

void SaturnStage::reset()
{
    preMemory = {};
    postMemory = {};
}

// Each section's output is the next one's input; with no sections x passes unchanged.
double SaturnStage::pre(int channel, double x)
{
    auto& memory = preMemory[static_cast<unsigned>(channel) & 1u];
    for (int i = 0; i < preCount; ++i)
    {
        Memory& m = memory[static_cast<size_t>(i)];
        x = runSection(preSections[static_cast<size_t>(i)], x, m.x1, m.x2, m.y1, m.y2);
    }
    return x;
}

// Holds no state, so calls for both channels may be interleaved freely.
double SaturnStage::shape(double x) { return curve(x); }

double SaturnStage::post(int channel, double x)
{
    auto& memory = postMemory[static_cast<unsigned>(channel) & 1u];
    for (int i = 0; i < postCount; ++i)
    {
        Memory& m = memory[static_cast<size_t>(i)];
        x = runSection(postSections[static_cast<size_t>(i)], x, m.x1, m.x2, m.y1, m.y2);
    }
    return x;
}

} // namespace kerv::vesk
