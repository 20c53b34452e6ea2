// The voice lane: stage selection by character, the voices' brutal shaping and filters, and the
// voice level corrections.
#include "stages/VoiceLane.h"
#include "stages/DspMath.h"
#include "stages/SimdPair.h"

#include "stages/ProductStages.h"
#include "stages/StageCharacterisations.h"
#include "stages/VoiceStages.h"

#include <algorithm>
#include <array>

#include <cmath>

namespace ravelstrike {
namespace {

using kerv::vesk::dsp::flushed;
using kerv::vesk::dsp::follow;
using kerv::vesk::dsp::onePoleCoefficient;
using kerv::vesk::dsp::timeCoefficient;

using kerv::vesk::tanhPade;

// Index 4 has no name here because it gets no shaping of its own; the tables indexed by voice
// still keep a slot for it, with factor 1 and zero corrections.
constexpr int kWarm = 0, kHot = 1, kFuzz = 2, kPunch = 3, kDiode = 5, kCrush = 6, kBlown = 7, kOctave = 8;

// Indexed by voice and applied to the drive in dB, in character 0 alone: Diode's 0.3 turns a drive
// of 24 dB into 7.2 dB.
constexpr double kDriveFactors[9] { 0.85, 0.76, 0.75, 1.0, 1.0, 0.3, 0.8, 0.8, 0.7 };

// Gentle level corrections by voice, dB at drives 0, 12, 24, 36, 48 dB.
constexpr double kGentleCorrections[9][5] = {
    { -0.01, 0.14, 0.88, 0.7, 1.69 },
    { 0, 0, 0, 0, 0 },
    { -0.21, 0.56, -1.37, -1.8, -1.55 },
    { 0, 0, 0, 0, 0 },
    { 0, 0, 0, 0, 0 },
    { 0.06, -0.48, -0.73, -0.74, 0.17 },
    { -0.17, 1.15, 1.81, 1.99, 2.7 },
    { 0.05, 0.05, 0.4, 0.04, 1.36 },
    { -1.52, 1.15, 0.95, 0.45, 2.05 },
};

// Voice level corrections, rows by voice name (gentle table, brutal table).
struct CorrectionRow
{
    // Both arrays have their knots at drives of 0, 12, 24, 36 and 48 dB, the spacing that knotAt
    // assumes.
    float gentle[5];
    float brutal[5];
};
constexpr CorrectionRow kRowWarm { { 0.02f, -0.03f, 0.16f, 0.5f, 0.64f }, { -1.71f, 0.23f, 2.04f, 1.96f, 2.71f } };
constexpr CorrectionRow kRowHot { { 1.55f, 1.8f, 2.23f, 3.45f, 4.22f }, { 1.26f, 1.91f, 3.65f, 6.42f, 8.33f } };
constexpr CorrectionRow kRowPunch { { 6.54f, 3.99f, 2.97f, 4.43f, 5.43f }, { 2.73f, 1.18f, 3.09f, 4.89f, 5.81f } };
constexpr CorrectionRow kRowFuzz { { 0.07f, 0.18f, -0.22f, 0.72f, 1.42f }, { -0.29f, 1.31f, 3.55f, 4.97f, 5.95f } };
constexpr CorrectionRow kRowDiode { { -0.35f, -0.72f, -0.78f, -0.83f, -0.34f }, { 8.17f, 6.43f, 5.75f, 5.49f, 5.33f } };
constexpr CorrectionRow kRowBlown { { -8.26f, 0.63f, 1.2f, 2.58f, 5.18f }, { 12.4f, -8.7f, 0.94f, 2.59f, 4.02f } };
constexpr CorrectionRow kRowOctave { { -1.88f, 0.59f, 2.69f, 4.79f, 5.45f }, { -4.55f, 0.68f, 3.34f, 6.02f, 6.72f } };
constexpr CorrectionRow kRowCrush { { -1.0f, 1.2f, 2.4f, 3.3f, 4.6f }, { 0.4f, 1.0f, 2.4f, 3.4f, 4.7f } };

// The rows are looked up by name, not by position, because the constants above do not stand in the
// order of the voice indices.
const CorrectionRow& correctionRow(int voice) noexcept
{
    switch (voice)
    {
        case kWarm: return kRowWarm;
        case kHot: return kRowHot;
        case kFuzz: return kRowFuzz;
        case kPunch: return kRowPunch;
        case kDiode: return kRowDiode;
        case kCrush: return kRowCrush;
        case kBlown: return kRowBlown;
        default: return kRowOctave; // Octave and every other voice
    }
}

// A place in a five-knot table: the value lies the fraction f of the way from entry i to entry i +
// 1.
struct Knot
{
    int i;
    double f;
};

Knot knotAt(double driveDb) noexcept
{
    const double p = std::clamp(driveDb / 12.0, 0.0, 4.0);
    // The index stops at 3 so that entry i + 1 exists: 30 dB gives p = 2.5, so i = 2 and f = 0.5,
    // while 48 dB gives p = 4, so i = 3 and f = 1, which lands exactly on the last knot. Drives
    // outside 0 to 48 dB take the end values.
    const int i = std::min(static_cast<int>(p), 3);
    return { i, p - i };
}

// A one-pole high-pass whose memory is the caller's pair in and out. With a constant x the
// difference x - in is 0 and the output shrinks by the factor 1 - c at each step. The pair belongs
// to one signal of one channel; sharing it would mix their histories.
double dcBlock(double& in, double& out, double x, double c) noexcept
{
    out = flushed((x + out - in) * (1.0 - c));
    in = x;
    return out;
}

// A voice stage's characterisation depends only on its voice and character (fixed settings, always
// at 48 kHz): the stored one.
void prepareStage(kerv::vesk::Stage& stage, int voice, int character)
{
    stage.prepare(48000.0);
    // There are stored characterisations for voices 0 to 8 alone; a stage of any other voice has
    // to measure itself.
    if (voice < 0 || voice > 8)
        stage.characteriseStage();
    else
        stage.applyCharacterisation(kerv::vesk::storedVoiceCharacterisation(voice, character));
    stage.setSmallSignalMode(true);
}

} // namespace

// The normaliser is the reciprocal of the slope of tanh at 0.35, about 1.128, so brutal Warm
// passes small signals at unity gain while its bias is 0. Character 1 has no stage of its own and
// shares the gentle one.
VoiceLane::VoiceLane(int newVoice)
    : warmNormaliser(1.0 / (1.0 - std::tanh(0.35) * std::tanh(0.35))),
      tanh08(std::tanh(0.8)),
      voice(newVoice),
      gentleStage(makeVoiceStage(newVoice, 0)),
      brutalStage(makeVoiceStage(newVoice, 2))
{
    prepareStage(*gentleStage, newVoice, 0);
    prepareStage(*brutalStage, newVoice, 2);
    // These typed views stay null for the other voices, and pre and reset use that as their test
    // for Punch. The stage belongs to brutalStage and is not replaced later, so the raw pointer
    // lives as long as the lane.
    if (voice == kPunch)
        brutalPunch = dynamic_cast<kerv::ravelstrike::PunchStage*>(brutalStage.get());
    if (voice == kBlown)
        brutalBlown = dynamic_cast<kerv::ravelstrike::BlownStage*>(brutalStage.get());
    active = gentleStage.get();
    prepare(48000.0, 192000.0);
}

VoiceLane::~VoiceLane() = default;

int VoiceLane::tableVoice() const noexcept
{
    return std::clamp(voice, 0, 8);
}

double VoiceLane::driveFactor() const noexcept
{
    return character == 0 ? kDriveFactors[tableVoice()] : 1.0;
}

void VoiceLane::prepare(double newSampleRate, double newProcessingRate)
{
    sampleRate = newSampleRate;
    processingRate = newProcessingRate;
    const double base = sampleRate, os = processingRate;
    gentleStage->prepare(base);
    brutalStage->prepare(base);

    // The coefficient members are shared, so their meaning and rate depend on the voice. Those
    // used in brutalShape are made for the processing rate; those used in pre and post for the
    // base rate, which is why Hot, whose envelope runs in brutalPost, takes its times at base.
    switch (voice)
    {
        case kWarm:
            warmPreShelf.setShelf(250.0, 6.0, base, false);
            postA.setShelf(250.0, -4.0, base, false);
            postB.setShelf(4000.0, -4.0, base, true);
            attack = timeCoefficient(2.0, os);
            release = timeCoefficient(140.0, os);
            onePoleA = onePoleCoefficient(25.0, os);
            break;
        case kHot:
            toneLowPass.setLowPass(12000.0, 0.6, base);
            attack = timeCoefficient(3.0, base);
            release = timeCoefficient(40.0, base);
            onePoleA = onePoleCoefficient(15.0, base);
            break;
        case kFuzz:
            postA.setPeak(800.0, 0.7, -8.0, base);
            postB.setShelf(6000.0, -3.0, base, true);
            onePoleA = onePoleCoefficient(300.0, os);
            onePoleB = onePoleCoefficient(6000.0, os);
            break;
        case kPunch:
            // A full ramp takes 0.05 s: at 48000 Hz the step is 1/2400 for each sample of channel
            // 0.
            punchRampStep = 1.0 / (0.05 * base);
            break;
        case kDiode:
            postA.setShelf(150.0, -4.0, base, false);
            postB.setPeak(2500.0, 0.8, 3.0, base);
            attack = timeCoefficient(0.5, os);
            release = timeCoefficient(60.0, os);
            break;
        case kCrush:
            toneLowPass.setLowPass(6000.0, 0.6, base);
            // The hold phase gains this much per sample: at 48000 Hz it is 1/12, so a new value is
            // taken every 12 samples on average.
            holdStep = 4000.0 / base;
            break;
        case kBlown:
            blownGentleShelf.setShelf(5000.0, 2.0, base, true);
            postB.setPeak(2800.0, 1.2, 3.0, base);
            attack = timeCoefficient(1.0, os);
            release = timeCoefficient(80.0, os);
            break;
        case kOctave:
            onePoleA = onePoleCoefficient(400.0, os);
            onePoleB = onePoleCoefficient(250.0, os);
            attack = timeCoefficient(5.0, os);
            release = timeCoefficient(30.0, os);
            slowAttack = timeCoefficient(40.0, os);
            slowRelease = timeCoefficient(300.0, os);
            break;
        default:
            break;
    }
    reset();
}

void VoiceLane::reset()
{
    gentleStage->reset();
    brutalStage->reset();
    blownGentleShelf.clear();
    warmPreShelf.clear();
    postA.clear();
    postB.clear();
    toneLowPass.clear();
    // The defaults also set holdPhase back to 1, so that Crush takes its first sample at once
    // instead of holding 0 for a period. The seeds must follow this line and must not be 0, since
    // the xorshift in post would then stay at 0; they differ so that the two channels jitter
    // independently.
    channels = {};
    channels[0].random = 625341585u;
    channels[1].random = 625342562u;
    punchRamp = 0.0;
    if (brutalPunch != nullptr)
        brutalPunch->transientDb = 0.0; // the ramp starts from no transient boost
    // Brutal Hot runs on this value for its first seven samples; the eighth computes one from the
    // envelopes. It needs the sampleRate that prepare stores before it calls reset.
    toneCoefficientInUse = toneCoefficient(7000.0, sampleRate);
    envelopeCounter = 0;
}

void VoiceLane::setVariant(int newCharacter)
{
    // The drive factor depends on the character, so the drive gain follows at the next setDrive
    // call.
    character = std::clamp(newCharacter, 0, 2);
    active = character == 2 ? brutalStage.get() : gentleStage.get();
}

void VoiceLane::setDrive(double driveDb)
{
    const double factor = driveFactor();
    // The factor is compared as well as the drive, so a change of character at an unchanged drive
    // still recomputes the gain. The stored factor starts at 0, which no voice has, so the first
    // call cannot be skipped.
    if (driveDb == driveGainDb && factor == driveGainFactor)
        return;
    driveGainDb = driveDb;
    driveGainFactor = factor;
    // Gentle Warm at 12 dB has the factor 0.85, hence 10.2 dB and a gain of about 3.24.
    driveGain = std::pow(10.0, driveDb * factor / 20.0);
}

double VoiceLane::driveScale() const
{
    return driveFactor();
}

double VoiceLane::smallSignalGain() const
{
    return active->smallSignalGain * driveGain;
}

double VoiceLane::gentleCorrection(double driveDb) const noexcept
{
    const Knot k = knotAt(driveDb);
    const double* t = kGentleCorrections[tableVoice()];
    // Warm at 30 dB lies halfway between 0.88 and 0.7, which gives 0.79 dB.
    return t[k.i] + (t[k.i + 1] - t[k.i]) * k.f;
}

double VoiceLane::voiceLevelCorrection(int voice, int character, double driveDb) noexcept
{
    const CorrectionRow& row = correctionRow(voice);
    const float* t = character == 0 ? row.gentle : row.brutal;
    const Knot k = knotAt(driveDb);
    const float difference = t[k.i + 1] - t[k.i];
    return static_cast<double>(t[k.i]) + static_cast<double>(difference) * k.f;
}

double VoiceLane::levelAtDrive(double driveDb)
{
    // In character 0 the stage is asked at the scaled drive it really receives, but the correction
    // is read at the unscaled drive, for which its table is laid out. Punch has a zero row in that
    // table and takes its gentle correction from its named row instead.
    if (character == 0 && voice != kPunch)
        return active->levelAtDrive(driveDb * driveFactor()) + gentleCorrection(driveDb);
    return active->levelAtDrive(driveDb) + voiceLevelCorrection(voice, character, driveDb);
}

double VoiceLane::levelAtDriveFor(double driveDb, int testLevel)
{
    // The brutal Diode curve scales almost in proportion with its input, because its threshold and
    // knee follow the envelope. One dB more drive is then about one dB more level, so the table is
    // read at 0 dB and the drive subtracted. levelChange returns the bare drive move for the same
    // reason.
    if (voice == kDiode && character == 2)
        return active->levelAtDriveFor(0.0, testLevel) - driveDb + voiceLevelCorrection(kDiode, 2, driveDb);
    if (character == 0 && voice != kPunch)
        return active->levelAtDriveFor(driveDb * driveFactor(), testLevel) + gentleCorrection(driveDb);
    return active->levelAtDriveFor(driveDb, testLevel) + voiceLevelCorrection(voice, character, driveDb);
}

double VoiceLane::levelChange(double driveDb, double deltaDb)
{
    if (voice == kDiode && character == 2)
        return deltaDb;
    return active->levelChangeAt(driveDb * driveFactor(), deltaDb, 4);
}

double VoiceLane::pre(int channel, double x)
{
    if (character == 2)
    {
        // The voice's filter comes before the stage's own pre. The Punch ramp advances on channel
        // 0 alone, so it moves once per stereo sample and channel 1 of that sample finds the same
        // boost, provided channel 0 is run first.
        if (voice == kWarm)
            x = warmPreShelf.process(channel, x);
        else if (voice == kHot)
            x = toneLowPass.process(channel, x);
        else if (brutalPunch != nullptr && (channel & 1) == 0 && punchRamp < 1.0)
        {
            // The brutal transient boost rises from 0 to 14 dB over 50 ms after every reset.
            punchRamp = std::min(1.0, punchRamp + punchRampStep);
            brutalPunch->transientDb = 14.0 * punchRamp;
        }
    }
    return active->pre(channel, x);
}

double VoiceLane::shape(int channel, double x)
{
    const double xd = x * driveGain;
    if (character != 2)
        return active->shape(xd);
    // The undriven x goes along with xd because Octave tracks its input before the drive.
    return brutalShape(channels[static_cast<unsigned>(channel) & 1u], x, xd);
}

double VoiceLane::brutalShape(Channel& st, double x, double xd) noexcept
{
    switch (voice)
    {
        case kWarm:
        {
            // The bias charges while u exceeds 0.3 and leaks away at the release rate, so loud
            // passages push the working point down and make the clipping uneven. Subtracting the
            // curve's value at 0.35 - b keeps a zero input at zero output whatever the bias; the
            // DC blocker then removes the offset that asymmetric clipping adds.
            const double b = st.warmBias;
            const double u = xd + 0.35 - b;
            const double y = (tanhPade(u) - tanhPade(0.35 - b)) * warmNormaliser;
            st.warmBias = flushed(std::clamp(b + std::max(u - 0.3, 0.0) * attack - b * release, 0.0, 1.6));
            return dcBlock(st.warmDcIn, st.warmDcOut, y, onePoleA);
        }
        case kFuzz:
        {
            // The difference of s and its 300 Hz low-pass is a high-pass, and the 6000 Hz one-pole
            // after it closes the band. bandMid has to use the bandLow just updated. The offset of
            // 0.2, times 4, is the 0.8 whose tanh is taken off at the end, so silence gives about
            // 0.
            const double s = active->shape(xd);
            st.bandLow = flushed(st.bandLow + (s - st.bandLow) * onePoleA);
            st.bandMid = flushed(st.bandMid + ((s - st.bandLow) - st.bandMid) * onePoleB);
            return tanhPade(4.0 * (st.bandMid + 0.2)) - tanh08;
        }
        case kDiode:
        {
            follow(st.envelope, std::fabs(xd), attack, release);
            // The threshold 0.35·e and the knee width k both follow the envelope. sigma is a
            // smooth half-wave rectifier: 0 at z = 0, close to z - k/2 for large z and close to
            // -k/2 far below. The 0.02 keeps a rounded knee at silence, and the second sigma term
            // makes a zero input give 0.
            const double e = st.envelope;
            const double k = 0.15 * e + 0.02;
            const auto sigma = [k](double z) { return (std::sqrt(z * z + k * k) + z) / 2.0 - k / 2.0; };
            return 0.75 * (sigma(xd - 0.35 * e) - sigma(-0.35 * e));
        }
        case kBlown:
        {
            follow(st.envelope, std::fabs(xd), attack, release);
            const double g = brutalBlown->drive, o = brutalBlown->offset;
            // Subtracting the softly limited copy removes most of a signal that is small against
            // core and leaves what rises above it, so quiet input is gated. The envelope widens
            // core by up to 1.6 times, reached at an envelope of 2. The last term cancels the
            // offset o at zero input.
            const double core = (1.0 + 0.3 * std::min(st.envelope, 2.0)) * brutalBlown->core;
            return tanhPade((xd - tanhPade(xd / core) * core + o) * g) - tanhPade(g * o);
        }
        case kOctave:
        {
            follow(st.octaveEnvelope, std::fabs(x), attack, release);
            const double e = st.octaveEnvelope;
            st.octaveLow = flushed(st.octaveLow + (x - st.octaveLow) * onePoleA);
            // The filtered input must pass +threshold to arm and -threshold to disarm, so ripple
            // within 5 % of the envelope cannot flip the square; the 1e-7 keeps the threshold
            // above 0 in silence.
            const double threshold = 0.05 * e + 1e-7;
            // A flip-flop that toggles once per input cycle: a square one octave down.
            if (!st.armed && st.octaveLow > threshold)
            {
                st.armed = true;
                st.sign = st.firstFlip ? 1.0 : -st.sign;
                st.firstFlip = false;
            }
            else if (st.armed && st.octaveLow < -threshold)
            {
                st.armed = false;
            }
            follow(st.octaveSlow, std::fabs(x), slowAttack, slowRelease);
            // r compares the fast envelope with the slow one: a ratio of 1.4 gives 0.6. It must
            // exceed 0.5, a ratio of about 1.33, to count as a transient, and fall below 0.1
            // before the next can count, so one attack restarts the phase once.
            const double r = std::clamp(1.5 * (e / (st.octaveSlow + 1e-6) - 1.0), 0.0, 1.0);
            if (r > 0.5 && !st.latch)
            {
                st.latch = true;
                st.firstFlip = true; // a transient restarts the sub-octave phase
            }
            else if (r < 0.1)
            {
                st.latch = false;
            }
            // The square reaches full level once e is 1/6, and r lifts it from 0.35 in steady
            // sound to 1 on a transient. Two one-poles in series then round its edges.
            const double sub = std::min(6.0 * e, 1.0) * st.sign * (0.35 + 0.65 * r);
            st.sub1 = flushed(st.sub1 + (sub - st.sub1) * onePoleB);
            st.sub2 = flushed(st.sub2 + (st.sub1 - st.sub2) * onePoleB);
            // The mix is a lopsided rectifier: xd = 1 gives 1 and xd = -1 gives 0.7, which brings
            // out the octave above while keeping some of the fundamental.
            return tanhPade(3.5 * (0.85 * std::fabs(xd) + 0.15 * xd)) + 0.8 * st.sub2;
        }
        default: // Hot, Punch, Crush and the identity voices
            return active->shape(xd);
    }
}

void VoiceLane::processFrame(double frame[2][4])
{
    // This condition must match the cases in which shape comes down to the active stage's curve; a
    // voice that gains a case in brutalShape has to leave this list.
    if (character != 2 || voice == kHot || voice == kPunch || voice == kCrush)
    {
        // The stage's own curve alone: all eight sub-samples at once.
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 4; ++j)
                frame[ch][j] *= driveGain;
        active->shapeBlock(&frame[0][0], 8);
        return;
    }
#if defined(__SSE2__)
    // These two feed each sub-sample's result into the next, so the lanes hold the two channels,
    // not neighbouring moments in time.
    if (character == 2 && (voice == kWarm || voice == kFuzz))
    {
        brutalFramePair(frame);
        return;
    }
#endif
    RsLane::processFrame(frame);
}

