// The clearing of a chain's offset where a leg gives way (clear_offset, composite_clearance.cpp), laid out by stage:
// the models the stages share, and the stages in the order the driver calls them. Setup (clearance_setup.cpp) takes
// the legs, the corners' kinds, the legs' bands and the corners' fills, and lays the stretches out; the cuts
// (clearance_cuts.cpp) keep of each stretch what stays clear of every band; the links (clearance_links.cpp) follow
// the kept stretches from one to the next and hand the pieces out. The judge (keeps_distance,
// clearance_judge.cpp) measures pieces made otherwise against the same bands. The plane geometry and the indexes
// they all use are in clearance_plane.h.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "bspline/offset.h"
#include "bspline/offset/clearance/clearance_plane.h"
#include "bspline/offset/offset_internal.h"

namespace bsoffset::clearance {

// ---------------------------------------------------------------------------------------------------------------
// Records (composite_clearance.cpp).

void release(VOQbsp_curve *&cv);

// A copy of cv at z = 0.
VOQbsp_curve *flat_copy(const VOQbsp_curve *cv, int *rc);

// Whether every pole of cv lies within the distance tolerance of its first (flat): a piece that a corner join left one
// point (swallowed whole by its neighbour on a tiny chain) is only where the others meet, and keeps nothing.
bool on_one_point(const VOQbsp_curve *cv);

// The part of cv between u and v (u < v) as a new record; a copy when that is all of it. A part shorter than its
// parameters' tolerances is one point and has no curve: nullptr with rc 0 and *point set.
VOQbsp_curve *part_curve(const VOQbsp_curve *cv, double u, double v, bool *point, int *rc);

// The 2-pole line from p to q at their own heights, as a new record.
VOQbsp_curve *segment(const double p[3], const double q[3], int *rc);

// The box of a curve's poles in the plane.
void pole_box(const VOQbsp_curve *cv, double lo[2], double hi[2]);

// ---------------------------------------------------------------------------------------------------------------
// The shared models.

// A leg, or a leg's offset, as the clearing sees it: a polyline, a circular arc or any other curve, with its ends.
struct Piece : Arc {
  enum Kind { kLines, kArc, kCurve } kind = kCurve;
  const VOQbsp_curve *cv = nullptr;

  bool take_ends(const VOQbsp_curve *curve, int *rc) {
    cv = curve;
    double p[3];
    for (int e = 0; e < 2; ++e) {
      BScveval_n(cv, e ? end_of(cv) : start_of(cv), 0, p, rc);
      if (*rc != 0) return false;
      ends[e][0] = p[0], ends[e][1] = p[1];
    }
    return true;
  }
  // An arc about centre of radius rad from the start through mid to the end.
  void take_arc(const double centre[2], double rad, const double mid[2]) {
    kind = kArc, c[0] = centre[0], c[1] = centre[1], r = rad;
    set_sweep(mid);
  }
  // cv (its ends taken) as an arc where the clearing's one arc test (ArcCurve) finds it one within tol: *found, the
  // circle, and the sweep from the start through its middle; nothing changed where it is not. False with rc set.
  bool take_arc_curve(double tol, bool *found, int *rc) {
    *found = false;
    ArcCurve ac;
    if (!ac.make(cv, tol)) return true;
    kind = kArc, c[0] = ac.arc.c[0], c[1] = ac.arc.c[1], r = ac.arc.r, *found = true;
    if (std::fabs(ac.arc.sweep) == 2 * M_PI) {
      a0 = std::atan2(ends[0][1] - c[1], ends[0][0] - c[0]), sweep = ac.arc.sweep;
      return true;
    }
    double p[3];
    BScveval_n(cv, 0.5 * (start_of(cv) + end_of(cv)), 0, p, rc);
    if (*rc != 0) return false;
    take_arc(ac.arc.c, ac.arc.r, p);
    return true;
  }
};

// A polyline leg's poles in the plane, x and y in turn, read as an array. A leg of two poles reads its own ends,
// which hold the same four numbers: a long polyline's legs come by the hundred thousand, and a block each would
// cost more than the leg's whole band. Longer polylines keep their points in a block of their own.
class PlanePoints {
 public:
  PlanePoints() = default;
  PlanePoints(const PlanePoints &) = delete;
  PlanePoints &operator=(const PlanePoints &) = delete;
  std::size_t size() const { return n_; }
  const double &operator[](std::size_t i) const { return at_[i]; }
  const double *data() const { return at_; }
  // Reads the four numbers at xy, which stay where they are while these are read.
  void over(const double *xy) { own_.reset(), at_ = xy, n_ = 4; }
  // Room for count numbers of its own, filled by the caller through the pointer; NULL without memory.
  double *own(std::size_t count) {
    own_.reset(new (std::nothrow) double[count]);
    at_ = own_.get(), n_ = own_ ? count : 0;
    return own_.get();
  }

 private:
  const double *at_ = nullptr;
  std::size_t n_ = 0;
  std::unique_ptr<double[]> own_;
};

// The spans of a long curved leg (at z = 0), for the nearest point to a point: a search over all of a curve's spans
// converts each to its Bezier form, and the clearing asks for a leg's nearest point at every probe along the
// offsets near it, so that along a curve of many spans each probe would cost the whole curve. Each span's pole box
// holds the span, and the curve's points at the spans' ends bound the nearest distance from above: only the spans
// whose boxes come within that bound are searched, as runs of the curve's own poles and knots (the tidying of a
// single point's parameter changes nothing).
class CurveSpans {
 public:
  // Made for a curve of more than a few spans; empty (the whole curve searched) else, or on the slow roads.
  bool make(const VOQbsp_curve *cv, int *rc);
  bool empty() const { return level_.empty(); }
  // As BSmdstptcv of the curve made from: the parameter, the nearest point and the distance. False with rc set.
  bool nearest(const VOQbsp_curve *cv, const double q[3], double *u, double base[3], double *dist, int *rc) const;

