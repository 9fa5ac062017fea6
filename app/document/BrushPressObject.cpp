/*
 * Evaluates and edits pressure profiles, lists of points along a path segment, with null standing
 * for full pressure. Splitting, cutting a range, reversing and joining leave their sources alone:
 * they build new profiles, remap positions into 0..1 and, for a cut between two points,
 * interpolate the pressure there. Points are appended in increasing position order, which the
 * searches in evaluation, splitting and range cutting rely on. A built profile then goes through
 * Keep, or through Drop when an append failed, so a caller owns what it gets and must accept null.
 */
#include "app/document/BrushPressObject.h"

#include <cmath>

namespace {

// Positions and pressures that the operations compute are pulled onto the ends when within 0.0001,
// so that rounding never leaves a profile a hair short of full pressure or of its end.
float Snap(double value)
{
    // Negative values end at 0 and values past 1 at 1, so this clamps to 0..1 as well.
    if (value < 0.0001)
        return 0.0f;
    if (value > 0.9999)
        return 1.0f;
    return float(value);
}

// The pressure at x on the line between two points; the first point's when they nearly coincide.
double Interpolate(const BrushPressData& from, const BrushPressData& to, double x)
{
    const double span = double(to.position) - double(from.position);
    if (std::fabs(span) < 0.0001)
        return from.pressure;
    return from.pressure + (double(to.pressure) - from.pressure) * (x - from.position) / span;
}

bool Append(BrushPressObject* profile, double position, double pressure)
{
    return profile->points.Add(BrushPressData(Snap(position), Snap(pressure))) >= 0;
}

// Appends with the pressure kept as it is (only positions are recomputed).
bool AppendMoved(BrushPressObject* profile, double position, float pressure)
{
    return profile->points.Add(BrushPressData(Snap(position), pressure)) >= 0;
}

// Hands the profile out unless it is full pressure everywhere (no point counts as that too).
BrushPressObject* Keep(BrushPressObject* profile)
{
    if (!profile)
        return nullptr;
    for (int i = 0; i < profile->points.GetCount(); i++)
        if (profile->points[i].pressure < 0.9999f)
            return profile;
    delete profile;
    return nullptr;
}

// A profile that ran out of memory while being built is dropped: full pressure is the safe reading.
BrushPressObject* Drop(BrushPressObject* profile)
{
    delete profile;
    return nullptr;
}

// Appends the points of one profile scaled by share and shifted by offset, dropping its first point
// when it repeats the last one already there.
bool AppendJoined(BrushPressObject* result, const BrushPressObject* part, double offset, double share)
{
    if (!part)
        return true;
    for (int i = 0; i < part->points.GetCount(); i++) {
        const BrushPressData& p = part->points[i];
        const float position = Snap(p.position * share + offset);
        const int count = result->points.GetCount();
        // Only a part's first point can repeat the seam. (0, 0.2), (1, 0.6) at share 0.25 followed
        // by (0, 0.6), (1, 1) at share 0.75 gives (0, 0.2), (0.25, 0.6), (1, 1). If the pressures
        // at the seam differ, both points stay and form a step.
        if (i == 0 && count > 0) {
            const BrushPressData& last = result->points[count - 1];
            if (std::fabs(double(position) - last.position) < 0.0001 &&
                std::fabs(double(p.pressure) - last.pressure) < 0.0001)
                continue;
        }
        if (result->points.Add(BrushPressData(position, p.pressure)) < 0)
            return false;
    }
    return true;
}

} // namespace

BrushPressObject::BrushPressObject(int n) : KRObject("")
{
    if (n > 0 && !points.SetSize(n))
        points.RemoveAll();
}

BrushPressObject::~BrushPressObject() = default;

// The guess trunc(n t) is right for evenly spread points; from there the walk goes down or up.
// Comparisons are in single precision, as the points are stored.
double BrushPressObject::GetPressure(double t) const
{
    const int n = points.GetCount();
    if (n == 0)
        return 1.0;
    const float at = float(t);
    // With points at 0, 0.5 and 1, t = 0.5 gives int(1.5) = 1, the exact point. At t = 1 the guess
    // is n, one past the end, so it has to be clamped.
    int i = int(n * at);
    if (i < 0)
        i = 0;
    if (i > n - 1)
        i = n - 1;
    if (points[i].position == at)
        return points[i].pressure;
    int below;
    if (points[i].position > at) {
        for (;;) {
            if (--i < 0)
                return 1.0;
            if (points[i].position == at) {
                // Points may share a position. Going on to the first of them makes this walk agree
                // with the upward one, which meets that point first.
                while (i > 0 && points[i - 1].position == at)
                    i--;
                return points[i].pressure;
            }
            if (points[i].position < at)
                break;
        }
        below = i;
    } else {
        for (;;) {
            if (++i >= n)
                return 1.0;
            if (points[i].position == at)
                return points[i].pressure;
            if (points[i].position > at)
                break;
        }
        below = i - 1;
    }
    const BrushPressData& a = points[below];
    const BrushPressData& b = points[below + 1];
    // A gap this narrow counts as a step and takes the pressure that follows it.
    if (b.position - a.position < 0.0001f)
        return b.pressure;
    return a.pressure + (double(b.pressure) - a.pressure) * (t - a.position) / (double(b.position) - a.position);
}

