// Intersections of lines and cubic Beziers.
//
// Lines against lines are decided from the signed distances of each one's end
// points to the other's line: strictly opposite signs on both sides are a
// crossing, placed by the ratio of the distances (stable even at grazing
// angles); otherwise the segments can only meet at an end point, so the four
// end-point-to-segment distances decide a touch. A line whose ends both lie
// within kOverlapDistance of the other's line runs along it, and the shared
// stretch comes from projecting its ends.
//
// A line against a cubic: the signed distance of the curve from the line is a
// cubic polynomial f(t) whose Bernstein coefficients are the distances of the
// four control points. Its derivative's roots split [0, 1] into pieces on
// which f is monotonic; every sign change is one crossing, found by Newton
// steps kept inside the bracket by bisection. A local extremum (or a curve end)
// within kTouchDistance of the line, with no sign change beside it, is a
// tangential touch. Each root is then kept when it falls within the line's own
// extent, and the line's own ends are checked against the curve (a curve
// passing beside the end of a line). A curve whose four control points all lie
// within kOverlapDistance of the line runs along it.
//
// Two cubics: recursive subdivision of the pair of curves. A pair of pieces is
// dropped as soon as their control boxes, or one piece's control points
// against the other's fat line (the band around its chord that holds the whole
// piece), are apart by more than kTouchDistance. When the tangent directions
// of the two pieces (the directions of their derivative's control vectors,
// taken as lines) do not overlap, the pieces meet at most once -- two meetings
// would give both a tangent parallel to the line through them -- and Newton
// steps on A(s) - B(t) = 0 from the crossing of their chords settle that
// root; a root that Newton finds inside the pair ends the pair. Otherwise
// (and when Newton fails) the larger piece is halved. Pieces that are straight
// to 1e-7 in both shape and parameter lie so close to their chords that the
// chords' nearest points map straight to points on the curves: there Newton
// refines a crossing, or a nearest-approach search a grazing contact, and a
// point is reported when the curves come within kTouchDistance. Near-parallel
// chords at such a leaf, or near-parallel pieces dropped by less than
// kOverlapDistance, may mean the curves run along each other: then the
// stretch between the end points that lie on the other curve is sampled, and
// if it holds, that stretch is the answer. Curves that run side by side a hair
// apart keep many pairs alive; a cap on the pairs visited (far above what such
// pairs need in practice) keeps a pathological input from stalling the caller.
//
// Last, the points are ordered along the first segment, and neighbours between
// which the two segments never part by more than kTouchDistance are one
// contact and are reported once (a tangential touch otherwise gives a cluster
// of nearly equal roots).
#include "geometry/segments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

namespace {

using P = PointXY;
constexpr double kInf = std::numeric_limits<double>::infinity();

P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator*(double s, P a) { return {s * a.x, s * a.y}; }
double Dot(P a, P b) { return a.x * b.x + a.y * b.y; }
double Cross(P a, P b) { return a.x * b.y - a.y * b.x; }
double Norm(P a) { return std::sqrt(a.x * a.x + a.y * a.y); }
double Dist(P a, P b) { return Norm(a - b); }
P Mid(P a, P b) { return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)}; }
P Lerp(P a, P b, double t) { return {std::lerp(a.x, b.x, t), std::lerp(a.y, b.y, t)}; }

// A cubic in Bezier order: start, control 1, control 2, end.
struct Bez {
  P p[4];
};

Bez ToBez(const Segment& s) { return {{s.start, s.c1, s.c2, s.end}}; }

P Eval(const Bez& b, double t) {
  const double u = 1 - t;
  const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
  return {b0 * b.p[0].x + b1 * b.p[1].x + b2 * b.p[2].x + b3 * b.p[3].x,
          b0 * b.p[0].y + b1 * b.p[1].y + b2 * b.p[2].y + b3 * b.p[3].y};
}

P Deriv(const Bez& b, double t) {
  const double u = 1 - t;
  const P h0 = b.p[1] - b.p[0], h1 = b.p[2] - b.p[1], h2 = b.p[3] - b.p[2];
  return 3 * ((u * u) * h0 + (2 * u * t) * h1 + (t * t) * h2);
}

P Deriv2(const Bez& b, double t) {
  const P a = b.p[2] - 2 * b.p[1] + b.p[0], c = b.p[3] - 2 * b.p[2] + b.p[1];
  return 6 * ((1 - t) * a + t * c);
}

void Halve(const Bez& b, Bez& left, Bez& right) {
  const P a = Mid(b.p[0], b.p[1]), m = Mid(b.p[1], b.p[2]), c = Mid(b.p[2], b.p[3]);
  const P d = Mid(a, m), e = Mid(m, c), f = Mid(d, e);
  left = {{b.p[0], a, d, f}};
  right = {{f, e, c, b.p[3]}};
}

// Nearest point of segment [a, b] to p, as its parameter.
double ProjectOnSegment(P p, P a, P b) {
  const P d = b - a;
  const double dd = Dot(d, d);
  if (dd == 0) return 0;
  return std::clamp(Dot(p - a, d) / dd, 0.0, 1.0);
}

double PointSegmentDistance(P p, P a, P b) { return Dist(p, Lerp(a, b, ProjectOnSegment(p, a, b))); }

