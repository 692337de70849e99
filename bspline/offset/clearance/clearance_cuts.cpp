// The clearing's cuts: what can come near a stretch, how far a point keeps clear of the bands, what the plane geometry
// proves of the stretch between two probes, the probes and the bisection that find where a stretch passes into or
// out of a band, and the kept stretches those cuts leave.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "bspline/conics.h"
#include "bspline/core/test_support.h"
#include "bspline/intersect.h"
#include "bspline/knots.h"
#include "bspline/measure.h"
#include "bspline/knots/knots_internal.h"
#include "bspline/offset.h"
#include "bspline/offset/clearance/clearance_internal.h"
#include "bspline/offset/offset_internal.h"

namespace bsoffset::clearance {

// What share of the offset tolerance an approximated offset may lie inside its own leg's band, where that leg bends
// tighter than the distance, before the clearing takes it for a fold: within that the approximation is as good as
// the exact offset.
constexpr double kFoldDeep = 0.75;

// The box of a stretch's poles and its cap: twice the box's diagonal, and the margin.
double Clearing::stretch_box(const Stretch &s, double lo[2], double hi[2], double margin) {
  double p[3];
  lo[0] = lo[1] = INFINITY, hi[0] = hi[1] = -INFINITY;
  for (int i = 0; i < s.cv->num_poles; ++i) {
    pole_point(s.cv, i, p);
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  }
  return 2 * std::hypot(hi[0] - lo[0], hi[1] - lo[1]) + 4 * margin;
}
// What lies near the stretches first to last - 1, looked up once for them all. Asked for the closed forms only
// (narrow), a stretch that they take needs no more than what reaches its box: a line, or a curve that may be an arc.
Clearing::Around Clearing::around(int first, int last, bool narrow) const {
  Around a;
  around(first, last, narrow, &a);
  return a;
}
void Clearing::around(int first, int last, bool narrow, Around *a) const {
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY}, cap = 4 * margin;
  a->narrow = narrow, a->first = first;
  a->boxes.resize(static_cast<std::size_t>(last - first));
  for (int i = first; i < last; ++i) {
    Around::Box &b = a->boxes[static_cast<std::size_t>(i - first)];
    const Stretch &s = parts[i];
    b.cap = stretch_box(s, b.lo, b.hi, margin);
    b.graze = margin_at(b.lo, b.hi, b.cap);
    if (!narrow || !(exact_stretch(s) || (s.cv->order == 3 && s.cv->rational))) cap = std::max(cap, b.cap);
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], b.lo[k]), hi[k] = std::max(hi[k], b.hi[k]);
  }
  leg_boxes.near(lo, hi, cap, &a->legs), fill_boxes.near(lo, hi, cap, &a->fills);
  // In chain order once for the run: what each stretch keeps of them stays in it. A tree in the chain's own order
  // hands its leaves back from the last; one grouped by position, in no order.
  for (std::vector<int> *list : {&a->legs, &a->fills}) {
    std::reverse(list->begin(), list->end());
    if (!std::is_sorted(list->begin(), list->end())) std::sort(list->begin(), list->end());
  }
}
Clearing::Near Clearing::near_of(const Stretch &s, const Around &a) const {
  Near n;
  n.s = &s;
  double lo[2], hi[2];
  n.cap = stretch_box(s, lo, hi, margin);
  n.margin = margin_at(lo, hi, n.cap);
  n.legs.reserve(a.legs.size());
  for (const int k : a.legs)
    if (k != s.own && legs[k].off && !boxes_apart(lo, hi, shapes[k].lo, shapes[k].hi, n.cap + shapes[k].d)) {
      // The stretch's neighbours most likely keep it from being shown clear, or hold it: tried first, rather
      // than the legs from the list's start.
      if (k == s.near[0] || k == s.near[1]) n.blocking = n.holding = n.legs.size();
      n.legs.push_back(k);
    }
  for (const int f : a.fills)
    if (f != s.corner[0] && f != s.corner[1] && fills[f].xy.size() >= 6 &&
        !boxes_apart(lo, hi, fills[f].lo, fills[f].hi, n.cap))
      n.fills.push_back(f);
  for (int e = 0; e < 2; ++e) n.joint[e] = smooth_joint_run(s, e);
  return n;
}
// What of near can come near the box (lo, hi), with the box's own cap.
Clearing::Near Clearing::near_box(const Near &near, const double lo[2], const double hi[2]) const {
  Near n;
  n.s = near.s, n.margin = near.margin, n.joint[0] = near.joint[0], n.joint[1] = near.joint[1];
  n.cap = 2 * std::hypot(hi[0] - lo[0], hi[1] - lo[1]) + 4 * margin;
  for (const int k : near.legs)
    if (!boxes_apart(lo, hi, shapes[k].lo, shapes[k].hi, n.cap + shapes[k].d)) n.legs.push_back(k);
  for (const int f : near.fills)
    if (!boxes_apart(lo, hi, fills[f].lo, fills[f].hi, n.cap)) n.fills.push_back(f);
  return n;
}

