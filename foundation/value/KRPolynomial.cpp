#include "foundation/value/KRPolynomial.h"

#include <cmath>
#include <new>

namespace {

constexpr double kEpsilon = 1e-6;
constexpr int kNewtonSteps = 20;
constexpr double kThird = 0.333333333333333;
constexpr double kTwoPiOverThree = 2.0943951023931953;
constexpr double kFourPiOverThree = 4.1887902047863905;

// Real cube root that keeps the sign.
inline double CubeRoot(double x)
{
    return x >= 0.0 ? std::pow(x, kThird) : -std::pow(-x, kThird);
}

// Inserts root in ascending order unless one within 1e-6 is already there.
void AddRoot(double* roots, int* count, double root)
{
    for (int i = 0; i < *count; i++) {
        if (std::fabs(roots[i] - root) < kEpsilon)
            return;
    }
    int i = *count;
    while (i > 0 && roots[i - 1] > root) {
        roots[i] = roots[i - 1];
        i--;
    }
    roots[i] = root;
    (*count)++;
}

} // namespace

// A failed allocation leaves no coefficients and counts as degree -1, so nothing reads them.
KRPolynomial::KRPolynomial(int degree)
{
    if (degree < 0)
        return;
    coefficients = new (std::nothrow) double[static_cast<size_t>(degree) + 1]();
    if (coefficients)
        this->degree = degree;
}

KRPolynomial::~KRPolynomial()
{
    delete[] coefficients;
}

double KRPolynomial::Evaluate(double x) const
{
    if (degree < 0 || !coefficients)
        return 0.0;
    double sum = coefficients[degree];
    for (int i = degree - 1; i >= 0; i--)
        sum = sum * x + coefficients[i];
    return sum;
}

// At most 20 steps; a zero derivative ends the search where it stands rather than dividing by 0.
double KRPolynomial::SolveNewton(double x0, double tolerance) const
{
    if (degree <= 0 || !coefficients)
        return x0;
    KRPolynomial derivative(degree - 1);
    if (!derivative.coefficients)
        return x0;
    for (int i = 1; i <= degree; i++)
        derivative.coefficients[i - 1] = i * coefficients[i];
    double x = x0;
    for (int step = 1;; step++) {
        const double slope = derivative.Evaluate(x);
        if (slope == 0.0)
            return x;
        const double next = x - Evaluate(x) / slope;
        if (std::fabs(next - x) < tolerance || step >= kNewtonSteps)
            return next;
        x = next;
    }
}

// Cardano's formula in its trigonometric form for three real roots. Each of the three
// candidates is kept only when its imaginary part vanishes; near-equal roots count once.
int KRSolveCubic(double roots[3], double a, double b, double c, double d)
{
    if (!roots || std::fabs(a) < kEpsilon)
        return 0;
    const double bn = b / a;
    const double cn = c / a;
    const double e = (cn - bn * bn / 3.0) / 3.0;
    const double q = (2.0 * bn * bn * bn / 27.0 - cn * bn / 3.0 + d / a) / 2.0;
    double f = e * e * e + q * q;
    double u, v, alpha, beta;
    if (f > -kEpsilon) {
        if (f < kEpsilon)
            f = 0.0;
        const double s = std::sqrt(f);
        u = -q + s;
        v = -q - s;
        alpha = beta = 0.0;
    } else {
        const double r = std::sqrt(q * q - f);
        const double phi = std::acos(-q / r);
        u = v = r;
        alpha = phi;
        beta = -phi;
    }
    const double cu = CubeRoot(u);
    const double cv = CubeRoot(v);
    const double offsetsU[3] = {0.0, kTwoPiOverThree, kFourPiOverThree};
    const double offsetsV[3] = {0.0, kFourPiOverThree, kTwoPiOverThree};
    int count = 0;
    for (int k = 0; k < 3; k++) {
        const double au = alpha / 3.0 + offsetsU[k];
        const double av = beta / 3.0 + offsetsV[k];
        const double imaginary = std::sin(au) * cu + std::sin(av) * cv;
        if (std::fabs(imaginary) < kEpsilon)
            AddRoot(roots, &count, std::cos(au) * cu + std::cos(av) * cv - bn / 3.0);
    }
    return count;
}