// Nearest point of the cubic to p, as its parameter: the best of a few samples,
// polished by Newton steps on (B(t) - p) . B'(t) = 0 started at `guess` and at
// the best sample.
double ClosestParam(const Bez& b, P p, double lo = 0, double hi = 1, double guess = -1) {
  double best = lo, bestD = Dist(Eval(b, lo), p);
  constexpr int kSamples = 32;
  for (int i = 1; i <= kSamples; ++i) {
    const double t = lo + (hi - lo) * i / kSamples;
    const double d = Dist(Eval(b, t), p);
    if (d < bestD) {
      best = t;
      bestD = d;
    }
  }
  auto polish = [&](double t) {
    for (int i = 0; i < 12; ++i) {
      const P e = Eval(b, t) - p, d1 = Deriv(b, t), d2 = Deriv2(b, t);
      const double g = Dot(e, d1), h = Dot(d1, d1) + Dot(e, d2);
      if (!(h > 0)) break;
      const double next = std::clamp(t - g / h, lo, hi);
      if (next == t) break;
      t = next;
    }
    const double d = Dist(Eval(b, t), p);
    if (d < bestD) {
      best = t;
      bestD = d;
    }
  };
  if (guess >= lo && guess <= hi) polish(guess);
  polish(best);
  return best;
}

// A segment seen through one interface, for the checks common to all kinds.
struct Shape {
  bool cubic = false;
  Bez b;  // a line keeps its ends in p[0] and p[3]
  P At(double t) const { return cubic ? Eval(b, t) : Lerp(b.p[0], b.p[3], t); }
  // Distance from p to the segment; `guess` is a parameter near the nearest point.
  double DistanceFrom(P p, double guess, double lo, double hi) const {
    if (!cubic) return PointSegmentDistance(p, b.p[0], b.p[3]);
    double t = std::clamp(guess, lo, hi);
    for (int i = 0; i < 6; ++i) {
      const P e = Eval(b, t) - p, d1 = Deriv(b, t), d2 = Deriv2(b, t);
      const double g = Dot(e, d1), h = Dot(d1, d1) + Dot(e, d2);
      if (!(h > 0)) break;
      t = std::clamp(t - g / h, lo, hi);
    }
    return Dist(Eval(b, t), p);
  }
};

Shape ShapeOf(const Segment& s) {
  Shape sh;
  sh.cubic = s.kind == Segment::kCubic;
  sh.b = sh.cubic ? ToBez(s) : Bez{{s.start, s.start, s.end, s.end}};
  return sh;
}

// Plain doubles, so that a whole array of them costs nothing to set up.
struct Hit {
  double x, y;    // the point
  double pa, pb;  // its parameters on a and b
  double gap;     // distance between the two segments' own points
  P Point() const { return {x, y}; }
};

class Hits {
 public:
  static constexpr int kCapacity = 128;
  // Points this close are the same root found from neighbouring pieces.
  static constexpr double kSame = 0.1 * kTouchDistance;
  void Add(P point, double pa, double pb, double gap) {
    for (int i = 0; i < n_; ++i) {
      if (Dist(h_[i].Point(), point) > kSame) continue;
      if (gap < h_[i].gap) h_[i] = {point.x, point.y, pa, pb, gap};
      return;
    }
    if (n_ < kCapacity) h_[n_++] = {point.x, point.y, pa, pb, gap};
  }
  void Clear() { n_ = 0; }
  int size() const { return n_; }
  Hit* begin() { return h_; }
  Hit* end() { return h_ + n_; }
  Hit& operator[](int i) { return h_[i]; }

 private:
  Hit h_[kCapacity];
  int n_ = 0;
};

double ScaleOf(const Shape& a, const Shape& b) {
  double s = 1;
  for (const Shape* sh : {&a, &b})
    for (const P& p : sh->b.p) s = std::max({s, std::fabs(p.x), std::fabs(p.y)});
  return s;
}

struct Context {
  Shape a, b;
  double slop = 0;  // rounding allowance for the coordinates' magnitude
  Hits hits;
  bool overlap = false;
  Hits overlapHits;
};

// --------------------------------------------------------------------------
// Running along each other