#if defined(__SSE2__)
void VoiceLane::brutalFramePair(double frame[2][4]) noexcept
{
    namespace vp = kerv::vesk::pair;
    // The same operations as brutalShape, lane for lane (channel 0 low, channel 1 high).
    Channel& a = channels[0];
    Channel& b = channels[1];
    if (voice == kFuzz)
    {
        // The stage's curve first, on all eight values at once.
        double s[2][4];
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 4; ++j)
                s[ch][j] = frame[ch][j] * driveGain;
        active->shapeBlock(&s[0][0], 8);
        // _mm_set_pd takes the high lane first, hence channel 1 before channel 0.
        __m128d low = _mm_set_pd(b.bandLow, a.bandLow), mid = _mm_set_pd(b.bandMid, a.bandMid);
        for (int j = 0; j < 4; ++j)
        {
            const __m128d v = _mm_set_pd(s[1][j], s[0][j]);
            low = vp::flush(_mm_add_pd(low, _mm_mul_pd(_mm_sub_pd(v, low), vp::splat(onePoleA))));
            mid = vp::flush(_mm_add_pd(mid, _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(v, low), mid), vp::splat(onePoleB))));
            const __m128d y = _mm_sub_pd(vp::tanhPade(_mm_mul_pd(vp::splat(4.0), _mm_add_pd(mid, vp::splat(0.2)))), vp::splat(tanh08));
            vp::store(frame[0][j], frame[1][j], y);
        }
        // The memories go back to the same fields that brutalShape uses, so single-value and frame
        // calls can follow one another without a jump.
        vp::store(a.bandLow, b.bandLow, low);
        vp::store(a.bandMid, b.bandMid, mid);
        return;
    }
    __m128d bias = _mm_set_pd(b.warmBias, a.warmBias);
    __m128d dcIn = _mm_set_pd(b.warmDcIn, a.warmDcIn), dcOut = _mm_set_pd(b.warmDcOut, a.warmDcOut);
    for (int j = 0; j < 4; ++j)
    {
        const __m128d xd = _mm_mul_pd(_mm_set_pd(frame[1][j], frame[0][j]), vp::splat(driveGain));
        const __m128d u = _mm_sub_pd(_mm_add_pd(xd, vp::splat(0.35)), bias);
        const __m128d y = _mm_mul_pd(_mm_sub_pd(vp::tanhPade(u), vp::tanhPade(_mm_sub_pd(vp::splat(0.35), bias))),
                                     vp::splat(warmNormaliser));
        const __m128d over = _mm_sub_pd(u, vp::splat(0.3));
        // The comparison is ordered as in std::max and the clamp below as in std::clamp, so a NaN
        // fails it and passes through as it does in brutalShape.
        const __m128d rising = vp::select(_mm_cmplt_pd(over, vp::splat(0.0)), vp::splat(0.0), over); // std::max(u − 0.3, 0)
        const __m128d next = _mm_sub_pd(_mm_add_pd(bias, _mm_mul_pd(rising, vp::splat(attack))), _mm_mul_pd(bias, vp::splat(release)));
        const __m128d clamped = vp::select(_mm_cmplt_pd(next, vp::splat(0.0)), vp::splat(0.0),
                                       vp::select(_mm_cmplt_pd(vp::splat(1.6), next), vp::splat(1.6), next));
        bias = vp::flush(clamped);
        // The output must be computed before dcIn takes y, since it needs the previous input.
        dcOut = vp::flush(_mm_mul_pd(_mm_sub_pd(_mm_add_pd(y, dcOut), dcIn), vp::splat(1.0 - onePoleA)));
        dcIn = y;
        vp::store(frame[0][j], frame[1][j], dcOut);
    }
    vp::store(a.warmBias, b.warmBias, bias);
    vp::store(a.warmDcIn, b.warmDcIn, dcIn);
    vp::store(a.warmDcOut, b.warmDcOut, dcOut);
}
#endif