// How far p keeps clear of the bands of the legs that stretch near.s answers to (negative: inside one), at most
// the cap: the nearest band, less the distance, and then the fills in their order while p still keeps clear of
// one by more than its box lies away; a fill that takes p in ends the search. What a box shows to lie farther
// than the clearance found so far is passed over. *low (when asked) takes the neighbours' bands too, which p
// sees through their common corner and a point beside p may not: how near a band the stretch may come beside p.
// A leg that surely lowers neither the clearance nor the neighbours' share of it is passed over unmeasured.
// With `stop`, the search ends once the clearance falls below it: only whether it reaches stop is then told.
double Clearing::clearance(const Near &near, const double p[3], int *rc, double *low, double stop) const {
  const Stretch &s = *near.s;
  double g = near.cap, beside = INFINITY;
  for (const int k : near.legs) {
    const Shape &sh = shapes[k];
    const double dx = std::max({sh.lo[0] - p[0], p[0] - sh.hi[0], 0.0});
    const double dy = std::max({sh.lo[1] - p[1], p[1] - sh.hi[1], 0.0});
    if (beyond(dx, dy, g + sh.d + margin) || Shape::at_least(dx * dx + dy * dy, sh.d, g) ||
        Shape::reaches(dx, dy, sh.d, g))
      continue;
    double foot[2] = {}, dist = 0;
    if (sh.kind == Piece::kLines && sh.pts.size() == 4) {
      // One segment: its nearest point found once, for the test in squares and the measure alike.
      const double *a = &sh.pts[0], *b = &sh.pts[2];
      const double ex = b[0] - a[0], ey = b[1] - a[1], l2 = ex * ex + ey * ey;
      const double t = l2 > 0 ? ((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / l2 : 0.0;
      foot[0] = t <= 0 ? a[0] : t >= 1 ? b[0] : a[0] + t * ex;
      foot[1] = t <= 0 ? a[1] : t >= 1 ? b[1] : a[1] + t * ey;
      const double fx = p[0] - foot[0], fy = p[1] - foot[1];
      if (Shape::at_least(fx * fx + fy * fy, sh.d, g)) continue;
      dist = std::hypot(fx, fy);
    } else {
      if (sh.surely_beyond(p, g)) continue;
      dist = sh.distance(p, foot, rc);
      if (*rc != 0) return 0.0;
    }
    bool through_corner = false;
    for (int e = 0; e < 2; ++e) {
      if (s.near[e] != k) continue;
      if (foot[0] == sh.ends[s.near_end[e]][0] && foot[1] == sh.ends[s.near_end[e]][1]) through_corner = true;
      const Near::Joint &j = near.joint[e];
      if (j.reach > 0 && dist - sh.d >= -j.share && std::hypot(p[0] - j.at[0], p[1] - j.at[1]) <= j.reach)
        through_corner = true;
    }
    if (!through_corner) g = std::min(g, dist - sh.d);
    else beside = std::min(beside, dist - sh.d);
    if (g < stop) return g;
  }
  for (const int f : near.fills) {
    const Fill &fl = fills[f];
    const double dx = std::max({fl.lo[0] - p[0], p[0] - fl.hi[0], 0.0});
    const double dy = std::max({fl.lo[1] - p[1], p[1] - fl.hi[1], 0.0});
    if (g <= 0 || beyond(dx, dy, g + margin) || Shape::at_least(dx * dx + dy * dy, 0.0, g) ||
        Shape::reaches(dx, dy, 0.0, g))
      continue;
    g = std::min(g, fl.signed_gap(p));
    if (g < stop) return g;
  }
  if (low) *low = std::min(g, beside);
  return g;
}

// Whether the span keeps farther than `far` from a leg.
bool Clearing::leg_clear(const Shape &sh, const Span &sp, double far) {
  if (!(far > 0)) return true;
  if (boxes_apart(sp.lo, sp.hi, sh.lo, sh.hi, far)) return true;
  if (sh.kind == Piece::kLines) {
    if (sp.behind(sh.pts.data(), sh.pts.size() / 2, far)) return true;
    for (std::size_t i = 0; i + 3 < sh.pts.size(); i += 2) {
      const double *p = &sh.pts[i], *q = &sh.pts[i + 2];
      if (sp.arc ? !(sp.circle.to_segment(p, q) >= far) : !(seg_seg2(sp.a, sp.b, p, q) >= far * far)) return false;
    }
    return true;
  }
  if (sh.kind == Piece::kArc) return (sp.arc ? sh.to_arc(sp.circle) : sh.to_segment(sp.a, sp.b)) >= far;
  return false;
}
// Whether the span keeps outside a fill by `need` or more, from a lower bound of how far it does: its least
// distance from the outline's sides (a side too far off to measure passes), and the side of the outline its
// start lies on, which where it meets no side is the side of all of it. The first side nearer than need
// settles it, and the start is measured in squares: only where it lies on the outline itself does it count as
// outside.
bool Clearing::fill_clear(const Fill &f, const Span &sp, double need) {
  const std::size_t n = f.xy.size() / 2;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double *p = &f.xy[2 * j], *q = &f.xy[2 * i];
    const double d = sp.arc ? sp.circle.to_segment(p, q) : std::sqrt(seg_seg2(sp.a, sp.b, p, q));
    if (std::isnan(d)) continue;
    if (!(d > 0) || !(d >= need)) return false;
  }
  return INFINITY >= need && !f.strictly_inside(sp.arc ? sp.circle.ends[0] : sp.a);
}
// Whether the span lies inside the band of a leg that is one segment: the band is convex, and so is what holds
// the span (its ends; an arc's ends and the crossing of its end tangents). A leg that shares an end with the
// stretch counts only where its nearest point is not that end: there the span must lie past it along the leg
// (shared: 0 at the leg's start, 1 at its end, -1 none).
bool Clearing::in_band(const Shape &sh, const Span &sp, double within, int shared) {
  if (!band_takes(sh, within)) return false;
  if (!sp.arc) return band_holds(sh, sp.a, within, shared) && band_holds(sh, sp.b, within, shared);
  double apex[2];
  return arc_apex(sp, apex) && band_holds(sh, sp.circle.ends[0], within, shared) &&
         band_holds(sh, sp.circle.ends[1], within, shared) && band_holds(sh, apex, within, shared);
}
// Whether the band of a leg can hold a span at all: a leg of one segment, a width.
bool Clearing::band_takes(const Shape &sh, double within) {
  return sh.kind == Piece::kLines && sh.pts.size() == 4 && within > 0;
}
// Whether x lies in the band of a leg of one segment (band_takes), past the leg's shared end.
bool Clearing::band_holds(const Shape &sh, const double x[2], double within, int shared) {
  const double *p = &sh.pts[0], *q = &sh.pts[2];
  const double dx = q[0] - p[0], dy = q[1] - p[1], l2 = dx * dx + dy * dy;
  if (!(seg_point2(x, p, q) <= within * within)) return false;
  const double t = ((x[0] - p[0]) * dx + (x[1] - p[1]) * dy) / l2;
  return shared == 0 ? t > 1e-9 : shared == 1 ? t < 1 - 1e-9 : true;
}
// An arc span's corner where its end tangents meet, which with its ends holds it; false past a quarter turn
// each side, where no band is held to hold it.
bool Clearing::arc_apex(const Span &sp, double apex[2]) {
  const Arc &c = sp.circle;
  const double half = 0.5 * c.sweep;
  if (!(std::fabs(half) < M_PI / 4)) return false;
  const double mid = c.a0 + half, reach = c.r / std::cos(half);
  apex[0] = c.c[0] + reach * std::cos(mid), apex[1] = c.c[1] + reach * std::sin(mid);
  return true;
}
// The legs near the stretch that may hold a span in their bands, with the width and the shared end the proofs
// take them with; false for a leg they pass over.
bool Clearing::band_leg(const Near &near, const Model &model, std::size_t q, double *within, int *shared) const {
  const Stretch &s = *near.s;
  const int k = near.legs[q];
  if (k == s.near[0] && k == s.near[1]) return false;
  *shared = k == s.near[0] ? s.near_end[0] : k == s.near[1] ? s.near_end[1] : -1;
  *within = shapes[k].d - 2 * near.margin - 2 * model.dev;
  return band_takes(shapes[k], *within);
}
// What the geometry of the stretch and its neighbourhood shows of the stretch between two probes: that it keeps
// clear of every band by the margin's half (where no probe of it can find it inside one), that it lies inside a
// band by twice the margin, or neither. A neighbouring leg is held against it whole, as if no point of the
// stretch saw it through their common corner; the bands of lines, arcs and fills are taken as they are measured.
Clearing::Proof Clearing::prove(const Near &near, const Model &model, const Probe &a, const Probe &b) const {
  // A measured end settles half the proof, by the margin's half at least: one inside a band (below the margin)
  // lies nearer to that leg than the span could be shown to keep from it, and one that keeps clear lies in no
  // band that could hold the span. A span across a band's edge, as the search of a crossing makes them, then
  // needs neither half.
  const bool fast = !bstest::slow_roads();
  const bool end_inside = fast && ((a.measured && !clear(near, a)) || (b.measured && !clear(near, b)));
  const bool end_clear = fast && ((a.measured && clear(near, a)) || (b.measured && clear(near, b)));
  if (end_inside && end_clear) return kUnknown;
  Span sp;
  if (!model.span(a.t, a.p, b.t, b.p, &sp)) return kUnknown;
  const double need = 2 * model.dev - 0.5 * near.margin;
  const auto leg_blocks = [&](std::size_t q) {
    const Shape &sh = shapes[near.legs[q]];
    if (leg_clear(sh, sp, sh.d + need)) return false;
    near.blocking = q;
    return true;
  };
  const std::size_t first = near.blocking;
  bool clear = !end_inside && (first >= near.legs.size() || !leg_blocks(first));
  for (std::size_t q = 0; q < near.legs.size() && clear; ++q)
    if (q != first) clear = !leg_blocks(q);
  for (std::size_t q = 0; q < near.fills.size() && clear; ++q) {
    const Fill &f = fills[near.fills[q]];
    if (!boxes_apart(sp.lo, sp.hi, f.lo, f.hi, std::max(need, 0.0))) clear = fill_clear(f, sp, need);
  }
  if (clear) return kClear;
  if (end_clear) return kUnknown;
  const auto holds = [&](std::size_t q) {
    double within = 0;
    int shared = -1;
    if (!band_leg(near, model, q, &within, &shared) || !in_band(shapes[near.legs[q]], sp, within, shared))
      return false;
    near.holding = q;
    return true;
  };
  const std::size_t held = near.holding;
  if (held < near.legs.size() && holds(held)) return kInside;
  for (std::size_t q = 0; q < near.legs.size(); ++q)
    if (q != held && holds(q)) return kInside;
  return kUnknown;
}

// The parameters between a and b where the stretch passes into or out of a band, ascending. What the geometry
// shows to keep clear, or to lie inside a band, is left alone. Else the clearance is measured at the probes:
// between two probes a stretch that could not reach the other side is left alone. The distance from one band
// changes no faster than the arc length, but a neighbour's band that a probe sees through the corner may be
// near just beside it, so that the stretch's distance from every band is what bounds it clear. The length
// between two probes is that of the circle through them and the stretch's point half-way between, as it is
// for a line or an arc, and no less than 1.1 times their chord, for other curves.
void Clearing::cuts(const Near &near, const Model &model, Probe &a, Probe &b, double floor, int depth,
                    bool proved, std::vector<double> *out, int *rc) const {
  if (*rc != 0) return;
  Probe m;
  m.t = 0.5 * (a.t + b.t);
  double h = 0;
  // Two measured ends that the length between them shows to keep their state settle the span without the
  // proof, which would leave it alone too; the proof comes first only where it spares measuring an end.
  const auto settled = [&] {
    place(near, &m, rc);
    if (*rc != 0) return true;
    h = std::max(1.1 * flat_gap(a.p, b.p), through(a.p, m.p, b.p));
    const bool ca = clear(near, a), cb = clear(near, b);
    return ca == cb && (ca ? a.low + b.low - h >= -2 * near.margin : a.g + b.g + h < -2 * near.margin);
  };
  if (!proved && a.measured && b.measured && settled()) return;
  if (!proved && prove(near, model, a, b) != kUnknown) return;
  measure(near, &a, rc), measure(near, &b, rc);
  if (*rc != 0) return;
  if (!m.placed && settled()) return;
  if (*rc != 0) return;
  const bool ca = clear(near, a), cb = clear(near, b);
  if (depth > 48 || std::fabs(b.t - a.t) <= floor) {
    // Two probes inside bands may hold between them a stretch that keeps clear where the edges of two bands
    // cross the stretch close together (three corner circles that nearly meet): left out, it leaves a gap as
    // long as itself. It is looked for until the probes lie closer than a gap may be.
    if (ca == cb && !ca && h > 0.25 * BStoltab[bstol::dist_tol] && depth <= 80) {
      measure(near, &m, rc);
      if (*rc != 0) return;
      cuts(near, model, a, m, floor, depth + 1, false, out, rc);
      cuts(near, model, m, b, floor, depth + 1, false, out, rc);
      return;
    }
    if (ca == cb) {
      // Two clear probes the proofs could not show clear between: a band's end can dip in between narrower than
      // their spacing. Where the geometry puts the stretch nearest to a leg or a fill, it is measured; inside a
      // band there, the stretch is cut on each side of it.
      Probe in;
      if (!ca || !dip(near, model, a, b, &in, rc) || *rc != 0) return;
      cuts(near, model, a, in, floor, depth + 1, true, out, rc);
      cuts(near, model, in, b, floor, depth + 1, true, out, rc);
      return;
    }
    // The margin only spares what grazes a band; a crossing is put where the band begins.
    const double at = std::min(0.0, ca ? a.g : b.g);
    // Whether a probe's clearance reaches `at` needs only what can come near the probes here: within the length
    // between them of the first. One that lies outside that box asks everything near the stretch.
    double lo_box[2], hi_box[2];
    for (int k = 0; k < 2; ++k) lo_box[k] = a.p[k] - h, hi_box[k] = a.p[k] + h;
    const Near cell = near_box(near, lo_box, hi_box);
    // Near a band's edge the clearance changes smoothly along the stretch: false position, the value of an end
    // kept twice halved, closes on the crossing in a few steps where halving takes some forty. A step lands
    // where halving would when it falls on an end, and every fourth step halves unless the three before shrank
    // the bracket eightfold. The bracket closes on neighbouring parameters as halving closes it.
    Probe lo = a, hi = b;
    double flo = a.g - at, fhi = b.g - at, checked = std::fabs(b.t - a.t);
    int kept_end = 0;
    for (int it = 0; it < 200; ++it) {
      const double mid = 0.5 * (lo.t + hi.t), t_lo = std::min(lo.t, hi.t), t_hi = std::max(lo.t, hi.t);
      if (mid <= t_lo || mid >= t_hi) break;
      double t = mid;
      if (it % 4 == 3) {
        const double width = t_hi - t_lo;
        if (width > 0.125 * checked) t = NAN;
        checked = width;
      }
      if (std::isnan(t)) {
        t = mid;
      } else if (flo != fhi && std::isfinite(flo) && std::isfinite(fhi)) {
        t = lo.t + flo / (flo - fhi) * (hi.t - lo.t);
        if (!(t > t_lo && t < t_hi)) t = mid;
      }
      Probe q;
      q.t = t;
      place(near, &q, rc);
      const bool inside = q.p[0] >= lo_box[0] && q.p[0] <= hi_box[0] && q.p[1] >= lo_box[1] && q.p[1] <= hi_box[1];
      if (*rc == 0) q.g = clearance(inside ? cell : near, q.p, rc);
      if (*rc != 0) return;
      if ((q.g >= at) == ca) {
        lo = q, flo = q.g - at;
        if (kept_end == 1) fhi *= 0.5;
        kept_end = 1;
      } else {
        hi = q, fhi = q.g - at;
        if (kept_end == -1) flo *= 0.5;
        kept_end = -1;
      }
    }
    out->push_back(ca ? lo.t : hi.t);
    return;
  }
  measure(near, &m, rc);
  if (*rc != 0) return;
  cuts(near, model, a, m, floor, depth + 1, false, out, rc);
  cuts(near, model, m, b, floor, depth + 1, false, out, rc);
}

// Where between the clear probes a and b the stretch may dip into a band: the points of a line or an arc span
// nearest to each leg of lines or arcs near it that it cannot be shown to keep clear of, and to each fill's
// corners and sides, measured; the first inside a band to *in. False where none lies inside (or for a stretch
// of another curve, which only its probes tell).
bool Clearing::dip(const Near &near, const Model &model, const Probe &a, const Probe &b, Probe *in, int *rc) const {
  Span sp;
  if (!model.span(a.t, a.p, b.t, b.p, &sp)) return false;
  std::vector<std::array<double, 2>> at;  // points of the span's line or circle to look at
  const auto toward = [&](const double x[2]) {
    if (!sp.arc) {
      const double dx = sp.b[0] - sp.a[0], dy = sp.b[1] - sp.a[1], l2 = dx * dx + dy * dy;
      if (!(l2 > 0)) return;
      const double f = ((x[0] - sp.a[0]) * dx + (x[1] - sp.a[1]) * dy) / l2;
      at.push_back({sp.a[0] + f * dx, sp.a[1] + f * dy});
      return;
    }
    const Arc &c = sp.circle;
    const double rho = std::hypot(x[0] - c.c[0], x[1] - c.c[1]);
    if (rho > 0)
      for (const double sgn : {-1.0, 1.0})
        at.push_back({c.c[0] + sgn * c.r * (x[0] - c.c[0]) / rho, c.c[1] + sgn * c.r * (x[1] - c.c[1]) / rho});
  };
  // Where the span comes nearest to the segment p q: the feet of its ends, their crossing, and for an arc the
  // points of the circle square to the segment.
  const auto segment_near = [&](const double p[2], const double q[2]) {
    toward(p), toward(q);
    const double dx = q[0] - p[0], dy = q[1] - p[1], len = std::hypot(dx, dy);
    if (!(len > 0)) return;
    if (!sp.arc) {
      const double rx = sp.b[0] - sp.a[0], ry = sp.b[1] - sp.a[1], den = rx * dy - ry * dx;
      if (den != 0) {
        const double f = ((p[0] - sp.a[0]) * dy - (p[1] - sp.a[1]) * dx) / den;
        at.push_back({sp.a[0] + f * rx, sp.a[1] + f * ry});
      }
      return;
    }
    const Arc &c = sp.circle;
    for (const double sgn : {-1.0, 1.0}) at.push_back({c.c[0] - sgn * c.r * dy / len, c.c[1] + sgn * c.r * dx / len});
  };
  for (const int k : near.legs) {
    const Shape &sh = shapes[k];
    if (sh.kind == Piece::kCurve || leg_clear(sh, sp, sh.d - near.margin)) continue;
    if (sh.kind == Piece::kLines) {
      for (std::size_t i = 0; i + 3 < sh.pts.size(); i += 2) segment_near(&sh.pts[i], &sh.pts[i + 2]);
    } else {
      toward(sh.ends[0]), toward(sh.ends[1]), toward(sh.c);
    }
  }
  for (const int f : near.fills) {
    const Fill &fl = fills[f];
    if (boxes_apart(sp.lo, sp.hi, fl.lo, fl.hi, margin)) continue;
    const std::size_t n = fl.xy.size() / 2;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) segment_near(&fl.xy[2 * j], &fl.xy[2 * i]);
  }
  // The parameter of a point of the span: along a line in proportion, along an arc by halving on its angle.
  const auto parameter = [&](const double x[2], double *t) {
    if (!sp.arc) {
      const double dx = sp.b[0] - sp.a[0], dy = sp.b[1] - sp.a[1], l2 = dx * dx + dy * dy;
      const double f = ((x[0] - sp.a[0]) * dx + (x[1] - sp.a[1]) * dy) / l2;
      *t = a.t + f * (b.t - a.t);
      return f > 0 && f < 1;
    }
    const Arc &c = sp.circle;
    const double want = c.angle(x);
    if (!(want > 0 && want < std::fabs(c.sweep))) return false;
    double lo = a.t, hi = b.t;
    for (int it = 0; it < 60 && *rc == 0; ++it) {
      const double mid = 0.5 * (lo + hi);
      double q[3];
      BScveval_n(near.s->cv, mid, 0, q, rc);
      const double got = c.angle(q);
      (got <= std::fabs(c.sweep) && got < want ? lo : hi) = mid;
    }
    *t = 0.5 * (lo + hi);
    return *rc == 0;
  };
  for (const auto &x : at) {
    double t = 0;
    if (!parameter(x.data(), &t) || !(t > std::min(a.t, b.t) && t < std::max(a.t, b.t))) continue;
    Probe q;
    q.t = t;
    place(near, &q, rc);
    measure(near, &q, rc);
    if (*rc != 0) return false;
    if (!clear(near, q)) {
      *in = q;
      return true;
    }
  }
  return false;
}

