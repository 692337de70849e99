// The clearing's setup: the legs of the chain, the join kind at each corner and whether a leg gives way, the legs'
// bands, each corner's join and fill, and the stretches of the whole offset in chain order with an open chain's caps.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "bspline/conics.h"
#include "bspline/distance.h"
#include "bspline/core/test_support.h"
#include "bspline/intersect.h"
#include "bspline/knots.h"
#include "bspline/measure.h"
#include "bspline/numerics.h"
#include "bspline/knots/knots_internal.h"
#include "bspline/offset.h"
#include "bspline/offset/clearance/clearance_internal.h"
#include "bspline/offset/offset_internal.h"

// The records a chain's first split made, released with the chain.
struct bsoffset::SplitLegs {
  std::vector<clearance::Leg> legs;  // by component, the records owned here
  std::vector<char> made;            // whether a component's legs are among them
  std::vector<std::shared_ptr<void>> heads;  // the blocks of the legs' records (LegHeads)
  SplitLegs() = default;
  SplitLegs(const SplitLegs &) = delete;
  SplitLegs &operator=(const SplitLegs &) = delete;
  ~SplitLegs() {
    for (clearance::Leg &l : legs) clearance::release(l.own_cv), clearance::release(l.own_off);
  }
};

std::shared_ptr<bsoffset::SplitLegs> bsoffset::new_split_legs() { return std::make_shared<SplitLegs>(); }

VOQbsp_curve *bsoffset::clearance::ArcRecords::next() {
  if (chunks_.empty() || chunks_.back().used == chunks_.back().room) {
    // Blocks twice as large as the last, up to a limit: a short chain takes a small one.
    const std::size_t room = chunks_.empty() ? 16 : std::min<std::size_t>(2 * chunks_.back().room, 4096);
    Chunk c;
    c.heads.reset(new (std::nothrow) VOQbsp_curve[room]);
    c.numbers.reset(new (std::nothrow) double[12 * room]);
    if (!c.heads || !c.numbers) return nullptr;
    c.room = room;
    chunks_.push_back(std::move(c));
  }
  Chunk &c = chunks_.back();
  VOQbsp_curve *cv = &c.heads[c.used];
  double *at = c.numbers.get() + 12 * c.used++;
  *cv = VOQbsp_curve{};
  cv->poles = at, cv->weights = at + 9, cv->knots = knots_;
  return cv;
}

void bsoffset::clearance::ArcRecords::give_back(const VOQbsp_curve *cv) {
  if (!chunks_.empty() && chunks_.back().used > 0 && cv == &chunks_.back().heads[chunks_.back().used - 1])
    --chunks_.back().used;
}

namespace bsoffset::clearance {

namespace {

// A line of one segment in polynomial form: its offset and its meetings with others are found in closed form.
bool plain_segment(const VOQbsp_curve *cv) {
  return cv && cv->order == 2 && cv->num_poles == 2 && !cv->rational;
}

// The records of a polyline's legs, one block for all: each leg p q of a polynomial polyline is a 2-pole line
// whose poles are the component's own two (as segment(p, q) would copy them) over the knots 0 0 1 1, so that a
// long polyline holds a record's header a leg rather than a record of its own.
struct LegHeads {
  std::unique_ptr<VOQbsp_curve[]> heads, offs;
  std::unique_ptr<double[]> off_poles;
  double knots[4] = {0, 0, 1, 1};
  int used = 0, room = 0, offs_used = 0;
  // The offset of leg as line_offset makes it, its record here; NULL where line_offset would not make it.
  VOQbsp_curve *next_offset(const VOQbsp_curve *leg, double dist, const double normal[3], int side) {
    if (offs_used >= room) return nullptr;
    double *q = off_poles.get() + 6 * offs_used;
    if (!line_offset_poles(leg, dist, normal, side, q)) return nullptr;
    VOQbsp_curve *o = &offs[offs_used++];
    o->order = 2, o->num_poles = 2, o->num_knots = 4, o->rational = BSFALSE, o->weights = nullptr, o->periodic = 0;
    o->non_uniform = leg->non_uniform, o->planar = leg->planar, o->phy_closed = 0;
    o->num_boundaries = 0, o->bdrys = nullptr;
    o->knots = leg->knots[0] == 0 && leg->knots[1] == 0 && leg->knots[2] == 1 && leg->knots[3] == 1 ? knots : nullptr;
    o->poles = q;
    if (!o->knots) --offs_used;  // knots of its own: line_offset's record
    return o->knots ? o : nullptr;
  }
  // The next leg's record, over the poles i and i + 1 of cv; NULL where there is no room or cv is rational.
  VOQbsp_curve *next(const VOQbsp_curve *cv, int i) {
    if (used >= room || cv->rational || cv->order != 2) return nullptr;
    VOQbsp_curve *c = &heads[used++];
    c->order = 2, c->num_poles = 2, c->num_knots = 4, c->rational = BSFALSE, c->periodic = 0, c->non_uniform = 0;
    c->planar = BSTRUE, c->phy_closed = BSFALSE, c->num_boundaries = 0, c->bdrys = nullptr, c->weights = nullptr;
    c->knots = knots, c->poles = cv->poles + 3 * i;
    return c;
  }
};

constexpr int kParallelTol = 4;  // tolerance entry: an offset's end tangent parallel to its leg's, as the joins take it

// Whether every corner of the fill's outline lies within r of p: then all of it does.
bool within_of(const Fill &f, const double p[3], double r) {
  for (std::size_t i = 0; i + 1 < f.xy.size(); i += 2)
    if (!(std::hypot(f.xy[i] - p[0], f.xy[i + 1] - p[1]) <= r)) return false;
  return true;
}

// Points of cv appended to fill: all of it (from NULL), or from the foot of `from` to its end (at_end), or from
// its start to the foot of `from`; what lies beyond the foot at the other side is not the join's.
bool trace(const VOQbsp_curve *cv, const double *from, bool at_end, Fill *fill, int *rc) {
  double a = start_of(cv), b = end_of(cv);
  if (from) {
    OwnedCurve flat;
    if (!(flat.cv = flat_copy(cv, rc))) return false;
    const double q[3] = {from[0], from[1], 0.0};
    double u = 0, foot[3], dist = 0;
    BSmdstptcv(flat.cv, q, &u, foot, &dist, rc);
    if (*rc != 0) return false;
    (at_end ? a : b) = u;
  }
  const int spans = std::max(1, cv->num_poles - cv->order + 1), n = cv->order == 2 ? spans : 16 * spans;
  for (int k = 0; k <= n; ++k) {
    double p[3];
    BScveval_n(cv, a + (b - a) * k / n, 0, p, rc);
    if (*rc != 0) return false;
    fill->add(p);
  }
  return true;
}

// A leg's offset as the test of its room sees it: a segment, a circular arc or any other curve, with positions
// along it from 0 at its start to 1 at its end.
struct Track : Piece {
  // The offset by d of a leg: an arc where the clearing's one arc test finds it one, to the margin its cuts graze
  // by at the offset's own extent, as the leg's band takes the leg.
  bool make(const VOQbsp_curve *curve, double d, int *rc) {
    if (!take_ends(curve, rc)) return false;
    if (cv->order == 2 && cv->num_poles == 2) {
      kind = kLines;
      return true;
    }
    kind = kCurve;
    if (!cv->rational || cv->order != 3) return true;
    double lo[2], hi[2], extent = d;
    pole_box(cv, lo, hi);
    for (int k = 0; k < 2; ++k) extent = std::max({extent, d + std::fabs(lo[k]), d + std::fabs(hi[k])});
    bool found = false;
    return take_arc_curve(2e-14 * extent, &found, rc);
  }