 private:
  struct Box {
    double lo[2], hi[2];
  };
  std::vector<std::vector<Box>> level_;  // the spans' boxes, then pairs of them level by level up to one
  std::vector<int> knot_;                // each span's first knot: the span runs from knots[i] to knots[i + 1]
  std::vector<double> ends_;             // the curve's point (x, y) at each span's start and end, two per span
};

// A leg of the chain as its distance is measured: its pole box and its distance, and for a curve other than lines
// and arcs the leg at z = 0.
struct Shape : Piece {
  OwnedCurve flat;   // kCurve: the leg at z = 0
  CurveSpans spans;  // kCurve: its spans, where it has many
  PlanePoints pts;   // kLines: its poles, x and y
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  double d = 0;

  bool make(const VOQbsp_curve *cv_in, double dist, int *rc) {
    d = dist;
    // A polyline's ends are its end poles, as below; another curve's are evaluated.
    if (cv_in->order == 2) {
      cv = cv_in;
    } else if (!take_ends(cv_in, rc)) {
      return false;
    }
    double p[3];
    lo[0] = lo[1] = INFINITY, hi[0] = hi[1] = -INFINITY;
    for (int i = 0; i < cv->num_poles; ++i) {
      pole_point(cv, i, p);
      for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    if (cv->order == 2) {
      // The ends are the end poles themselves, as the nearest points of the legs give them.
      kind = kLines;
      const int last = cv->num_poles - 1;
      pole_point(cv, 0, p), ends[0][0] = p[0], ends[0][1] = p[1];
      pole_point(cv, last, p), ends[1][0] = p[0], ends[1][1] = p[1];
      if (last == 1) {
        pts.over(&ends[0][0]);
        return true;
      }
      double *xy = pts.own(2 * static_cast<std::size_t>(cv->num_poles));
      if (!xy) {
        *rc = BSRC_NO_SCRATCH;
        return false;
      }
      for (int i = 0; i <= last; ++i) pole_point(cv, i, p), xy[2 * i] = p[0], xy[2 * i + 1] = p[1];
      return true;
    }
    if (cv->rational) {
      // The clearing's one arc test, to the margin its cuts graze by at the leg's own extent.
      double extent = d;
      for (int k = 0; k < 2; ++k) extent = std::max({extent, d + std::fabs(lo[k]), d + std::fabs(hi[k])});
      bool found = false;
      if (!take_arc_curve(2e-14 * extent, &found, rc)) return false;
      if (found) return true;
    }
    kind = kCurve;
    if (!(flat.cv = flat_copy(cv, rc))) return false;
    return spans.make(flat.cv, rc);
  }

  // Whether the distance from p to the leg, less the leg's distance, surely comes to g or more: each nearest
  // point measured in squares, with room for the roundings of the measure itself. False where not plain (an arc
  // or another curve: only the measure tells).
  bool surely_beyond(const double p[2], double g) const {
    if (kind != kLines || bstest::slow_roads()) return false;
    for (std::size_t i = 0; i + 3 < pts.size(); i += 2) {
      const double ax = pts[i], ay = pts[i + 1], dx = pts[i + 2] - ax, dy = pts[i + 3] - ay;
      const double l2 = dx * dx + dy * dy;
      const double t = l2 > 0 ? ((p[0] - ax) * dx + (p[1] - ay) * dy) / l2 : 0.0;
      const double fx = t <= 0 ? ax : t >= 1 ? pts[i + 2] : ax + t * dx;
      const double fy = t <= 0 ? ay : t >= 1 ? pts[i + 3] : ay + t * dy;
      const double ex = p[0] - fx, ey = p[1] - fy;
      if (!at_least(ex * ex + ey * ey, d, g)) return false;
    }
    return true;
  }
  // Whether hypot(x, y) - d >= g holds for sure, from sq = x x + y y: a hypot within an ulp of the root of the
  // squares, their sum within two, and a margin far beyond both.
  static bool at_least(double sq, double d, double g) {
    if (bstest::slow_roads()) return false;
    if (g <= -d) return true;
    const double r = g + d, m = 1e-12 * (d + std::fabs(g));
    return sq > (r + m) * (r + m);
  }
  // Whether hypot(x, y) - d >= g: told in squares where x x + y y plainly falls short of (g + d) squared (the
  // other way at_least tells), measured where they come near.
  static bool reaches(double x, double y, double d, double g) {
    const double r = g + d;
    if (!bstest::slow_roads() && r > 0 && x * x + y * y < r * r * (1 - 1e-12)) return false;
    return std::hypot(x, y) - d >= g;
  }

  // A lower bound of the distance from p to the leg.
  double box_gap(const double p[2]) const {
    const double dx = std::max({lo[0] - p[0], p[0] - hi[0], 0.0}), dy = std::max({lo[1] - p[1], p[1] - hi[1], 0.0});
    return std::hypot(dx, dy);
  }

  // The distance from p to the leg, and its nearest point.
  double distance(const double p[2], double foot[2], int *rc) const {
    if (kind == kLines) {
      double best = INFINITY;
      for (std::size_t i = 0; i + 3 < pts.size(); i += 2) {
        const double ax = pts[i], ay = pts[i + 1], dx = pts[i + 2] - ax, dy = pts[i + 3] - ay;
        const double l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((p[0] - ax) * dx + (p[1] - ay) * dy) / l2 : 0.0;
        double fx, fy;
        // The ends are the poles themselves, so that a nearest end is recognised exactly.
        if (t <= 0) {
          fx = ax, fy = ay;
        } else if (t >= 1) {
          fx = pts[i + 2], fy = pts[i + 3];
        } else {
          fx = ax + t * dx, fy = ay + t * dy;
        }
        const double g = std::hypot(p[0] - fx, p[1] - fy);
        if (g < best) best = g, foot[0] = fx, foot[1] = fy;
      }
      return best;
    }
    if (kind == kArc) {
      const double a = angle(p), rho = std::hypot(p[0] - c[0], p[1] - c[1]);
      if (a <= std::fabs(sweep) && rho > 0) {
        foot[0] = c[0] + r * (p[0] - c[0]) / rho, foot[1] = c[1] + r * (p[1] - c[1]) / rho;
        return std::fabs(rho - r);
      }
      const double g0 = std::hypot(p[0] - ends[0][0], p[1] - ends[0][1]);
      const double g1 = std::hypot(p[0] - ends[1][0], p[1] - ends[1][1]);
      const int e = g1 < g0 ? 1 : 0;
      foot[0] = ends[e][0], foot[1] = ends[e][1];
      return e ? g1 : g0;
    }
    const double q[3] = {p[0], p[1], 0.0};
    double u = 0, base[3], dist = 0;
    if (spans.empty()) {
      BSmdstptcv(flat.cv, q, &u, base, &dist, rc);
    } else if (!spans.nearest(flat.cv, q, &u, base, &dist, rc)) {
      return dist;
    }
    foot[0] = base[0], foot[1] = base[1];
    // An end found within the knot tolerance is that end.
    for (int e = 0; e < 2; ++e)
      if (u == (e ? end_of(flat.cv) : start_of(flat.cv))) foot[0] = ends[e][0], foot[1] = ends[e][1];
    return dist;
  }
};

// A stretch of the whole offset before it is cleared: a leg's offset piece (own >= 0) or what a corner join put
// between two of them. Through the ends it shares with its neighbours (near[k], end of that leg near_end[k]) it
// keeps no clearance from them: there the offset turns about the chain's corner.
struct Stretch {
  VOQbsp_curve *cv = nullptr;  // released with the clearing
  int tag = 0;
  double dist = 0;
  int own = -1;
  int parent = -1;           // the component it belongs to when it is part of that component's offset, else -1
  int near[2] = {-1, -1}, near_end[2] = {0, 0};
  int corner[2] = {-1, -1};  // the corners whose fill it bounds
  bool never = false;        // the offset of an arc past its centre: it turns its corners, and keeps nothing
  bool chord = false;        // a corner curve standing for a connecting line: what it keeps goes straight
  bool bridge = false;       // an open chain's end cap: it only carries the offset from one kept stretch to another
  bool straight_on = false;  // the straight part of a curved leg's offset that a mitre carried on past its end
  bool borrowed = false;     // cv is its leg's own offset, which the legs hold: read here, never released
  bool fold = false;         // the far side of a fold (join_folds): it faces out though its legs say otherwise
};

// What a corner turning away from the offset side adds to the offset's reach: the area between the corner and
// what its join made (an extension to the crossing, a corner curve, a connecting line), as a polygon (x, y pairs)
// through the corner, the first piece's former end, the join, and the second piece's former start. Round and
// straight fills lie within the distance of the corner; a mitre reaches beyond it.
struct Fill {
  std::vector<double> xy;
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  void add(const double p[3]) {
    xy.push_back(p[0]), xy.push_back(p[1]);
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  }
  // Side i of the outline (from corner j before it) as seen from p: whether the ray from p along +x crosses it,
  // and the way from its nearest point to p.
  bool side(std::size_t i, std::size_t j, const double p[2], double *ex, double *ey) const {
    const double ax = xy[2 * j], ay = xy[2 * j + 1], bx = xy[2 * i], by = xy[2 * i + 1];
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p[0] - ax) * dx + (p[1] - ay) * dy) / l2, 0.0, 1.0) : 0.0;
    *ex = p[0] - ax - t * dx, *ey = p[1] - ay - t * dy;
    return (by > p[1]) != (ay > p[1]) && p[0] < ax + (bx - ax) * (p[1] - ay) / (by - ay);
  }
  // Whether p lies inside the outline and off it: signed_gap(p) < 0 without the measure.
  bool strictly_inside(const double p[2]) const {
    const std::size_t n = xy.size() / 2;
    bool inside = false, on = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      double ex, ey;
      if (side(i, j, p, &ex, &ey)) inside = !inside;
      on = on || (ex == 0 && ey == 0);
    }
    return inside && !on;
  }
  // The distance from p to the outline, negative inside. The sides are compared in squares; only those within
  // roundings of the nearest are measured, which gives the nearest measure itself.
  double signed_gap(const double p[2]) const {
    const std::size_t n = xy.size() / 2;
    bool inside = false;
    double least = INFINITY, ex, ey;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      if (side(i, j, p, &ex, &ey)) inside = !inside;
      least = std::min(least, ex * ex + ey * ey);
    }
    // Where nothing finite compares, or the squares lose their digits, every side is measured.
    const bool all = !(least < INFINITY) || least < 1e-290 || bstest::slow_roads();
    double best = INFINITY;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      side(i, j, p, &ex, &ey);
      if (all || ex * ex + ey * ey <= least * (1 + 1e-12)) best = std::min(best, std::hypot(ex, ey));
    }
    return inside ? -best : best;
  }
};