// The probes from k0 to k1 (above k0 + 1: first shown whole, then half by half) with their cuts appended to
// out; the state of the stretch at probe k0, where the geometry shows it, to *first.
void Clearing::cuts_between(const Near &near, const Model &model, std::vector<Probe> &probes, int k0, int k1,
                            double floor, std::vector<double> *out, Proof *first, int *rc) const {
  place(near, &probes[k0], rc), place(near, &probes[k1], rc);
  if (*rc != 0) return;
  const Proof proof = prove(near, model, probes[k0], probes[k1]);
  if (proof != kUnknown) {
    *first = proof;
    return;
  }
  if (k1 - k0 == 1) {
    cuts(near, model, probes[k0], probes[k1], floor, 0, true, out, rc);
    return;
  }
  const int km = (k0 + k1) / 2;
  Proof ignored = kUnknown;
  cuts_between(near, model, probes, k0, km, floor, out, first, rc);
  cuts_between(near, model, probes, km, k1, floor, out, &ignored, rc);
}

// The cuts of the stretch near.s by probing: probes along it, the proofs between them, and bisection where its
// clearance changes side.
void Clearing::probe_cuts(const Near &near, std::vector<Cut> *cuts, bool *start_clear, int *rc) const {
  const VOQbsp_curve *cv = near.s->cv;
  const double t0 = start_of(cv), t1 = end_of(cv);
  Model model;
  if (!model.make(cv, scale, rc)) return;
  const int spans = std::max(1, cv->num_poles - cv->order + 1);
  const int n = std::max(16, 4 * spans);
  // The probes where the stretch is first measured, placed as they are needed.
  std::vector<Probe> probes(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) probes[k].t = k == n ? t1 : t0 + (t1 - t0) * k / n;
  std::vector<double> at;
  const double floor = (t1 - t0) / 4096.0;
  Proof first = kUnknown;
  cuts_between(near, model, probes, 0, n, floor, &at, &first, rc);
  if (*rc != 0) return;
  *start_clear = probes[0].measured ? clear(near, probes[0]) : first == kClear;
  for (const double t : at) {
    Cut c;
    c.t = t;
    cuts->push_back(c);
  }
}