  // The position of a point of the circle along the arc (outside [0, 1] off it, the nearer way round).
  double on_circle(const double p[2]) const {
    const double a = angle(p), f = a / std::fabs(sweep);
    return f > 1 && a - std::fabs(sweep) > 2 * M_PI - a ? (a - 2 * M_PI) / std::fabs(sweep) : f;
  }
  // The points where the line through p with direction d (p + t d) meets the circle: their count, and t.
  int line_meets(const double p[2], const double d[2], double t[2]) const {
    const double fx = p[0] - c[0], fy = p[1] - c[1], A = d[0] * d[0] + d[1] * d[1];
    const double B = 2 * (fx * d[0] + fy * d[1]), C = fx * fx + fy * fy - r * r, D = B * B - 4 * A * C;
    if (!(A > 0) || D < 0) return 0;
    const double q = std::sqrt(D);
    t[0] = (-B - q) / (2 * A), t[1] = (-B + q) / (2 * A);
    return 2;
  }
};

// Where two legs' offsets cross at a corner that turns towards the offset side, the one latest on the first: the
// positions along each and the point; false when they do not cross.
bool corner_crossing(const Track &a, const Track &b, double *fa, double *fb, double pt[2], int *rc) {
  const double tol = BStoltab[bstol::dist_tol];
  std::vector<std::array<double, 4>> found;  // position on a, on b, point
  const auto seg_len = [](const Track &t) {
    return std::hypot(t.ends[1][0] - t.ends[0][0], t.ends[1][1] - t.ends[0][1]);
  };
  // A position within the pieces, to the distance tolerance beyond their ends.
  const auto near_range = [&](double f, double len) {
    const double slack = tol / std::max(len, tol);
    return f >= -slack && f <= 1 + slack;
  };
  if (a.kind == Track::kLines && b.kind == Track::kLines) {
    const double *as = a.ends[0], *ae = a.ends[1], *bs = b.ends[0], *be = b.ends[1];
    const double r[2] = {ae[0] - as[0], ae[1] - as[1]}, s[2] = {be[0] - bs[0], be[1] - bs[1]};
    const double w[2] = {bs[0] - as[0], bs[1] - as[1]}, den = r[0] * s[1] - r[1] * s[0];
    const double lr = seg_len(a), ls = seg_len(b);
    if (std::fabs(den) > 1e-12 * lr * ls) {
      const double f = (w[0] * s[1] - w[1] * s[0]) / den, g = (w[0] * r[1] - w[1] * r[0]) / den;
      if (near_range(f, lr) && near_range(g, ls)) found.push_back({f, g, as[0] + f * r[0], as[1] + f * r[1]});
    }
  } else if ((a.kind == Track::kLines && b.kind == Track::kArc) ||
             (a.kind == Track::kArc && b.kind == Track::kLines)) {
    const Track &line = a.kind == Track::kLines ? a : b, &circle = a.kind == Track::kLines ? b : a;
    const double *ls = line.ends[0], *le = line.ends[1];
    const double d[2] = {le[0] - ls[0], le[1] - ls[1]}, len = seg_len(line);
    double t[2];
    const int n = circle.line_meets(ls, d, t);
    for (int k = 0; k < n; ++k) {
      const double p[2] = {ls[0] + t[k] * d[0], ls[1] + t[k] * d[1]}, g = circle.on_circle(p);
      if (near_range(t[k], len) && near_range(g, circle.r * std::fabs(circle.sweep)))
        found.push_back(a.kind == Track::kLines ? std::array<double, 4>{t[k], g, p[0], p[1]}
                                                : std::array<double, 4>{g, t[k], p[0], p[1]});
    }
  } else if (a.kind == Track::kArc && b.kind == Track::kArc) {
    const double dx = b.c[0] - a.c[0], dy = b.c[1] - a.c[1], d = std::hypot(dx, dy);
    if (d > 0 && d <= a.r + b.r && d >= std::fabs(a.r - b.r)) {
      const double l = (a.r * a.r - b.r * b.r + d * d) / (2 * d), h = std::sqrt(std::max(0.0, a.r * a.r - l * l));
      for (const double sgn : {-1.0, 1.0}) {
        const double p[2] = {a.c[0] + (l * dx - sgn * h * dy) / d, a.c[1] + (l * dy + sgn * h * dx) / d};
        const double f = a.on_circle(p), g = b.on_circle(p);
        if (near_range(f, a.r * std::fabs(a.sweep)) && near_range(g, b.r * std::fabs(b.sweep)))
          found.push_back({f, g, p[0], p[1]});
      }
    }
  } else {
    OwnedCurve flat_a, flat_b;
    if (!(flat_a.cv = flat_copy(a.cv, rc)) || !(flat_b.cv = flat_copy(b.cv, rc))) return false;
    Crossings x;
    x.find(flat_a.cv, flat_b.cv, rc);
    const double a0 = start_of(a.cv), a1 = end_of(a.cv), b0 = start_of(b.cv), b1 = end_of(b.cv);
    for (int q = 0; q < x.n_int && *rc == 0; ++q)
      found.push_back({(x.par1[q] - a0) / (a1 - a0), (x.par2[q] - b0) / (b1 - b0), x.pts[3 * q], x.pts[3 * q + 1]});
  }
  if (*rc != 0 || found.empty()) return false;
  const auto latest =
      std::max_element(found.begin(), found.end(), [](const auto &x, const auto &y) { return x[0] < y[0]; });
  *fa = (*latest)[0], *fb = (*latest)[1], pt[0] = (*latest)[2], pt[1] = (*latest)[3];
  return true;
}

// Where a corner taken for straight turns towards the offset side by less than the angle tolerance, the offsets of
// its two lines a and b still overlap: a's end lies past b's start. Both are put on their crossing, as the clearing
// cuts a deeper overlap; joined end to start instead, the offset doubles back along itself, and whether the clearing
// takes that back out would turn on how deep its ends lie in each other's bands against the margin. The point both
// are put on, X; false where they do not overlap, or their crossing lies apart from both ends.
bool meet_overlapping_lines(const VOQbsp_curve *a, const VOQbsp_curve *b, double margin, double X[3]) {
  if (a->order != 2 || a->num_poles != 2 || a->rational || b->order != 2 || b->num_poles != 2 || b->rational)
    return false;
  double p[3], q[3], r[3], s[3];
  pole_point(a, 0, p), pole_point(a, 1, q), pole_point(b, 0, r), pole_point(b, 1, s);
  const double u[2] = {q[0] - p[0], q[1] - p[1]}, v[2] = {s[0] - r[0], s[1] - r[1]};
  const double w[2] = {r[0] - q[0], r[1] - q[1]};
  if (!(w[0] * u[0] + w[1] * u[1] < 0 && w[0] * v[0] + w[1] * v[1] < 0)) return false;
  const double den = u[0] * v[1] - u[1] * v[0];
  if (!(std::fabs(den) > 0)) return false;
  const double f = ((r[0] - p[0]) * v[1] - (r[1] - p[1]) * v[0]) / den;
  X[0] = p[0] + f * u[0], X[1] = p[1] + f * u[1], X[2] = q[2];
  const double g = ((X[0] - r[0]) * v[0] + (X[1] - r[1]) * v[1]) / (v[0] * v[0] + v[1] * v[1]);
  // Far from the origin the roundings of the poles move a crossing at so slight an angle along the lines by as much
  // as the overlap or more: within twice the overlap of both ends, it may lie just before b's start (or past a's
  // end); farther, the overlap's middle stands for it where it lies within the margin of both lines.
  const double lap = 2 * flat_gap(q, r);
  if (!(f > 0 && g < 1 && flat_gap(X, q) <= lap && flat_gap(X, r) <= lap)) {
    X[0] = 0.5 * (q[0] + r[0]), X[1] = 0.5 * (q[1] + r[1]);
    const double off_a = std::fabs((X[0] - p[0]) * u[1] - (X[1] - p[1]) * u[0]) / std::hypot(u[0], u[1]);
    const double off_b = std::fabs((X[0] - r[0]) * v[1] - (X[1] - r[1]) * v[0]) / std::hypot(v[0], v[1]);
    if (!(std::max(off_a, off_b) <= margin)) return false;
  }
  return true;
}

// Where two line pieces a and b (offsets of the lines raw_a and raw_b) were joined end to start at a corner that
// turns away from the offset side, their junction put on the crossing of the two offset lines when it strays off
// them by more than low. Ends nearly in line are taken for overlapping, and joined in the middle of where they
// overlap, off both lines by up to ten times dist_tol: that tilts each piece, and past the corner a tilted piece
// comes nearer to the other leg than the distance by as much. The new end of a (J) and start of b (K); false where
// the crossing does not lie within both pieces.
bool on_both_lines(const VOQbsp_curve *raw_a, const VOQbsp_curve *raw_b, const VOQbsp_curve *a,
                   const VOQbsp_curve *b, double low, double J[3], double K[3]) {
  const auto line = [](const VOQbsp_curve *cv) { return cv && cv->order == 2 && cv->num_poles == 2; };
  if (!line(raw_a) || !line(raw_b) || !line(a) || !line(b)) return false;
  double p[3], q[3], u[2], v[2], a0[3], b1[3];
  pole_point(raw_a, 0, p), pole_point(raw_a, 1, q);
  u[0] = q[0] - p[0], u[1] = q[1] - p[1];
  double r[3], s[3];
  pole_point(raw_b, 0, r), pole_point(raw_b, 1, s);
  v[0] = s[0] - r[0], v[1] = s[1] - r[1];
  pole_point(a, 1, J), pole_point(b, 0, K), pole_point(a, 0, a0), pole_point(b, 1, b1);
  const double lu = std::hypot(u[0], u[1]), lv = std::hypot(v[0], v[1]);
  if (!(lu > 0 && lv > 0)) return false;
  const double off = std::max(std::fabs((J[0] - p[0]) * u[1] - (J[1] - p[1]) * u[0]) / lu,
                              std::fabs((K[0] - r[0]) * v[1] - (K[1] - r[1]) * v[0]) / lv);
  if (!(off > low && off <= 10 * BStoltab[bstol::dist_tol])) return false;
  const double den = u[0] * v[1] - u[1] * v[0];
  if (!(std::fabs(den) > 0)) return false;
  const double f = ((r[0] - p[0]) * v[1] - (r[1] - p[1]) * v[0]) / den;
  const double X[2] = {p[0] + f * u[0], p[1] + f * u[1]};
  // Within both pieces: past a's start along a, before b's end along b.
  if (!((X[0] - a0[0]) * u[0] + (X[1] - a0[1]) * u[1] > 0 && (b1[0] - X[0]) * v[0] + (b1[1] - X[1]) * v[1] > 0))
    return false;
  J[0] = K[0] = X[0], J[1] = K[1] = X[1];
  return true;
}

// The arc about centre from start towards end in the plane normal to `normal`, written into cv (room for three
// poles) as BSprepcarc writes an arc of one span, short of a third of a turn: the same operations on the same
// numbers, without the calls of its general checks, for the thousands of corners of a digitised line. False,
// with cv not yet an arc, wherever BSprepcarc would take another road or might refuse (a sweep of more spans, end
// tangents nearly parallel, anything not finite or degenerate): it is asked then.
bool one_span_arc(const double start[3], const double centre[3], const double end[3], const double normal[3],
                  VOQbsp_curve *cv) {
  const auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const auto cross = [](const double a[3], const double b[3], double out[3]) {
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x, out[1] = y, out[2] = z;
  };
  // As BSnorvec: refused at or below 2^-970 squared.
  const auto unit = [](double v[3]) {
    const double sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(sq > 1.0020841800044864e-292) || !std::isfinite(sq)) return false;
    const double len = std::sqrt(sq);
    v[0] /= len, v[1] /= len, v[2] /= len;
    return true;
  };
  const double sqtol = BStoltab[bstol::dist_sqtol];
  const auto distinct = [sqtol](const double a[3], const double b[3]) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz > sqtol;
  };
  for (const double *p : {start, centre, end, normal})
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  if (!cv->poles || !cv->knots || !cv->weights) return false;
  if (!distinct(start, centre) || !distinct(centre, end) || !distinct(start, end)) return false;
  double vs[3], ve[3], e[3];
  for (int k = 0; k < 3; ++k) vs[k] = start[k] - centre[k], ve[k] = end[k] - centre[k];
  const double r = std::sqrt(dot(vs, vs)), re = std::sqrt(dot(ve, ve));
  for (int k = 0; k < 3; ++k) e[k] = centre[k] + ve[k] * (r / re);
  if (!distinct(start, e)) return false;
  double n[3] = {normal[0], normal[1], normal[2]}, x[3], y[3], c[3];
  if (!unit(n)) return false;
  for (int k = 0; k < 3; ++k) x[k] = vs[k] / r;
  cross(n, x, y);
  if (!unit(y)) return false;
  const double lean_start = dot(n, x), lean_end = dot(n, ve) / re;
  if (!(std::fabs(lean_start) <= 1e-6 && std::fabs(lean_end) <= 1e-6)) return false;
  for (int k = 0; k < 3; ++k) n[k] -= lean_start * x[k];
  if (!unit(n)) return false;
  cross(n, x, y);
  if (!unit(y)) return false;
  cross(vs, ve, c);
  double a = std::fabs(std::atan2(dot(c, n), dot(vs, ve)));
  if (dot(y, ve) < 0) a = 6.283185307179586 - a;
  if (bsconics::arc_segments(a) != 1) return false;
  // The end tangents: BSprepcarc refuses them parallel; well apart from that, its test cannot call them so.
  double ec[3], t2[3];
  for (int k = 0; k < 3; ++k) ec[k] = e[k] - centre[k];
  cross(ec, n, t2);
  if (!unit(t2)) return false;
  const double ly = std::sqrt(dot(y, y)), lt = std::sqrt(dot(t2, t2));
  if (!(ly > 1e-3 && lt > 1e-3)) return false;
  const double u1[3] = {y[0] / ly, y[1] / ly, y[2] / ly}, u2[3] = {t2[0] / lt, t2[1] / lt, t2[2] / lt};
  const double cu = dot(u1, u2);
  if (!(std::fabs(1 - cu * cu) >= 1e-6)) return false;
  // The corner pole from the chord, pushed out to where the end tangents meet.
  double *P = cv->poles, m[3], mid[3];
  for (int k = 0; k < 3; ++k) P[k] = start[k], P[6 + k] = e[k];
  for (int k = 0; k < 3; ++k) m[k] = (P[k] + P[6 + k]) / 2 - centre[k];
  const double grow = r * r / dot(m, m);
  for (int k = 0; k < 3; ++k) P[3 + k] = centre[k] + m[k] * grow;
  for (int k = 0; k < 3; ++k) mid[k] = (P[k] + P[6 + k]) / 2 - P[3 + k];
  if (!(std::sqrt(dot(mid, mid)) > 2.220446049250313e-14) || !std::isfinite(P[3] + P[4] + P[5])) return false;
  const double w = std::cos(a / 2);
  cv->order = 3, cv->periodic = 0, cv->non_uniform = 1, cv->rational = 1;
  cv->weights[0] = cv->weights[2] = 1, cv->weights[1] = w;
  for (int j = 0; j < 3; ++j) cv->knots[j] = 0, cv->knots[3 + j] = 1;
  cv->num_poles = 3, cv->num_knots = 6, cv->planar = 1, cv->num_boundaries = 0, cv->bdrys = nullptr;
  cv->phy_closed = 0;
  for (int k = 0; k < 3; ++k) P[3 + k] = P[3 + k] * w;
  return true;
}