// A kept stretch of one stretch: parameters, end points, and whether each end is a cut (else the stretch's own
// end); next: the kept stretch that goes on from its end.
struct Kept {
  // The counts and flags side by side ahead of the numbers: a long chain keeps its stretches by the hundred thousand,
  // in lists that are copied whole, and laid out in this order each takes a tenth less room.
  int stretch = 0;
  int next = -1;
  bool cut[2] = {false, false};
  bool has_prev = false, used = false;
  double t[2] = {0, 0};
  double p[2][3] = {{0, 0, 0}, {0, 0, 0}};
};

// A leg of the chain: a component, or one leg of a polyline component; its offset piece (NULL: nothing left).
struct Leg {
  const VOQbsp_curve *cv = nullptr;
  VOQbsp_curve *off = nullptr;
  VOQbsp_curve *own_cv = nullptr, *own_off = nullptr;  // records made here for a polyline's leg
  double dist = 0;
  int parent = 0;     // beside the flags: a long polyline's legs come by the hundred thousand
  bool past = false;  // an arc offset past its centre
  bool made = false;  // made here for a polyline's leg (its records owned here or in a block of them)
};

// Round joins of one span (three poles, weighted, knots 0 0 0 1 1 1) in blocks over one knot vector, held as long as
// the clearing: a long polyline's corners come by the ten thousand, and a record each would cost its own header in
// the heap and its knots again. Every arc written here sets each number of its record.
class ArcRecords {
 public:
  // Room for the next arc, or NULL where none can be had.
  VOQbsp_curve *next();
  // The last room handed out, not used after all.
  void give_back(const VOQbsp_curve *cv);