bool Clearing::folds(int k, int *rc) const {
  if (folds_.size() != legs.size()) folds_.assign(legs.size(), -1);
  if (folds_[k] >= 0) return folds_[k] > 0;
  folds_[k] = 0;
  const VOQbsp_curve *cv = legs[k].cv;
  if (shapes[k].kind != Piece::kCurve || cv->order < 3) return false;
  // Bending towards the offset side is turning against side times the plane's normal (the offset lies to the right
  // of the way for side and normal alike). The samples may pass over the tightest bend between them: a leg that
  // comes within a tenth of folding is looked at, which costs its stretch some measures and changes no answer.
  const double towards = -ch.side * (ch.normal[2] >= 0 ? 1.0 : -1.0), d = legs[k].dist;
  constexpr int kPer = 16;
  for (int sp = cv->order - 1; sp < cv->num_poles && folds_[k] == 0; ++sp) {
    const double a = cv->knots[sp], b = cv->knots[sp + 1];
    for (int i = 0; i <= kPer && b > a; ++i) {
      double e[9];
      BScveval_n(cv, a + (b - a) * i / kPer, 2, e, rc);
      if (*rc != 0) return false;
      const double v = std::hypot(e[3], e[4]);
      if (!(v > 0)) continue;
      if (towards * (e[3] * e[7] - e[4] * e[6]) * d > 0.9 * v * v * v) {
        folds_[k] = 1;
        break;
      }
    }
  }
  return folds_[k] > 0;
}

// At a smooth joint the offsets of the two legs meet on the one point at the distance from it, and where one of the
// legs bends tighter than the distance towards the offset side just there, that point and the other leg's offset
// beside it lie a little inside the folding leg's band, and the folding leg's offset may run back past the joint a
// little inside the other's. The folding leg's own offset is kept there as long as it lies no deeper in its own band
// than own_fold_cuts allows; measured against the other band about the same joint, each offset is allowed as deep,
// else the two are cut at different depths and their ends do not meet.
double Clearing::smooth_fold_share(const Stretch &s, int e) const {
  const int k = s.near[e], i = s.own;
  if (i < 0 || k < 0 || k == i || shapes[k].kind != Piece::kCurve || shapes[i].kind != Piece::kCurve) return 0.0;
  int rc = 0;
  const bool fold_k = folds(k, &rc), fold_i = rc == 0 && folds(i, &rc);
  if (rc != 0 || !(fold_k || fold_i)) return 0.0;
  const VOQbsp_curve *a = legs[i].cv, *b = legs[k].cv;
  double ta[6], tb[6];
  BScveval_n(a, e ? end_of(a) : start_of(a), 1, ta, &rc);
  if (rc == 0) BScveval_n(b, s.near_end[e] ? end_of(b) : start_of(b), 1, tb, &rc);
  const double la = std::hypot(ta[3], ta[4]), lb = std::hypot(tb[3], tb[4]);
  if (rc != 0 || !(la > 0) || !(lb > 0)) return 0.0;
  // The legs run on through the joint: the neighbour's way at its shared end and this leg's at its own, both along
  // the chain (the neighbour before ends where this one starts, or the one after starts where this one ends).
  const double cross = (ta[3] * tb[4] - ta[4] * tb[3]) / (la * lb), dot = (ta[3] * tb[3] + ta[4] * tb[4]) / (la * lb);
  const double tol = BStoltab[bstol::offset_tol];
  if (!(dot > 0) || !(std::max(legs[i].dist, legs[k].dist) * std::fabs(cross) <= 0.25 * tol)) return 0.0;
  // A folding leg's offset from the joint until it comes out of its own band, sampled as own_fold_cuts samples it:
  // where it goes deep, own_fold_cuts cuts it there, and the other offset meets it where the bands cross. (A joint
  // that lies within the edge itself may start a deep run just past it.)
  const auto shallow = [&](int leg, int end) {
    const VOQbsp_curve *off = legs[leg].off;
    if (!off) return false;
    const Shape &sh = shapes[leg];
    const double t0 = start_of(off), t1 = end_of(off);
    const int n = std::max(32, 8 * std::max(1, off->num_poles - off->order + 1));
    for (int j = 0; j <= n; ++j) {
      const double t = end ? t1 - (t1 - t0) * j / n : t0 + (t1 - t0) * j / n;
      double p[3], foot[2];
      BScveval_n(off, t, 0, p, &rc);
      const double g = rc == 0 ? sh.distance(p, foot, &rc) - sh.d : 0.0;
      if (rc != 0 || g < -kFoldDeep * tol) return false;
      if (j > 0 && g >= 0) break;
    }
    return true;
  };
  if ((fold_k && !shallow(k, s.near_end[e])) || (fold_i && !shallow(i, e))) return 0.0;
  return kFoldDeep * tol;
}

Clearing::Near::Joint Clearing::smooth_joint_run(const Stretch &s, int e) const {
  Near::Joint j;
  const double share = smooth_fold_share(s, e);
  if (!(share > 0) || !s.cv) return j;
  const Shape &sh = shapes[s.near[e]];
  const VOQbsp_curve *cv = s.cv;
  const double t0 = start_of(cv), t1 = end_of(cv);
  const int n = std::max(32, 8 * std::max(1, cv->num_poles - cv->order + 1));
  int rc = 0;
  double p[3], at[3];
  const auto gap = [&](double t) {
    double foot[2];
    BScveval_n(cv, t, 0, p, &rc);
    return rc == 0 ? sh.distance(p, foot, &rc) - sh.d : 0.0;
  };
  const auto param = [&](int i) { return e ? t1 - (t1 - t0) * i / n : t0 + (t1 - t0) * i / n; };
  // From the end inward to the first sample out of the band; the run must stay within the share. The end itself
  // may lie on the band's edge, where the joins cut the two offsets at their crossing: the run is had past it.
  int out = -1;
  for (int i = 0; i <= n && out < 0; ++i) {
    const double g = gap(param(i));
    if (i == 0) at[0] = p[0], at[1] = p[1];
    if (rc != 0 || g < -share) return j;
    if (i > 0 && g >= 0) out = i;
  }
  if (out < 0) return j;
  // Where it comes out, between the last sample inside and that one, by halving.
  double a = param(out - 1), b = param(out);
  for (int it = 0; it < 60 && rc == 0; ++it) {
    const double m = 0.5 * (a + b);
    if (m == a || m == b) break;
    const double g = gap(m);
    if (g < -share) return j;
    (g < 0 ? a : b) = m;
  }
  gap(b);
  if (rc != 0) return j;
  j.at[0] = at[0], j.at[1] = at[1], j.share = share;
  j.reach = std::hypot(p[0] - at[0], p[1] - at[1]) * (1 + 1e-9) + margin;
  return j;
}