// The round join at a corner between two lines offset by one distance, made at once as the corner joins make it:
// the arc about the corner from the first offset's end to the second's start, built from the same three points.
// False, with nothing made, where the corner is not that plain (offsets not level with the corner or not parallel to
// their legs, ends that meet or lie in line with the corner, an arc too flat to build, a plane other than the
// frame's); the corner joins take it then.
bool round_line_join(const Leg &lj, const Leg &li, const VOQbsp_curve *a, const VOQbsp_curve *b,
                     const double normal[3], ArcRecords *arcs, VOQbsp_curve **arc, bool *owned, int *rc) {
  const auto line = plain_segment;
  if (bstest::slow_roads() || !line(lj.cv) || !line(li.cv) || !line(a) || !line(b)) return false;
  if (!(std::fabs(normal[0]) <= 1e-15 && std::fabs(normal[1]) <= 1e-15 && std::fabs(normal[2] - 1) <= 1e-15))
    return false;
  if (!(lj.dist > 0 && li.dist > 0 && std::fabs(lj.dist - li.dist) < BStoltab[bstol::dist_tol])) return false;
  double E[3], S[3], a0[3], b1[3], K[6], B0[6];
  pole_point(a, 1, E), pole_point(b, 0, S), pole_point(a, 0, a0), pole_point(b, 1, b1);
  const double tol = BStoltab[bstol::dist_tol];
  if (!(flat_gap(a0, E) > tol && flat_gap(S, b1) > tol)) return false;
  int erc = 0;
  BScveval_n(lj.cv, end_of(lj.cv), 1, K, &erc);
  if (erc == 0) BScveval_n(li.cv, start_of(li.cv), 1, B0, &erc);
  if (erc != 0 || E[2] != K[2] || S[2] != K[2]) return false;
  const double zK = K[2];
  E[2] = S[2] = K[2] = 0.0;
  const double *pairs[3][2] = {{E, K}, {K, S}, {E, S}};
  for (const auto &p : pairs) {
    const bool same = coincide(p[0], p[1], &erc);
    if (erc != 0 || same) return false;
  }
  const bool in_line = collinear(E, K, S, &erc);
  if (erc != 0 || in_line) return false;
  // The offsets' end tangents against the legs', from the derivatives as evaluated.
  double dOa[6], dOb[6];
  BScveval_n(a, end_of(a), 1, dOa, &erc);
  if (erc == 0) BScveval_n(b, start_of(b), 1, dOb, &erc);
  if (erc != 0) return false;
  const double w1 = std::fabs(K[3] * dOa[4] - K[4] * dOa[3]), w2 = std::fabs(B0[3] * dOb[4] - B0[4] * dOb[3]);
  if (!(w1 <= BStoltab[kParallelTol] && w2 <= BStoltab[kParallelTol])) return false;
  const double Ez[3] = {E[0], E[1], zK}, Sz[3] = {S[0], S[1], zK}, Kz[3] = {K[0], K[1], zK};
  double u[3], v[3], w[3];
  BSvdiff(&erc, u, Kz, Ez);
  BSvdiff(&erc, v, Kz, Sz);
  BSvcross(&erc, u, v, w);
  // A one-span arc in the clearing's block of them, or else in a record of its own size: a polyline's corners come by
  // the thousand, and each is held until the clearing ends. The general arc's room only where it is needed.
  if (VOQbsp_curve *room = arcs->next()) {
    if (one_span_arc(Ez, Kz, Sz, w, room)) {
      *arc = room, *owned = false;
      return true;
    }
    arcs->give_back(room);
  }
  *owned = true;
  BSallocvoqcv(3, 3, BSTRUE, 0, arc, rc);
  if (*rc != 0) return true;
  if (!one_span_arc(Ez, Kz, Sz, w, *arc)) {
    release(*arc);
    BSallocvoqcv(3, 7, BSTRUE, 0, arc, rc);
    if (*rc != 0) return true;
    BSprepcarc(&erc, Ez, Kz, Sz, w, *arc, nullptr, nullptr);
  }
  if (erc != 0) {
    release(*arc);
    return false;
  }
  return true;
}

}  // namespace

// Fewer spans than this are searched whole: their boxes would save less than they cost.
constexpr int kFewSpans = 8;

bool CurveSpans::make(const VOQbsp_curve *cv, int *rc) {
  level_.clear(), knot_.clear(), ends_.clear();
  const int deg = cv->order - 1, n = cv->num_poles;
  if (bstest::slow_roads() || cv->periodic || n - deg < kFewSpans) return true;
  // Poles' boxes hold their spans only where the weights are positive.
  for (int i = 0; cv->rational && i < n; ++i)
    if (!(cv->weights[i] > 0)) return true;
  for (int i = deg; i < n; ++i)
    if (cv->knots[i] < cv->knots[i + 1]) knot_.push_back(i);
  if (static_cast<int>(knot_.size()) < kFewSpans) {
    knot_.clear();
    return true;
  }
  std::vector<Box> boxes(knot_.size());
  ends_.resize(4 * knot_.size());
  for (std::size_t s = 0; s < knot_.size(); ++s) {
    const int i = knot_[s];
    Box &b = boxes[s];
    b.lo[0] = b.lo[1] = INFINITY, b.hi[0] = b.hi[1] = -INFINITY;
    for (int j = i - deg; j <= i; ++j) {
      double p[3];
      pole_point(cv, j, p);
      for (int e = 0; e < 2; ++e) b.lo[e] = std::min(b.lo[e], p[e]), b.hi[e] = std::max(b.hi[e], p[e]);
    }
    for (int e = 0; e < 2; ++e) {
      double p[3];
      BScveval_n(cv, cv->knots[i + e], 0, p, rc);
      if (*rc != 0) return false;
      ends_[4 * s + 2 * e] = p[0], ends_[4 * s + 2 * e + 1] = p[1];
    }
  }
  level_.push_back(std::move(boxes));
  while (level_.back().size() > 1) {
    const std::vector<Box> &below = level_.back();
    std::vector<Box> here((below.size() + 1) / 2);
    for (std::size_t k = 0; k < here.size(); ++k) {
      const Box &l = below[2 * k], &r = 2 * k + 1 < below.size() ? below[2 * k + 1] : l;
      for (int e = 0; e < 2; ++e)
        here[k].lo[e] = std::min(l.lo[e], r.lo[e]), here[k].hi[e] = std::max(l.hi[e], r.hi[e]);
    }
    level_.push_back(std::move(here));
  }
  return true;
}