double VoiceLane::postOversampled(int channel, double x)
{
    if (character != 2)
        return x;
    // The filters are those of brutalShape without its curve, so the defended band gets the same
    // linear colouring as the shaped one. They have their own memories because both signals can
    // pass at the same moment.
    Channel& st = channels[static_cast<unsigned>(channel) & 1u];
    if (voice == kWarm)
        return dcBlock(st.defendDcIn, st.defendDcOut, x, onePoleA);
    if (voice == kFuzz)
    {
        st.defendLow = flushed(st.defendLow + (x - st.defendLow) * onePoleA);
        st.defendMid = flushed(st.defendMid + ((x - st.defendLow) - st.defendMid) * onePoleB);
        return st.defendMid;
    }
    return x;
}

void VoiceLane::preFrame(double x[2])
{
    // In the brutal character the voice may add a filter or the Punch ramp, so each channel has to
    // go through pre.
    if (character == 2)
    {
        RsLane::preFrame(x);
        return;
    }
    active->preFrame(x); // the gentle stage's own pre, both channels at once
}

void VoiceLane::postFrame(double x[2])
{
    // Gentle Blown joins the brutal voices here because post adds its shelf after the stage.
    if (character == 2 || (character == 0 && voice == kBlown))
    {
        RsLane::postFrame(x);
        return;
    }
    active->postFrame(x);
}