// The own band is measured at samples along the stretch: the offset lies at the distance from the leg everywhere
// but in the fold, within what its approximation strays by (three quarters of the offset tolerance), so only a
// sample deeper than that is inside; the cut is put where the stretch comes back to within a quarter of the offset
// tolerance of the band's edge, which keeps what is kept within the tolerance of the distance, and near enough the
// edge to meet the cut of whatever crosses the band there. Between the samples, a fold is at least as long as the
// backward run past its cusp, which a piece's end bounds: the ends are samples.
void Clearing::own_fold_cuts(const Stretch &s, std::vector<Cut> *cuts, bool *start_clear, int *rc) const {
  const Shape &sh = shapes[s.own];
  const VOQbsp_curve *cv = s.cv;
  const double t0 = start_of(cv), t1 = end_of(cv), tol = BStoltab[bstol::offset_tol];
  const double deep = -kFoldDeep * tol, edge = -0.25 * tol;
  const int spans = std::max(1, cv->num_poles - cv->order + 1), n = std::max(32, 8 * spans);
  const auto gap = [&](double t) {
    double p[3], foot[2];
    BScveval_n(cv, t, 0, p, rc);
    return *rc == 0 ? sh.distance(p, foot, rc) - sh.d : 0.0;
  };
  std::vector<double> t(n + 1), g(n + 1);
  bool any = false;
  for (int k = 0; k <= n && *rc == 0; ++k) {
    t[k] = k == n ? t1 : t0 + (t1 - t0) * k / n;
    g[k] = gap(t[k]);
    any = any || g[k] < deep;
  }
  if (!any || *rc != 0) return;
  // The edge between a sample inside and the next one out, by halving.
  const auto edge_between = [&](int in, int out) {
    double a = t[in], b = t[out];
    for (int it = 0; it < 60 && *rc == 0; ++it) {
      const double m = 0.5 * (a + b);
      if (m == a || m == b) break;
      (gap(m) < edge ? a : b) = m;
    }
    return 0.5 * (a + b);
  };
  // A fold that runs off the stretch's end, where the stretch starts (ends) on the offset of its leg's own end:
  // what the fold puts inside the band lies inside the circle of the distance about that end, which the offset
  // touches there and leaves across, once, where it comes out of the band. That crossing is had from the circle,
  // well apart from the band's edge along which the rest of the offset runs. From sample `at` inward (step).
  const auto out_of_cap = [&](int at, int step, int e) {
    const double *c = sh.ends[e];
    const auto cap = [&](double u) {
      double p[3];
      BScveval_n(cv, u, 0, p, rc);
      return *rc == 0 ? std::hypot(p[0] - c[0], p[1] - c[1]) - sh.d : 0.0;
    };
    if (!(std::fabs(cap(t[at])) <= tol)) return double(NAN);
    int k = at + step;
    while (k >= 0 && k <= n && *rc == 0 && cap(t[k]) < 0) k += step;
    if (k < 0 || k > n || *rc != 0) return double(NAN);
    double a = t[k - step], b = t[k];
    for (int it = 0; it < 60 && *rc == 0; ++it) {
      const double m = 0.5 * (a + b);
      if (m == a || m == b) break;
      (cap(m) < 0 ? a : b) = m;
    }
    return 0.5 * (a + b);
  };
  // A corner's join of lines at that end (an extension, a connecting line) was made for the offset as it would
  // run unfolded: it passes outside the circle and crosses the offset past where it comes out of the band, and what
  // lies between is inside the join's corner. The offset is kept from the join's first crossing of it past `from`
  // (toward the end `e`'s far side, step), where the join's own cut on this leg's band lies.
  const auto past_join = [&](double from, int step, int e) {
    const int j0 = end_parts.empty() ? -1 : end_parts[s.own][e];
    double best = from;
    if (j0 < 0) return best;
    for (int j = std::max(0, j0 - 2); j <= std::min(static_cast<int>(parts.size()) - 1, j0 + 2); ++j) {
      const Stretch &js = parts[j];
      if (js.own >= 0 || !js.cv || js.cv->order != 2 || js.cv->rational ||
          !((js.near[0] == s.own && js.near_end[0] == e) || (js.near[1] == s.own && js.near_end[1] == e)))
        continue;
      for (int q = 1; q < js.cv->num_poles; ++q) {
        double a[3], b[3];
        pole_point(js.cv, q - 1, a), pole_point(js.cv, q, b);
        const double ex = b[0] - a[0], ey = b[1] - a[1], l2 = ex * ex + ey * ey;
        if (!(l2 > 0)) continue;
        const auto side_of = [&](double u, double *along) {
          double p[3];
          BScveval_n(cv, u, 0, p, rc);
          *along = ((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / l2;
          return *rc == 0 ? ex * (p[1] - a[1]) - ey * (p[0] - a[0]) : 0.0;
        };
        // The samples from `from` on, to the first change of side.
        double along = 0, u0 = from, h0 = side_of(from, &along);
        for (int k = step > 0 ? 0 : n; k >= 0 && k <= n && *rc == 0; k += step) {
          if (step > 0 ? t[k] <= from : t[k] >= from) continue;
          const double h1 = side_of(t[k], &along);
          if ((h1 > 0) != (h0 > 0) && h0 != 0) {
            double lo = u0, hi = t[k];
            for (int it = 0; it < 60 && *rc == 0; ++it) {
              const double m = 0.5 * (lo + hi);
              if (m == lo || m == hi) break;
              ((side_of(m, &along) > 0) == (h0 > 0) ? lo : hi) = m;
            }
            const double x = 0.5 * (lo + hi);
            side_of(x, &along);
            if (along >= -1e-9 && along <= 1 + 1e-9 && (step > 0 ? x > best : x < best)) best = x;
            break;
          }
          u0 = t[k], h0 = h1;
        }
      }
    }
    return best;
  };
  // The parts inside the own band: runs of samples below the edge that reach deep, as parameter intervals.
  std::vector<std::pair<double, double>> inside;
  for (int k = 0; k <= n && *rc == 0;) {
    if (!(g[k] < edge)) {
      ++k;
      continue;
    }
    int e = k;
    bool is_deep = false;
    while (e <= n && g[e] < edge) is_deep = is_deep || g[e] < deep, ++e;
    if (is_deep) {
      double lo = k == 0 ? t0 : NAN, hi = e > n ? t1 : NAN;
      if (k == 0 && e <= n && !std::isnan(hi = out_of_cap(0, 1, 0))) hi = past_join(hi, 1, 0);
      if (e > n && k > 0 && !std::isnan(lo = out_of_cap(n, -1, 1))) lo = past_join(lo, -1, 1);
      if (std::isnan(lo)) lo = edge_between(k, k - 1);
      if (std::isnan(hi)) hi = edge_between(e - 1, e);
      inside.push_back({lo, hi});
    }
    k = e;
  }
  if (inside.empty() || *rc != 0) return;
  // What the other bands keep, less the parts inside: the kept intervals walked against the inside ones.
  std::vector<std::pair<double, double>> kept;
  bool in = *start_clear;
  double from = t0;
  for (const Cut &c : *cuts) {
    if (in) kept.push_back({from, c.t});
    in = !in, from = c.t;
  }
  if (in) kept.push_back({from, t1});
  std::vector<Cut> out;
  bool first_kept = false, any_kept = false;
  for (const auto &kp : kept) {
    double lo = kp.first;
    for (const auto &x : inside) {
      if (x.second <= lo || x.first >= kp.second) continue;
      if (x.first > lo) {
        if (!any_kept) first_kept = lo == t0;
        if (lo > t0 || any_kept) out.push_back(Cut{lo});
        out.push_back(Cut{x.first}), any_kept = true;
      }
      lo = std::max(lo, x.second);
    }
    if (lo < kp.second) {
      if (!any_kept) first_kept = lo == t0;
      if (lo > t0 || any_kept) out.push_back(Cut{lo});
      if (kp.second < t1) out.push_back(Cut{kp.second});
      any_kept = true;
    }
  }
  // Cuts placed where the others had them keep their points.
  for (Cut &c : out)
    for (const Cut &o : *cuts)
      if (o.t == c.t) c = o;
  cuts->swap(out);
  *start_clear = any_kept && first_kept;
}

// The kept stretches of stretch i appended to kept.
void Clearing::keep(int i, const Around &around, std::vector<Kept> *kept, int *rc) const {
  const Stretch &s = parts[i];
  const VOQbsp_curve *cv = s.cv;
  const double t0 = start_of(cv), t1 = end_of(cv);
  if (!(t1 > t0) || s.never || on_one_point(cv)) return;
  std::vector<Cut> &at = cuts_;
  at.clear();
  bool in = true;
  ArcCurve ac;
  if (exact_stretch(s)) {
    circle_at_[i] = kNoCircle;
    exact_cuts(i, around, &at, &in, rc);
  } else if (!bstest::slow_roads() && ac.make(cv, margin)) {
    if (circle_at_[i] == kNotLooked) note_circle(i, ac.arc);
    arc_cuts(i, around, ac, &at, &in, rc);
  } else {
    probe_cuts(near_of(s, around.narrow ? this->around(i, i + 1) : around), &at, &in, rc);
  }
  if (*rc != 0) return;
  if (s.own >= 0 && !s.straight_on && folds(s.own, rc)) own_fold_cuts(s, &at, &in, rc);
  if (*rc != 0) return;
  // Walk the cuts: each one switches between kept and cleared.
  double ktol = 0;
  knot_tolerance(cv, &ktol, rc);
  if (*rc != 0) return;
  Cut from;
  from.t = t0;
  bool from_cut = false;
  // A stretch too short to cut out of the piece is only a point where others meet.
  const auto add = [&](const Cut &a, bool a_cut, const Cut &b, bool b_cut) {
    if (!(b.t - a.t > ktol)) return;
    Kept k;
    k.stretch = i, k.t[0] = a.t, k.t[1] = b.t, k.cut[0] = a_cut, k.cut[1] = b_cut;
    for (int e = 0; e < 2 && *rc == 0; ++e) {
      const Cut &end = e ? b : a;
      if (end.placed) {
        for (int c = 0; c < 3; ++c) k.p[e][c] = end.p[c];
      } else {
        BScveval_n(cv, k.t[e], 0, k.p[e], rc);
      }
    }
    if (*rc == 0) kept->push_back(k);
  };
  for (const Cut &c : at) {
    if (in) add(from, from_cut, c, true);
    in = !in, from = c, from_cut = true;
  }
  Cut end;
  end.t = t1;
  if (in) add(from, from_cut, end, false);
}

namespace {

// A corner that folds: legs no longer together than half the distance between two longer ones (jitter and spikes a
// digitiser leaves at a corner), whose corners together turn towards the offset side by more than a half turn, so that
// the chain turns away from the offset side there as a whole. A hairpin with a longer tip is a turn of its own, whose
// far side is no offset, but round a closed outline (below). The offset side of the legs before the fold faces out
// round its tip, and so does that of the legs after it: the offset runs round the fold's far side, about its corners,
// which no join of one corner towards the offset side puts there. Each such corner is given its circle the long way
// round, from the offset end of the leg before to the offset start of the leg after, as a stretch the cuts clear like
// any other; what keeps clear of every band is the fold's outer corner. (Where a corner of the fold reverses the chain,
// its tip is joined already, but for a connecting line: it too is given the circle about it.)
struct FoldCorner {
  double V[3] = {0, 0, 0}, T1[3] = {0, 0, 0}, T2[3] = {0, 0, 0};
  double turn = 0;   // towards the offset side, radians (a reversal: pi; a corner turning away, below 0)
  bool ok = false;   // a corner of two lines
  bool reverses = false;
};

// The arc about V of radius d from the angle a0 through the sweep, in parts of no more than a third of a turn,
// each a stretch between the legs j and i about their common corner.
bool add_fold_arcs(Run &r, const double V[3], double d, double a0, double sweep, int j, int i, int *rc) {
  const int parts = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (2 * M_PI / 3))));
  const auto at = [&](double a, double p[3]) {
    p[0] = V[0] + d * std::cos(a), p[1] = V[1] + d * std::sin(a), p[2] = V[2];
  };
  for (int q = 0; q < parts; ++q) {
    const double from = a0 + sweep * q / parts, to = a0 + sweep * (q + 1) / parts;
    double P0[3], M[3], P1[3];
    at(from, P0), at(0.5 * (from + to), M), at(to, P1);
    OwnedCurve held;
    BSallocvoqcv(3, 7, BSTRUE, 0, &held.cv, rc);
    if (*rc == 0) BSarc3pts(rc, P0, M, P1, held.cv);
    if (*rc != 0) return false;
    Stretch t;
    t.cv = held.cv, t.tag = BSJOIN_ARC, t.dist = d, t.fold = true;
    // With straight corners the fold's outer corner is a connecting line, as the legs given apart make it: what the
    // circle keeps goes straight.
    if (r.c.option == 2) t.chord = true, t.tag = BSJOIN_SEGMENT;
    // Every part lies at the distance from the corner, the legs' common end, and keeps no clearance from it.
    t.near[0] = j, t.near_end[0] = 1, t.near[1] = i, t.near_end[1] = 0;
    r.cl.parts.push_back(t);
    held.cv = nullptr;
  }
  return true;
}