bool CurveSpans::nearest(const VOQbsp_curve *cv, const double q[3], double *u, double base[3], double *dist,
                         int *rc) const {
  const auto gap2 = [q](const Box &b) {
    const double dx = std::max({b.lo[0] - q[0], q[0] - b.hi[0], 0.0});
    const double dy = std::max({b.lo[1] - q[1], q[1] - b.hi[1], 0.0});
    return dx * dx + dy * dy;
  };
  // Nearer boxes first, so that the bound falls early; a box farther than it holds no nearest point. The bound
  // and the gaps are squares, widened far past their roundings.
  double bound2 = INFINITY;
  std::vector<int> spans;
  std::vector<std::pair<int, std::size_t>> stack{{static_cast<int>(level_.size()) - 1, 0}};
  const auto beyond = [&](double g2) { return g2 > bound2 * (1 + 1e-9) + 1e-300; };
  while (!stack.empty()) {
    const auto [lv, k] = stack.back();
    stack.pop_back();
    if (beyond(gap2(level_[lv][k]))) continue;
    if (lv == 0) {
      spans.push_back(static_cast<int>(k));
      for (int e = 0; e < 2; ++e) {
        const double dx = ends_[4 * k + 2 * e] - q[0], dy = ends_[4 * k + 2 * e + 1] - q[1];
        bound2 = std::min(bound2, dx * dx + dy * dy);
      }
      continue;
    }
    const std::vector<Box> &below = level_[lv - 1];
    const std::size_t a = 2 * k, b = 2 * k + 1;
    if (b >= below.size()) {
      stack.push_back({lv - 1, a});
    } else if (gap2(below[a]) <= gap2(below[b])) {
      stack.push_back({lv - 1, b}), stack.push_back({lv - 1, a});
    } else {
      stack.push_back({lv - 1, a}), stack.push_back({lv - 1, b});
    }
  }
  spans.erase(std::remove_if(spans.begin(), spans.end(),
                             [&](int s) { return beyond(gap2(level_[0][static_cast<std::size_t>(s)])); }),
              spans.end());
  std::sort(spans.begin(), spans.end());
  // Runs of the spans found, those a few spans apart searched as one, each from the poles and knots of the curve
  // about it, in the curve's order, the bound carried from one to the next as a search of the whole curve does.
  const int deg = cv->order - 1, nc = 3 + (cv->rational ? 1 : 0);
  double bound = DBL_MAX;
  *dist = DBL_MAX;
  bool beaten = false;
  std::vector<double> block;
  for (std::size_t r = 0; r < spans.size();) {
    std::size_t e = r;
    while (e + 1 < spans.size() && spans[e + 1] - spans[e] <= 4) ++e;
    // A span more on either side, so that a pole the curve passes through at a run's end is offered as the whole
    // curve offers it.
    const int lo = std::max(spans[r] - 1, 0), hi = std::min(spans[e] + 1, static_cast<int>(knot_.size()) - 1);
    const int first = knot_[static_cast<std::size_t>(lo)], last = knot_[static_cast<std::size_t>(hi)];
    r = e + 1;
    const int m = last - first + deg + 1, s0 = first - deg;
    block.resize(static_cast<std::size_t>(m) * nc);
    for (int i = 0; i < m; ++i) {
      for (int c = 0; c < 3; ++c) block[static_cast<std::size_t>(c * m + i)] = cv->poles[3 * (s0 + i) + c];
      if (cv->rational) block[static_cast<std::size_t>(3 * m + i)] = cv->weights[s0 + i];
    }
    int lrc = 0;
    BSmdptbscv(deg, m, 3, cv->rational ? BSTRUE : BSFALSE, block.data(), cv->knots + s0, 1, q,
               BStoltab[bstol::dist_tol], &bound, dist, &bound, dist, u, base, &lrc);
    if (lrc == 0) {
      beaten = true;
    } else if (lrc != BSRC_NOT_BEATEN) {
      *rc = lrc;
      return false;
    }
  }
  if (!beaten) {
    *rc = BSRC_NOT_BEATEN;
    return false;
  }
  return true;
}

// The parameters at which a curved component breaks into smooth pieces: its ends and every inner knot repeated
// order - 1 times, where the curve keeps only its position and may turn a corner (the knots at which a single
// curve's offset breaks it too); none where it has no such knot, or where they cannot be told, when it is taken
// whole. The pieces are the legs a caller would give apart, and they answer as those.
void Clearing::corner_knots(const VOQbsp_curve *cv, std::vector<double> *at) {
  at->clear();
  const int n = cv->num_poles;
  std::vector<double> params(static_cast<std::size_t>(cv->num_knots));
  std::vector<int> indices(static_cast<std::size_t>(cv->num_knots));
  int rc = 0, count = 0;
  double ktol = 0;
  BScvkttol2(cv->order, cv->knots, n, cv->poles, cv->rational ? cv->weights : nullptr, &ktol, &rc);
  if (rc == 0) BSfindmkts(&rc, &cv->order, &n, cv->knots, &ktol, &count, params.data(), indices.data());
  if (rc != 0 || count == 0) return;
  at->push_back(cv->knots[cv->order - 1]);
  at->insert(at->end(), params.begin(), params.begin() + count);
  at->push_back(cv->knots[n]);
}

// The smooth pieces of curved component k between its corner knots as legs of their own, each offset as a
// component given apart is. False with rc set on failure.
bool Clearing::curved_legs(const VOQbsp_curve *cv, const std::vector<double> &at, int k, std::int16_t flag, int *rc) {
  // The component is checked once, not again for each piece cut from it: a long one's pieces each cost their share.
  if (BScvcheck(cv) != 0) {
    *rc = BSRC_OUT_OF_RANGE;
    return false;
  }
  const double *inner_lo = cv->knots + cv->order, *inner_hi = cv->knots + cv->num_poles;
  for (std::size_t q = 0; q + 1 < at.size(); ++q) {
    Leg l;
    l.parent = k, l.dist = ch.dist[k];
    legs.push_back(l);
    Leg &n = legs.back();
    n.made = true;
    // Room for the piece's own poles and a clamped end's more: the inner knots strictly between its ends.
    const std::ptrdiff_t inner = std::max<std::ptrdiff_t>(
        0, std::lower_bound(inner_lo, inner_hi, at[q + 1]) - std::upper_bound(inner_lo, inner_hi, at[q]));
    BSallocvoqcv(cv->order, static_cast<std::int32_t>(inner) + 2 * cv->order, cv->rational, 0, &n.own_cv, rc);
    if (*rc != 0) return false;
    if (!bsknots::active_split(rc, cv, &at[q], &at[q + 1], n.own_cv, nullptr, true)) {
      if (*rc == 0) *rc = BSRC_OUT_OF_RANGE;
      return false;
    }
    n.cv = n.own_cv;
    if (!line_offset(n.cv, n.dist, ch.normal, ch.side, &n.own_off, rc))
      whole_offset(n.cv, n.dist, flag, ch.option == 2, ch.normal, ch.side, &n.own_off, rc);
    if (*rc == 5) *rc = 0;
    if (*rc == BSRC_NO_JOIN) *rc = 0, n.own_off = nullptr;
    if (*rc != 0) return false;
    n.off = n.own_off;
  }
  return true;
}

// The legs of the chain, each with its offset: a polyline component (order 2, three poles or more) leg by leg,
// legs of no length left out, and a curved component with corner knots piece by piece, so that its inner corners,
// and the closing corner of a closed one given alone, are corners between legs as between components, and each
// piece's band is measured on its own rather than the whole component's at every point. A polyline's legs and their
// offsets, made once, are kept with the chain for its next split (the judge's, then the clearing's): they follow
// from its poles, distance, side and option alone.
bool Clearing::split(int *rc) {
  const std::int16_t flag = ch.option == 1 ? 1 : 0;
  SplitLegs *kept = ch.split_legs.get();
  if (kept && kept->made.size() != static_cast<std::size_t>(ch.n)) kept->made.assign(static_cast<std::size_t>(ch.n), 0);
  // Whether every component is a polyline split leg by leg, and whether the keeping holds each one's legs already.
  bool all_split = true, all_kept = kept != nullptr;
  for (int k = 0; k < ch.n && all_split; ++k) {
    const VOQbsp_curve *cv = ch.cv[k];
    all_split = !(cv->order != 2 || cv->num_poles < 3 || (!ch.off[k] && !ch.legs_unmade));
    all_kept = all_kept && kept->made[k];
  }
  if (all_split && all_kept && !kept->legs.empty()) {
    // The keeping's list is every leg in order, as a copy of it would be: read itself until the clearing ends.
    legs.swap(kept->legs);
    lent = &kept->legs;
    for (Leg &l : legs) {
      l.past = offset_past_centre(l.cv, l.dist, ch.side, ch.normal, rc);
      if (*rc != 0) return false;
    }
    return true;
  }
  std::size_t from = 0;
  // Room for every leg at once, the most there can be: a doubled array of a long polyline's legs would hold up to
  // twice what it needs while the clearing runs.
  std::size_t most = 0;
  std::vector<std::vector<double>> breaks(static_cast<std::size_t>(ch.n));
  for (int k = 0; k < ch.n; ++k) {
    const VOQbsp_curve *cv = ch.cv[k];
    if (cv->order > 2) corner_knots(cv, &breaks[k]);
    const bool whole = cv->order != 2 || cv->num_poles < 3 || (!ch.off[k] && !ch.legs_unmade);
    if (!breaks[k].empty()) most += breaks[k].size() - 1;
    else most += whole ? 1 : static_cast<std::size_t>(cv->num_poles - 1);
  }
  legs.reserve(most);
  // The legs' records in one block; they stay as long as the legs that refer to them (the chain's keeping, or
  // this clearing).
  std::shared_ptr<LegHeads> heads;
  if (most > static_cast<std::size_t>(ch.n) && most < static_cast<std::size_t>(INT_MAX)) {
    heads = std::shared_ptr<LegHeads>(new (std::nothrow) LegHeads);
    if (heads) heads->heads.reset(new (std::nothrow) VOQbsp_curve[most]);
    if (heads) heads->offs.reset(new (std::nothrow) VOQbsp_curve[most]);
    if (heads) heads->off_poles.reset(new (std::nothrow) double[6 * most]);
    if (!heads || !heads->heads || !heads->offs || !heads->off_poles) {
      *rc = BSRC_ALLOC_CURVE;
      return false;
    }
    heads->room = static_cast<int>(most);
  }
  for (int k = 0; k < ch.n; ++k) {
    const VOQbsp_curve *cv = ch.cv[k];
    const bool pieces = !breaks[k].empty();
    if (!pieces && (cv->order != 2 || cv->num_poles < 3 || (!ch.off[k] && !ch.legs_unmade))) {
      Leg l;
      l.cv = cv, l.off = ch.off[k], l.parent = k, l.dist = ch.dist[k];
      legs.push_back(l);
      continue;
    }
    if (kept && kept->made[k]) {
      while (from < kept->legs.size() && kept->legs[from].parent < k) ++from;
      for (; from < kept->legs.size() && kept->legs[from].parent == k; ++from) {
        legs.push_back(kept->legs[from]);
        legs.back().own_cv = legs.back().own_off = nullptr, legs.back().made = false;
      }
      continue;
    }
    if (pieces) {
      if (!curved_legs(cv, breaks[k], k, flag, rc)) return false;
      continue;
    }
    for (int i = 0; i + 1 < cv->num_poles; ++i) {
      double p[3], q[3];
      pole_point(cv, i, p), pole_point(cv, i + 1, q);
      if (!(flat_gap(p, q) > BStoltab[bstol::dist_tol])) continue;
      Leg l;
      l.parent = k, l.dist = ch.dist[k];
      legs.push_back(l);
      Leg &n = legs.back();
      n.made = true;
      const VOQbsp_curve *leg = heads ? heads->next(cv, i) : nullptr;
      if (!leg && !(leg = n.own_cv = segment(p, q, rc))) return false;
      n.cv = leg;
      if ((n.off = heads ? heads->next_offset(leg, n.dist, ch.normal, ch.side) : nullptr)) continue;
      if (!line_offset(leg, n.dist, ch.normal, ch.side, &n.own_off, rc))
        BSxycvoff(leg, n.dist, flag, ch.normal, ch.side, &n.own_off, rc);
      if (*rc == 5 || *rc == BSRC_NO_JOIN) *rc = 0;
      if (*rc != 0) return false;
      n.off = n.own_off;
    }
  }
  for (Leg &l : legs) {
    l.past = offset_past_centre(l.cv, l.dist, ch.side, ch.normal, rc);
    if (*rc != 0) return false;
  }
  // What this split made passes to the chain's keeping, in component order (the legs' own).
  bool made = false;
  for (const Leg &l : legs) made = made || l.made;
  if (heads && (heads->used > 0 || heads->offs_used > 0)) leg_heads = heads;
  if (kept && made) {
    if (leg_heads) kept->heads.push_back(std::move(leg_heads));
    if (all_split && kept->legs.empty()) {
      // Every leg made here: the list itself passes to the keeping when the clearing ends, its records with it.
      for (const Leg &l : legs) kept->made[l.parent] = 1;
      lent = &kept->legs;
      return true;
    }
    std::vector<Leg> all;
    // Room first: a leg's records pass over only once nothing further can fail.
    all.reserve(kept->legs.size() + legs.size());
    std::size_t at = 0, i = 0;
    for (int k = 0; k < ch.n; ++k) {
      for (; at < kept->legs.size() && kept->legs[at].parent == k; ++at) all.push_back(kept->legs[at]);
      const bool before = kept->made[k];
      for (; i < legs.size() && legs[i].parent == k; ++i)
        if (!before && legs[i].made) {
          all.push_back(legs[i]);
          legs[i].own_cv = legs[i].own_off = nullptr;
          kept->made[k] = 1;
        }
    }
    kept->legs.swap(all);
  }
  return true;
}