void BrushPressObject::Split(double x, BrushPressObject** before, BrushPressObject** after) const
{
    BrushPressObject* first = nullptr;
    BrushPressObject* second = nullptr;
    double scaleBefore, scaleAfter;
    // Each scale stretches its side to full length: x = 0.25 gives 4 and 4 / 3. At either end one
    // side has no length, and a scale of 0 avoids dividing by zero.
    if (x < 0.000001) {
        scaleBefore = 0.0, scaleAfter = 1.0;
    } else if (x > 0.999999) {
        scaleBefore = 1.0, scaleAfter = 0.0;
    } else {
        scaleBefore = 1.0 / x, scaleAfter = 1.0 / (1.0 - x);
    }
    const int n = points.GetCount();
    int i = 0;
    while (i < n && !(x <= points[i].position))
        i++;

    bool ok = true;
    if (i > 0) {
        first = new BrushPressObject();
        for (int k = 0; k < i && ok; k++)
            ok = AppendMoved(first, points[k].position * scaleBefore, points[k].pressure);
        // Both parts get the same pressure at the cut: (0, 0.2), (1, 0.8) split at 0.25 gives (0,
        // 0.2), (1, 0.35) and (0, 0.35), (1, 0.8). With no point after x nothing is added, and the
        // rest still reads as full pressure.
        if (ok && i < n)
            ok = Append(first, 1.0, Interpolate(points[i - 1], points[i], x));
    }
    if (ok && i < n) {
        second = new BrushPressObject();
        if (i > 0)
            ok = Append(second, 0.0, Interpolate(points[i - 1], points[i], x));
        for (int k = i; k < n && ok; k++)
            ok = AppendMoved(second, (points[k].position - x) * scaleAfter, points[k].pressure);
        // A point exactly at x belongs to this part and also maps to 0, repeating the interpolated
        // start. Leading points go until one is left there, the last, whose pressure holds just
        // after the cut.
        while (ok && i > 0 && second->points.GetCount() >= 2 && second->points[0].position == second->points[1].position)
            second->points.RemoveAt(0, 1);
    }
    if (!ok) {
        first = Drop(first);
        second = Drop(second);
    }
    // A part the caller didn't ask for is deleted here, or it would leak.
    if (before)
        *before = Keep(first);
    else
        delete first;
    if (after)
        *after = Keep(second);
    else
        delete second;
}

BrushPressObject* BrushPressObject::CreateRange(double a, double b) const
{
    if (b - a < 0.000001)
        return nullptr;
    const int n = points.GetCount();
    int firstTaken = -1, lastTaken = -1;
    for (int i = 0; i < n; i++) {
        const double p = points[i].position;
        // Stopping at the first point past b relies on the increasing order; the points taken are
        // therefore neighbours, with both bounds included.
        if (p > b)
            break;
        if (p >= a) {
            if (firstTaken < 0)
                firstTaken = i;
            lastTaken = i;
        }
    }
    if (firstTaken < 0)
        return nullptr;
    const double length = b - a;
    auto* result = new BrushPressObject();
    bool ok = true;
    // An end point is made only where no taken point lands on that end and a neighbour outside
    // exists to interpolate from. (0, 0.2), (0.5, 0.6), (1, 1) cut to 0.25..0.75 gives (0, 0.4),
    // (0.5, 0.6), (1, 0.8).
    if (Snap((points[firstTaken].position - a) / length) >= 0.0001f && firstTaken > 0)
        ok = Append(result, 0.0, Interpolate(points[firstTaken - 1], points[firstTaken], a));
    for (int i = firstTaken; i <= lastTaken && ok; i++)
        ok = AppendMoved(result, (points[i].position - a) / length, points[i].pressure);
    if (ok && Snap((points[lastTaken].position - a) / length) <= 0.9999f && lastTaken + 1 < n)
        ok = Append(result, 1.0, Interpolate(points[lastTaken], points[lastTaken + 1], b));
    return ok ? Keep(result) : Drop(result);
}

BrushPressObject* BrushPressObject::CreateReversed() const
{
    const int n = points.GetCount();
    auto* result = new BrushPressObject();
    // Starting from the last point keeps the mirrored positions increasing and also swaps points
    // that share a position, so a step is mirrored correctly.
    for (int i = n - 1; i >= 0; i--)
        if (!AppendMoved(result, 1.0 - points[i].position, points[i].pressure))
            return Drop(result);
    return Keep(result);
}

BrushPressObject* BrushPressObject::Join(const BrushPressObject* first, double a, const BrushPressObject* second,
                                         double b)
{
    return Join3(first, a, second, b, nullptr, 0.0);
}

BrushPressObject* BrushPressObject::JoinMany(const BrushPressObject* const* parts, const double* shares, int count)
{
    auto* result = new BrushPressObject();
    double offset = 0.0;
    for (int i = 0; i < count; i++) {
        if (!AppendJoined(result, parts[i], offset, shares[i]))
            return Drop(result);
        // The offset moves on for a null part too, so that later parts keep their place.
        offset += shares[i];
    }
    return Keep(result);
}

BrushPressObject* BrushPressObject::Join3(const BrushPressObject* first, double a, const BrushPressObject* second,
                                          double b, const BrushPressObject* third, double c)
{
    auto* result = new BrushPressObject();
    if (!AppendJoined(result, first, 0.0, a) || !AppendJoined(result, second, a, b) ||
        !AppendJoined(result, third, a + b, c))
        return Drop(result);
    return Keep(result);
}