 private:
  struct Chunk {
    std::unique_ptr<VOQbsp_curve[]> heads;
    std::unique_ptr<double[]> numbers;  // 12 an arc: 9 poles' numbers, 3 weights
    std::size_t room = 0, used = 0;
  };
  std::vector<Chunk> chunks_;
  double knots_[6] = {0, 0, 0, 1, 1, 1};
};

// The legs of a chain with their bands, the corners' fills and the stretches of the whole offset, and what can come
// near a stretch. The proofs, the probes and the cuts are in clearance_cuts.cpp.
struct Clearing {
  const LegChain &ch;
  std::vector<Leg> legs;
  std::unique_ptr<Shape[]> shapes;
  std::vector<Fill> fills;
  std::vector<Stretch> parts;
  // The records of a polyline's legs that split made, in one block (LegHeads, clearance_setup.cpp), until the chain's
  // keeping takes it.
  std::shared_ptr<void> leg_heads;
  // Where the legs are the chain's keeping's list (split), that list, which takes them back when the clearing ends:
  // one list of a long polyline's legs is held, not one here and a copy there.
  std::vector<Leg> *lent = nullptr;
  ArcRecords arcs;  // the round joins' records that the stretches read
  BoxTree leg_boxes, fill_boxes;  // the legs' boxes, reaching out by their distances; the fills'
  // margin: what a piece may graze a band by anywhere in the chain (the reach of the look-ups); margin_at: where it
  // is judged, from the roundings of the coordinates there, so that a corner is answered alike in a short chain and
  // a long one.
  double margin = 0, scale = 0, dmax = 0;
  double margin_at(const double lo[2], const double hi[2], double reach) const {
    return 2e-14 * (std::max({std::fabs(lo[0]), std::fabs(lo[1]), std::fabs(hi[0]), std::fabs(hi[1])}) + reach + dmax);
  }
  // What stretch s may graze a band by: the margin about its own box.
  double graze_of(const Stretch &s) const {
    double lo[2], hi[2];
    const double cap = stretch_box(s, lo, hi, margin);
    return margin_at(lo, hi, cap);
  }
  bool curves = true;  // whether a leg other than lines and arcs has an offset: its band is probed (keep_all)
  // Each leg as the closed forms take it (keep_all): a segment with an offset (on), its box, ends, middle, half
  // length and distance.
  struct SegLeg {
    double lo[2], hi[2], p[2], q[2], m[2], half, d;
    bool on;
  };
  // The legs as SegLegs, read from their shapes: only the half lengths are held (NaN: not on), a long polyline's
  // legs come by the hundred thousand and their shapes hold the rest already.
  class SegLegs {
   public:
    explicit SegLegs(const Clearing &cl) : cl_(cl) {}
    // Notes each leg's half length, and whether a leg other than lines and arcs has an offset (*curves); false
    // without memory.
    bool make(bool *curves);
    SegLeg operator[](std::size_t k) const;
    void release() { half_.reset(); }

   private:
    const Clearing &cl_;
    std::unique_ptr<double[]> half_;
  };
  SegLegs seg_legs{*this};
  // The stretch of each leg's offset (-1: none), and the stretches that bound each fill: where a band's or a fill's
  // edge runs along one of them, what cuts a stretch there is where the two stretches cross (keep_all).
  std::vector<int> leg_part;
  std::vector<std::vector<int>> fill_parts;
  // The stretches that turn about each leg's start and end (a corner's join, an open chain's cap; -1: none): where
  // the disc about that end bounds a band, what cuts a stretch there is where it crosses that stretch.
  std::vector<std::array<int, 2>> end_parts;
  // What runs along the edges of leg k's band: its offset and the stretches about its ends.
  std::array<int, 3> band_parts(int k) const { return {leg_part[k], end_parts[k][0], end_parts[k][1]}; }