bool Clearing::SegLegs::make(bool *curves) {
  const std::size_t n = cl_.legs.size();
  half_.reset(new (std::nothrow) double[n]);
  if (!half_ && n > 0) return false;
  *curves = false;
  for (std::size_t k = 0; k < n; ++k) {
    const Shape &sh = cl_.shapes[k];
    const bool on = cl_.legs[k].off && sh.kind == Piece::kLines && sh.pts.size() == 4;
    *curves = *curves || (cl_.legs[k].off && !on && sh.kind != Piece::kArc);
    half_[k] = on ? 0.5 * std::hypot(sh.pts[2] - sh.pts[0], sh.pts[3] - sh.pts[1]) : NAN;
  }
  return true;
}

void Clearing::release_bands() {
  shapes.reset();
  leg_boxes = BoxTree(), fill_boxes = BoxTree();
  std::vector<Fill>().swap(fills);
  seg_legs.release();
  std::vector<int>().swap(leg_part);
  std::vector<std::vector<int>>().swap(fill_parts);
  std::vector<std::array<int, 2>>().swap(end_parts);
  std::vector<int>().swap(circle_at_);
  std::deque<Arc>().swap(circles_);
  std::vector<Inside>().swap(scratch_);
  std::vector<Cut>().swap(cuts_);
}

// The legs with an offset left, in chain order, and the join kind at each corner between two of them; an arc offset
// past its centre gives way already.
bool find_corners(Run &r, int *rc) {
  const LegChain &c = r.c;
  const std::vector<Leg> &legs = r.cl.legs;
  const int nl = static_cast<int>(legs.size());
  std::vector<int> &alive = r.alive;
  bool &gives_way = r.gives_way;
  for (int k = 0; k < nl; ++k) {
    if (legs[k].off) alive.push_back(k);
    gives_way = gives_way || (legs[k].off && legs[k].past);
  }
  r.a = static_cast<int>(alive.size());
  const int a = r.a;
  r.corners = a == 0 ? 0 : a - 1 + (c.closed ? 1 : 0);
  r.kind.assign(static_cast<std::size_t>(a), 0);
  std::vector<int> &kind = r.kind;
  for (int k = 0; k < r.corners; ++k) {
    const Leg &lj = legs[alive[k]], &li = legs[alive[(k + 1) % a]];
    const bool mitred = c.option == 0 && !lj.past && !li.past;
    if (!corner_kind(lj.cv, li.cv, c.normal, c.side, &kind[k], rc, mitred)) return false;
    if (c.kinds && lj.cv == c.cv[lj.parent] && li.cv == c.cv[li.parent])
      c.kinds->push_back({lj.parent, li.parent, kind[k]});
  }
  return true;
}

// A leg gives way where the offsets about a corner towards the offset side do not cross, or where a leg's
// offset is cut at its two ends in reverse order.
bool find_give_way(Run &r, int *rc) {
  const std::vector<Leg> &legs = r.cl.legs;
  const std::vector<int> &alive = r.alive, &kind = r.kind;
  const int a = r.a, corners = r.corners;
  bool &gives_way = r.gives_way;
  // A corner where the chain runs back on itself within the angle tolerance is a spike's tip: its offsets part round
  // the tip, and the legs about it may pass each other's pieces as no corner join sees; the chain is cleared.
  for (int k = 0; k < corners && !gives_way; ++k)
    gives_way = kind[k] == 1 && runs_back(legs[alive[k]].cv, legs[alive[(k + 1) % a]].cv);
  if (!gives_way && a > 0) {
    std::vector<Track> track(static_cast<std::size_t>(a));
    std::vector<std::array<double, 3>> from(static_cast<std::size_t>(a)), to(static_cast<std::size_t>(a));
    for (int k = 0; k < a; ++k) {
      if (!track[k].make(legs[alive[k]].off, legs[alive[k]].dist, rc)) return false;
      const double(&e)[2][2] = track[k].ends;
      from[k] = {0.0, e[0][0], e[0][1]}, to[k] = {1.0, e[1][0], e[1][1]};
    }
    for (int k = 0; k < corners && !gives_way; ++k) {
      if (kind[k] != 2) continue;
      const int kn = (k + 1) % a;
      double fa = 0, fb = 0, pt[2] = {0, 0};
      gives_way = !corner_crossing(track[k], track[kn], &fa, &fb, pt, rc);
      if (*rc != 0) return false;
      if (fa < to[k][0]) to[k] = {fa, pt[0], pt[1]};
      if (fb > from[kn][0]) from[kn] = {fb, pt[0], pt[1]};
    }
    for (int k = 0; k < a && !gives_way; ++k)
      gives_way = to[k][0] < from[k][0] &&
                  std::hypot(to[k][1] - from[k][1], to[k][2] - from[k][2]) > BStoltab[bstol::dist_tol];
  }
  return true;
}

// The legs' bands: each leg's shape and distance in the index of their boxes, and the scale and margin of the
// clearing.
bool make_shapes(Run &r, int *rc) {
  Clearing &cl = r.cl;
  const std::vector<Leg> &legs = cl.legs;
  const int nl = static_cast<int>(legs.size());
  cl.shapes.reset(new Shape[static_cast<std::size_t>(nl)]);
  double &dmin = r.dmin, &dmax = r.dmax, &extent = r.extent;
  for (int k = 0; k < nl; ++k) {
    if (!cl.shapes[k].make(legs[k].cv, legs[k].dist, rc)) return false;
    dmin = std::min(dmin, legs[k].dist), dmax = std::max(dmax, legs[k].dist);
    for (int e = 0; e < 2; ++e)
      extent = std::max({extent, std::fabs(cl.shapes[k].lo[e]), std::fabs(cl.shapes[k].hi[e])});
  }
  cl.leg_boxes.reserve(static_cast<std::size_t>(nl));
  for (int k = 0; k < nl; ++k) {
    const Shape &sh = cl.shapes[k];
    const double none[2] = {INFINITY, INFINITY}, nowhere[2] = {-INFINITY, -INFINITY};
    cl.leg_boxes.add(legs[k].off ? sh.lo : none, legs[k].off ? sh.hi : nowhere, sh.d);
  }
  cl.leg_boxes.build();
  cl.scale = extent + dmax, cl.dmax = dmax;
  // What a piece may graze a band by: the rounding of the offsets' points, some ulps of their coordinates. Where it
  // is judged, those about it (margin_at), so that a corner is answered alike in a short chain and a long one; the
  // chain's farthest coordinate for the look-ups' reach, which only finds more.
  cl.margin = 2e-14 * cl.scale;
  return true;
}