// Whether a leg is one straight segment: the folds of digitised line work are looked for among such legs alone.
bool line_leg(const Leg &leg) { return leg.cv->order == 2 && leg.cv->num_poles == 2 && !leg.cv->rational; }

// The outer corners of the chain's folds (FoldCorner) as stretches after the others.
bool join_folds(Run &r, int *rc) {
  const LegChain &c = r.c;
  const std::vector<Leg> &legs = r.cl.legs;
  const int a = r.a, corners = r.corners;
  if (a < 3 || corners < 2) return true;
  const double nz = c.normal[2] >= 0 ? 1.0 : -1.0;
  std::vector<FoldCorner> fc(static_cast<std::size_t>(corners));
  std::vector<double> len(static_cast<std::size_t>(a));
  // A line's ends and direction are its poles' (a polyline's thousands of corners are read, not evaluated).
  for (int k = 0; k < a; ++k) {
    const VOQbsp_curve *cv = legs[r.alive[k]].cv;
    double p[3], q[3], t[3];
    if (line_leg(legs[r.alive[k]])) {
      pole_point(cv, 0, p), pole_point(cv, 1, q);
    } else if (!flat_end(cv, false, p, t, rc) || !flat_end(cv, true, q, t, rc)) {
      return false;
    }
    len[k] = flat_gap(p, q);
  }
  for (int k = 0; k < corners; ++k) {
    FoldCorner &f = fc[k];
    const Leg &lj = legs[r.alive[k]], &li = legs[r.alive[(k + 1) % a]];
    if (!line_leg(lj) || !line_leg(li)) continue;
    // The corner at its own height, where the legs' offsets lie.
    double A[3], B[3], C[3];
    pole_point(lj.cv, 0, A), pole_point(lj.cv, 1, f.V), pole_point(li.cv, 0, B), pole_point(li.cv, 1, C);
    f.T1[0] = f.V[0] - A[0], f.T1[1] = f.V[1] - A[1], f.T1[2] = 0;
    f.T2[0] = C[0] - B[0], f.T2[1] = C[1] - B[1], f.T2[2] = 0;
    // The legs' lengths, measured above from the same poles.
    const double l1 = len[k], l2 = len[(k + 1) % a];
    if (!(l1 > 0 && l2 > 0)) continue;
    for (int e = 0; e < 2; ++e) f.T1[e] /= l1, f.T2[e] /= l2;
    const double cross = (f.T1[0] * f.T2[1] - f.T1[1] * f.T2[0]) * nz, dot = f.T1[0] * f.T2[0] + f.T1[1] * f.T2[1];
    f.ok = true;
    if (r.kind[k] == 1) {
      f.reverses = dot < 0;
      f.turn = f.reverses ? M_PI : 0.0;
    } else {
      // Towards the offset side: against the side's sense of turning (a corner turning away, joined already,
      // takes back from the fold's turn what it turns).
      f.turn = std::atan2(-c.side * cross, dot);
      f.ok = r.kind[k] == 3 || f.turn > 0;
    }
  }
  // The corners each fold takes: from every corner on, the most that pass a half turn together while the legs
  // among them stay short beside half the distance and beside the legs about them (a fold of more corners than a
  // digitiser leaves at one is not looked for, so that this stays linear).
  std::vector<char> in_fold(static_cast<std::size_t>(corners), 0);
  // Of each leg, the share (from, to) whose far side faces out round a fold.
  std::vector<std::pair<double, double>> far(static_cast<std::size_t>(a), {1.0, 0.0});
  const auto inner_of = [&](int k0, int k1) {
    double sum = 0;
    for (int k = k0 + 1; k <= k1; ++k) sum += len[k];
    return sum;
  };
  constexpr int kMostCorners = 64;
  // Twice the area a closed outline of lines walls in (0, no long folds, where a corner is not of two lines).
  double outline_area = 0;
  for (int k = 1; c.closed && k + 1 < corners; ++k) {
    const double *o = fc[0].V, *p = fc[k].V, *q = fc[k + 1].V;
    outline_area += (p[0] - o[0]) * (q[1] - o[1]) - (q[0] - o[0]) * (p[1] - o[1]);
  }
  for (int k = 0; k < corners; ++k)
    if (!fc[k].ok && !(std::hypot(fc[k].T1[0], fc[k].T1[1]) > 0)) outline_area = 0;
  for (int k0 = 0; k0 < corners; ++k0) {
    if (!fc[k0].ok) continue;
    double turn = fc[k0].turn, inner = 0, twice_area = 0;
    int last = -1;
    for (int k1 = k0 + 1; k1 < corners && k1 - k0 < kMostCorners && fc[k1].ok; ++k1) {
      inner += len[k1];
      // Twice the area the legs from the fold's first corner to this one wall in with the mouth between them.
      const double *p = fc[k1 - 1].V, *q = fc[k1].V, *o = fc[k0].V;
      twice_area += (p[0] - o[0]) * (q[1] - o[1]) - (q[0] - o[0]) * (p[1] - o[1]);
      const double d = std::max(legs[r.alive[k0]].dist, legs[r.alive[(k1 + 1) % a]].dist);
      const bool short_fold = inner <= 0.5 * d;
      if (!short_fold && !c.closed) break;
      turn += fc[k1].turn;
      // Round a closed outline a spike of any length whose mouth is that narrow, and that walls in no more than a
      // strip a quarter of the distance wide along its legs and less than half of what the outline walls in, is a
      // fold as well: the edge of the band on the offset side runs round its tip (about the tip's circle where the
      // spike is short, along its legs' far sides where it is long), as the ring on that side does.
      if (turn > M_PI && ((short_fold && len[k0] > inner && len[(k1 + 1) % a] > inner) ||
                          (c.closed && flat_gap(fc[k0].V, fc[k1].V) <= 0.5 * d &&
                           std::fabs(twice_area) <= 0.5 * d * inner &&
                           std::fabs(twice_area) < 0.5 * std::fabs(outline_area))))
        last = k1;
    }
    if (last < 0) continue;
    for (int k = k0; k <= last; ++k) in_fold[k] = 1;
    // The legs inside the fold face out on their far side all along; the legs about it near the fold, as far as
    // the offset may run along them round it.
    const double reach = 2 * std::max(legs[r.alive[k0]].dist, legs[r.alive[(last + 1) % a]].dist) + inner_of(k0, last);
    for (int k = k0; k <= last + 1; ++k) {
      const int q = k % a;
      const double from = k == k0 ? std::max(0.0, 1 - reach / len[q]) : 0.0, to = k == last + 1 ? std::min(1.0, reach / len[q]) : 1.0;
      far[q].first = std::min(far[q].first, from), far[q].second = std::max(far[q].second, to);
    }
  }
  for (int k = 0; k < corners; ++k) {
    const FoldCorner &f = fc[k];
    if (!in_fold[k] || (f.reverses ? c.option != 2 : r.kind[k] != 2)) continue;
    const int j = r.alive[k], i = r.alive[(k + 1) % a];
    const double d = std::max(legs[j].dist, legs[i].dist);
    // The offset side of the leg before, at its end: side (T x normal).
    const double a0 = std::atan2(-c.side * f.T1[0] * nz, c.side * f.T1[1] * nz);
    double sweep = 0;
    if (f.reverses) {
      // Round the tip: the half turn that passes beyond the corner along the leg before.
      const double ahead = std::atan2(f.T1[1], f.T1[0]);
      double half = ahead - a0;
      while (half > M_PI) half -= 2 * M_PI;
      while (half < -M_PI) half += 2 * M_PI;
      sweep = half > 0 ? M_PI : -M_PI;
    } else {
      // The offset turns with the legs by the corner's turn; the long way round is the other sense.
      const double cross = (f.T1[0] * f.T2[1] - f.T1[1] * f.T2[0]) * nz, dot = f.T1[0] * f.T2[0] + f.T1[1] * f.T2[1];
      const double phi = std::atan2(cross, dot);
      sweep = phi > 0 ? phi - 2 * M_PI : phi + 2 * M_PI;
    }
    if (!add_fold_arcs(r, f.V, d, a0, sweep, j, i, rc)) return false;
  }
  // The legs about a fold, lines, offset to the other side as well where it faces out round the fold.
  for (int k = 0; k < a; ++k) {
    if (!(far[k].second > far[k].first)) continue;
    const int i = r.alive[k];
    const Leg &leg = legs[i];
    if (!line_leg(leg)) continue;
    double A[3], B[3];
    pole_point(leg.cv, 0, A), pole_point(leg.cv, 1, B);
    const double dx = B[0] - A[0], dy = B[1] - A[1], l = std::hypot(dx, dy);
    // A leg no longer than a graze at the roundings of the offsets' points gives no far side of its own: the circles
    // about its ends lie within that width of each other, where ends meet, and carry the offset past it. The width
    // grows with the roundings (as the root of the coordinates), so that a leg a jitter long far from the origin
    // keeps its far side as it does at the origin.
    if (!(l > graze_width(r.cl.margin, leg.dist))) continue;
    // Against side (T x normal).
    const double n[2] = {-c.side * dy / l * nz * leg.dist, c.side * dx / l * nz * leg.dist};
    const double f0 = far[k].first, f1 = far[k].second;
    const double P[3] = {A[0] + f0 * dx + n[0], A[1] + f0 * dy + n[1], A[2]};
    const double Q[3] = {f1 == 1 ? B[0] + n[0] : A[0] + f1 * dx + n[0], f1 == 1 ? B[1] + n[1] : A[1] + f1 * dy + n[1], B[2]};
    // Round the fold the offset runs back along the leg's far side: from its end to its start.
    Stretch t;
    if (!(t.cv = segment(Q, P, rc))) return false;
    t.tag = c.num[leg.parent], t.dist = leg.dist, t.own = i, t.fold = true;
    const bool has_prev = k > 0 || c.closed, has_next = k + 1 < a || c.closed;
    if (has_next && f1 == 1) t.near[0] = r.alive[(k + 1) % a], t.near_end[0] = 0;
    if (has_prev && f0 == 0) t.near[1] = r.alive[(k + a - 1) % a], t.near_end[1] = 1;
    r.cl.parts.push_back(t);
  }
  return true;
}

}  // namespace