// `guest` (a line or cubic) lies along the line `host`: the shared stretch is
// where the guest's projection covers the host. Points are stored as hits with
// pa/pb for the original order (hostIsA tells which is which).
void AlongLine(Context& c, P h0, P h1, const Shape& guest, bool hostIsA) {
  const P hr = h1 - h0;
  const double len = Norm(hr), len2 = Dot(hr, hr);
  auto u = [&](P p) { return Dot(p - h0, hr) / len2; };
  // Range of the guest's projection: a cubic's may turn back, so take its
  // extremes over the curve, not its ends.
  double lo = std::min(u(guest.b.p[0]), u(guest.b.p[3])), hi = std::max(u(guest.b.p[0]), u(guest.b.p[3]));
  double tLo = u(guest.b.p[0]) <= u(guest.b.p[3]) ? 0 : 1, tHi = 1 - tLo;
  if (guest.cubic) {
    for (int i = 1; i < 64; ++i) {
      const double t = i / 64.0, v = u(Eval(guest.b, t));
      if (v < lo) lo = v, tLo = t;
      if (v > hi) hi = v, tHi = t;
    }
  }
  const double slack = (kTouchDistance + c.slop) / len;
  const double from = std::max(lo, 0.0), to = std::min(hi, 1.0);
  if (to < from - slack) return;

  // Guest parameter of the host point at host parameter v.
  auto guestParam = [&](double v) {
    const P p = Lerp(h0, h1, v);
    if (!guest.cubic) return ProjectOnSegment(p, guest.b.p[0], guest.b.p[3]);
    const double guess = hi > lo ? std::lerp(tLo, tHi, (v - lo) / (hi - lo)) : 0.5;
    return ClosestParam(guest.b, p, 0, 1, guess);
  };
  auto store = [&](Hits& into, double v) {
    v = std::clamp(v, 0.0, 1.0);
    const double g = guestParam(v);
    const P hp = Lerp(h0, h1, v), gp = guest.At(g);
    if (hostIsA)
      into.Add(Mid(hp, gp), v, g, Dist(hp, gp));
    else
      into.Add(Mid(hp, gp), g, v, Dist(hp, gp));
  };
  if ((to - from) * len <= kIntersectionTolerance) {
    store(c.hits, 0.5 * (from + to));
    return;
  }
  c.overlap = true;
  c.overlapHits.Clear();
  for (int i = 0; i < kOverlapPoints; ++i)
    store(c.overlapHits, std::lerp(from, to, i / static_cast<double>(kOverlapPoints - 1)));
}

// --------------------------------------------------------------------------
// Line against line

void LineLine(Context& c) {
  const P p0 = c.a.b.p[0], p1 = c.a.b.p[3], q0 = c.b.b.p[0], q1 = c.b.b.p[3];
  const P r = p1 - p0, s = q1 - q0;
  const double lr = Norm(r), ls = Norm(s);
  const double touch = kTouchDistance + c.slop;
  auto touchAt = [&](P p, P a0, P a1, bool pOnA, double pParam) {
    const double t = ProjectOnSegment(p, a0, a1);
    const P q = Lerp(a0, a1, t);
    const double d = Dist(p, q);
    if (d > touch) return;
    if (pOnA)
      c.hits.Add(Mid(p, q), pParam, t, d);
    else
      c.hits.Add(Mid(p, q), t, pParam, d);
  };
  if (lr <= c.slop || ls <= c.slop) {
    if (lr <= c.slop)
      touchAt(p0, q0, q1, true, 0);
    else
      touchAt(q0, p0, p1, false, 0);
    return;
  }
  const double d0 = Cross(r, q0 - p0) / lr, d1 = Cross(r, q1 - p0) / lr;
  const double e0 = Cross(s, p0 - q0) / ls, e1 = Cross(s, p1 - q0) / ls;
  const double along = kOverlapDistance + c.slop;
  if (std::fabs(d0) <= along && std::fabs(d1) <= along) {
    AlongLine(c, p0, p1, c.b, true);
    return;
  }
  if (std::fabs(e0) <= along && std::fabs(e1) <= along) {
    AlongLine(c, q0, q1, c.a, false);
    return;
  }
  if (d0 * d1 < 0 && e0 * e1 < 0) {
    const double u = e0 / (e0 - e1), v = d0 / (d0 - d1);
    const P pa = Lerp(p0, p1, u), pb = Lerp(q0, q1, v);
    c.hits.Add(Mid(pa, pb), u, v, Dist(pa, pb));
    return;
  }
  // No proper crossing: the nearest points of the two include an end point.
  touchAt(p0, q0, q1, true, 0);
  touchAt(p1, q0, q1, true, 1);
  touchAt(q0, p0, p1, false, 0);
  touchAt(q1, p0, p1, false, 1);
}

// --------------------------------------------------------------------------
// Line against cubic

// de Casteljau on the scalar Bernstein coefficients.
double Bern(const double d[4], double t) {
  const double u = 1 - t;
  return u * u * u * d[0] + 3 * u * u * t * d[1] + 3 * u * t * t * d[2] + t * t * t * d[3];
}
double BernDeriv(const double d[4], double t) {
  const double u = 1 - t;
  return 3 * (u * u * (d[1] - d[0]) + 2 * u * t * (d[2] - d[1]) + t * t * (d[3] - d[2]));
}

// Roots of a t^2 + b t + c in (0, 1), ascending.
int QuadraticRootsInside(double a, double b, double c, double out[2]) {
  double r[2];
  int n = 0;
  if (a == 0) {
    if (b != 0) r[n++] = -c / b;
  } else {
    const double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
      if (q == 0) {
        r[n++] = 0;
      } else {
        r[n++] = q / a;
        r[n++] = c / q;
      }
    }
  }
  int k = 0;
  for (int i = 0; i < n; ++i)
    if (r[i] > 0 && r[i] < 1) out[k++] = r[i];
  if (k == 2 && out[0] > out[1]) std::swap(out[0], out[1]);
  if (k == 2 && out[0] == out[1]) k = 1;
  return k;
}

// The root of f in [lo, hi], where f(lo) and f(hi) have strictly opposite
// signs and f is monotonic.
double BracketedRoot(const double d[4], double lo, double hi) {
  double flo = Bern(d, lo);
  double t = 0.5 * (lo + hi);
  for (int i = 0; i < 100 && hi - lo > 0; ++i) {
    const double f = Bern(d, t);
    if (f == 0) return t;
    if ((f < 0) == (flo < 0)) {
      lo = t;
      flo = f;
    } else {
      hi = t;
    }
    const double df = BernDeriv(d, t);
    double next = df != 0 ? t - f / df : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    if (next == t) break;
    t = next;
  }
  return t;
}