namespace {

// Whether the chain turns back at the corner where a ends and b starts and one of those legs lies within `within`
// of the corner (every pole of it, which hold the leg): a spike's tip no deeper than that.
bool hair_tip(const VOQbsp_curve *a, const VOQbsp_curve *b, double within) {
  if (!runs_back(a, b)) return false;
  double V[3], p[3];
  pole_point(a, a->num_poles - 1, V);
  const auto near = [&](const VOQbsp_curve *cv) {
    for (int i = 0; i < cv->num_poles; ++i) {
      pole_point(cv, i, p);
      if (!(flat_gap(p, V) <= within)) return false;
    }
    return true;
  };
  return near(a) || near(b);
}

// Whether the mitre of the offsets ending at E (along T1) and starting at S (along T2), about a spike's tip, runs on
// past twice the distance d from its ends into the band of a leg: the mitre then walls off the offset beyond it.
bool mitre_runs_into_band(const Clearing &cl, const double E[3], const double T1[3], const double S[3],
                          const double T2[3], double d) {
  const double c = T1[0] * T2[1] - T1[1] * T2[0];
  if (!(std::fabs(c) > 1e-12)) return false;  // the square end of a reversal reaches the distance only
  const double w[2] = {S[0] - E[0], S[1] - E[1]};
  const double s = (w[0] * T2[1] - w[1] * T2[0]) / c, u = (w[0] * T1[1] - w[1] * T1[0]) / c;
  const double X[2] = {E[0] + s * T1[0], E[1] + s * T1[1]};
  for (int e = 0; e < 2; ++e) {
    const double *from = e ? S : E, *t = e ? T2 : T1, reach = e ? -u : s, way = e ? -1.0 : 1.0;
    if (!(reach > 2 * d)) continue;
    const double a[2] = {from[0] + way * 2 * d * t[0], from[1] + way * 2 * d * t[1]};
    const double lo[2] = {std::min(a[0], X[0]), std::min(a[1], X[1])};
    const double hi[2] = {std::max(a[0], X[0]), std::max(a[1], X[1])};
    for (const int k : cl.leg_boxes.near(lo, hi, 0.0)) {
      const Shape &sh = cl.shapes[k];
      if (sh.kind != Piece::kLines || sh.pts.size() != 4) continue;
      const double within = sh.d - BStoltab[bstol::dist_tol];
      if (seg_seg2(a, X, &sh.pts[0], &sh.pts[2]) < within * within) return true;
    }
  }
  return false;
}

// The unit directions in which line a ends and line b starts where one of them is a hair, within `within` of their
// corner; false where it is no hair or a direction is lost.
bool hair_directions(const VOQbsp_curve *a, const VOQbsp_curve *b, double within, double T1[3], double T2[3],
                     int *rc) {
  if (!hair_tip(a, b, within)) return false;
  double V[3], P[3];
  if (!flat_end(a, true, V, T1, rc) || !flat_end(b, false, P, T2, rc)) return false;
  const double l1 = std::hypot(T1[0], T1[1]), l2 = std::hypot(T2[0], T2[1]);
  if (!(l1 > 0 && l2 > 0)) return false;
  for (int e = 0; e < 2; ++e) T1[e] /= l1, T2[e] /= l2;
  return true;
}

// Whether the tip of a spike turning back at the corner where a ends and b starts (E, S the ends of their offsets)
// is rounded about the corner with sharp corners. A spike within the offset tolerance is one: the chain is the one
// without it within the tolerance, and so is its offset, and a tip squared off or mitred a distance beyond it would
// carry that hair out to the distance, its fill sweeping away the offset of the legs about it where it keeps the
// distance. So is a spike within a hundredth of the distance whose mitre at a near reversal, many distances long,
// runs into the band of a far leg: it walls off the offset beyond, where that keeps the distance.
bool rounded_tip(const Clearing &cl, const VOQbsp_curve *a, const VOQbsp_curve *b, const double E[3],
                 const double S[3], double d, int *rc) {
  if (hair_tip(a, b, BStoltab[bstol::offset_tol])) return true;
  double T1[3], T2[3];
  return hair_directions(a, b, 0.01 * d, T1, T2, rc) && mitre_runs_into_band(cl, E, T1, S, T2, d);
}

// Whether the chain turns back at the corner where line a ends and line b starts while one of the lines beside them
// (the one before a or the one after b, NULL where none) runs along a's line on past the corner: the tip lies inside
// the chain's run, no end of it. Squared off a distance beyond the corner, its fill would sweep away the offset of
// the legs about it where it keeps the distance, out past where the run ends and turns; rounded, it lies within the
// band of the line that runs over it, as the tip does.
bool tip_run_over(const VOQbsp_curve *a, const VOQbsp_curve *b, const VOQbsp_curve *const beside[2]) {
  const auto line = plain_segment;
  if (!line(a) || !line(b) || !runs_back(a, b)) return false;
  const double tol = BStoltab[bstol::dist_tol];
  double A[3], V[3];
  pole_point(a, 0, A), pole_point(a, 1, V);
  const double len = flat_gap(A, V);
  if (!(len > tol)) return false;
  const double T[2] = {(V[0] - A[0]) / len, (V[1] - A[1]) / len};
  for (int e = 0; e < 2; ++e) {
    if (!line(beside[e])) continue;
    double along[2];
    bool on = true;
    for (int i = 0; i < 2 && on; ++i) {
      double P[3];
      pole_point(beside[e], i, P);
      const double w[2] = {P[0] - V[0], P[1] - V[1]};
      along[i] = w[0] * T[0] + w[1] * T[1];
      on = std::fabs(w[0] * T[1] - w[1] * T[0]) <= tol;
    }
    if (on && std::min(along[0], along[1]) < -tol && std::max(along[0], along[1]) > tol) return true;
  }
  return false;
}

// Whether the mitre about a hair's tip (the chain turns back where a ends and b starts, one of them within a
// hundredth of the distance d of the corner) walls off the offset of another leg: a mitre's side, from the end of
// its offset (E along T1, or S back along T2) to the mitre's point, passes out of that leg's band before it gets
// there, across the leg's offset, which the mitre then leaves behind it. The chain is the one without the hair
// within a hundredth of the distance, and so is its offset: rounded, the tip lies within the bands about it as the
// hair does. ka and kb are a's and b's legs.
bool hair_mitre_walls_off(const Clearing &cl, int ka, int kb, const double E[3], const double S[3], double d,
                          int *rc) {
  double T1[3], T2[3];
  if (!hair_directions(cl.legs[ka].cv, cl.legs[kb].cv, 0.01 * d, T1, T2, rc)) return false;
  const double c = T1[0] * T2[1] - T1[1] * T2[0];
  if (!(std::fabs(c) > 1e-12)) return false;  // a reversal is squared off, no mitre
  const double w[2] = {S[0] - E[0], S[1] - E[1]};
  const double s = (w[0] * T2[1] - w[1] * T2[0]) / c, u = (w[0] * T1[1] - w[1] * T1[0]) / c;
  if (!(s > 0 && u < 0)) return false;  // the sides meet behind the ends: no mitre past the tip
  const double X[2] = {E[0] + s * T1[0], E[1] + s * T1[1]};
  for (const double *from : {E, S}) {
    const double lo[2] = {std::min(from[0], X[0]), std::min(from[1], X[1])};
    const double hi[2] = {std::max(from[0], X[0]), std::max(from[1], X[1])};
    for (const int k : cl.leg_boxes.near(lo, hi, 0.0)) {
      const Shape &sh = cl.shapes[k];
      if (k == ka || k == kb || sh.kind != Piece::kLines || sh.pts.size() != 4) continue;
      double f[2];
      if (line_in_band(from, X, &sh.pts[0], &sh.pts[2], sh.d - BStoltab[bstol::dist_tol], -1, f) && f[1] > 0 &&
          f[1] < 1)
        return true;
    }
  }
  return false;
}

// Whether the straight corner joined after piece k reaches its mitre past what the corner before the piece leaves of
// it: that corner turns towards the offset side, the piece (a line's offset) crosses the one before it, and from its
// end the extension to the mitre (the end of `extended`) runs farther than ten times what lies past that crossing.
bool mitre_past_cut_reach(const Run &r, int k, const VOQbsp_curve *extended) {
  const int a = r.a;
  if (!extended || (!r.c.closed && k == 0) || a < 2) return false;
  const int kp = (k - 1 + a) % a;
  if (kp >= r.corners || r.kind[kp] != 2) return false;
  const VOQbsp_curve *cur = r.piece[k].cv, *prev = r.piece[kp].cv;
  const auto line = plain_segment;
  if (!line(cur) || !line(prev) || !line(extended)) return false;
  double P[3], E[3], Q0[3], Q1[3], X[3];
  pole_point(cur, 0, P), pole_point(cur, 1, E), pole_point(prev, 0, Q0), pole_point(prev, 1, Q1);
  pole_point(extended, 1, X);
  const double u[2] = {E[0] - P[0], E[1] - P[1]}, v[2] = {Q1[0] - Q0[0], Q1[1] - Q0[1]};
  const double den = u[0] * v[1] - u[1] * v[0];
  if (den == 0) return false;
  const double w[2] = {Q0[0] - P[0], Q0[1] - P[1]};
  const double t = (w[0] * v[1] - w[1] * v[0]) / den, q = (w[0] * u[1] - w[1] * u[0]) / den;
  if (!(t > 0 && t < 1 && q >= 0 && q <= 1)) return false;
  const double rest = (1 - t) * std::hypot(u[0], u[1]);
  return flat_gap(X, E) > 10.0 * rest + BStoltab[bstol::dist_tol];
}

// The polyline through four points, its segments equal in parameter: a square end's outline.
VOQbsp_curve *three_segments(const double *const corners[4], int *rc) {
  VOQbsp_curve *sq = nullptr;
  BSallocvoqcv(2, 4, BSFALSE, 0, &sq, rc);
  if (*rc != 0) return nullptr;
  sq->order = 2, sq->num_poles = 4, sq->num_knots = 6, sq->rational = BSFALSE, sq->periodic = 0;
  sq->non_uniform = 1, sq->planar = BSTRUE, sq->phy_closed = BSFALSE, sq->num_boundaries = 0;
  const double knots[6] = {0, 0, 1.0 / 3, 2.0 / 3, 1, 1};
  for (int q = 0; q < 6; ++q) sq->knots[q] = knots[q];
  for (int q = 0; q < 4; ++q)
    for (int e = 0; e < 3; ++e) sq->poles[3 * q + e] = corners[q][e];
  return sq;
}

// What a join made, taken over by the piece it replaces.
void take_piece(HeldPiece &into, OwnedCurve &from) {
  if (!from.cv) return;
  into.release();
  into.cv = from.cv, into.owned = true, from.cv = nullptr;
}

// The corners' fills under their box tree, with room for those that hold something: most corners of a long
// polyline leave none.
void box_fills(Clearing &cl) {
  std::size_t filled = 0;
  for (const Fill &fill : cl.fills) filled += fill.xy.empty() ? 0 : 1;
  cl.fill_boxes.reserve(filled);
  for (const Fill &fill : cl.fills) cl.fill_boxes.add(fill.lo, fill.hi, 0.0);
  cl.fill_boxes.build();
}

}  // namespace

