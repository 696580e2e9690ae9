#pragma once
// Real roots of polynomials of degree 3 or less, for several right-hand sides
// at once, and the complex arithmetic behind them.
#include <cstdint>
#include <span>

namespace orv {

struct Complex {
  double re = 0, im = 0;
};

Complex ComplexAdd(Complex z, Complex w);
Complex ComplexSub(Complex z, Complex w);
Complex ComplexMul(Complex z, Complex w);
// The principal cube root; a number within 1e-6 of the real axis gets the
// real cube root of its real part.
Complex ComplexCbrt(Complex z);

// Roots found for one right-hand side. Roots beyond `count` are 0.
struct RootSet {
  uint8_t count = 0;
  double r[3] = {0, 0, 0};
};

// Roots t of a*t^3 + b*t^2 + c*t + d = targets[i], one RootSet per target
// (as many as both spans hold). Leading coefficients within 1e-6 of zero drop
// the degree. Roots come unsorted and unfiltered: a double root of a quadratic
// is reported twice, a cubic reports one or three roots; callers keep those
// they want.
void SolvePolynomial(double a, double b, double c, double d, std::span<const double> targets,
                     std::span<RootSet> out);
RootSet SolvePolynomial(double a, double b, double c, double d, double target);

}  // namespace orv