  explicit Clearing(const LegChain &c) : ch(c) {}
  Clearing(const Clearing &) = delete;
  Clearing &operator=(const Clearing &) = delete;
  ~Clearing() {
    for (Stretch &s : parts)
      if (!s.borrowed) release(s.cv);
    if (lent) {
      lent->swap(legs);
      return;
    }
    for (Leg &l : legs) release(l.own_cv), release(l.own_off);
  }

  // The legs of the chain, each with its offset: a polyline component (order 2, three poles or more) leg by leg,
  // legs of no length left out.
  bool split(int *rc);
  static void corner_knots(const VOQbsp_curve *cv, std::vector<double> *at);
  bool curved_legs(const VOQbsp_curve *cv, const std::vector<double> &at, int k, std::int16_t flag, int *rc);
  // Everything the cuts and the links measured by (the legs' bands and their index, the fills and theirs, the closed
  // forms' lists), released once what is kept is followed: the pieces handed out are made from the stretches alone.
  void release_bands();

  // What can come near a stretch: the legs and fills whose boxes, less their reach, lie nearer to the stretch's
  // box than its cap, in their order along the chain. A clearance above the cap is taken as the cap: it only
  // decides that the stretch between two probes keeps clear, which it then decides less often, never wrongly.
  struct Near {
    const Stretch *s = nullptr;
    std::vector<int> legs, fills;
    double cap = 0, margin = 0;  // margin: what the stretch may graze a band by, from the coordinates about it
    // Across a smooth joint where an offset folds (smooth_fold_share), the run of the stretch from that end inside
    // the neighbour's band, where it lies no deeper than a folding offset may lie in its own: within `reach` of the
    // stretch's end `at`, the neighbour's band counts only deeper than `share`.
    struct Joint {
      double at[2] = {0, 0}, reach = 0, share = 0;
    } joint[2];
    // The positions in legs of the leg that last kept a span of the stretch from being shown clear, and of the
    // one whose band last held such a span: the next span beside it most likely meets the same one. Tried first,
    // they change no answer, which every leg must give alike.
    mutable std::size_t blocking = SIZE_MAX, holding = SIZE_MAX;
  };
  // Near a run of stretches: the legs and fills found near their boxes together; narrow: only what reaches the
  // boxes of those the closed forms take (Clearing::around).
  struct Around {
    std::vector<int> legs, fills;
    bool narrow = false;
    // Each stretch's pole box, its cap (stretch_box) and what it may graze a band by (graze_of), from stretch first
    // on: worked out once for the look-up, read again by the cuts.
    struct Box {
      double lo[2], hi[2], cap, graze;
    };
    int first = 0;
    std::vector<Box> boxes;
    const Box &box(int i) const { return boxes[static_cast<std::size_t>(i - first)]; }
  };
  static double stretch_box(const Stretch &s, double lo[2], double hi[2], double margin);
  Around around(int first, int last, bool narrow = false) const;
  // The same into *a, whose room is kept from one run of stretches to the next.
  void around(int first, int last, bool narrow, Around *a) const;
  Near near_of(const Stretch &s, const Around &a) const;
  Near near_box(const Near &near, const double lo[2], const double hi[2]) const;

  // Whether (dx, dy) reaches farther than r, where r is not positive or plainly.
  static bool beyond(double dx, double dy, double r) { return !(r > 0) || dx * dx + dy * dy > r * r; }
  double clearance(const Near &near, const double p[3], int *rc, double *low = nullptr,
                   double stop = -INFINITY) const;
  struct Probe {
    double t = 0, p[3] = {0, 0, 0}, g = 0, low = 0;  // low: the clearance from the neighbours' bands too
    bool placed = false, measured = false;          // p found, g found
  };
  void place(const Near &near, Probe *q, int *rc) const {
    if (!q->placed && *rc == 0) BScveval_n(near.s->cv, q->t, 0, q->p, rc), q->placed = true;
  }
  void measure(const Near &near, Probe *q, int *rc) const {
    if (!q->measured && *rc == 0) q->g = clearance(near, q->p, rc, &q->low), q->measured = true;
  }
  static bool clear(const Near &near, const Probe &q) { return q.g >= -near.margin; }

  static bool leg_clear(const Shape &sh, const Span &sp, double far);
  static bool fill_clear(const Fill &f, const Span &sp, double need);
  static bool in_band(const Shape &sh, const Span &sp, double within, int shared);
  static bool band_takes(const Shape &sh, double within);
  static bool band_holds(const Shape &sh, const double x[2], double within, int shared);
  static bool arc_apex(const Span &sp, double apex[2]);
  bool band_leg(const Near &near, const Model &model, std::size_t q, double *within, int *shared) const;
  // What the proofs show of the stretch between two probes.
  enum Proof { kUnknown, kClear, kInside };
  Proof prove(const Near &near, const Model &model, const Probe &a, const Probe &b) const;
  void cuts(const Near &near, const Model &model, Probe &a, Probe &b, double floor, int depth, bool proved,
            std::vector<double> *out, int *rc) const;
  bool dip(const Near &near, const Model &model, const Probe &a, const Probe &b, Probe *in, int *rc) const;
  void cuts_between(const Near &near, const Model &model, std::vector<Probe> &probes, int k0, int k1,
                    double floor, std::vector<double> *out, Proof *first, int *rc) const;
  void keep(int i, const Around &around, std::vector<Kept> *kept, int *rc) const;