// The legs' pieces with their corners: a corner away from the offset side joined as the corner joins join it (a
// polyline's own corners as its offset makes them), one towards it left open: the clearing cuts its pieces
// where they cross. An arc offset past its centre turns the corners at its ends like any piece, round.
bool join_corners(Run &r, int *rc) {
  const LegChain &c = r.c;
  Clearing &cl = r.cl;
  const std::vector<Leg> &legs = cl.legs;
  const std::vector<int> &alive = r.alive, &kind = r.kind;
  const int a = r.a, corners = r.corners;
  r.piece = std::vector<HeldPiece>(static_cast<std::size_t>(a));
  r.join = std::vector<HeldPiece>(static_cast<std::size_t>(a));
  r.join_tag.assign(static_cast<std::size_t>(a), 0);
  r.join_dist.assign(static_cast<std::size_t>(a), 0.0);
  r.chord.assign(static_cast<std::size_t>(a), 0);
  std::vector<HeldPiece> &piece = r.piece, &join = r.join;
  std::vector<int> &join_tag = r.join_tag;
  std::vector<double> &join_dist = r.join_dist;
  std::vector<char> &chord = r.chord;
  cl.fills.resize(static_cast<std::size_t>(a));
  // Each piece reads its leg's offset until a join moves an end of it: most corners of a long polyline leave both
  // pieces as they are, and a copy of each would be held to the end of the clearing.
  for (int k = 0; k < a; ++k) {
    VOQbsp_curve *off = legs[alive[k]].off;
    if (off->num_boundaries == 0 && !off->bdrys) {
      piece[k].cv = off;
    } else if (!(piece[k].cv = copy_of(off, 0, false, rc))) {
      return false;
    } else {
      piece[k].owned = true;
    }
  }
  const auto writable = [&](int k) {
    if (piece[k].owned) return true;
    VOQbsp_curve *own = copy_of(piece[k].cv, 0, false, rc);
    if (!own) return false;
    piece[k].cv = own, piece[k].owned = true;
    return true;
  };
  const double jtol = BStoltab[bstol::dist_tol];
  for (int k = 0; k < corners; ++k) {
    const int kn = (k + 1) % a;
    const Leg &lj = legs[alive[k]], &li = legs[alive[kn]];
    if (kind[k] == 2) continue;
    double E[3], S[3];
    pole_point(piece[k].cv, piece[k].cv->num_poles - 1, E);
    pole_point(piece[kn].cv, 0, S);
    const double dmax2 = std::max(lj.dist, li.dist);
    const auto beside = [&](int at) -> const VOQbsp_curve * {
      if (!c.closed && (at < 0 || at >= a)) return nullptr;
      const int q = (at + a) % a;
      return q == k || q == kn ? nullptr : legs[alive[q]].cv;
    };
    const VOQbsp_curve *const about[2] = {beside(k - 1), beside(kn + 1)};
    const bool round_tip =
        c.option == 0 && (tip_run_over(lj.cv, li.cv, about) || rounded_tip(cl, lj.cv, li.cv, E, S, dmax2, rc) ||
                          (*rc == 0 && hair_mitre_walls_off(cl, alive[k], alive[kn], E, S, dmax2, rc)));
    if (*rc != 0) return false;
    const std::int16_t mode = lj.past || li.past || round_tip ? 1 : c.option;
    // The ends about a corner that does not turn, or whose legs run on side by side, joined straight where the
    // legs run the same way (for a corner that does not turn, only ends apart). Where they run back along each other
    // (the tip of a spike) a straight join would cross the corner itself: as the corner joins end a reversal, the
    // tip is squared off a distance beyond the corner (sharp corners) or rounded about it (round corners, and
    // straight ones, whose connecting line is what the clearing keeps of that round), and that is its fill.
    const auto straight_or_tip = [&](bool apart_only) {
      double V[3], T1[3], P[3], T2[3];
      if (!flat_end(lj.cv, true, V, T1, rc) || !flat_end(li.cv, false, P, T2, rc)) return false;
      if (!(T1[0] * T2[0] + T1[1] * T2[1] < 0)) {
        if (apart_only && !(flat_gap(E, S) > jtol)) return true;
        double X[3];
        if (apart_only && meet_overlapping_lines(piece[k].cv, piece[kn].cv, cl.margin_at(E, S, 0.0), X)) {
          if (!writable(k) || !writable(kn)) return false;
          set_pole(piece[k].cv, 1, X), set_pole(piece[kn].cv, 0, X);
          return true;
        }
        join_tag[k] = BSJOIN_SEGMENT, join_dist[k] = dmax2;
        join[k].owned = true;
        return (join[k].cv = segment(E, S, rc)) != nullptr;
      }
      if (!BSnorvec(rc, T1)) return false;
      if (mode == 0) {
        const double G[3] = {E[0] + dmax2 * T1[0], E[1] + dmax2 * T1[1], E[2]};
        const double H[3] = {S[0] + dmax2 * T1[0], S[1] + dmax2 * T1[1], S[2]};
        const double *corners[4] = {E, G, H, S};
        join[k].owned = true;
        if (!(join[k].cv = three_segments(corners, rc))) return false;
        join_tag[k] = BSJOIN_POLYLINE, join_dist[k] = dmax2;
        cl.fills[k].add(V);
        for (const double *q : corners) cl.fills[k].add(q);
        return true;
      }
      const double M[3] = {V[0] + dmax2 * T1[0], V[1] + dmax2 * T1[1], E[2]};
      join[k].owned = true;
      BSallocvoqcv(3, 7, BSTRUE, 0, &join[k].cv, rc);
      if (*rc == 0) BSarc3pts(rc, E, M, S, join[k].cv);
      if (*rc != 0) return false;
      join_tag[k] = BSJOIN_ARC, join_dist[k] = dmax2;
      // With connecting lines the tip is still rounded here and cleared as that round, so that what it keeps ends
      // at the distance; a straight join across the tip would run through the corner and be cleared whole, leaving
      // the offset parted there where no neighbour's fold carries it round.
      if (mode == 2) chord[k] = 1;
      cl.fills[k].add(V);
      if (!trace(join[k].cv, nullptr, true, &cl.fills[k], rc)) return false;
      // Rounded about the corner within the larger distance, it lies in both legs' bands: left out, as round
      // joins are.
      if (!lj.past && !li.past && within_of(cl.fills[k], V, dmax2 + cl.margin_at(V, V, dmax2))) cl.fills[k] = Fill();
      return true;
    };
    if (kind[k] == 1) {
      if (!straight_or_tip(true)) return false;
      continue;
    }
    // Two lines rounded at one distance: the corner's arc made at once. Its fill is the disc's sector about the
    // corner, which both legs' bands hold: it is neither traced nor measured.
    if (mode == 1 && !lj.past && !li.past) {
      HeldPiece arc;
      if (round_line_join(lj, li, piece[k].cv, piece[kn].cv, c.normal, &cl.arcs, &arc.cv, &arc.owned, rc)) {
        if (*rc != 0) return false;
        join[k].cv = std::exchange(arc.cv, nullptr), join[k].owned = std::exchange(arc.owned, false);
        join_tag[k] = BSJOIN_ARC, join_dist[k] = dmax2;
        continue;
      }
    }
    int indices[4] = {0, 0, 0, 0};
    double dists[4] = {0, 0, 0, 0};
    OwnedCurve made[3];
    const auto corner_join = [&](std::int16_t mode) {
      std::int16_t pending = 0;
      double point[3] = {0, 0, 0};
      int count = 0;
      BScmpextoff(lj.cv, li.cv, piece[k].cv, piece[kn].cv, mode, lj.dist, li.dist, c.normal, c.side,
                  c.num[li.parent], &pending, point, &count, indices, dists, &made[0].cv, &made[1].cv,
                  &made[2].cv, rc);
    };
    const auto drop = [&] {
      for (OwnedCurve &x : made) x.release();
    };
    corner_join(mode);
    // A connecting line is cleared as the corner curve it cuts across, so that what it keeps ends at the distance.
    // Joined along the chain, a line's offset is first cut where the corner before it turns towards the offset side,
    // and its extension reaches ten times what that cut leaves of it: a mitre beyond that reach is a connecting line
    // there, and so it is here, where that corner is left open for the cuts.
    if (*rc == 0 && mode == 2 &&
        (made[2].cv ? indices[0] == BSJOIN_SEGMENT : mitre_past_cut_reach(r, k, made[0].cv))) {
      drop();
      corner_join(1);
      chord[k] = 1;
    }
    if (*rc == BSRC_NO_JOIN) {
      // The end tangents of a sharp join run side by side: the ends are joined straight, or round a spike's tip.
      *rc = 0;
      if (!straight_or_tip(false)) return false;
      continue;
    }
    if (*rc != 0) {
      drop();
      return false;
    }
    take_piece(piece[k], made[0]);
    if (made[2].cv) {
      take_piece(join[k], made[1]);
      join_tag[k] = indices[0], join_dist[k] = dists[0];
      take_piece(piece[kn], made[2]);
    } else {
      take_piece(piece[kn], made[1]);
      // Put back on both lines wherever it strays by more than a stretch may graze a band: a junction left
      // farther off tilts the piece into its neighbour's band beside a corner that hardly turns (far from the
      // origin the overlap's middle lies many margins off), and the cuts there part the offset.
      double J[3], K[3];
      if (on_both_lines(lj.off, li.off, piece[k].cv, piece[kn].cv, cl.margin_at(E, S, 0.0), J, K)) {
        if (!writable(k) || !writable(kn)) return false;
        set_pole(piece[k].cv, 1, J), set_pole(piece[kn].cv, 0, K);
      }
    }
    // The fill: from the corner to the first piece's former end, along the join, back from the second piece's
    // former start.
    double V[3];
    BScveval_n(lj.cv, end_of(lj.cv), 0, V, rc);
    if (*rc != 0) return false;
    // A round join that the pieces reach unchanged fills no more than the disc of the larger distance about the
    // corner, which both legs' bands hold: a stretch inside it lies inside a band already, and none that keeps clear
    // of the bands comes near it. It is left out of the clearing, and its outline is not traced.
    if (join[k].cv && (join_tag[k] == BSJOIN_ARC || chord[k]) && !lj.past && !li.past) {
      double e[3], s[3];
      pole_point(piece[k].cv, piece[k].cv->num_poles - 1, e);
      pole_point(piece[kn].cv, 0, s);
      if (e[0] == E[0] && e[1] == E[1] && s[0] == S[0] && s[1] == S[1]) {
        Fill round;
        round.add(E), round.add(S);
        if (!trace(join[k].cv, nullptr, true, &round, rc)) return false;
        if (within_of(round, V, dmax2 + cl.margin_at(V, V, dmax2))) continue;
      }
    }
    Fill &fill = cl.fills[k];
    fill.add(V), fill.add(E);
    if (!trace(piece[k].cv, E, true, &fill, rc) || (join[k].cv && !trace(join[k].cv, nullptr, true, &fill, rc)) ||
        !trace(piece[kn].cv, S, false, &fill, rc))
      return false;
    fill.add(S);
  }
  box_fills(cl);
  return true;
}