void LineCubic(Context& c, bool lineIsA) {
  const Shape& line = lineIsA ? c.a : c.b;
  const Shape& curve = lineIsA ? c.b : c.a;
  const P p0 = line.b.p[0], p1 = line.b.p[3];
  const P r = p1 - p0;
  const double lr = Norm(r);
  const double touch = kTouchDistance + c.slop;
  // Stores curve parameter t (and the line's u) in the caller's order.
  auto add = [&](P point, double t, double u, double gap) {
    if (lineIsA)
      c.hits.Add(point, u, t, gap);
    else
      c.hits.Add(point, t, u, gap);
  };
  if (lr <= c.slop) {  // the line is a point
    const double t = ClosestParam(curve.b, p0);
    const P q = Eval(curve.b, t);
    if (Dist(q, p0) <= touch) add(Mid(q, p0), t, 0, Dist(q, p0));
    return;
  }
  double d[4];
  double far = 0;
  for (int i = 0; i < 4; ++i) {
    d[i] = Cross(r, curve.b.p[i] - p0) / lr;
    far = std::max(far, std::fabs(d[i]));
  }
  if (far <= kOverlapDistance + c.slop) {
    AlongLine(c, p0, p1, curve, lineIsA);
    return;
  }

  // Pieces of [0, 1] on which f is monotonic.
  double breaks[4] = {0, 0, 0, 0};
  int nb = 0;
  breaks[nb++] = 0;
  {
    const double q0 = d[1] - d[0], q1 = d[2] - d[1], q2 = d[3] - d[2];
    double crit[2];
    const int nc = QuadraticRootsInside(q0 - 2 * q1 + q2, 2 * (q1 - q0), q0, crit);
    for (int i = 0; i < nc; ++i) breaks[nb++] = crit[i];
  }
  breaks[nb++] = 1;
  double fb[4];
  for (int i = 0; i < nb; ++i) fb[i] = Bern(d, breaks[i]);

  double roots[16];
  int nr = 0;
  for (int i = 0; i + 1 < nb; ++i) {
    if (fb[i] == 0) roots[nr++] = breaks[i];
    if (fb[i] * fb[i + 1] < 0) roots[nr++] = BracketedRoot(d, breaks[i], breaks[i + 1]);
  }
  if (fb[nb - 1] == 0) roots[nr++] = 1;
  // A break point (an extreme of f, or an end of the curve) within touching
  // distance of the line, where f does not change sign on either side.
  for (int i = 0; i < nb; ++i) {
    if (fb[i] == 0 || std::fabs(fb[i]) > touch) continue;
    const bool crossesBefore = i > 0 && fb[i - 1] * fb[i] <= 0;
    const bool crossesAfter = i + 1 < nb && fb[i] * fb[i + 1] <= 0;
    if (!crossesBefore && !crossesAfter) roots[nr++] = breaks[i];
  }

  const double slack = touch / lr;
  for (int i = 0; i < nr; ++i) {
    const double t = roots[i];
    const P q = Eval(curve.b, t);
    const double u = Dot(q - p0, r) / (lr * lr);
    if (u < -slack || u > 1 + slack) continue;
    const double uc = std::clamp(u, 0.0, 1.0);
    const P l = Lerp(p0, p1, uc);
    add(Mid(q, l), t, uc, Dist(q, l));
  }
  // The line's end points touching the curve where the curve does not reach
  // the line's extension (a curve running beside the line's end).
  double xlo = curve.b.p[0].x, xhi = xlo, ylo = curve.b.p[0].y, yhi = ylo;
  for (const P& p : curve.b.p) {
    xlo = std::min(xlo, p.x), xhi = std::max(xhi, p.x);
    ylo = std::min(ylo, p.y), yhi = std::max(yhi, p.y);
  }
  for (int k = 0; k < 2; ++k) {
    const P e = k == 0 ? p0 : p1;
    if (e.x < xlo - touch || e.x > xhi + touch || e.y < ylo - touch || e.y > yhi + touch) continue;
    const double t = ClosestParam(curve.b, e);
    const P q = Eval(curve.b, t);
    const double gap = Dist(q, e);
    if (gap <= touch) add(Mid(q, e), t, k, gap);
  }
}

// --------------------------------------------------------------------------
// Cubic against cubic

struct Box {
  double xlo, ylo, xhi, yhi;
};

Box BoxOf(const Bez& b) {
  Box r{b.p[0].x, b.p[0].y, b.p[0].x, b.p[0].y};
  for (int i = 1; i < 4; ++i) {
    r.xlo = std::min(r.xlo, b.p[i].x), r.xhi = std::max(r.xhi, b.p[i].x);
    r.ylo = std::min(r.ylo, b.p[i].y), r.yhi = std::max(r.yhi, b.p[i].y);
  }
  return r;
}

// How far the piece strays from its chord traversed at uniform speed: the
// curve lies within 0.75 times this of chord(t) for every t.
double ParamFlatness(const Bez& b) {
  const P e1 = b.p[1] - (1.0 / 3) * (2 * b.p[0] + b.p[3]);
  const P e2 = b.p[2] - (1.0 / 3) * (b.p[0] + 2 * b.p[3]);
  return std::max(Norm(e1), Norm(e2));
}