  // A cut of a stretch: its parameter, and its point where the cut was had in closed form (placed).
  struct Cut {
    double t = 0, p[3] = {0, 0, 0};
    bool placed = false;
  };
  // A part of a stretch inside a band or a fill, from cut lo to cut hi, and whether any of it lies deeper inside
  // than the margin (what only grazes a band is kept, as the probes keep it).
  struct Inside {
    Cut lo, hi;
    bool deep = false;
  };
  // The parts the closed forms find, a span's crossings with a fill or an arc's with a band's edges, and the
  // directions an arc's depth is measured in, kept from one stretch to the next; the leg whose band last held a
  // stretch whole.
  mutable std::vector<Inside> scratch_;
  mutable std::vector<double> aims_;
  mutable std::vector<std::pair<double, int>> fs_;  // a span's crossings with a fill: position, and the side
  mutable std::vector<std::pair<double, int>> angles_;  // an arc's crossings: position, and the edge's partners
  mutable std::vector<Cut> cuts_;  // a stretch's cuts (keep)
  // Of what lies near a run of stretches, what can come near one of them (its box within a leg's distance, or a
  // fill's box within the margin), in the run's order.
  mutable std::vector<int> own_legs_, own_fills_;
  mutable int cover_ = -1;
  // The cuts of a stretch found by probing and bisection against what is near it (the slow road, and the bands of
  // legs other than segments): parameters where it passes in or out, and whether its start keeps clear.
  void probe_cuts(const Near &near, std::vector<Cut> *cuts, bool *start_clear, int *rc) const;
  // The stretches whose cuts are had in closed form: polylines (clearance_exact.cpp).
  static bool exact_stretch(const Stretch &s);
  void exact_cuts(int i, const Around &around, std::vector<Cut> *cuts, bool *start_clear, int *rc) const;
  bool shared_cross(int i, int span, const int *partners, std::size_t count, double x[2], double *f) const;
  // How far from a cut a line stretch along the edge that made it may pass: a piece whose end a corner join put on
  // its crossing with a curve's offset, found to the distance tolerance, leans off its leg's offset line by that.
  double along_line() const { return std::max(64 * margin, BStoltab[bstol::dist_tol]); }
  // The circle of stretch j where the arc test (ArcCurve, to the margin) finds it an arc, else NULL; found once.
  const Arc *circle_of(int j) const;
  // Where a cut at x of stretch i (the line a b of one of its spans, or the circle own) lies on one of the partners
  // (a span of a polyline stretch, or an arc stretch's circle), the point where the two cross, computed from the
  // pair as either would compute it, to x; false (nothing changed) where none passes through x or their crossing
  // lies apart from it. A cut on a fill's side from `from` to `to` that was traced from an arc partner, a chord of
  // its circle, is put where stretch i crosses the arc between the two, which the side stands for.
  bool shared_point(int i, const double *a, const double *b, const Arc *own, const int *partners, std::size_t count,
                    double x[2], const double *from = nullptr, const double *to = nullptr) const;
  // Each stretch's place in circles_, or whether it was not looked at or is no arc.
  static constexpr int kNotLooked = -1, kNoCircle = -2;
  mutable std::vector<int> circle_at_;
  mutable std::deque<Arc> circles_;  // what circle_of hands out stays where it is as more are noted
  void note_circle(int j, const Arc &a) const {
    circle_at_[j] = static_cast<int>(circles_.size());
    circles_.push_back(a);
  }
  // The cuts of an arc stretch, its circle and spans ac, in closed form (clearance_exact.cpp).
  void arc_cuts(int i, const Around &around, const ArcCurve &ac, std::vector<Cut> *cuts, bool *start_clear,
                int *rc) const;
  // Where a curved leg bends tighter than its distance towards the offset side, its offset folds back: past the
  // cusp the offset runs backwards, nearer to the leg than the distance, and where that happens by a piece's end no
  // crossing of the offset with itself cuts it off. folds(k): whether leg k bends so (looked at once, from samples
  // of its curvature); own_fold_cuts: the stretch of such a leg's own offset, cut where it lies inside its own leg's
  // band (cuts and *start_clear as the other bands left them, the parts inside the own band taken out).
  bool folds(int k, int *rc) const;
  // What of the distance the band of the neighbour through end e of stretch s gives up for it: where the two legs
  // (curves other than lines and arcs) meet tangent within the offset tolerance and either one's offset folds but no
  // deeper there than own_fold_cuts leaves it, that depth; else 0.
  double smooth_fold_share(const Stretch &s, int e) const;
  // The run of stretch s from its end e that lies within that share of the neighbour's band (Near::Joint).
  Near::Joint smooth_joint_run(const Stretch &s, int e) const;
  void own_fold_cuts(const Stretch &s, std::vector<Cut> *cuts, bool *start_clear, int *rc) const;
  mutable std::vector<signed char> folds_;  // per leg: -1 not looked at, else whether it folds
};

// A leg's offset piece while the corners are joined: the leg's own offset, read, or a record of its own (owned)
// once a join has changed it.
inline Clearing::SegLeg Clearing::SegLegs::operator[](std::size_t k) const {
  SegLeg g;
  const double h = half_[k];
  g.on = !std::isnan(h);
  if (!g.on) return g;
  const Shape &sh = cl_.shapes[k];
  for (int e = 0; e < 2; ++e) {
    g.lo[e] = sh.lo[e], g.hi[e] = sh.hi[e], g.p[e] = sh.pts[e], g.q[e] = sh.pts[2 + e];
    g.m[e] = 0.5 * (g.p[e] + g.q[e]);
  }
  g.half = h, g.d = sh.d;
  return g;
}

