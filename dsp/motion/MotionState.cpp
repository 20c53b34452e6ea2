// Writer and parser of the motion text. Numbers go through to_chars/from_chars so that the text
// is the same in every locale; doubles are written as "%.17g" would write them in the C locale.
#include "motion/MotionState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Appends numbers to the string it is given without separators, so the caller has to put a blank
// between two numbers or they would merge into one. It holds a reference, so the string must
// outlive the writer.
class TextWriter
{
public:
    explicit TextWriter(std::string& s) : out(s) {}

    void integer(long long v)
    {
        // The longest long long takes 20 characters with its sign, so the conversion cannot run
        // out of room and its error code needs no check.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }

    void flag(bool b) { integer(b ? 1 : 0); }

    void real(double v)
    {
        // Seventeen significant digits let every finite double read back bit-exact. Such a number
        // needs at most 24 characters, as in a sign, 17 digits, a point and "e-308", so 40 are
        // enough.
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
        out.append(buf, r.ptr);
    }

    void blank() { out.push_back(' '); }

private:
    std::string& out;
};

/// Reads numbers the way the scanning formats do: white space before each number is skipped,
/// and the next number starts exactly where the previous one ended.
class TextScanner
{
public:
    explicit TextScanner(std::string_view t) noexcept : p(t.data()), end(t.data() + t.size()) {}

    // Reading stops at the first character that cannot belong to a whole number. The text "1.5"
    // therefore gives 1 here and leaves ".5" for the next read.
    bool integer(std::int32_t& v) noexcept { return startNumber() && wholeNumber(v); }

    bool unsignedInteger(std::uint32_t& v) noexcept { return startNumber() && *p != '-' && wholeNumber(v); }

    // A whole number of v's type at p; v is untouched on failure.
    template <typename T>
    bool wholeNumber(T& v) noexcept
    {
        T r = 0;
        const auto res = std::from_chars(p, end, r);
        if (res.ec != std::errc())
            return false;
        p = res.ptr;
        v = r;
        return true;
    }

    /// Any double, including inf and nan; the caller decides what a non-finite value means.
    bool real(double& v) noexcept
    {
        if (!startNumber())
            return false;
        double r = 0.0;
        // A value too large or too small for a double comes back as an error, so "1e999" fails
        // here, while the word "inf" is read successfully.
        const auto res = std::from_chars(p, end, r, std::chars_format::general);
        if (res.ec != std::errc())
            return false;
        p = res.ptr;
        v = r;
        return true;
    }