// What each stretch keeps; the match of two ends that meet.
bool keep_all(Run &r, int *rc) {
  if (!join_folds(r, rc)) return false;
  r.cl.leg_part.assign(r.cl.legs.size(), -1);
  r.cl.end_parts.assign(r.cl.legs.size(), {-1, -1});
  r.cl.fill_parts.assign(r.cl.fills.size(), {});
  r.cl.circles_.clear();
  r.cl.circle_at_.assign(r.cl.parts.size(), Clearing::kNotLooked);
  for (int i = 0; i < static_cast<int>(r.cl.parts.size()); ++i) {
    const Stretch &s = r.cl.parts[i];
    if (s.own >= 0 && !s.straight_on && r.cl.leg_part[s.own] < 0) r.cl.leg_part[s.own] = i;
    for (int e = 0; e < 2 && s.own < 0; ++e) {
      int *about = s.near[e] >= 0 ? &r.cl.end_parts[s.near[e]][s.near_end[e]] : nullptr;
      if (about && *about < 0) *about = i;
    }
    for (int e = 0; e < 2; ++e)
      if (s.corner[e] >= 0 && (e == 0 || s.corner[1] != s.corner[0]) && !r.cl.fills[s.corner[e]].xy.empty())
        r.cl.fill_parts[s.corner[e]].push_back(i);
  }
  if (!r.cl.seg_legs.make(&r.cl.curves)) {
    *rc = BSRC_NO_SCRATCH;
    return false;
  }
  const Clearing &cl = r.cl;
  std::vector<Kept> &kept = r.kept;
  // Stretches along the chain lie near each other: what lies near them is looked up for eight at a time (for more,
  // each stretch would sift a longer list).
  const int all = static_cast<int>(cl.parts.size());
  // The kept stretches gather in blocks of their own size, made one list of its size at the end: a list grown by
  // doubling would hold half as much again at its last copy, the clearing's peak for a long polyline.
  const std::size_t kBlock = 4096;
  std::vector<std::vector<Kept>> blocks;
  std::vector<Kept> batch;
  batch.swap(kept);
  Clearing::Around around;
  for (int first = 0; first < all && *rc == 0; first += 8) {
    const int last = std::min(all, first + 8);
    cl.around(first, last, !bstest::slow_roads(), &around);
    for (int i = first; i < last && *rc == 0; ++i) cl.keep(i, around, &batch, rc);
    if (batch.size() >= kBlock) blocks.emplace_back(batch.begin(), batch.end()), batch.clear();
  }
  if (*rc != 0) return false;
  // What runs along the bands' edges and the circles the closed forms noted only the cuts read: not held while the
  // list is made and through the links.
  std::vector<int>().swap(r.cl.circle_at_);
  std::deque<Arc>().swap(r.cl.circles_);
  std::vector<int>().swap(r.cl.own_legs_), std::vector<int>().swap(r.cl.own_fills_);
  std::vector<int>().swap(r.cl.leg_part);
  std::vector<std::vector<int>>().swap(r.cl.fill_parts);
  std::vector<std::array<int, 2>>().swap(r.cl.end_parts);
  std::size_t total = batch.size();
  for (const std::vector<Kept> &b : blocks) total += b.size();
  kept.reserve(total);
  for (std::vector<Kept> &b : blocks) kept.insert(kept.end(), b.begin(), b.end()), std::vector<Kept>().swap(b);
  kept.insert(kept.end(), batch.begin(), batch.end());
  std::vector<Kept>().swap(batch);
  if (kept.empty()) {
    *rc = BSRC_NO_JOIN;
    return false;
  }
  // Each kept stretch goes on where the next one starts: after its stretch's own end, the next stretch's start;
  // after a cut, the start of a stretch cut there too, the later one where there are two (the loop between is
  // cleared). Ends of a corner that hardly turns towards the offset side lie within the match of each other, and
  // offsets of curves other than lines and arcs stray from the true offset by up to the offset tolerance, and so
  // may the ends at a crossing they make; the crossing itself is then found where the links meet two cuts. Offsets
  // of lines and arcs alone are exact: what parts their ends is the chain's own shape, as narrow at any scale, and a
  // tiny chain's match is no larger a share of its distance than a chain's of unit size.
  r.match = std::max({2 * std::sqrt(2 * cl.margin * r.dmax), 1e-12 * cl.scale,
                      std::min(2 * BStoltab[bstol::offset_tol], (cl.curves ? 0.1 : 2e-3) * r.dmin)});
  return true;
}

// Whether the stretch `at` keeps clear of every band by `shallow` at 9 points from u0 to u1 on the curve cv.
bool stays_clear(const Run &r, int at, const VOQbsp_curve *cv, double u0, double u1, bool *clear, int *rc) {
  const Clearing &cl = r.cl;
  const double shallow = r.shallow;
  const Clearing::Around around = cl.around(at, at + 1);
  const Clearing::Near near = cl.near_of(cl.parts[at], around);
  *clear = true;
  for (int i = 0; i <= 8 && *clear; ++i) {
    double p[3];
    BScveval_n(cv, u0 + (u1 - u0) * i / 8, 0, p, rc);
    if (*rc != 0) return false;
    *clear = cl.clearance(near, p, rc) >= shallow;
    if (*rc != 0) return false;
  }
  return true;
}

bool dip_between(const Kept &x, const Kept &y, double match) {
  return y.stretch == x.stretch && x.cut[1] && y.cut[0] && y.t[0] >= x.t[1] && flat_gap(x.p[1], y.p[0]) <= match;
}

// Where two offsets meet at a grazing angle far from the origin, one stays within the margin of the other's band
// for the margin over the angle, and the roundings of its clearance may cut it in and out of that band there: a
// dip no deeper than the roundings, which splits the stretch into two kept stretches whose cuts lie within the
// match of each other, one of them then past the crossing with the next stretch. No point of such a dip comes
// nearer to a band than the offset's own roundings; the stretch is kept across it.
bool mend_dips(Run &r, int *rc) {
  const Clearing &cl = r.cl;
  std::vector<Kept> &kept = r.kept;
  const double match = r.match;
  r.shallow = -std::max(2 * cl.margin, 0.1 * BStoltab[bstol::dist_tol]);
  std::size_t w = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (w > 0) {
      Kept &x = kept[w - 1];
      const Kept &y = kept[k];
      bool dip = dip_between(x, y, match);
      if (dip && !stays_clear(r, x.stretch, cl.parts[x.stretch].cv, x.t[1], y.t[0], &dip, rc)) return false;
      if (dip) {
        x.t[1] = y.t[1], x.cut[1] = y.cut[1];
        for (int e = 0; e < 3; ++e) x.p[1][e] = y.p[1][e];
        continue;
      }
    }
    kept[w++] = kept[k];
  }
  kept.resize(w);
  return true;
}

// Where legs run over one another along one line (a run that doubles back along itself), their bands share both
// edges, and a stretch along either edge grazes every band there: the cuts keep it on both. Which edge faces the
// offset side is what the legs over that point say together: each leg whose band's edge the point lies on, beside
// the leg (not about its ends), counts one for the point where it lies on the leg's offset side and one against
// where it lies on the other. The runs over one another are one run in the direction most of them take, and a
// point they put on its far side is no part of the offset; where as many run either way (the two sides of a spike)
// both edges face the offset.
bool outvoted_span(const Clearing &cl, const LegChain &c, const double a[2], const double b[2], double tol,
                   std::vector<std::pair<double, double>> *out, std::vector<int> *legs,
                   std::vector<std::pair<double, int>> *votes) {
  out->clear();
  const double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
  if (!(len > tol)) return false;
  const double ux = dx / len, uy = dy / len;
  const double lo[2] = {std::min(a[0], b[0]), std::min(a[1], b[1])};
  const double hi[2] = {std::max(a[0], b[0]), std::max(a[1], b[1])};
  const double towards = c.side * (c.normal[2] >= 0 ? 1.0 : -1.0);
  // Where along the span a leg's vote starts or ends, and the vote.
  std::vector<std::pair<double, int>> own_steps;
  std::vector<std::pair<double, int>> &steps = votes ? *votes : own_steps;
  steps.clear();
  // In no order: the votes are sorted below.
  std::vector<int> own;
  std::vector<int> &found = legs ? *legs : own;
  cl.leg_boxes.near(lo, hi, tol, &found);
  for (const int k : found) {
    const Clearing::SegLeg &g = cl.seg_legs[k];
    if (!g.on) continue;
    // The leg's length as its half was taken from it, doubled back exactly.
    const double vx = g.q[0] - g.p[0], vy = g.q[1] - g.p[1], vl = 2 * g.half;
    if (!(vl > tol)) continue;
    // Both ends of the span at the leg's distance from its line, on one side of it, and the span along the line.
    // Most legs near the span lie plainly off its start's distance by twice the tolerance, where the roundings lie
    // far below it: told before the division.
    const double ca = vx * (a[1] - g.p[1]) - vy * (a[0] - g.p[0]);
    if (!(std::fabs(std::fabs(ca) - g.d * vl) <= 2 * tol * vl)) continue;
    const double ha = ca / vl;
    const double hb = (vx * (b[1] - g.p[1]) - vy * (b[0] - g.p[0])) / vl;
    if (!(std::fabs(std::fabs(ha) - g.d) <= tol && std::fabs(std::fabs(hb) - g.d) <= tol && ha * hb > 0)) continue;
    // The stretch of the span that the leg runs beside.
    double s0 = (g.p[0] - a[0]) * ux + (g.p[1] - a[1]) * uy, s1 = (g.q[0] - a[0]) * ux + (g.q[1] - a[1]) * uy;
    if (s0 > s1) std::swap(s0, s1);
    s0 = std::max(s0, 0.0), s1 = std::min(s1, len);
    if (!(s1 - s0 > tol)) continue;
    // The offset side of the leg is to the right of its direction where towards is +1 (T x normal).
    const double right = -ha;  // how far the span lies to the right of the leg
    const int vote = right * towards > 0 ? 1 : -1;
    steps.push_back({s0, vote}), steps.push_back({s1, -vote});
  }
  if (steps.empty()) return false;
  std::sort(steps.begin(), steps.end());
  int net = 0;
  bool any = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    net += steps[i].second;
    const double from = steps[i].first, to = i + 1 < steps.size() ? steps[i + 1].first : len;
    if (net < 0 && to - from > tol) {
      if (!out->empty() && std::fabs(out->back().second - from) <= tol)
        out->back().second = to;
      else
        out->push_back({from, to});
      any = true;
    }
  }
  return any;
}