struct HeldPiece {
  VOQbsp_curve *cv = nullptr;
  bool owned = false;
  HeldPiece() = default;
  HeldPiece(const HeldPiece &) = delete;
  HeldPiece &operator=(const HeldPiece &) = delete;
  ~HeldPiece() { release(); }
  void release() {
    if (owned) clearance::release(cv);
    cv = nullptr, owned = false;
  }
};

// One call of clear_offset: the clearing and what each stage hands on to the next.
struct Run {
  Clearing cl;
  const LegChain &c;
  std::vector<int> alive;  // the legs with an offset, in chain order
  int a = 0, corners = 0;  // how many, and the corners between them
  std::vector<int> kind;   // each corner's join kind (corner_kind)
  bool gives_way = false;
  double dmin = INFINITY, dmax = 0, extent = 0;  // the legs' least and greatest distance, the farthest coordinate
  // Each leg's piece and its corner's join until they become stretches, with the join's tag and distance, and
  // whether it is a corner curve standing for a connecting line.
  std::vector<HeldPiece> piece, join;
  std::vector<int> join_tag;
  std::vector<double> join_dist;
  std::vector<char> chord;
  int np = 0;               // the stretches before an open chain's caps
  std::vector<std::pair<VOQbsp_curve *, bool>> split_parts;  // lay_stretches' room for a leg's offset in parts
  std::vector<Kept> kept;   // what each stretch keeps, and how the kept stretches follow one another
  double match = 0;         // how far apart two ends may lie that meet
  double shallow = 0;       // the least clearance (below 0) of a stretch kept across a dip
  std::vector<int> order;   // the kept stretches in the order they are handed out

  explicit Run(const LegChain &chain) : cl(chain), c(chain) {}
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;
  ~Run() {
    for (auto &p : split_parts) release(p.first);
  }
};

// The stages, in order; each false with rc set (BSRC_NO_JOIN where nothing is kept) where the clearing ends there.
// Setup (clearance_setup.cpp).
bool find_corners(Run &r, int *rc);
bool find_give_way(Run &r, int *rc);
bool make_shapes(Run &r, int *rc);
bool join_corners(Run &r, int *rc);
bool lay_stretches(Run &r, int *rc);
// An arc leg's offset that a mitre carried on straight, in its parts (each with whether it is a straight run); none
// where it has no straight span.
bool straight_parts(const VOQbsp_curve *cv, std::vector<std::pair<VOQbsp_curve *, bool>> *parts, int *rc);
bool cap_ends(Run &r, int *rc);
// The cuts (clearance_cuts.cpp).
bool keep_all(Run &r, int *rc);
bool stays_clear(const Run &r, int at, const VOQbsp_curve *cv, double u0, double u1, bool *clear, int *rc);
// Whether kept stretches x and y, one after the other, part only at a dip: x ends and y starts on one stretch at
// cuts in order along it, no farther apart than ends that meet (match). A band can take no part of a stretch
// narrower than the match but where the stretch's clearance crosses zero by its roundings; where the stretch between
// the two cuts stays clear within those roundings, it is one kept stretch.
bool dip_between(const Kept &x, const Kept &y, double match);
bool mend_dips(Run &r, int *rc);
// Of a chain of lines whose legs run over one another: what lies along their bands' edge on the side the legs over
// it put on the run's far side goes, and of kept stretches along one line the same way each point is kept once, by
// the earliest along the chain.
bool drop_far_side(Run &r, int *rc);
// The stretches of the span a b that the legs beside it put on their run's far side (net, in order along it).
// legs and votes, where given, are room for the legs found near the span and their votes, kept from call to call.
bool outvoted_span(const Clearing &cl, const LegChain &c, const double a[2], const double b[2], double tol,
                   std::vector<std::pair<double, double>> *out, std::vector<int> *legs = nullptr,
                   std::vector<std::pair<double, int>> *votes = nullptr);