double BoxGap(const Box& a, const Box& b) {
  return std::max({a.xlo - b.xhi, b.xlo - a.xhi, a.ylo - b.yhi, b.ylo - a.yhi});
}

bool ChordsNearlyParallel(const Bez& a, const Bez& b) {
  const P ra = a.p[3] - a.p[0], rb = b.p[3] - b.p[0];
  const double la = Norm(ra), lb = Norm(rb);
  return la > 0 && lb > 0 && std::fabs(Cross(ra, rb)) <= 1e-2 * la * lb;
}

// The directions of a piece's tangents lie between two unit vectors, lo then
// hi counter-clockwise, less than a half turn apart. False when they spread
// over a half turn (or the piece is a point).
struct Cone {
  P lo, hi;
};

bool TangentCone(const Bez& b, double tiny, Cone& cone) {
  const P h[3] = {b.p[1] - b.p[0], b.p[2] - b.p[1], b.p[3] - b.p[2]};
  P ref = b.p[3] - b.p[0];
  if (Norm(ref) <= tiny) {
    ref = h[0];
    for (const P& v : h)
      if (Norm(v) > Norm(ref)) ref = v;
    if (Norm(ref) <= tiny) return false;
  }
  ref = (1 / Norm(ref)) * ref;
  bool any = false;
  double lo = 0, hi = 0;  // sines of the angles from ref
  for (const P& v : h) {
    const double n = Norm(v);
    if (n <= tiny) continue;
    const P u = (1 / n) * v;
    if (Dot(ref, u) <= 1e-9) return false;  // a quarter turn or more from ref
    const double sine = Cross(ref, u);
    if (!any || sine < lo) lo = sine, cone.lo = u;
    if (!any || sine > hi) hi = sine, cone.hi = u;
    any = true;
  }
  return any;
}

// Whether the line of direction d (unit) is one of the cone's directions.
bool ConeHolds(const Cone& c, P d) {
  constexpr double kMargin = 1e-9;
  auto holds = [&](P e) { return Cross(c.lo, e) >= -kMargin && Cross(e, c.hi) >= -kMargin; };
  return holds(d) || holds(-1 * d);
}

// One piece of a curve being subdivided. What the pair tests need of it is
// worked out on first use: most pieces are dropped on their boxes alone.
class Piece {
 public:
  Piece(const Bez& curve, double from, double to, double tiny)
      : b(curve), t0(from), t1(to), box(BoxOf(curve)), tiny_(tiny) {}

  Bez b;
  double t0, t1;
  Box box;

  double Flatness() const {
    if (flatness_ < 0) flatness_ = ParamFlatness(b);
    return flatness_;
  }
  // Tangent directions within less than a half turn, and their cone.
  bool HasCone() const {
    if (coneState_ == 0) coneState_ = TangentCone(b, tiny_, cone_) ? 1 : 2;
    return coneState_ == 1;
  }
  const Cone& TheCone() const { return cone_; }
  // How far the control points of `other` lie outside this piece's fat line
  // (the band along its chord that holds it); positive when they miss it.
  double FatLineGap(const Piece& other) const {
    if (bandState_ == 0) MakeBand();
    if (bandState_ == 2) return -kInf;
    double olo = kInf, ohi = -kInf;
    for (const P& q : other.b.p) {
      const double d = Dot(q - b.p[0], normal_);
      olo = std::min(olo, d), ohi = std::max(ohi, d);
    }
    return std::max(olo - hi_, lo_ - ohi);
  }

 private:
  void MakeBand() const {
    P dir = b.p[3] - b.p[0];
    if (Norm(dir) == 0) dir = b.p[2] - b.p[1];
    const double len = Norm(dir);
    bandState_ = 2;
    if (len == 0) return;
    bandState_ = 1;
    normal_ = (1 / len) * P{-dir.y, dir.x};
    lo_ = hi_ = 0;
    for (const P& q : b.p) {
      const double d = Dot(q - b.p[0], normal_);
      lo_ = std::min(lo_, d), hi_ = std::max(hi_, d);
    }
  }

  double tiny_;
  mutable double flatness_ = -1;
  mutable int coneState_ = 0;  // 0 not yet known, 1 has a cone, 2 none
  mutable Cone cone_;
  mutable int bandState_ = 0;  // likewise for the fat line
  mutable P normal_;
  mutable double lo_ = 0, hi_ = 0;
};

// True when no tangent direction of one piece is parallel to one of the
// other's: two arcs of directions (taken as lines) meet exactly when one holds
// an end of the other.
bool ConesDisjoint(const Piece& a, const Piece& b) {
  if (!a.HasCone() || !b.HasCone()) return false;
  const Cone& ca = a.TheCone();
  const Cone& cb = b.TheCone();
  return !ConeHolds(ca, cb.lo) && !ConeHolds(ca, cb.hi) && !ConeHolds(cb, ca.lo) && !ConeHolds(cb, ca.hi);
}