bool VoiceLane::coloursDefendedBand() const
{
    return character == 2 && (voice == kWarm || voice == kFuzz);
}

void VoiceLane::postOversampledFrame(double frame[2][4])
{
    // The same condition as coloursDefendedBand; the other voices leave the frame untouched.
    if (character != 2 || (voice != kWarm && voice != kFuzz))
        return;
#if defined(__SSE2__)
    namespace vp = kerv::vesk::pair;
    Channel& a = channels[0];
    Channel& b = channels[1];
    const __m128d c = vp::splat(onePoleA);
    if (voice == kWarm)
    {
        // dcBlock of each lane.
        const __m128d keep = vp::splat(1.0 - onePoleA);
        __m128d in = vp::make(a.defendDcIn, b.defendDcIn), out = vp::make(a.defendDcOut, b.defendDcOut);
        for (int j = 0; j < 4; ++j)
        {
            const __m128d x = vp::make(frame[0][j], frame[1][j]);
            out = vp::flush(_mm_mul_pd(_mm_sub_pd(_mm_add_pd(x, out), in), keep));
            in = x;
            vp::store(frame[0][j], frame[1][j], out);
        }
        vp::store(a.defendDcIn, b.defendDcIn, in);
        vp::store(a.defendDcOut, b.defendDcOut, out);
        return;
    }
    const __m128d cMid = vp::splat(onePoleB);
    __m128d low = vp::make(a.defendLow, b.defendLow), mid = vp::make(a.defendMid, b.defendMid);
    for (int j = 0; j < 4; ++j)
    {
        const __m128d x = vp::make(frame[0][j], frame[1][j]);
        low = vp::flush(_mm_add_pd(low, _mm_mul_pd(_mm_sub_pd(x, low), c)));
        // Uses the low just updated, as postOversampled does.
        mid = vp::flush(_mm_add_pd(mid, _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(x, low), mid), cMid)));
        vp::store(frame[0][j], frame[1][j], mid);
    }
    vp::store(a.defendLow, b.defendLow, low);
    vp::store(a.defendMid, b.defendMid, mid);