    // On a non-finite number this returns false after v has already been overwritten. The parser
    // can accept that because it reads into a local record.
    bool finite(double& v) noexcept { return real(v) && std::isfinite(v); }

private:
    static bool isSpace(char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    // Skips white space and an optional '+', which from_chars does not take.
    bool startNumber() noexcept
    {
        while (p != end && isSpace(*p))
            ++p;
        // Only one sign is allowed: "+5" reads as 5, but "+-5" is refused here, since from_chars
        // would accept the minus left after the plus.
        if (p != end && *p == '+')
        {
            ++p;
            if (p != end && *p == '-')
                return false;
        }
        return p != end;
    }

    const char* p;
    const char* end;
};

constexpr std::int32_t clampInt(std::int32_t v, std::int32_t lo, std::int32_t hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

double clampBeats(double v) noexcept
{
    return std::clamp(v, -MotionState::beatLimit, MotionState::beatLimit);
}

// False for NaN, because both comparisons fail; the parser relies on this to send NaN to the
// defaults.
bool inRange(double v, double lo, double hi) noexcept { return v >= lo && v <= hi; }

// Tests the newest group first, because a text of version n also carries the groups of all
// versions below it. A paused record with a running entry glide on one target is thus version 4,
// and its pause is still written.
int versionOf(const MotionState& s) noexcept
{
    for (const auto& t : s.targets)
        if (t.depth >= 0.0)
            return 5;
    for (const auto& t : s.targets)
        if (t.entryX != 0.0 || t.entryY != 0.0 || t.entryBeats != 0.0)
            return 4;
    if (s.gridOn || s.gridBeats != 4.0 || s.gridOffsetBeats != 0.0 || s.gridMask != 0)
        return 3;
    if (s.paused || s.syncAnchorBeat != 0.0 || s.knockedOutMask != 0)
        return 2;
    return 1;
}

// A hostile text must not hand the simulation a target off the field or faster than any throw.
// The tolerance keeps velocities that were limited at this tempo bit-exact.
void limitTarget(MotionTarget& t, double tempoBpm) noexcept
{
    // An idle target keeps its position as it is. Its default x of 0 lies below the field's
    // minimum of about 5.32, so clamping it would change an untouched record.
    if (t.active)
    {
        t.x = MotionField::clampX(t.x);
        t.y = MotionField::clampY(t.y);
    }
    // Velocities are stored per beat while the limit is in dots per second, so the tempo must be
    // settled first. At 120 BPM there are 2 beats per second, which gives limits of about 13.99
    // octaves and 70.59 dB per beat.
    const double bps = tempoBpm / 60.0;
    const double limitX = MotionField::maxDotsPerSecond / MotionField::dotsPerOctave / bps;
    const double limitY = MotionField::maxDotsPerSecond / MotionField::dotsPerDb / bps;
    // Measures speed as a fraction of the limit over both axes together. Dividing both parts by
    // the same r keeps the direction: fractions 3 and 4 give r = 5 and become 0.6 and 0.8.
    const double r = std::hypot(t.vx / limitX, t.vy / limitY);
    if (r > 1.0 + 1e-9)
    {
        t.vx /= r;
        t.vy /= r;
    }
}

} // namespace

std::string MotionState::write() const
{
    std::string s;
    s.reserve(1024);
    TextWriter w(s);

    // Holds the version's place until the groups have been checked. It must stay the first
    // character and a single digit, since s[0] is overwritten below. The order of fields from here
    // on is the format and has to match parse().
    w.integer(1);
    w.blank(); w.real(originBeat);
    w.blank(); w.real(tempoBpm);
    w.blank(); w.flag(reanchorPending);
    w.blank(); w.integer(friction);
    for (const auto& t : targets)
    {
        w.blank(); w.flag(t.active);
        w.blank(); w.real(t.x);
        w.blank(); w.real(t.y);
        w.blank(); w.real(t.vx);
        w.blank(); w.real(t.vy);
        w.blank(); w.integer(t.move);
        w.blank(); w.integer(t.legacyRate);
        w.blank(); w.integer(t.legacyDepth);
    }

    const int version = versionOf(*this);
    s[0] = static_cast<char>('0' + version);

    if (version >= 2)
    {
        w.blank(); w.flag(paused);
        w.blank(); w.real(syncAnchorBeat);
        w.blank(); w.integer(knockedOutMask);
    }
    if (version >= 3)
    {
        w.blank(); w.flag(gridOn);
        w.blank(); w.real(gridBeats);
        w.blank(); w.real(gridOffsetBeats);
        w.blank(); w.integer(gridMask);
        for (double g : gridTimes)
        {
            w.blank(); w.real(g);
        }
    }
    if (version >= 4)
    {
        for (const auto& t : targets)
        {
            w.blank(); w.real(t.entryX);
            w.blank(); w.real(t.entryY);
            w.blank(); w.real(t.entryBeats);
        }
    }
    if (version >= 5)
    {
        for (const auto& t : targets)
        {
            w.blank(); w.real(t.depth);
            w.blank(); w.real(t.rateHz);
            w.blank(); w.real(t.noteBeats);
            w.blank(); w.flag(t.sync);
            w.blank(); w.real(t.phase);
        }
    }
    return s;
}

// Builds the whole result in a local record and copies it to out only at the end, so an early
// return leaves the caller's record alone. Groups above the text's version are not read and keep
// their defaults.
bool MotionState::parse(std::string_view text, MotionState& out) noexcept
{
    MotionState s;
    TextScanner in(text);

    std::int32_t version = 0, reanchor = 0, friction = 0;
    double tempo = 0.0;
    // The tempo is read with real() instead of finite(), because an inf or nan tempo is replaced
    // by 120 further down and does not reject the text.
    if (!in.integer(version) || !in.finite(s.originBeat) || !in.real(tempo)
        || !in.integer(reanchor) || !in.integer(friction))
        return false;
    if (version < 1 || version > 5)
        return false;
    s.reanchorPending = reanchor != 0;
    s.friction = clampInt(friction, 0, 2);

    for (auto& t : s.targets)
    {
        std::int32_t active = 0, move = 0, rate = 0, depth = 0;
        if (!in.integer(active) || !in.finite(t.x) || !in.finite(t.y) || !in.finite(t.vx)
            || !in.finite(t.vy) || !in.integer(move) || !in.integer(rate) || !in.integer(depth))
            return false;
        t.active = active != 0;
        t.move = clampInt(move, 0, 4);
        t.legacyRate = clampInt(rate, 0, 7);
        t.legacyDepth = clampInt(depth, 0, 2);
    }

    if (version >= 2)
    {
        std::int32_t paused = 0;
        if (!in.integer(paused) || !in.finite(s.syncAnchorBeat) || !in.unsignedInteger(s.knockedOutMask))
            return false;
        s.paused = paused != 0;
    }

    if (version >= 3)
    {
        std::int32_t gridOn = 0;
        double gridBeats = 0.0;
        if (!in.integer(gridOn) || !in.real(gridBeats) || !in.finite(s.gridOffsetBeats)
            || !in.unsignedInteger(s.gridMask))
            return false;
        for (double& g : s.gridTimes)
            if (!in.finite(g))
                return false;
        s.gridOn = gridOn != 0;
        // The offset belongs to the grid length, so it is dropped together with a bad length. A
        // length of 100 gives gridBeats 4 and offset 0, while the mask and the times stay as read.
        if (inRange(gridBeats, 0.25, 64.0))
            s.gridBeats = gridBeats;
        else
            s.gridOffsetBeats = 0.0; // and gridBeats keeps its default
    }

    if (version >= 4)
    {
        for (auto& t : s.targets)
        {
            double ex = 0.0, ey = 0.0, eb = 0.0;
            if (!in.real(ex) || !in.real(ey) || !in.real(eb))
                return false;
            // A glide length of zero, below zero, nan or 1e6 and more means no glide, and all
            // three entry fields keep their default 0.
            if (eb > 0.0 && eb < 1.0e6)
            {
                // Offsets only count while their glide runs; then they must be numbers.
                if (!std::isfinite(ex) || !std::isfinite(ey))
                    return false;
                t.entryX = ex;
                t.entryY = ey;
                t.entryBeats = eb;
            }
        }
    }

    if (version >= 5)
    {
        for (auto& t : s.targets)
        {
            double depth = 0.0, rate = 0.0, note = 0.0, phase = 0.0;
            std::int32_t sync = 0;
            if (!in.real(depth) || !in.real(rate) || !in.real(note) || !in.integer(sync) || !in.real(phase))
                return false;
            // The phase is kept on its own, even when the depth group below is rejected.
            t.phase = std::isfinite(phase) ? phase : 0.0;
            // These four values are taken together or not at all. A target written with depth -1
            // fails the test and keeps the negative default, which leaves its legacy rate and
            // depth in use.
            if (inRange(depth, 0.0, 1.0) && inRange(rate, 0.05, 20.0) && inRange(note, 1.0 / 12.0, 24.0))
            {
                t.depth = depth;
                t.rateHz = rate;
                t.noteBeats = note;
                t.sync = sync != 0;
            }
        }
    }

    // Must come before limitTarget(), which divides by the tempo. The comparisons also turn nan
    // into 120.
    s.tempoBpm = (tempo > 1.0 && tempo < 2000.0) ? tempo : 120.0;
    s.originBeat = clampBeats(s.originBeat);
    s.syncAnchorBeat = clampBeats(s.syncAnchorBeat);
    s.gridOffsetBeats = clampBeats(s.gridOffsetBeats);
    for (double& g : s.gridTimes)
        g = clampBeats(g);
    for (auto& t : s.targets)
        limitTarget(t, s.tempoBpm);

    out = s;
    return true;
}

// An index outside the table gives the nearest end: -3 returns 24 beats and 99 returns 1/12.
double MotionTables::noteLengthBeats(int i) noexcept
{
    return noteBeats[static_cast<std::size_t>(std::clamp(i, 0, noteCount - 1))];
}

const char* MotionTables::noteName(int i) noexcept
{
    return noteNames[static_cast<std::size_t>(std::clamp(i, 0, noteCount - 1))];
}

const char* MotionTables::legacyRateName(int i) noexcept
{
    return legacyRateNames[static_cast<std::size_t>(std::clamp(i, 0, legacyRateCount - 1))];
}