// The parameters (u on [a0, a1], v on [b0, b1]) of the nearest points of two
// line segments, and their distance.
double SegmentsNearest(P a0, P a1, P b0, P b1, double& u, double& v) {
  const P r = a1 - a0, s = b1 - b0;
  const double lr = Norm(r), ls = Norm(s);
  if (lr > 0 && ls > 0) {
    const double d0 = Cross(r, b0 - a0), d1 = Cross(r, b1 - a0);
    const double e0 = Cross(s, a0 - b0), e1 = Cross(s, a1 - b0);
    if (d0 * d1 < 0 && e0 * e1 < 0) {
      u = e0 / (e0 - e1);
      v = d0 / (d0 - d1);
      return Dist(Lerp(a0, a1, u), Lerp(b0, b1, v));
    }
  }
  double best = kInf;
  auto consider = [&](double uu, double vv) {
    const double dd = Dist(Lerp(a0, a1, uu), Lerp(b0, b1, vv));
    if (dd < best) best = dd, u = uu, v = vv;
  };
  consider(0, ProjectOnSegment(a0, b0, b1));
  consider(1, ProjectOnSegment(a1, b0, b1));
  consider(ProjectOnSegment(b0, a0, a1), 0);
  consider(ProjectOnSegment(b1, a0, a1), 1);
  return best;
}

class CubicPair {
 public:
  explicit CubicPair(Context& c) : c_(c), A_(c.a.b), B_(c.b.b) {
    conv_ = std::max(1e-9, c.slop);
    tiny_ = 1e-2 * c.slop;  // a control leg this short has no direction to trust
  }

  void Run() { Recurse(Piece(A_, 0, 1, tiny_), Piece(B_, 0, 1, tiny_), 0); }

 private:
  static constexpr double kFlat = 1e-7;  // world units
  static constexpr int kMaxDepth = 120;
  static constexpr int kMaxVisits = 200000;

  double Touch() const { return kTouchDistance + c_.slop; }

  void Recurse(const Piece& a, const Piece& b, int depth) {
    if (c_.overlap || ++visits_ > kMaxVisits) return;
    double apart = BoxGap(a.box, b.box);
    if (apart <= Touch()) apart = std::max(a.FatLineGap(b), b.FatLineGap(a));
    if (apart > Touch()) {
      // Parallel pieces that miss each other by a whisker may belong to two
      // curves running along each other.
      if (apart <= kOverlapDistance + c_.slop && ChordsNearlyParallel(a.b, b.b)) MaybeOverlap();
      return;
    }

    if (ConesDisjoint(a, b) && NewtonInPair(a, b)) return;

    const double fa = a.Flatness(), fb = b.Flatness();
    if ((fa <= kFlat && fb <= kFlat) || depth >= kMaxDepth) {
      Leaf(a, b, fa, fb);
      return;
    }
    const double sa = std::max(a.box.xhi - a.box.xlo, a.box.yhi - a.box.ylo);
    const double sb = std::max(b.box.xhi - b.box.xlo, b.box.yhi - b.box.ylo);
    const bool splitA = fb <= kFlat || (fa > kFlat && sa >= sb);
    const Piece& whole = splitA ? a : b;
    Bez lb, rb;
    Halve(whole.b, lb, rb);
    const double m = 0.5 * (whole.t0 + whole.t1);
    const Piece l(lb, whole.t0, m, tiny_), r(rb, m, whole.t1, tiny_);
    if (splitA) {
      Recurse(l, b, depth + 1);
      Recurse(r, b, depth + 1);
    } else {
      Recurse(a, l, depth + 1);
      Recurse(a, r, depth + 1);
    }
  }

  // Start of a search: where the pieces' chords cross, else their middles.
  void ChordStart(const Piece& a, const Piece& b, double& s, double& t) const {
    double u = 0.5, v = 0.5;
    SegmentsNearest(a.b.p[0], a.b.p[3], b.b.p[0], b.b.p[3], u, v);
    s = std::lerp(a.t0, a.t1, u);
    t = std::lerp(b.t0, b.t1, v);
  }

  // Newton steps on A(s) - B(t) = 0, kept within [sLo, sHi] x [tLo, tHi]. The
  // steps go on until they stop moving, not merely until |A - B| is small:
  // at a grazing angle a small residual still leaves the root far off, and
  // the pieces around one root must all land on the same point.
  bool Newton(double& s, double& t, double sLo, double sHi, double tLo, double tHi, int iterations) const {
    for (int i = 0; i < iterations; ++i) {
      const P f = Eval(A_, s) - Eval(B_, t);
      if (f.x == 0 && f.y == 0) return true;
      const P da = Deriv(A_, s), db = Deriv(B_, t);
      const double det = db.x * da.y - da.x * db.y;
      if (!(std::fabs(det) > 1e-14 * Norm(da) * Norm(db))) break;
      const double ns = std::clamp(s + (f.x * db.y - db.x * f.y) / det, sLo, sHi);
      const double nt = std::clamp(t + (f.x * da.y - da.x * f.y) / det, tLo, tHi);
      const bool settled = std::fabs(ns - s) <= 1e-15 && std::fabs(nt - t) <= 1e-15;
      s = ns;
      t = nt;
      if (settled) break;
    }
    const P f = Eval(A_, s) - Eval(B_, t);
    return std::fabs(f.x) <= conv_ && std::fabs(f.y) <= conv_;
  }

  void Record(double s, double t) {
    const P pa = Eval(A_, s), pb = Eval(B_, t);
    c_.hits.Add(Mid(pa, pb), s, t, Dist(pa, pb));
  }

