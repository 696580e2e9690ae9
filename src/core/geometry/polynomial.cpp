/*
 * Solves a cubic, quadratic or linear equation for each target by folding the target into the
 * constant term and branching on which leading coefficients are effectively zero. Both public
 * overloads end in SolveOne, which keeps no state between targets. The complex helpers serve only
 * its three-root case.
 */
#include "geometry/polynomial.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

constexpr double kEps = 1e-6;
constexpr double kSqrt3 = 1.7320508075689;  // as the cubic formulas have always used it

// std::pow gives NaN for a negative base with a fractional exponent, so the sign is handled apart:
// -8 gives -2.
double RealCbrt(double x) { return x < 0 ? -std::pow(-x, 1.0 / 3.0) : std::pow(x, 1.0 / 3.0); }

RootSet SolveOne(double a, double b, double c, double d, double target) {
  RootSet s;
  if (std::fabs(a) <= kEps && std::fabs(b) <= kEps) {
    // With c negligible too, the result is an empty set, even when d equals the target.
    if (std::fabs(c) > kEps) {
      s.count = 1;
      s.r[0] = (target - d) / c;
    }
    return s;
  }
  if (std::fabs(a) <= kEps) {
    const double k = d - target;
    const double disc = c * c - 4 * b * k;
    // A discriminant just below zero counts as rounding of a double root and is raised to zero.
    if (disc < 0 && std::fabs(disc) >= 1e-8) return s;
    const double root = disc < 0 ? 0.0 : std::sqrt(disc);
    s.count = 2;
    s.r[0] = (root - c) / (2 * b);
    s.r[1] = -(c + root) / (2 * b);
    return s;
  }
  // Cardano on the depressed cubic u^3 + p*u + q = 0, t = u - beta / 3.
  const double beta = b / a, gamma = c / a;
  const double shift = beta / 3;
  const double p = (3 * gamma - beta * beta) / 3;
  const double q = (d - target) / a + (2 * beta * beta - 9 * gamma) * beta / 27;
  const double disc = q * q / 4 + p * p * p / 27;
  if (disc > 0) {
    const double m = -q / 2, root = std::sqrt(disc);
    s.count = 1;
    s.r[0] = RealCbrt(m + root) + RealCbrt(m - root) - shift;
    return s;
  }
  // Here the cube roots are of conjugate numbers, so sum is real and diff imaginary, and
  // multiplying diff by i3 makes it real. For t^3 - 3t + 2 = 0, z is -1, both cube roots are -1,
  // and the roots are -2, 1, 1.
  const Complex z{-q / 2, std::sqrt(-disc)};
  const Complex w1 = ComplexCbrt(z), w2 = ComplexCbrt({z.re, -z.im});
  const Complex sum = ComplexAdd(w1, w2), diff = ComplexSub(w1, w2);
  const Complex half{-0.5, 0}, i3{0, kSqrt3};
  s.count = 3;
  s.r[0] = sum.re - shift;
  s.r[1] = ComplexAdd(ComplexMul(half, sum), ComplexMul(i3, ComplexMul({0.5, 0}, diff))).re - shift;
  s.r[2] = ComplexAdd(ComplexMul(half, sum), ComplexMul(i3, ComplexMul({-0.5, 0}, diff))).re - shift;
  return s;
}

}  // namespace

Complex ComplexAdd(Complex z, Complex w) { return {z.re + w.re, z.im + w.im}; }
Complex ComplexSub(Complex z, Complex w) { return {z.re - w.re, z.im - w.im}; }
Complex ComplexMul(Complex z, Complex w) { return {z.re * w.re - z.im * w.im, z.re * w.im + z.im * w.re}; }

Complex ComplexCbrt(Complex z) {
  if (std::fabs(z.im) <= kEps) return {RealCbrt(z.re), 0};
  // The exponent is 1/6 because the base is the squared modulus.
  const double r = std::pow(z.re * z.re + z.im * z.im, 1.0 / 6.0);
  const double theta = std::atan2(z.im, z.re) / 3;
  return {r * std::cos(theta), r * std::sin(theta)};
}

void SolvePolynomial(double a, double b, double c, double d, std::span<const double> targets,
                     std::span<RootSet> out) {
  // Entries of out beyond the shorter span are left untouched.
  const size_t n = std::min(targets.size(), out.size());
  for (size_t i = 0; i < n; ++i) out[i] = SolveOne(a, b, c, d, targets[i]);
}

RootSet SolvePolynomial(double a, double b, double c, double d, double target) {
  return SolveOne(a, b, c, d, target);
}

}  // namespace orv