// Links and assembly (clearance_links.cpp).
// The special rules of the links, each deciding from the geometry alone whether a kept stretch belongs to the offset.
//
// How far a line can run inside a circle of radius d while it comes no deeper than margin inside it: the chord at
// that depth, 2 sqrt(2 d margin - margin^2), which this bounds. Along a band's edge, where the roundings of the
// clearance are the margin, a stretch that crosses in and out within this length only grazes the band.
double graze_width(double margin, double d);
// Whether kept stretch x of stretch s is a twin's sliver: a part of a leg's own offset that cuts end at both ends
// no farther apart than a graze (sliver). Two walls that close in from both sides leave no room shorter than a
// graze; such a part is what two bands' edges meeting it at a grazing angle leave of the offset that goes on through
// the junction, and it lies along that offset, so it is weighed as a twin of it, as any stretch that runs along
// another is, rather than passed over as a junction's own piece.
bool twin_sliver(const Stretch &s, const Kept &x, double sliver);
// Whether kept stretch x of stretch s is what a graze leaves of a corner's join: it runs from the join's own end,
// where the join meets a leg's offset, to a cut no farther than a graze (graze) from there. The band that cuts it
// meets the join at a grazing angle along that offset's line, so that only the roundings of the coordinates decide
// whether any of it is kept, and how much: the same corner far from the origin keeps more of it than near. It adds
// nothing to the offset: the links lead the leg's offset it meets on to what goes on from the cut, within the graze,
// rather than break the offset at the cut.
bool grazing_join(const Stretch &s, const Kept &x, double graze);
// Whether kept stretch y is a junction's own piece: it leads nowhere, and its ends lie no farther apart than ends
// that meet (within). It adds no length to the offset, so a stretch that runs along it never gives way to it (which
// would drop the rest of that stretch).
bool leads_nowhere(const Kept &y, double within);
// Whether kept stretch x, which goes on into y, is what a graze leaves of it at its own start: x runs from its
// uncut start to a cut no farther than a graze (graze) from it, and y, cut where x is cut, starts where x starts
// (within at). The band that cuts both there meets x at a grazing angle, which puts that cut anywhere along the
// graze, and no crossing joins the two cuts; x adds no length, and y goes on from x's start, which x shrinks to.
bool grazed_from_start(const Kept &x, const Kept &y, double graze, double at);
// Whether kept stretch x, cut at its end, runs on past where y, which it goes on into, starts uncut (y's own start,
// the start of a leg's offset): y's start lies on x within the roundings (off: how far it lies from x, within at)
// and no farther than a graze (graze) before x's cut. The band that cuts x there is the edge y runs along, which x
// meets at y's start at a grazing angle (a circle about the corner that y's leg leaves, touching that leg's offset
// line where it starts), so that the roundings put the cut anywhere along the graze and no crossing joins x to y;
// x ends where y starts, not at the cut.
bool grazes_onto_start(const Kept &x, const Kept &y, double graze, double off, double at);
// How deep a dip a stretch may keep across where a band takes a part of it out and nothing else carries the offset
// on (offset_tol: the offset tolerance; dmin: the least distance): a tenth of the tolerance, and no more than a
// ten-thousandth of the distance, so that a chain far smaller than the tolerance keeps no deeper a dip beside its
// distance than a chain of unit size.
double shallow_dip(double offset_tol, double dmin);
// Whether a kept stretch that the links lead into across an open chain's own end lies beyond that end (end: the
// point and the way the offset runs there; way: the stretch's derivative where it meets it; apart: it meets the end
// only across a gap wider than ends that meet). An open chain's offset begins where the first leg's offset does
// and ends where the last one's does; whatever goes on from there along the same way, or is reached only across a
// gap, lies past the end's own disc, where nothing is nearest to the chain's interior. An end's cap (cap) comes
// round the end and belongs to the offset where it reaches it. The way is the end's within the roundings that tilt
// the end's way (lean).
bool beyond_own_end(bool cap, bool apart, const double *way, const double end[6], double lean = 0);
// Whether kept stretch q, which the links lead from a stretch met within the match of an open chain's start (e 0)
// into it, or into one met so near its end (e 1) from it, runs from that start (to that end) itself, uncut, within
// `at`: it is the first (last) leg's own offset, shorter than the gap at which ends are taken to meet, and the
// other goes on from it, not across the end.
bool holds_own_end(const Kept &q, int e, const double end[6], double at);
// Whether kept stretch x, cut at the offset's own end, only grazes what cut it: where that end is kept by another
// stretch (end_kept), a cut piece no longer than a graze lies along the edge of a band or fill beside the offset,
// and neither starts nor ends the chain's own run.
bool grazing_piece(const Kept &x, bool end_kept, double graze);
// Whether point p of an open run apart, on the offset of a leg that comes from (leaves) the corner where neighbour
// a -> b ends (corner_at_b) or starts, lies behind that neighbour: the leg folds back past a right angle onto it
// (own, the leg's way at the corner, points against a -> b) and p lies on the side of the neighbour's line not asked
// for (side and the plane's normal z as the chain's), over the neighbour or past the corner. Such a run is the
// offset of a spike's or a hairpin's back leg, facing its neighbour's other side; a room the chain walls in is
// edged by offsets facing into it.
bool behind_a_fold(const double a[2], const double b[2], bool corner_at_b, const double own[2], int side, double nz,
                   const double p[2]);

// Whether run (kept stretches in order) beside a ring of a closed chain's offset is a sliver: the offset of a
// closed chain is closed curves, and a run that neither closes on itself (rings) nor reaches in length the gap at
// which ends are taken to meet (match) is neither one nor a piece of one that broke: it is what the bands' cuts
// leave about a corner the ring cuts across.
bool ring_sliver(const std::vector<Kept> &kept, const std::vector<int> &run, bool rings, double match);
// Whether run (kept stretches in order) of an open chain's offset is a sliver beside the longest run: no longer in
// all than a graze (graze) where that one is longer. Within a graze the roundings of the clearance decide what lies
// along a band's edge, as the offset of a leg a hair long at the distance from its neighbour's leg does; a run that
// short keeps clear only by them, and at the origin's roundings the same run is cleared.
bool open_sliver(const std::vector<Kept> &kept, const std::vector<int> &run, double longest, double graze);
// The length of run from end to end of each of its kept stretches.
double run_length(const std::vector<Kept> &kept, const std::vector<int> &run);
bool link_kept(Run &r, int *rc);
bool meet_cuts(Run &r, int *rc);
bool chords_to_reach(Run &r, int *rc);
bool follow_runs(Run &r, int *rc);
void hand_out(Run &r, int room, int *m, VOQbsp_curve **out, int *tags, double *odist, int *rc);
// The plane tests the joins ask at a corner (corner_joins.cpp), without the general routines where the answer is
// plain: whether two points coincide (each coordinate within the distance tolerance, as BScoincida tells), and
// whether three lie on one line (as BScollin tells; not asked of a triangle plainly too high for it).
bool coincide(const double p[3], const double q[3], int *rc);
bool collinear(const double a[3], const double b[3], const double c[3], int *rc);

}  // namespace bsoffset::clearance