  // The pieces meet at most once: settle it by Newton if it lands inside.
  bool NewtonInPair(const Piece& a, const Piece& b) {
    double s, t;
    ChordStart(a, b, s, t);
    const double wa = a.t1 - a.t0, wb = b.t1 - b.t0;
    if (!Newton(s, t, std::max(0.0, a.t0 - wa), std::min(1.0, a.t1 + wa), std::max(0.0, b.t0 - wb),
                std::min(1.0, b.t1 + wb), 16))
      return false;
    if (s < a.t0 || s > a.t1 || t < b.t0 || t > b.t1) return false;
    Record(s, t);
    return true;
  }

  // Nearest approach of the two curves from (s, t), within the given ranges:
  // Newton steps on the gradient of |A(s) - B(t)|^2 / 2. False when the
  // search runs into a limit of the ranges other than an end of a curve: the
  // curves come closer outside this pair, and that is found there.
  bool NearestApproach(double& s, double& t, double sLo, double sHi, double tLo, double tHi) const {
    for (int i = 0; i < 30; ++i) {
      const P f = Eval(A_, s) - Eval(B_, t);
      const P da = Deriv(A_, s), db = Deriv(B_, t);
      const P dda = Deriv2(A_, s), ddb = Deriv2(B_, t);
      const double gs = Dot(f, da), gt = -Dot(f, db);
      const double hss = Dot(da, da) + Dot(f, dda), htt = Dot(db, db) - Dot(f, ddb), hst = -Dot(da, db);
      const double det = hss * htt - hst * hst;
      if (!(det > 0) || !(hss > 0)) break;
      const double ns = std::clamp(s - (htt * gs - hst * gt) / det, sLo, sHi);
      const double nt = std::clamp(t - (hss * gt - hst * gs) / det, tLo, tHi);
      const bool settled = std::fabs(ns - s) <= 1e-15 && std::fabs(nt - t) <= 1e-15;
      s = ns;
      t = nt;
      if (settled) break;
    }
    auto inside = [](double v, double lo, double hi) { return (v > lo || lo == 0) && (v < hi || hi == 1); };
    return inside(s, sLo, sHi) && inside(t, tLo, tHi);
  }

  void Leaf(const Piece& a, const Piece& b, double fa, double fb) {
    double u = 0.5, v = 0.5;
    const double chordGap = SegmentsNearest(a.b.p[0], a.b.p[3], b.b.p[0], b.b.p[3], u, v);
    if (chordGap > Touch() + 0.75 * (fa + fb)) return;
    if (ChordsNearlyParallel(a.b, b.b) && MaybeOverlap()) return;
    const double s0 = std::lerp(a.t0, a.t1, u), t0 = std::lerp(b.t0, b.t1, v);
    const double wa = a.t1 - a.t0, wb = b.t1 - b.t0;
    const double sLo = std::max(0.0, a.t0 - wa), sHi = std::min(1.0, a.t1 + wa);
    const double tLo = std::max(0.0, b.t0 - wb), tHi = std::min(1.0, b.t1 + wb);
    double s = s0, t = t0;
    if (Newton(s, t, sLo, sHi, tLo, tHi, 40)) {
      Record(s, t);
      return;
    }
    // A grazing contact: the nearest approach, if the curves come close enough.
    s = s0, t = t0;
    if (NearestApproach(s, t, sLo, sHi, tLo, tHi) && Dist(Eval(A_, s), Eval(B_, t)) <= Touch()) Record(s, t);
  }

  // The check looks at the whole curves, so it is made at most once.
  bool MaybeOverlap() {
    if (overlapChecked_) return false;
    overlapChecked_ = true;
    return CheckOverlap();
  }

  // Whether the curves run along each other between end points of either that
  // lie on the other; if so the shared stretch replaces every other point.
  bool CheckOverlap() {
    struct End {
      double s, t;
    };
    End ends[4];
    int n = 0;
    const double near = kOverlapDistance + c_.slop;
    for (int k = 0; k < 2; ++k) {
      const double s = k, t = ClosestParam(B_, A_.p[3 * k]);
      if (Dist(Eval(B_, t), A_.p[3 * k]) <= near) ends[n++] = {s, t};
      const double t2 = k, s2 = ClosestParam(A_, B_.p[3 * k]);
      if (Dist(Eval(A_, s2), B_.p[3 * k]) <= near) ends[n++] = {s2, t2};
    }
    if (n < 2) return false;
    End lo = ends[0], hi = ends[0];
    for (int i = 1; i < n; ++i) {
      if (ends[i].s < lo.s) lo = ends[i];
      if (ends[i].s > hi.s) hi = ends[i];
    }
    if (Dist(Eval(A_, lo.s), Eval(A_, hi.s)) <= kIntersectionTolerance) return false;
    const double tMin = std::min(lo.t, hi.t), tMax = std::max(lo.t, hi.t);
    auto partner = [&](double k, double& s, double& t) {
      s = std::lerp(lo.s, hi.s, k);
      const P p = Eval(A_, s);
      t = ClosestParam(B_, p, tMin, tMax, std::lerp(lo.t, hi.t, k));
      return Dist(Eval(B_, t), p);
    };
    constexpr int kChecks = 16;
    for (int i = 1; i < kChecks; ++i) {
      double s, t;
      if (partner(static_cast<double>(i) / kChecks, s, t) > near) return false;
    }
    c_.overlap = true;
    c_.overlapHits.Clear();
    for (int i = 0; i < kOverlapPoints; ++i) {
      double s, t;
      partner(static_cast<double>(i) / (kOverlapPoints - 1), s, t);
      if (i == 0) t = lo.t;
      if (i == kOverlapPoints - 1) t = hi.t;
      const P pa = Eval(A_, s), pb = Eval(B_, t);
      c_.overlapHits.Add(Mid(pa, pb), s, t, Dist(pa, pb));
    }
    return true;
  }