#else
    RsLane::postOversampledFrame(frame);
#endif
}

double VoiceLane::post(int channel, double x)
{
    Channel& st = channels[static_cast<unsigned>(channel) & 1u];
    // Brutal Crush skips the stage's own post altogether: the held value goes straight to the
    // low-pass, which softens its steps.
    if (character == 2 && voice == kCrush)
    {
        // Sample and hold with a period jittered by ±50 % around sampleRate/4000 samples.
        st.holdPhase += holdStep;
        if (st.holdPhase >= 1.0)
        {
            std::uint32_t s = st.random;
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            st.random = s;
            // Scales the 32-bit value to the range 0 to 1.
            const double r = s * 2.3283064365386963e-10;
            st.held = x;
            // Subtracting, not zeroing, keeps the fraction left over, so the average rate holds.
            // The amount runs from 0.5 to 1.5: at 48000 Hz the next sample is due after about 6 to
            // 18 steps.
            st.holdPhase -= 1.0 + 0.5 * (2.0 * r - 1.0);
        }
        return toneLowPass.process(channel, st.held);
    }
    const double y = active->post(channel, x);
    if (character == 2)
        return brutalPost(channel, st, y);
    if (character == 0 && voice == kBlown)
        return blownGentleShelf.process(channel, y);
    return y;
}