// An arc leg's offset that a mitre carried on straight past an end (an arc and a tangent line at either end, each a
// span of their own), or one that is straight itself (an arc too flat for its weight to bend): its parts in order to
// parts, each line a 2-pole segment over its span's parameters (so that the parts' parameters stay those of the
// whole); none where no span is straight or a part is too short to stand alone. The closed forms then cut each part,
// where the whole would be probed.
bool straight_parts(const VOQbsp_curve *cv, std::vector<std::pair<VOQbsp_curve *, bool>> *parts, int *rc) {
  parts->clear();
  const int n = cv->num_poles, spans = (n - 1) / 2;
  if (bstest::slow_roads() || cv->order != 3 || !cv->rational || cv->periodic || n < 3 || n % 2 == 0 || spans > 8)
    return true;
  const double *kn = cv->knots;
  if (!(kn[0] == kn[2] && kn[n] == kn[n + 2])) return true;
  for (int j = 3; j < n; j += 2)
    if (!(kn[j] == kn[j + 1] && kn[j] > kn[j - 1])) return true;
  // Span j runs over poles 2j to 2j + 2 and is straight where its middle pole lies on the chord between the others
  // (positive weights keep it within their hull, on the chord): within 1e-12 of the coordinates, for a piece trimmed
  // out of a longer one keeps its middle pole off the chord by up to some 8e-13 of them.
  bool line[8] = {}, any = false;
  for (int j = 0; j < spans; ++j) {
    double a[3], m[3], b[3];
    pole_point(cv, 2 * j, a), pole_point(cv, 2 * j + 1, m), pole_point(cv, 2 * j + 2, b);
    const double dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
    const double *w = cv->weights + 2 * j;
    if (!(l2 > 0) || !(w[0] > 0 && w[1] > 0 && w[2] > 0)) continue;
    const double size = std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(b[0]), std::fabs(b[1]), std::sqrt(l2)});
    const double off = std::fabs((m[0] - a[0]) * dy - (m[1] - a[1]) * dx) / std::sqrt(l2);
    const double f = ((m[0] - a[0]) * dx + (m[1] - a[1]) * dy) / l2;
    line[j] = off <= 1e-12 * size && f > 0 && f < 1 && a[2] == m[2] && m[2] == b[2];
    any = any || line[j];
  }
  if (!any) return true;
  const auto drop = [&](bool ok) {
    for (auto &pc : *parts) release(pc.first);
    parts->clear();
    return ok;
  };
  for (int j = 0; j < spans;) {
    int e = j + 1;
    while (!line[j] && e < spans && !line[e]) ++e;
    const double u = kn[2 * j + 2], v = kn[2 * e + 2];
    OwnedCurve part;
    bool point = false;
    if (line[j]) {
      double a[3], b[3];
      pole_point(cv, 2 * j, a), pole_point(cv, 2 * j + 2, b);
      if ((part.cv = segment(a, b, rc)) != nullptr)
        part.cv->knots[0] = part.cv->knots[1] = u, part.cv->knots[2] = part.cv->knots[3] = v;
    } else {
      part.cv = part_curve(cv, u, v, &point, rc);
    }
    if (*rc != 0 || point) return drop(*rc == 0);
    parts->push_back({part.cv, line[j]});
    part.cv = nullptr;
    j = e;
  }
  return true;
}

// The stretches in chain order, each piece followed by its corner's join.
bool lay_stretches(Run &r, int *rc) {
  const LegChain &c = r.c;
  Clearing &cl = r.cl;
  const std::vector<Leg> &legs = cl.legs;
  const std::vector<int> &alive = r.alive;
  const int a = r.a;
  std::vector<HeldPiece> &piece = r.piece, &join = r.join;
  const std::vector<int> &join_tag = r.join_tag;
  const std::vector<double> &join_dist = r.join_dist;
  const std::vector<char> &chord = r.chord;
  // Room for each piece, each join and an open chain's two caps: on the concave side of a polyline half its
  // corners have no join, and room for all of them would be held to the end. Only an arc's parts go beyond it.
  std::size_t joins = 0;
  for (int k = 0; k < a; ++k) joins += join[k].cv ? 1 : 0;
  cl.parts.reserve(static_cast<std::size_t>(a) + joins + 2);
  for (int k = 0; k < a; ++k) {
    const int i = alive[k];
    const bool has_prev = k > 0 || c.closed, has_next = k + 1 < a || c.closed;
    const int prev = alive[(k + a - 1) % a], next = alive[(k + 1) % a];
    // Each record stays with its owner until the list of stretches holds it.
    Stretch s;
    s.cv = piece[k].cv, s.borrowed = !piece[k].owned;
    s.tag = c.num[legs[i].parent], s.dist = legs[i].dist, s.own = i, s.parent = legs[i].parent, s.never = legs[i].past;
    s.corner[0] = has_prev ? (k + a - 1) % a : -1, s.corner[1] = has_next ? k : -1;
    if (has_prev) s.near[0] = prev, s.near_end[0] = 1;
    if (has_next) s.near[1] = next, s.near_end[1] = 0;
    std::vector<std::pair<VOQbsp_curve *, bool>> &split = r.split_parts;
    if (!s.never && cl.shapes[i].kind == Piece::kArc && !straight_parts(s.cv, &split, rc)) {
      piece[k].release();
      return false;
    }
    if (split.empty()) {
      cl.parts.push_back(s);
      piece[k].cv = nullptr, piece[k].owned = false;
    } else {
      // Only the first part bounds the fill before, and only the last the fill after.
      piece[k].release();
      for (std::size_t q = 0; q < split.size(); ++q) {
        Stretch t = s;
        t.cv = split[q].first, t.straight_on = split[q].second;
        if (q > 0) t.corner[0] = -1;
        if (q + 1 < split.size()) t.corner[1] = -1;
        cl.parts.push_back(t);
        split[q].first = nullptr;
      }
      split.clear();
    }
    if (join[k].cv) {
      const bool inner = legs[next].parent == legs[i].parent && next == i + 1;
      Stretch t;
      t.cv = join[k].cv, t.borrowed = !join[k].owned;
      t.tag = chord[k] ? BSJOIN_SEGMENT : inner ? c.num[legs[i].parent] : join_tag[k];
      t.dist = join_dist[k], t.parent = inner ? legs[i].parent : -1, t.chord = chord[k] != 0;
      t.near[0] = i, t.near_end[0] = 1, t.near[1] = next, t.near_end[1] = 0;
      t.corner[0] = t.corner[1] = k;
      cl.parts.push_back(t);
      join[k].cv = nullptr, join[k].owned = false;
    }
  }
  // A fill is bounded by its corner's join and the pieces on either side: room for the three, made here once, so
  // that keep_all's lists of them (which it empties, keeping their room) grow without a move each. A polyline's
  // corners come by the thousand; a corner that leaves no fill has no list.
  cl.fill_parts.resize(cl.fills.size());
  for (std::size_t f = 0; f < cl.fills.size(); ++f)
    if (!cl.fills[f].xy.empty()) cl.fill_parts[f].reserve(3);
  // Every piece and join is a stretch now: their arrays are not held through the cuts.
  std::vector<HeldPiece>().swap(r.piece), std::vector<HeldPiece>().swap(r.join);
  std::vector<int>().swap(r.join_tag), std::vector<double>().swap(r.join_dist), std::vector<char>().swap(r.chord);
  return true;
}

// An open chain's ends are capped: an offset that passes round an end within the distance of it follows the
// cap there from where it is cut to where it comes clear again.
bool cap_ends(Run &r, int *rc) {
  const LegChain &c = r.c;
  Clearing &cl = r.cl;
  const std::vector<Leg> &legs = cl.legs;
  const std::vector<int> &alive = r.alive;
  r.np = static_cast<int>(cl.parts.size());
  for (int e = 0; e < 2 && !c.closed; ++e) {
    const int at = e ? alive.back() : alive.front();
    const Leg &leg = legs[at];
    double W[6], T[3];
    BScveval_n(leg.cv, e ? end_of(leg.cv) : start_of(leg.cv), 1, W, rc);
    if (*rc != 0) return false;
    for (int k = 0; k < 3; ++k) T[k] = W[3 + k];
    T[2] = 0.0;
    if (!BSnorvec(rc, T)) {
      *rc = 0;  // an end of no direction has no cap
      continue;
    }
    // side (T x normal): the offset side; the cap runs from the back side round the start to the offset side, or
    // from the offset side round the end to the back side.
    const double n[2] = {c.side * T[1] * c.normal[2], -c.side * T[0] * c.normal[2]};
    const double sgn = e ? 1.0 : -1.0;
    const double P0[3] = {W[0] + sgn * leg.dist * n[0], W[1] + sgn * leg.dist * n[1], W[2]};
    const double P1[3] = {W[0] - sgn * leg.dist * n[0], W[1] - sgn * leg.dist * n[1], W[2]};
    const double M[3] = {W[0] + sgn * leg.dist * T[0], W[1] + sgn * leg.dist * T[1], W[2]};
    Stretch cap;
    OwnedCurve held;  // until the list of stretches holds it
    BSallocvoqcv(3, 7, BSTRUE, 0, &held.cv, rc);
    if (*rc == 0) BSarc3pts(rc, P0, M, P1, held.cv);
    if (*rc != 0) return false;
    cap.cv = held.cv;
    cap.tag = BSJOIN_ARC, cap.dist = leg.dist, cap.bridge = true;
    cap.near[0] = at, cap.near_end[0] = e;
    cl.parts.push_back(cap);
    held.cv = nullptr;
  }
  return true;
}

}  // namespace bsoffset::clearance