  Context& c_;
  const Bez& A_;
  const Bez& B_;
  double conv_ = 1e-9;
  double tiny_ = 0;
  int visits_ = 0;
  bool overlapChecked_ = false;
};

bool IsPoint(const Bez& b, double tiny) {
  const Box x = BoxOf(b);
  return x.xhi - x.xlo <= tiny && x.yhi - x.ylo <= tiny;
}

// --------------------------------------------------------------------------
// Merging and output

// True when the two segments stay within touching distance of each other
// between the two hits: then they are one contact.
bool SameContact(const Context& c, const Hit& h1, const Hit& h2) {
  if (Dist(h1.Point(), h2.Point()) <= c.slop) return true;
  for (double k : {0.25, 0.5, 0.75}) {
    const P p = c.a.At(std::lerp(h1.pa, h2.pa, k));
    const double lo = std::min(h1.pb, h2.pb), hi = std::max(h1.pb, h2.pb);
    if (c.b.DistanceFrom(p, std::lerp(h1.pb, h2.pb, k), lo, hi) > kTouchDistance + c.slop) return false;
  }
  return true;
}

int Finish(Context& c, IntersectionResult& result) {
  Hits& hits = c.overlap ? c.overlapHits : c.hits;
  std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.pa < y.pa; });
  int kept = 0;
  if (c.overlap) {
    kept = hits.size();
  } else {
    for (int i = 0; i < hits.size(); ++i) {
      if (kept > 0 && SameContact(c, hits[kept - 1], hits[i])) {
        if (hits[i].gap < hits[kept - 1].gap) hits[kept - 1] = hits[i];
        continue;
      }
      hits[kept++] = hits[i];
    }
  }
  kept = std::min(kept, kMaxIntersections);
  result.count = static_cast<int16_t>(kept);
  for (int i = 0; i < kMaxIntersections; ++i) {
    result.points[i] = i < kept ? hits[i].Point() : P{};
    result.param1[i] = 0;
    result.param2[i] = 0;
    if (i >= kept) continue;
    if (c.a.cubic) {
      result.param1[i] = hits[i].pa;
      if (c.b.cubic) result.param2[i] = hits[i].pb;
    } else if (c.b.cubic) {
      result.param1[i] = hits[i].pb;
    }
  }
  return kept;
}

}  // namespace

int IntersectSegments(IntersectionResult& result, const Segment& a, const Segment& b) {
  Context c;
  c.a = ShapeOf(a);
  c.b = ShapeOf(b);
  c.slop = 1e-13 * ScaleOf(c.a, c.b);
  bool finite = true;
  for (const Shape* sh : {&c.a, &c.b})
    for (const P& p : sh->b.p) finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
  if (!finite) return Finish(c, result);

  // A cubic whose points all coincide is a point; treat it as a line of no length.
  if (c.a.cubic && IsPoint(c.a.b, c.slop)) c.a.cubic = false;
  if (c.b.cubic && IsPoint(c.b.b, c.slop)) c.b.cubic = false;
  if (!c.a.cubic) c.a.b = {{c.a.b.p[0], c.a.b.p[0], c.a.b.p[3], c.a.b.p[3]}};
  if (!c.b.cubic) c.b.b = {{c.b.b.p[0], c.b.b.p[0], c.b.b.p[3], c.b.b.p[3]}};

  if (!c.a.cubic && !c.b.cubic) {
    LineLine(c);
  } else if (!c.a.cubic || !c.b.cubic) {
    LineCubic(c, !c.a.cubic);
  } else {
    CubicPair(c).Run();
  }
  // Parameters are reported for the kinds as given, so a degenerate cubic
  // still carries its (constant) parameter slot.
  c.a.cubic = a.kind == Segment::kCubic;
  c.b.cubic = b.kind == Segment::kCubic;
  return Finish(c, result);
}

void SubCurve(Segment& out, const Segment& curve, double t0, double t1) {
  const Bez b = ToBez(curve);
  // Blossom f(u, v, w): de Casteljau with a different parameter at each level.
  auto blossom = [&](double u, double v, double w) {
    const P q0 = Lerp(b.p[0], b.p[1], u), q1 = Lerp(b.p[1], b.p[2], u), q2 = Lerp(b.p[2], b.p[3], u);
    const P r0 = Lerp(q0, q1, v), r1 = Lerp(q1, q2, v);
    return Lerp(r0, r1, w);
  };
  Segment s;
  s.kind = Segment::kCubic;
  s.start = blossom(t0, t0, t0);
  s.c1 = blossom(t0, t0, t1);
  s.c2 = blossom(t0, t1, t1);
  s.end = blossom(t1, t1, t1);
  out = s;
}

void CurvePoint(PointXY& out, const Segment& curve, double t) { out = Eval(ToBez(curve), t); }

}  // namespace orv