double VoiceLane::brutalPost(int channel, Channel& st, double y) noexcept
{
    switch (voice)
    {
        case kWarm:
        case kFuzz:
        case kDiode:
            return postB.process(channel, postA.process(channel, y));
        case kHot:
        {
            follow(st.envelope, std::fabs(y), attack, release);
            // Channel 0 alone counts, so the logarithm and power are computed once in eight stereo
            // samples, and both channels share one coefficient taken from the louder envelope,
            // which keeps their tone alike.
            if ((channel & 1) == 0 && ++envelopeCounter >= 8)
            {
                envelopeCounter = 0;
                const double m = std::max(channels[0].envelope, channels[1].envelope);
                // An envelope of -36 dB or less gives z = 0 and a 12000 Hz cutoff; -12 dB or more
                // gives z = 1 and about 7900 Hz. The 1e-9 keeps the logarithm finite in silence.
                const double z = std::clamp((20.0 * std::log10(m + 1e-9) + 36.0) / 24.0, 0.0, 1.0);
                toneCoefficientInUse = toneCoefficient(12000.0 * std::pow(2.0, -0.6 * z), sampleRate);
            }
            // A one-pole low-pass in trapezoidal form: the output is the state plus v, and the
            // state moves by 2v. At a constant input v falls to 0 and the output equals y.
            const double v = (y - st.hotTone) * toneCoefficientInUse;
            const double out = st.hotTone + v;
            st.hotTone = flushed(out + v);
            return dcBlock(st.hotDcIn, st.hotDcOut, out, onePoleA);
        }
        case kPunch:
        {
            // Both channels of a sample read the same detector gain: its power once.
            const double g = brutalPunch->gainDb;
            // The power is recomputed when the gain differs from the stored one; written this way,
            // a NaN counts as different too. The initial pair, 0 dB and a boost of 0, already
            // agrees.
            if (!(g == punchPostGainDb))
            {
                punchPostGainDb = g;
                punchPostBoost = std::pow(10.0, 0.35 * g / 20.0) - 1.0;
            }
            // Only the added part is limited, to about 0.35; y itself passes unchanged. At g = 10
            // dB the boost is 10^0.175 - 1, about 0.5, so a small y grows by about half.
            return y + 0.35 * tanhPade(punchPostBoost * y / 0.35);
        }
        case kBlown:
            return postB.process(channel, y);
        default:
            return y;
    }
}

} // namespace ravelstrike
