#include "foundation/value/KRBezier.h"

#include <cmath>

#include "foundation/value/KRMatrix.h"
#include "foundation/value/KRPolynomial.h"

namespace {

constexpr double kEpsilon = 1e-6;
constexpr int kMaxFitPasses = 100;
constexpr int kLengthIntervals = 20;
constexpr int kRefitSamples = 11;

inline KRVector2Dbl Combine(double w0, const KRVector2Dbl& p0, double w1, const KRVector2Dbl& p1, double w2,
                            const KRVector2Dbl& p2, double w3, const KRVector2Dbl& p3)
{
    return {w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y};
}

inline KRVector2Dbl BezierPoint(const KRVector2Dbl* p, double t)
{
    const double mt = 1.0 - t;
    return Combine(mt * mt * mt, p[0], 3.0 * mt * mt * t, p[1], 3.0 * mt * t * t, p[2], t * t * t, p[3]);
}

inline KRVector2Dbl BezierDerivative(const KRVector2Dbl& p0, const KRVector2Dbl& p1, const KRVector2Dbl& p2,
                                     const KRVector2Dbl& p3, double t)
{
    return Combine(-3.0 + 6.0 * t - 3.0 * t * t, p0, 3.0 - 12.0 * t + 9.0 * t * t, p1, 6.0 * t - 9.0 * t * t, p2,
                   3.0 * t * t, p3);
}

inline double Length(const KRVector2Dbl& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

inline bool IsFinite(const KRVector2Dbl& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The polar form of the curve: three de Casteljau levels, each at its own parameter. Every
// control point of a piece [ta, tb] is such a value (for example P1 of the piece is
// f(ta, ta, tb)), so the split needs no division by 1 - ta and works at ta = 1.
KRVector2Dbl Blossom(const KRVector2Dbl* p, double u1, double u2, double u3)
{
    KRVector2Dbl a[3], b[2];
    for (int i = 0; i < 3; i++)
        a[i] = {p[i].x + u1 * (p[i + 1].x - p[i].x), p[i].y + u1 * (p[i + 1].y - p[i].y)};
    for (int i = 0; i < 2; i++)
        b[i] = {a[i].x + u2 * (a[i + 1].x - a[i].x), a[i].y + u2 * (a[i + 1].y - a[i].y)};
    return {b[0].x + u3 * (b[1].x - b[0].x), b[0].y + u3 * (b[1].y - b[0].y)};
}

// The parameter at which curve p passes through q, from the real roots of its x and y cubics that
// lie in [0, 1]: the pair of an x root and a y root that agree best. False when no pair exists.
bool FindParameter(const KRVector2Dbl* p, const KRVector2Dbl& q, double* t)
{
    double rx[3], ry[3];
    const int nx = KRSolveCubic(rx, p[3].x - 3.0 * p[2].x + 3.0 * p[1].x - p[0].x,
                                3.0 * p[2].x - 6.0 * p[1].x + 3.0 * p[0].x, 3.0 * p[1].x - 3.0 * p[0].x, p[0].x - q.x);
    const int ny = KRSolveCubic(ry, p[3].y - 3.0 * p[2].y + 3.0 * p[1].y - p[0].y,
                                3.0 * p[2].y - 6.0 * p[1].y + 3.0 * p[0].y, 3.0 * p[1].y - 3.0 * p[0].y, p[0].y - q.y);
    bool found = false;
    double bestDifference = 0.0, best = 0.0;
    for (int i = 0; i < nx; i++) {
        if (rx[i] <= -kEpsilon || rx[i] >= 1.000001)
            continue;
        for (int j = 0; j < ny; j++) {
            if (ry[j] <= -kEpsilon || ry[j] >= 1.000001)
                continue;
            const double difference = std::fabs(rx[i] - ry[j]);
            if (!found || difference < bestDifference) {
                found = true;
                bestDifference = difference;
                best = (rx[i] + ry[j]) / 2.0;
            }
        }
    }
    if (!found)
        return false;
    *t = best < kEpsilon ? 0.0 : (best > 0.999999 ? 1.0 : best);
    return true;
}

// x = (MᵀM)⁻¹ (Mᵀ r): the least-squares solution of the overdetermined system M x = r. False when
// the normal matrix is singular (or memory failed), which ends a fit.
bool SolveLeastSquares(KRMatrix* x, const KRMatrix& m, const KRMatrix& r, KRMatrix* transposed, KRMatrix* normal,
                       KRMatrix* right)
{
    if (!transposed->SetSize(m.GetCols(), m.GetRows()))
        return false;
    for (int i = 0; i < m.GetRows(); i++) {
        for (int j = 0; j < m.GetCols(); j++)
            transposed->At(j, i) = m.At(i, j);
    }
    KRMatrix::Multiply(normal, *transposed, m);
    normal->GetInverse(nullptr);
    if (normal->IsEmpty())
        return false;
    KRMatrix::Multiply(right, *transposed, r);
    KRMatrix::Multiply(x, *normal, *right);
    return !x->IsEmpty();
}

// One Newton pass of every sample toward its nearest curve point: the parameters move by their
// steps and the distances are summed.
double ImproveParameters(const KRVector2Dbl* curve, int count, const KRVector2Dbl* samples, double* t)
{
    double e = 0.0;
    for (int j = 0; j < count; j++) {
        double step[2];
        KRGetBezierNearestStep(step, curve[0], curve[1], curve[2], curve[3], samples[j], t[j]);
        e += step[1];
        t[j] -= step[0];
    }
    return e;
}

// The end of one fitting pass with candidate handles c[1], c[2]: move the parameters, and keep the
// candidate when its summed distance improved on the last pass (any candidate on the first).
// False ends the passes: no improvement, good enough (below stopBelow), or a candidate or
// distance that is not a number, which is never stored.
bool AcceptPass(KRBezier2Dbl* curve, const KRVector2Dbl* c, int count, const KRVector2Dbl* samples, double* t,
                int pass, double* error, double stopBelow)
{
    if (!IsFinite(c[1]) || !IsFinite(c[2]))
        return false;
    const double e = ImproveParameters(c, count, samples, t);
    if (!std::isfinite(e) || (pass > 0 && e >= *error))
        return false;
    curve->p[1] = c[1];
    curve->p[2] = c[2];
    *error = e;
    return e >= stopBelow;
}

} // namespace

double KRGetBezierSpeed(double t, const KRBezierRef& curve)
{
    if (!curve.p[0] || !curve.p[1] || !curve.p[2] || !curve.p[3])
        return 0.0;
    const double speed = Length(BezierDerivative(*curve.p[0], *curve.p[1], *curve.p[2], *curve.p[3], t));
    return speed < kEpsilon ? 0.0 : speed;
}

// Simpson's rule over 20 intervals: exact for straight, evenly spaced curves and within a small
// fraction of a pixel for the curves of hand-drawn paths.
double KRGetBezierLength(double t0, double t1, const KRBezierRef& curve)
{
    const double h = (t1 - t0) / kLengthIntervals;
    double odd = 0.0, even = 0.0;
    for (int i = 1; i < kLengthIntervals; i++) {
        const double speed = KRGetBezierSpeed(t0 + i * h, curve);
        if (i & 1)
            odd += speed;
        else
            even += speed;
    }
    const double s = KRGetBezierSpeed(t0, curve) + KRGetBezierSpeed(t1, curve) + 4.0 * odd + 2.0 * even;
    return s * h / 3.0;
}

// Newton's step for minimising |B(t) - point|²; the caller's next parameter is t - out[0]. A zero
// denominator (a point curve, or a flat spot exactly at the point) gives step 0 instead of NaN,
// so the fits keep their parameters rather than poisoning every later pass.
double* KRGetBezierNearestStep(double out[2], const KRVector2Dbl& p0, const KRVector2Dbl& p1, const KRVector2Dbl& p2,
                               const KRVector2Dbl& p3, const KRVector2Dbl& point, double t)
{
    if (!out)
        return out;
    const KRVector2Dbl p[4] = {p0, p1, p2, p3};
    const KRVector2Dbl b = BezierPoint(p, t);
    const KRVector2Dbl delta = {b.x - point.x, b.y - point.y};
    const KRVector2Dbl d1 = BezierDerivative(p0, p1, p2, p3, t);
    const KRVector2Dbl d2 =
        Combine(6.0 - 6.0 * t, p0, 18.0 * t - 12.0, p1, 6.0 - 18.0 * t, p2, 6.0 * t, p3);
    const double numerator = d1.x * delta.x + d1.y * delta.y;
    const double denominator = d2.x * delta.x + d2.y * delta.y + d1.x * d1.x + d1.y * d1.y;
    double step = denominator == 0.0 ? 0.0 : numerator / denominator;
    if (!std::isfinite(step))
        step = 0.0;
    out[0] = step;
    const double distance = Length(delta);
    out[1] = distance < kEpsilon ? 0.0 : distance;
    return out;
}

// out: P0, L1, L2, B(ta), M1, M2, B(tb), R1, R2, P3, the pieces sharing their end points.
KRVector2Dbl* KRSplitBezier(KRVector2Dbl out[10], const KRVector2Dbl& p0, const KRVector2Dbl& p1,
                            const KRVector2Dbl& p2, const KRVector2Dbl& p3, double ta, double tb)
{
    if (!out)
        return out;
    const KRVector2Dbl p[4] = {p0, p1, p2, p3};
    out[0] = p[0];
    out[1] = Blossom(p, 0.0, 0.0, ta);
    out[2] = Blossom(p, 0.0, ta, ta);
    out[3] = Blossom(p, ta, ta, ta);
    out[4] = Blossom(p, ta, ta, tb);
    out[5] = Blossom(p, ta, tb, tb);
    out[6] = Blossom(p, tb, tb, tb);
    out[7] = Blossom(p, tb, tb, 1.0);
    out[8] = Blossom(p, tb, 1.0, 1.0);
    out[9] = p[3];
    return out;
}

// Least-squares cubic through the points with fixed ends, alternating a linear solve for P1 and
// P2 with a Newton pass on the parameters until the summed distance stops improving.
// 1: within tolerance; -1: fitted but not within it; 0: fewer than four points, or the points
// all coincide (no chord to parameterise by), and then the curve is left untouched. No NaN is
// ever stored: a pass whose solve or distances are not finite ends the fit.
int KRFitBezier(KRBezier2Dbl* curve, int count, const KRVector2Dbl* points, const double* params, double tolerance)
{
    if (!curve || !points || count < 4)
        return 0;
    KRArray<double> chord;
    if (!chord.SetSize(count))
        return 0;
    double total = 0.0;
    chord[0] = 0.0;
    for (int i = 1; i < count; i++) {
        const double segment = Length({points[i].x - points[i - 1].x, points[i].y - points[i - 1].y});
        total += segment < kEpsilon ? 0.0 : segment;
        chord[i] = total;
    }
    if (total == 0.0)
        return 0;
    double* t = chord.GetData();
    if (params) {
        for (int i = 0; i < count; i++)
            t[i] = params[i];
    } else {
        for (int i = 1; i < count - 1; i++)
            t[i] /= total;
        t[count - 1] = 1.0;
    }

    KRVector2Dbl c[4] = {points[0], curve->p[1], curve->p[2], points[count - 1]};
    curve->p[0] = c[0];
    curve->p[3] = c[3];
    double error = 0.0;
    const double tol = (count - 2) * tolerance;
    const int n = count - 2;
    KRMatrix a, r, x, transposed, normal, right;
    for (int pass = 0; pass < kMaxFitPasses; pass++) {
        if (!a.SetSize(n, 2) || !r.SetSize(n, 2))
            break;
        for (int j = 1; j <= n; j++) {
            const double tj = t[j];
            const double mt = 1.0 - tj;
            a.At(j - 1, 0) = 3.0 * tj * mt * mt;
            a.At(j - 1, 1) = 3.0 * tj * tj * mt;
            const double w0 = mt * mt * mt;
            const double w3 = tj * tj * tj;
            r.At(j - 1, 0) = points[j].x - w0 * c[0].x - w3 * c[3].x;
            r.At(j - 1, 1) = points[j].y - w0 * c[0].y - w3 * c[3].y;
        }
        if (!SolveLeastSquares(&x, a, r, &transposed, &normal, &right))
            break;
        c[1] = {x.At(0, 0), x.At(0, 1)};
        c[2] = {x.At(1, 0), x.At(1, 1)};
        if (!AcceptPass(curve, c, count, points, t, pass, &error, tol / 2.0))
            break;
    }
    return tol > error ? 1 : -1;
}

// Keeps the ends and the handle directions, and finds the handle lengths α, β that make the
// curve follow its old shape (eleven samples), by the same solve-then-Newton passes as the fit.
int KRRefitBezier(KRBezier2Dbl* curve, const KRVector2Dbl& handle1, const KRVector2Dbl& handle2, double tolerance)
{
    if (!curve)
        return -1;
    const KRVector2Dbl p0 = curve->p[0];
    const KRVector2Dbl p3 = curve->p[3];
    const KRVector2Dbl d1 = {handle1.x - p0.x, handle1.y - p0.y};
    const KRVector2Dbl d2 = {handle2.x - p3.x, handle2.y - p3.y};
    const double d11 = d1.x * d1.x + d1.y * d1.y;
    const double d22 = d2.x * d2.x + d2.y * d2.y;
    const double d12 = d1.x * d2.x + d1.y * d2.y;
    KRVector2Dbl samples[kRefitSamples];
    double t[kRefitSamples];
    for (int k = 0; k < kRefitSamples; k++) {
        t[k] = k / 10.0;
        samples[k] = BezierPoint(curve->p, t[k]);
    }

    double error = 0.0;
    const int n = kRefitSamples - 2;
    KRMatrix m, r, x, transposed, normal, right;
    for (int pass = 0; pass < kMaxFitPasses; pass++) {
        if (!m.SetSize(n, 2) || !r.SetSize(n, 1))
            break;
        for (int k = 1; k <= n; k++) {
            const double tk = t[k];
            const double mt = 1.0 - tk;
            const double g = 3.0 * mt * mt * tk;
            const double h = 3.0 * mt * tk * tk;
            m.At(k - 1, 0) = g * g * d11 + g * h * d12;
            m.At(k - 1, 1) = h * h * d22 + g * h * d12;
            const double w0 = mt * mt * mt + g;
            const double w3 = tk * tk * tk + h;
            const KRVector2Dbl v = {samples[k].x - w0 * p0.x - w3 * p3.x, samples[k].y - w0 * p0.y - w3 * p3.y};
            r.At(k - 1, 0) = (g * d1.x + h * d2.x) * v.x + (g * d1.y + h * d2.y) * v.y;
        }
        if (!SolveLeastSquares(&x, m, r, &transposed, &normal, &right))
            break;
        const double alpha = x.At(0, 0);
        const double beta = x.At(1, 0);
        const KRVector2Dbl c[4] = {p0, {p0.x + alpha * d1.x, p0.y + alpha * d1.y},
                                   {p3.x + beta * d2.x, p3.y + beta * d2.y}, p3};
        if (!AcceptPass(curve, c, kRefitSamples, samples, t, pass, &error, kRefitSamples * tolerance))
            break;
    }
    return 2.0 * kRefitSamples * tolerance > error ? 1 : -1;
}

// Whether q is a piece of p (in either direction): find where p passes through q's ends, split p
// there and compare the middle piece with q point by point.
bool KRIsSubBezier(const KRVector2Dbl& p0, const KRVector2Dbl& p1, const KRVector2Dbl& p2, const KRVector2Dbl& p3,
                   const KRVector2Dbl& q0, const KRVector2Dbl& q1, const KRVector2Dbl& q2, const KRVector2Dbl& q3,
                   double tolerance)
{
    const KRVector2Dbl p[4] = {p0, p1, p2, p3};
    double ta, tb;
    if (!FindParameter(p, q0, &ta) || !FindParameter(p, q3, &tb))
        return false;
    KRVector2Dbl pieces[10];
    KRSplitBezier(pieces, p0, p1, p2, p3, ta < tb ? ta : tb, ta < tb ? tb : ta);
    const KRVector2Dbl* middle = pieces + 3;
    const KRVector2Dbl q[4] = {q0, q1, q2, q3};
    for (int k = 0; k < 4; k++) {
        const KRVector2Dbl& mk = ta <= tb ? middle[k] : middle[3 - k];
        if (!(std::fabs(mk.x - q[k].x) < tolerance && std::fabs(mk.y - q[k].y) < tolerance))
            return false;
    }
    return true;
}

// Douglas-Peucker that splits at the farthest point but stops when the average distance from
// the chord is within tolerance, so a long gentle wobble is dropped where a single spike is
// kept. The smaller half recurses and the larger one loops, so the depth stays below log2 of the
// point count even when every split falls next to an end (a long freehand trace would otherwise
// recurse once per point). The kept indices are a sorted set, so the order of the halves does
// not change the result. The caller adds first and last itself.
void KRSimplifyPolyline(KRArray<int>* kept, int first, int last, const KRVector2Dbl* points, double tolerance)
{
    if (!kept || !points)
        return;
    for (;;) {
        const int n = last - first + 1;
        if (n <= 2)
            return;
        KRLine2Dbl line;
        line.SetPoints(points[first], points[last], false, kEpsilon);
        double sum = 0.0;
        double farthest = -1.0;
        int split = -1;
        for (int i = first + 1; i < last; i++) {
            const double d = std::fabs(line.a * points[i].x + line.b * points[i].y + line.c);
            sum += d;
            if (d > farthest) {
                farthest = d;
                split = i;
            }
        }
        if (sum <= n * tolerance || split < 0)
            return;
        if (kept->InsertSorted(split) < 0)
            return;
        if (split - first < last - split) {
            KRSimplifyPolyline(kept, first, split, points, tolerance);
            first = split;
        } else {
            KRSimplifyPolyline(kept, split, last, points, tolerance);
            last = split;
        }
    }
}