namespace {

// A straight span of a kept stretch: where it lies in the kept list, its parameters and its ends.
struct KeptSpan {
  std::size_t kept = 0;
  int stretch = 0;
  double t0 = 0, t1 = 0, a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
};

// Removes the parts `gone` (parameters on span sp, in order) from the kept part cur of the span's stretch, handing
// what comes before each to out; false with rc set where a callee fails.
bool cut_out(const VOQbsp_curve *cv, const Kept &whole, const KeptSpan &sp,
             const std::vector<std::pair<double, double>> &gone, double tol, Kept *cur, bool *open,
             std::vector<Kept> *out, int *rc) {
  const double len = flat_gap(sp.a, sp.b);
  for (const auto &g : gone) {
    const double t0 = sp.t0 + (sp.t1 - sp.t0) * g.first / len, t1 = sp.t0 + (sp.t1 - sp.t0) * g.second / len;
    if (*open && t0 > cur->t[0]) {
      cur->t[1] = t0, cur->cut[1] = true;
      BScveval_n(cv, t0, 0, cur->p[1], rc);
      if (*rc != 0) return false;
      if (flat_gap(cur->p[0], cur->p[1]) > tol) out->push_back(*cur);
    }
    *open = t1 < whole.t[1];
    if (*open) {
      *cur = whole, cur->t[0] = t1, cur->cut[0] = true;
      BScveval_n(cv, t1, 0, cur->p[0], rc);
      if (*rc != 0) return false;
    }
  }
  return true;
}

// The straight spans of the kept parts of polyline stretches, in the order of the kept list.
bool kept_spans(const Run &r, std::vector<KeptSpan> *spans, int *rc) {
  spans->clear();
  for (std::size_t q = 0; q < r.kept.size(); ++q) {
    const Kept &x = r.kept[q];
    const VOQbsp_curve *cv = r.cl.parts[x.stretch].cv;
    // The far side of a fold faces out whatever its legs say.
    if (cv->order != 2 || cv->rational || r.cl.parts[x.stretch].fold) continue;
    const double *kn = cv->knots;
    for (int j = 0; j + 1 < cv->num_poles; ++j) {
      KeptSpan sp;
      sp.kept = q, sp.stretch = x.stretch;
      sp.t0 = std::max(kn[j + 1], x.t[0]), sp.t1 = std::min(kn[j + 2], x.t[1]);
      if (!(sp.t1 > sp.t0)) continue;
      BScveval_n(cv, sp.t0, 0, sp.a, rc);
      if (*rc == 0) BScveval_n(cv, sp.t1, 0, sp.b, rc);
      if (*rc != 0) return false;
      spans->push_back(sp);
    }
  }
  return true;
}

// Of kept spans that run along one line the same way over a common stretch, each point is kept once: by the earliest
// stretch along the chain that runs over it. The parts of span i that an earlier stretch's span covers, in order.
void covered(const std::vector<KeptSpan> &spans, const BoxTree &boxes, std::size_t i, double tol,
             std::vector<std::pair<double, double>> *out, std::vector<int> *found) {
  out->clear();
  const KeptSpan &x = spans[i];
  const double len = flat_gap(x.a, x.b);
  if (!(len > tol)) return;
  const double ux = (x.b[0] - x.a[0]) / len, uy = (x.b[1] - x.a[1]) / len;
  const double lo[2] = {std::min(x.a[0], x.b[0]), std::min(x.a[1], x.b[1])};
  const double hi[2] = {std::max(x.a[0], x.b[0]), std::max(x.a[1], x.b[1])};
  std::vector<std::pair<double, double>> over;
  // In no order: the stretches covered are sorted below.
  boxes.near(lo, hi, tol, found);
  for (const int k : *found) {
    const KeptSpan &y = spans[static_cast<std::size_t>(k)];
    if (y.stretch >= x.stretch) continue;
    const auto off = [&](const double p[3]) { return ux * (p[1] - x.a[1]) - uy * (p[0] - x.a[0]); };
    if (!(std::fabs(off(y.a)) <= tol && std::fabs(off(y.b)) <= tol)) continue;
    const double s0 = (y.a[0] - x.a[0]) * ux + (y.a[1] - x.a[1]) * uy;
    const double s1 = (y.b[0] - x.a[0]) * ux + (y.b[1] - x.a[1]) * uy;
    if (!(s1 > s0)) continue;  // the other way round, or a point
    const double f = std::max(s0, 0.0), t = std::min(s1, len);
    if (t - f > tol) over.push_back({f, t});
  }
  std::sort(over.begin(), over.end());
  for (const auto &o : over)
    if (!out->empty() && o.first <= out->back().second + tol)
      out->back().second = std::max(out->back().second, o.second);
    else
      out->push_back(o);
}

// Rebuilds the kept list without what each span's `drop` tells of it.
template <typename Drop>
bool drop_from_spans(Run &r, const std::vector<KeptSpan> &spans, double tol, Drop drop, int *rc) {
  // The new list is begun only where a span first loses something, from a copy of what came before: most chains
  // lose nothing here, and a second list as long as the first would be held for nothing.
  std::vector<Kept> out;
  bool copying = false;
  std::vector<std::pair<double, double>> gone;
  std::size_t at = 0;
  for (std::size_t q = 0; q < r.kept.size(); ++q) {
    const Kept &x = r.kept[q];
    Kept cur = x;
    bool open = true;
    for (; at < spans.size() && spans[at].kept == q; ++at) {
      drop(at, &gone);
      if (gone.empty()) continue;
      if (!copying) {
        out.reserve(r.kept.size());
        out.assign(r.kept.begin(), r.kept.begin() + static_cast<std::ptrdiff_t>(q));
        copying = true;
      }
      if (!cut_out(r.cl.parts[x.stretch].cv, x, spans[at], gone, tol, &cur, &open, &out, rc)) return false;
    }
    if (open && copying) out.push_back(cur);
  }
  if (copying) r.kept.swap(out);
  return true;
}

}  // namespace

bool drop_far_side(Run &r, int *rc) {
  // The legs' half lengths are read here last.
  struct Done {
    Clearing &cl;
    ~Done() { cl.seg_legs.release(); }
  } done{r.cl};
  const Clearing &cl = r.cl;
  bool lines = true;
  for (std::size_t k = 0; k < cl.legs.size() && lines; ++k) lines = cl.seg_legs[k].on || !cl.legs[k].off;
  if (!lines) return true;
  const double tol = cl.along_line();
  std::vector<KeptSpan> spans;
  if (!kept_spans(r, &spans, rc)) return false;
  std::vector<int> found;
  std::vector<std::pair<double, int>> votes;
  const auto outvoted = [&](std::size_t i, std::vector<std::pair<double, double>> *gone) {
    outvoted_span(cl, r.c, spans[i].a, spans[i].b, tol, gone, &found, &votes);
  };
  if (!drop_from_spans(r, spans, tol, outvoted, rc) || !kept_spans(r, &spans, rc)) return false;
  BoxTree boxes;
  boxes.reserve(spans.size());
  for (const KeptSpan &sp : spans) {
    const double lo[2] = {std::min(sp.a[0], sp.b[0]), std::min(sp.a[1], sp.b[1])};
    const double hi[2] = {std::max(sp.a[0], sp.b[0]), std::max(sp.a[1], sp.b[1])};
    boxes.add(lo, hi, 0.0);
  }
  if (!spans.empty()) boxes.build();
  const auto twice = [&](std::size_t i, std::vector<std::pair<double, double>> *gone) {
    covered(spans, boxes, i, tol, gone, &found);
  };
  if (!spans.empty() && !drop_from_spans(r, spans, tol, twice, rc)) return false;
  if (r.kept.empty()) {
    *rc = BSRC_NO_JOIN;
    return false;
  }
  return true;
}

}  // namespace bsoffset::clearance
