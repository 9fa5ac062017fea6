#pragma once

#include <cstdint>

// A polynomial of one variable with degree + 1 coefficients, the constant term first; owns them.
class KRPolynomial {
public:
    explicit KRPolynomial(int degree);
    KRPolynomial(const KRPolynomial&) = delete;
    KRPolynomial& operator=(const KRPolynomial&) = delete;
    virtual ~KRPolynomial();

    double Evaluate(double x) const;
    double SolveNewton(double x0, double tolerance) const;

    int32_t degree = -1;
    double* coefficients = nullptr; // null for a negative degree or when memory failed
};

// Distinct real roots of a t³ + b t² + c t + d, ascending; 0 when a is negligible.
int KRSolveCubic(double roots[3], double a, double b, double c, double d);
