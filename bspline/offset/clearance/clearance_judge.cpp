// The judge of a chain's offset made by the corner joins: whether its pieces keep the distance from every leg, by
// the clearing's bands and proofs (clearance_internal.h), point by point where those show nothing. The legs that
// can decide are found through a tree of their runs' capsules (LegTree), which passes over the runs that lie too
// far off, or wholly too near, to decide anything; the slow roads list every leg whose box comes near and measure
// each, and answer alike.
#include <algorithm>
#include <array>
#include <cmath>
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

namespace bsoffset {

using namespace clearance;

namespace {

// Span s of a piece (the knots s, s + 1) as a line or an arc the proofs take, with what the span strays from it by:
// a line span, or a span of a quadratic piece whose knots at both its ends are double (a rounded polyline's offset
// and the like, whose spans are each a line or an arc of its own). False where it is neither.
bool span_model(const VOQbsp_curve *cv, int s, const Model &lines, Span *sp, double *dev) {
  *dev = 0;
  double pa[3], pb[3];
  if (cv->order == 2 && !cv->rational) {
    pole_point(cv, s - 1, pa), pole_point(cv, s, pb);
    return lines.span(cv->knots[s], pa, cv->knots[s + 1], pb, sp);
  }
  const double *k = cv->knots;
  if (cv->order != 3 || !cv->rational || cv->periodic || !(k[s - 1] == k[s] && k[s + 1] == k[s + 2])) return false;
  double pm[3];
  pole_point(cv, s - 2, pa), pole_point(cv, s - 1, pm), pole_point(cv, s, pb);
  const double *w = cv->weights + (s - 2);
  if (!(w[0] > 0 && w[1] > 0 && w[2] > 0)) return false;
  // Poles on one line, the middle one between the others: the span runs along the chord, off it by no more than
  // the middle pole.
  const double dx = pb[0] - pa[0], dy = pb[1] - pa[1], len2 = dx * dx + dy * dy;
  const double along = (pm[0] - pa[0]) * dx + (pm[1] - pa[1]) * dy;
  const double off = std::fabs((pm[0] - pa[0]) * dy - (pm[1] - pa[1]) * dx);
  if (len2 > 0 && along >= 0 && along <= len2 && off <= 1e-12 * lines.scale * std::sqrt(len2)) {
    *dev = off / std::sqrt(len2);
    if (!lines.span(k[s], pa, k[s + 1], pb, sp)) return false;
    sp->slack += 4 * *dev;
    return true;
  }
  // Else an arc by the clearing's one arc test, over a record of the span alone.
  double poles[9], weights[3], knots[6] = {k[s], k[s], k[s], k[s + 1], k[s + 1], k[s + 1]};
  for (int q = 0; q < 3; ++q) {
    const double *x = q == 0 ? pa : q == 1 ? pm : pb;
    weights[q] = w[q];
    for (int e = 0; e < 3; ++e) poles[3 * q + e] = x[e] * w[q];
  }
  VOQbsp_curve one{};
  one.order = 3, one.num_poles = 3, one.num_knots = 6, one.rational = BSTRUE, one.planar = BSTRUE;
  one.poles = poles, one.weights = weights, one.knots = knots;
  Model arc;
  int rc = 0;
  if (!arc.make(&one, lines.scale, &rc) || arc.kind != Model::kArc) return false;
  *dev = arc.dev;
  return arc.span(k[s], pa, k[s + 1], pb, sp);
}

// Which legs the plain road lists as near what it judges: those whose boxes, less their distances and tol, come
// near the box lo, hi (BoxTree::near's test, term for term), and for a whole piece also within their distances and
// tol of the piece's own box plo, phi. Asked of a node, whether any leg beneath it can be listed: each term grows
// from a leg's box to a node's that holds it, so that no leg is listed beneath a node that is not.
struct Listed {
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  const double *plo = nullptr, *phi = nullptr;
  double tol = 0;

  static double gap2(const double a_lo[2], const double a_hi[2], const double q_lo[2], const double q_hi[2]) {
    const double dx = std::max({a_lo[0] - q_hi[0], q_lo[0] - a_hi[0], 0.0});
    const double dy = std::max({a_lo[1] - q_hi[1], q_lo[1] - a_hi[1], 0.0});
    return dx * dx + dy * dy;
  }
  bool holds(const double b_lo[2], const double b_hi[2], double d, double dmin) const {
    const double r = tol + d;
    if (!(r > 0 && gap2(b_lo, b_hi, lo, hi) < r * r * (1 + 1e-12))) return false;
    if (!plo) return true;
    const double far = d + tol;
    return !(far >= 0 && dmin + tol >= 0 && box_apart2(plo, phi, b_lo, b_hi) > far * far);
  }
  bool leg(const Shape &sh) const { return holds(sh.lo, sh.hi, sh.d, sh.d); }
  // How far p lies outside the boxes looked up.
  double off(const double p[2]) const {
    double g = gap2(p, p, lo, hi);
    if (plo) g = std::max(g, gap2(p, p, plo, phi));
    return std::sqrt(g);
  }
};

// The legs in chain order under a tree of pairs, level by level up to one, for the judge to pass over whole runs of
// legs that it can show too far to matter, rather than list every leg whose box comes within the distance (which
// along a dense curve is a share of all its legs). A node holds its legs' box and their least and greatest distance,
// and a capsule: the segment from its first leg's start to its last leg's end, and how far its legs stray from it
// (a leg's poles, or its pole box, lie within it; a pair's capsules within the pair's). Along a chain the capsules of
// a run hug it, so that a span or a point at the distance from the chain keeps the runs beyond its own stretch off
// by more than the capsules' width.
class LegTree {
 public:
  struct Node {
    double lo[2], hi[2], dmin, dmax;
    double a[2], b[2], r;  // the capsule
    double rmax;           // the largest radius of an arc leg beneath, for the roundings of its measures
    int curves;            // legs beneath that are other curves than lines and arcs
    int first, count;
    int last;  // the last leg beneath: first + count - 1 in the chain's order; above it, the greatest
  };

  void build(const Shape *shapes, int nl, double scale) {
    shapes_ = shapes, scale_ = scale;
    level_.assign(1, std::vector<Node>(static_cast<std::size_t>(nl)));
    for (int k = 0; k < nl; ++k) {
      const Shape &sh = shapes[k];
      Node &n = level_[0][k];
      for (int e = 0; e < 2; ++e) n.lo[e] = sh.lo[e], n.hi[e] = sh.hi[e];
      n.dmin = n.dmax = sh.d, n.r = 0, n.rmax = sh.kind == Piece::kArc ? sh.r : 0;
      n.curves = sh.kind == Piece::kCurve, n.first = n.last = k, n.count = 1;
      if (sh.kind == Piece::kLines) {
        const std::size_t np = sh.pts.size() / 2;
        n.a[0] = sh.pts[0], n.a[1] = sh.pts[1], n.b[0] = sh.pts[2 * np - 2], n.b[1] = sh.pts[2 * np - 1];
        for (std::size_t i = 1; i + 1 < np; ++i) n.r = std::max(n.r, seg_point(&sh.pts[2 * i], n.a, n.b));
      } else {
        // An arc is measured as its circle's arc, which its own box holds; another curve is held by its poles' box
        // (and measured apart, never passed over).
        double blo[2] = {sh.lo[0], sh.lo[1]}, bhi[2] = {sh.hi[0], sh.hi[1]};
        if (sh.kind == Piece::kArc) sh.box(blo, bhi);
        for (int e = 0; e < 2; ++e) n.a[e] = sh.ends[0][e], n.b[e] = sh.ends[1][e];
        for (int q = 0; q < 4; ++q) {
          const double x[2] = {q & 1 ? bhi[0] : blo[0], q & 2 ? bhi[1] : blo[1]};
          n.r = std::max(n.r, seg_point(x, n.a, n.b));
        }
      }
    }
    while (level_.back().size() > 1) {
      const std::vector<Node> &below = level_.back();
      std::vector<Node> here((below.size() + 1) / 2);
      for (std::size_t i = 0; i < here.size(); ++i) {
        const Node &l = below[2 * i], &r = 2 * i + 1 < below.size() ? below[2 * i + 1] : l;
        Node &n = here[i];
        for (int e = 0; e < 2; ++e) {
          n.lo[e] = std::min(l.lo[e], r.lo[e]), n.hi[e] = std::max(l.hi[e], r.hi[e]);
          n.a[e] = l.a[e], n.b[e] = r.b[e];
        }
        n.dmin = std::min(l.dmin, r.dmin), n.dmax = std::max(l.dmax, r.dmax), n.rmax = std::max(l.rmax, r.rmax);
        n.first = l.first, n.count = &l == &r ? l.count : l.count + r.count, n.last = r.last;
        n.curves = &l == &r ? l.curves : l.curves + r.curves;
        // The distance from a segment is convex along another: a child's capsule lies within its ends' distances
        // and its own width of the pair's segment.
        n.r = 0;
        for (const Node *c : {&l, &r})
          n.r = std::max(n.r, std::max(seg_point(c->a, n.a, n.b), seg_point(c->b, n.a, n.b)) + c->r);
      }
      level_.push_back(std::move(here));
    }
    build_upper();
  }

  // Calls fn(k) for each listed leg k that is a curve other than a line or an arc, or that
  // Clearing::leg_clear does not show to keep clear of the span by its distance less tol and twice dev, until it
  // answers false. A run whose capsule keeps off the span by more than the greatest such distance, and the
  // roundings of the measures, holds no such leg.
  template <class Fn>
  void unclear(const Listed &listed, const Span &sp, double tol, double dev, Fn &&fn) const {
    const double span_r = sp.arc ? sp.circle.r : 0.0;
    walk_near(listed, [&](const Node &n) {
      if (n.curves > 0) return true;
      const double far = n.dmax - tol - 2 * dev;
      if (!(far > 0)) return false;
      const double apart = sp.arc ? sp.circle.to_segment(n.a, n.b) : std::sqrt(seg_seg2(sp.a, sp.b, n.a, n.b));
      return !(apart - n.r >= far + slack(n, span_r));
    }, [&](int k) {
      const Shape &sh = shapes_[k];
      if (sh.kind != Piece::kCurve && Clearing::leg_clear(sh, sp, sh.d - tol - 2 * dev)) return true;
      return fn(k);
    });
  }

  // Of the listed legs other than curves: whether any lies nearer to p than its distance less tol (*inside, left
  // set where it was), and those whose distance from p lies within tol of their own, with that gap. A run wholly
  // beyond its greatest distance and tol of p holds nothing asked for; one wholly within its least distance less
  // tol, where p lies within `off` of the box looked up, is inside without a measure.
  void around(const Listed &listed, const double p[2], double off, double tol, bool *inside,
              std::vector<std::pair<int, double>> *at) const {
    walk_near(listed, [&](const Node &n) {
      const double margin = slack(n, 0.0);
      if (seg_point(p, n.a, n.b) - n.r > n.dmax + tol + margin) return false;
      const double reach = std::max(std::hypot(p[0] - n.a[0], p[1] - n.a[1]), std::hypot(p[0] - n.b[0], p[1] - n.b[1]));
      if (reach + n.r + off < n.dmin - tol - margin && n.count > n.curves) {
        // Every leg beneath, within its distance of p less off, comes within its distance of the box: each is
        // listed.
        *inside = true;
        return false;
      }
      return true;
    }, [&](int k) {
      const Shape &sh = shapes_[k];
      if (sh.kind == Piece::kCurve) return true;
      double foot[2];
      int rc = 0;
      const double g = sh.distance(p, foot, &rc) - sh.d;
      if (g < -tol) *inside = true;
      if (std::fabs(g) <= tol) at->push_back({k, g});
      return true;
    });
  }

  // Where the points of a span (or a piece) lie: within eps of the segment a b where its model is one (seg), else
  // within eps of the box lo, hi; eps at most tol, and those points within eps of the boxes looked up.
  struct Region {
    bool seg = false;
    double a[2] = {0, 0}, b[2] = {0, 0}, lo[2] = {0, 0}, hi[2] = {0, 0}, eps = 0;
    bool holds(const Listed &listed, const double p[2]) const {
      if (!(listed.off(p) <= eps)) return false;
      if (seg) return seg_point(p, a, b) <= eps;
      return p[0] >= lo[0] - eps && p[0] <= hi[0] + eps && p[1] >= lo[1] - eps && p[1] <= hi[1] + eps;
    }
    // The least and greatest distance from what it holds to the segment c d, less and more eps.
    void reach(const double c[2], const double d[2], double *least, double *most) const {
      const double corner[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
      double near2 = INFINITY, far = 0;
      if (seg) {
        near2 = seg_seg2(a, b, c, d);
        for (const double *x : {a, b})
          far = std::max({far, Arc::norm(x[0] - c[0], x[1] - c[1]), Arc::norm(x[0] - d[0], x[1] - d[1])});
      } else {
        // None where an end lies inside the box, else along its sides.
        for (const double *e : {c, d})
          if (e[0] >= lo[0] && e[0] <= hi[0] && e[1] >= lo[1] && e[1] <= hi[1]) near2 = 0;
        for (int q = 0; q < 4 && near2 > 0; ++q)
          near2 = std::min(near2, seg_seg2(corner[q], corner[(q + 1) % 4], c, d));
        for (const auto &x : corner)
          far = std::max({far, Arc::norm(x[0] - c[0], x[1] - c[1]), Arc::norm(x[0] - d[0], x[1] - d[1])});
      }
      *least = std::sqrt(near2) - eps, *most = far + eps;
    }
  };

  // The same for every point of a region at once: the listed legs other than curves that may lie within tol of
  // their distance from one of its points (a run's capsule neither beyond its greatest distance and tol of the
  // whole region, nor all of it within its least distance less tol of every point of it), ascending, and whether
  // some leg lies within its distance less tol of every point (*inside).
  void straddling(const Listed &listed, const Region &g, double tol, bool *inside, std::vector<int> *out) const {
    out->clear();
    walk_near(listed, [&](const Node &n) {
      const double margin = slack(n, 0.0);
      double least = 0, most = 0;
      g.reach(n.a, n.b, &least, &most);
      if (least - n.r > n.dmax + tol + margin) return false;
      if (most + n.r < n.dmin - tol - margin && n.count > n.curves) {
        // Every leg beneath lies within its distance less tol of every point, within tol of the boxes looked up:
        // each is listed.
        *inside = true;
        return false;
      }
      return true;
    }, [&](int k) {
      if (shapes_[k].kind != Piece::kCurve) out->push_back(k);
      return true;
    });
    std::sort(out->begin(), out->end());
  }

  // The listed legs from first to last (inclusive), or of those only the curves other than lines and arcs,
  // ascending.
  void listed_in(const Listed &listed, int first, int last, bool curves_only, std::vector<int> *out) const {
    out->clear();
    walk_near(listed, [&](const Node &n) {
      return !(n.first > last || n.last < first) && (!curves_only || n.curves > 0);
    }, [&](int k) {
      if (k >= first && k <= last && (!curves_only || shapes_[k].kind == Piece::kCurve)) out->push_back(k);
      return true;
    });
    std::sort(out->begin(), out->end());
  }

 private:
  // What the roundings of the measures may take from a distance near the node: far beyond them.
  double slack(const Node &n, double span_r) const { return 1e-11 * (scale_ + n.rmax + span_r); }

  // Depth first from the root, first child first, over the nodes that may hold a listed leg and that `enter`
  // takes; `leaf` for each listed leg reached, until it answers false.
  template <class Enter, class Leaf>
  void walk(const Listed &listed, Enter &&enter, Leaf &&leaf) const {
    if (level_.empty() || level_[0].empty()) return;
    walk_from(listed, static_cast<int>(level_.size()) - 1, 0, enter, leaf);
  }

  // The same beneath node i of level lv; false where `leaf` answered false.
  template <class Enter, class Leaf>
  bool walk_from(const Listed &listed, int lv0, std::size_t i0, Enter &enter, Leaf &leaf) const {
    std::vector<std::pair<int, std::size_t>> &stack = stack_;
    stack.clear();
    stack.push_back({lv0, i0});
    while (!stack.empty()) {
      const auto [lv, i] = stack.back();
      stack.pop_back();
      const Node &n = level_[lv][i];
      if (!listed.holds(n.lo, n.hi, n.dmax, n.dmin) || !enter(n)) continue;
      if (lv == 0) {
        if (listed.leg(shapes_[i]) && !leaf(static_cast<int>(i))) return false;
        continue;
      }
      const std::vector<Node> &below = level_[lv - 1];
      for (const std::size_t c : {2 * i + 1, 2 * i})
        if (c < below.size()) stack.push_back({lv - 1, c});
    }
    return true;
  }

  // The runs whose capsules hug their legs (a single leg, or a capsule no wider than the greatest distance
  // beneath) are gathered by where they lie rather than by their order along the chain: a run of a chain that
  // winds round (a spiral's turn, a contour's ring) has a capsule that spans the turn and holds every turn inside,
  // so that above such runs a node in chain order passes over nothing and each point would visit every turn
  // within. The upper nodes split their runs in halves across the longer side of their boxes; a node's capsule
  // is the middle line of the box of its runs' capsules, as wide as that box, or where thinner one along either
  // half's own line, so that it holds them all.
  struct Upper {
    Node n;
    double glo[2], ghi[2];  // the box of the capsules beneath
    int lv;                 // >= 0: the run level_[lv][at]; else the upper nodes at and at + 1
    std::size_t at;
  };

  void build_upper() {
    upper_.clear();
    std::vector<std::pair<int, std::size_t>> runs;
    std::vector<std::pair<int, std::size_t>> todo{{static_cast<int>(level_.size()) - 1, 0}};
    while (!todo.empty()) {
      const auto [lv, i] = todo.back();
      todo.pop_back();
      const Node &n = level_[lv][i];
      if (lv == 0 || n.r <= n.dmax) {
        runs.push_back({lv, i});
        continue;
      }
      const std::vector<Node> &below = level_[lv - 1];
      for (const std::size_t c : {2 * i, 2 * i + 1})
        if (c < below.size()) todo.push_back({lv - 1, c});
    }
    // The root stands alone where it hugs its legs (a straight chain): nothing to gather.
    if (runs.size() < 2) return;
    std::vector<Upper> leaves(runs.size());
    for (std::size_t k = 0; k < runs.size(); ++k) {
      Upper &u = leaves[k];
      u.n = level_[runs[k].first][runs[k].second], u.lv = runs[k].first, u.at = runs[k].second;
      for (int e = 0; e < 2; ++e)
        u.glo[e] = std::min(u.n.a[e], u.n.b[e]) - u.n.r, u.ghi[e] = std::max(u.n.a[e], u.n.b[e]) + u.n.r;
    }
    upper_.reserve(2 * leaves.size());
    upper_.push_back({});
    gather(leaves, 0, leaves.size(), 0);
  }

  // Upper node `slot` over leaves [from, to).
  void gather(std::vector<Upper> &leaves, std::size_t from, std::size_t to, std::size_t slot) {
    if (to - from == 1) {
      upper_[slot] = leaves[from];
      return;
    }
    double clo[2] = {INFINITY, INFINITY}, chi[2] = {-INFINITY, -INFINITY};
    for (std::size_t k = from; k < to; ++k)
      for (int e = 0; e < 2; ++e) {
        const double c = 0.5 * (leaves[k].glo[e] + leaves[k].ghi[e]);
        clo[e] = std::min(clo[e], c), chi[e] = std::max(chi[e], c);
      }
    const int axis = chi[0] - clo[0] >= chi[1] - clo[1] ? 0 : 1;
    const std::size_t mid = from + (to - from) / 2;
    std::nth_element(leaves.begin() + static_cast<std::ptrdiff_t>(from),
                     leaves.begin() + static_cast<std::ptrdiff_t>(mid), leaves.begin() + static_cast<std::ptrdiff_t>(to),
                     [axis](const Upper &x, const Upper &y) {
                       return x.glo[axis] + x.ghi[axis] < y.glo[axis] + y.ghi[axis];
                     });
    const std::size_t left = upper_.size();
    upper_.push_back({}), upper_.push_back({});
    gather(leaves, from, mid, left);
    gather(leaves, mid, to, left + 1);
    const Upper &l = upper_[left], &r = upper_[left + 1];
    Upper &u = upper_[slot];
    u.lv = -1, u.at = left;
    Node &n = u.n;
    for (int e = 0; e < 2; ++e) {
      n.lo[e] = std::min(l.n.lo[e], r.n.lo[e]), n.hi[e] = std::max(l.n.hi[e], r.n.hi[e]);
      u.glo[e] = std::min(l.glo[e], r.glo[e]), u.ghi[e] = std::max(l.ghi[e], r.ghi[e]);
    }
    n.dmin = std::min(l.n.dmin, r.n.dmin), n.dmax = std::max(l.n.dmax, r.n.dmax);
    n.rmax = std::max(l.n.rmax, r.n.rmax), n.curves = l.n.curves + r.n.curves, n.count = l.n.count + r.n.count;
    n.first = std::min(l.n.first, r.n.first), n.last = std::max(l.n.last, r.n.last);
    const int along = u.ghi[0] - u.glo[0] >= u.ghi[1] - u.glo[1] ? 0 : 1, across = 1 - along;
    const double middle = 0.5 * (u.glo[across] + u.ghi[across]);
    n.a[along] = u.glo[along], n.b[along] = u.ghi[along], n.a[across] = n.b[across] = middle;
    // Half the box's width, and a rounding more, holds its every point.
    const double round = 1e-15 * (std::fabs(middle) + std::fabs(u.ghi[along]) + std::fabs(u.glo[along]));
    n.r = 0.5 * (u.ghi[across] - u.glo[across]) * (1 + 1e-15) + round;
    // Where the runs beneath slant, the box is far wider than they are: a long slanting leg and its neighbours on
    // the turns beside it fill a box whose middle line passes within a turn's spacing of every one of them, so that
    // nothing beneath is ever passed over. A capsule along one of the children's own lines hugs them.
    for (const Upper *c : {&l, &r}) {
      double a[2], b[2], rad = 0;
      if (along_of(l.n, r.n, c->n.a, c->n.b, a, b, &rad) && rad < n.r)
        n.a[0] = a[0], n.a[1] = a[1], n.b[0] = b[0], n.b[1] = b[1], n.r = rad;
    }
  }

  // The capsule along the line through p and q (p first) that holds the capsules x and y: the range their ends
  // span along it, at the middle of the range they span across it; its radius the farthest an end lies across
  // from that middle, with its own capsule's radius, and the roundings of the measures. False where p and q are
  // one point or a coordinate is not plain.
  static bool along_of(const Node &x, const Node &y, const double p[2], const double q[2], double a[2], double b[2],
                       double *rad) {
    const double dx = q[0] - p[0], dy = q[1] - p[1], len = std::hypot(dx, dy);
    if (!(len > 0 && len < INFINITY)) return false;
    const double ux = dx / len, uy = dy / len;
    const double *ends[4] = {x.a, x.b, y.a, y.b};
    double s[4], t[4], lo_s = INFINITY, hi_s = -INFINITY, lo_t = INFINITY, hi_t = -INFINITY, size = 0;
    for (int e = 0; e < 4; ++e) {
      const double ex = ends[e][0] - p[0], ey = ends[e][1] - p[1];
      s[e] = ex * ux + ey * uy, t[e] = ey * ux - ex * uy;
      lo_s = std::min(lo_s, s[e]), hi_s = std::max(hi_s, s[e]);
      lo_t = std::min(lo_t, t[e]), hi_t = std::max(hi_t, t[e]);
      size = std::max({size, std::fabs(ends[e][0]), std::fabs(ends[e][1])});
    }
    const double mid = 0.5 * (lo_t + hi_t);
    double w = 0;
    for (int e = 0; e < 4; ++e) w = std::max(w, std::fabs(t[e] - mid) + (e < 2 ? x.r : y.r));
    a[0] = p[0] + lo_s * ux - mid * uy, a[1] = p[1] + lo_s * uy + mid * ux;
    b[0] = p[0] + hi_s * ux - mid * uy, b[1] = p[1] + hi_s * uy + mid * ux;
    // The unit vector, the levels and the new ends each round by some ulps of the coordinates.
    *rad = w * (1 + 1e-14) + 1e-13 * (size + std::fabs(lo_s) + std::fabs(hi_s) + std::fabs(mid));
    return *rad < INFINITY;
  }

  // As walk, through the upper nodes to the runs beneath them, for the asks that pass over runs by where they lie.
  template <class Enter, class Leaf>
  void walk_near(const Listed &listed, Enter &&enter, Leaf &&leaf) const {
    if (upper_.empty()) return walk(listed, enter, leaf);
    std::vector<std::size_t> &stack = upper_stack_;
    stack.clear();
    stack.push_back(0);
    while (!stack.empty()) {
      const Upper &u = upper_[stack.back()];
      stack.pop_back();
      if (u.lv >= 0) {
        if (!walk_from(listed, u.lv, u.at, enter, leaf)) return;
        continue;
      }
      if (!listed.holds(u.n.lo, u.n.hi, u.n.dmax, u.n.dmin) || !enter(u.n)) continue;
      stack.push_back(u.at + 1), stack.push_back(u.at);
    }
  }

  const Shape *shapes_ = nullptr;
  double scale_ = 0;
  std::vector<std::vector<Node>> level_;
  std::vector<Upper> upper_;
  mutable std::vector<std::pair<int, std::size_t>> stack_;
  mutable std::vector<std::size_t> upper_stack_;
};

}  // namespace

namespace {

// What decides the points of a span (or a piece), found once for them all: the legs that may lie at their
// distance from one of its points, and whether one lies nearer than its distance to all of them.
struct Straddle {
  bool found = false, inside = false;
  std::vector<int> legs;
};

// One judging of a chain's pieces: the legs with their shapes and tree, and the room the point rule reuses from one
// point to the next. tol: what a distance may miss by, from the roundings of the coordinates.
class Judge {
 public:
  // strict: the plain rule alone, every point kept clear of every leg's band (within offset_tol), its own and the far
  // ones alike.
  Judge(const LegChain &c, int *rc, bool strict) : c_(c), cl_(c), rc_(rc), strict_(strict) {}

  // The legs of the chain and their shapes, boxes and tree; *none where there is nothing to judge. False with rc
  // set.
  bool make_legs(int m, bool *none) {
    *none = false;
    if (!cl_.split(rc_)) return false;
    const std::vector<Leg> &legs = cl_.legs;
    nl_ = static_cast<int>(legs.size());
    if (nl_ == 0 || m < 1) {
      *none = true;
      return true;
    }
    cl_.shapes.reset(new Shape[static_cast<std::size_t>(nl_)]);
    double extent = 0, dmax = 0;
    for (int k = 0; k < nl_; ++k) {
      Shape &sh = cl_.shapes[k];
      if (!sh.make(legs[k].cv, legs[k].dist, rc_)) return false;
      cl_.leg_boxes.add(sh.lo, sh.hi, sh.d);
      dmax = std::max(dmax, sh.d);
      for (int e = 0; e < 2; ++e) extent = std::max({extent, std::fabs(sh.lo[e]), std::fabs(sh.hi[e])});
    }
    cl_.leg_boxes.build();
    cl_.scale = extent + dmax;
    tol_ = BStoltab[bstol::dist_tol] + 1e-13 * extent;
    // The plain rule lets a point come within the offset tolerance of a band: the joins' pieces and the loops' cuts
    // are made to that, and only what comes nearer is to be cleared.
    if (strict_) tol_ = std::max(tol_, BStoltab[bstol::offset_tol]);
    // The legs of each position along the chain, by the component numbers the pieces carry.
    first_.assign(static_cast<std::size_t>(c_.n) + 1, nl_);
    for (int k = nl_ - 1; k >= 0; --k) first_[legs[k].parent] = k;
    for (int k = c_.n - 1; k >= 0; --k) first_[k] = std::min(first_[k], first_[k + 1]);
    for (int k = 0; k < c_.n; ++k) position_.emplace(c_.num[k], k);
    fast_ = !bstest::slow_roads();
    if (fast_) tree_.build(cl_.shapes.get(), nl_, cl_.scale);
    return true;
  }

  // Whether every piece asked for (judge, where given) keeps the distance; false too with rc set.
  bool pieces(int m, VOQbsp_curve *const *pieces, const int *tags, const char *judge) {
    // The pieces' pole boxes; what is near them looked up for sixteen pieces at a time, as they lie along the chain.
    std::vector<std::array<double, 4>> boxes(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) {
      double p[3];
      std::array<double, 4> &bx = boxes[k];
      bx = {INFINITY, INFINITY, -INFINITY, -INFINITY};
      for (int i = 0; i < pieces[k]->num_poles; ++i) {
        pole_point(pieces[k], i, p);
        for (int e = 0; e < 2; ++e) bx[e] = std::min(bx[e], p[e]), bx[2 + e] = std::max(bx[2 + e], p[e]);
      }
    }
    Listed group_listed;
    group_listed.tol = tol_;
    for (int k = 0; k < m; ++k) {
      if (k % 16 == 0) {
        double *glo = group_listed.lo, *ghi = group_listed.hi;
        glo[0] = glo[1] = INFINITY, ghi[0] = ghi[1] = -INFINITY;
        for (int q = k; q < std::min(m, k + 16); ++q)
          for (int e = 0; e < 2; ++e)
            glo[e] = std::min(glo[e], boxes[q][e]), ghi[e] = std::max(ghi[e], boxes[q][2 + e]);
        if (!fast_) group_ = cl_.leg_boxes.near(glo, ghi, tol_);
      }
      if (judge && !judge[k]) continue;
      if (!piece_keeps(k, m, pieces[k], tags, &boxes[k][0], &boxes[k][2], group_listed, judge != nullptr))
        return false;
    }
    return true;
  }

  // Whether a point was kept that lies nearer to a leg than its distance (the point rule's far legs).
  bool kept_inside() const { return far_; }

 private:
  // How many places apart legs a and b lie along the chain.
  int apart(int a, int b) const {
    const int gap = std::abs(a - b);
    return c_.closed ? std::min(gap, nl_ - gap) : gap;
  }

  // Whether p lies at the distance from the line (or circle, or end tangents) of leg a.
  bool on_line(int a, const double p[2]) const {
    const Shape &sh = cl_.shapes[a];
    const double tol = tol_;
    const auto from_line = [&](const double o[2], double dx, double dy) {
      const double l = std::hypot(dx, dy);
      return l > 0 && std::fabs(std::fabs(dx * (p[1] - o[1]) - dy * (p[0] - o[0])) / l - sh.d) <= tol;
    };
    if (sh.kind == Piece::kLines && sh.pts.size() == 4)
      return from_line(&sh.pts[0], sh.pts[2] - sh.pts[0], sh.pts[3] - sh.pts[1]);
    if (sh.kind != Piece::kArc) return false;
    const double rho = std::hypot(p[0] - sh.c[0], p[1] - sh.c[1]);
    if (std::fabs(rho - sh.r - sh.d) <= tol || std::fabs(rho - sh.r + sh.d) <= tol) return true;
    for (int e = 0; e < 2; ++e)
      if (from_line(sh.ends[e], sh.ends[e][1] - sh.c[1], sh.c[0] - sh.ends[e][0])) return true;
    return false;
  }

  // The point rule: p nearer to a leg than its distance lies at the distance from a leg (or from the line of one
  // of its own), and is nearer only to legs two or more places from that one.
  bool point_keeps(const double p[3], const std::vector<int> &near_legs, bool *keeps) {
    const double tol = tol_;
    *keeps = true;
    gap_.resize(near_legs.size());
    bool inside = false;
    for (std::size_t q = 0; q < near_legs.size(); ++q) {
      double foot[2];
      gap_[q] = cl_.shapes[near_legs[q]].distance(p, foot, rc_) - cl_.shapes[near_legs[q]].d;
      if (*rc_ != 0) return false;
      inside = inside || gap_[q] < -tol;
    }
    if (!inside) return true;
    *keeps = false;
    if (strict_) return true;
    for (std::size_t q = 0; q < near_legs.size() + own_.size() && !*keeps; ++q) {
      const bool mine = q >= near_legs.size();
      const int a = mine ? own_[q - near_legs.size()] : near_legs[q];
      if (!(mine ? on_line(a, p) : std::fabs(gap_[q]) <= tol)) continue;
      *keeps = true;
      for (std::size_t r = 0; r < near_legs.size() && *keeps; ++r)
        *keeps = !(gap_[r] < -tol) || apart(a, near_legs[r]) >= 2;
    }
    far_ = far_ || *keeps;
    return true;
  }

  // The same rule over the legs a listing holds, each measured only where it may decide (the plain road above
  // measures every one): whether any is nearer than its distance, which legs p lies at the distance from, and
  // those beside them; the legs of its own whose lines p lies at the distance from only where those settle
  // nothing. The listed curves other than lines and arcs are measured at every point, as above.
  template <class OwnOf>
  bool listed_keeps(const double p[3], const Listed &listed, const LegTree::Region &region, Straddle &st,
                    const OwnOf &own_of, bool *keeps) {
    const double tol = tol_;
    *keeps = true;
    bool inside = false;
    curve_gap_.resize(curve_legs_.size());
    for (std::size_t q = 0; q < curve_legs_.size(); ++q) {
      double foot[2];
      curve_gap_[q] = cl_.shapes[curve_legs_[q]].distance(p, foot, rc_) - cl_.shapes[curve_legs_[q]].d;
      if (*rc_ != 0) return false;
      inside = inside || curve_gap_[q] < -tol;
    }
    at_.clear();
    if (region.holds(listed, p)) {
      if (!st.found) tree_.straddling(listed, region, tol, &st.inside, &st.legs), st.found = true;
      inside = inside || st.inside;
      for (const int k : st.legs) {
        const Shape &sh = cl_.shapes[k];
        double foot[2];
        int code = 0;
        const double g = sh.distance(p, foot, &code) - sh.d;
        if (g < -tol) inside = true;
        if (std::fabs(g) <= tol) at_.push_back({k, g});
      }
    } else {
      // A point a rounding outside the box it was found in.
      tree_.around(listed, p, listed.off(p), tol, &inside, &at_);
    }
    if (!inside) return true;
    *keeps = false;
    if (strict_) return true;
    *keeps = far_ = true;
    for (std::size_t q = 0; q < curve_legs_.size(); ++q)
      if (std::fabs(curve_gap_[q]) <= tol) at_.push_back({curve_legs_[q], curve_gap_[q]});
    const auto inside_leg = [&](int r) {
      const Shape &sh = cl_.shapes[r];
      if (!listed.leg(sh)) return false;
      if (sh.kind == Piece::kCurve) {
        const auto w = std::lower_bound(curve_legs_.begin(), curve_legs_.end(), r);
        return w != curve_legs_.end() && *w == r && curve_gap_[w - curve_legs_.begin()] < -tol;
      }
      double foot[2];
      int code = 0;
      return sh.distance(p, foot, &code) - sh.d < -tol;
    };
    // Whether no leg fewer than two places from a is nearer than its distance.
    const auto explains = [&](int a) {
      for (const int r : {a - 1, a, a + 1, a - 1 + nl_, a + 1 - nl_})
        if (r >= 0 && r < nl_ && apart(a, r) < 2 && inside_leg(r)) return false;
      return true;
    };
    for (const auto &x : at_)
      if (explains(x.first)) return true;
    for (const int a : own_of())
      if (on_line(a, p) && explains(a)) return true;
    *keeps = false;
    return true;
  }

  // The legs piece k takes for its own (own_, and their runs own_runs_): its component's, and a join's piece's
  // those of the pieces about it.
  void own_legs(int k, int m, const int *tags) {
    own_.clear(), own_runs_.clear();
    for (const int q : {k, tags[k] >= 0 || k == 0 ? -1 : k - 1, tags[k] >= 0 || k + 1 == m ? -1 : k + 1}) {
      const auto at = q < 0 ? position_.end() : position_.find(tags[q]);
      if (at == position_.end()) continue;
      own_runs_.push_back({first_[at->second], first_[at->second + 1]});
      for (int leg = first_[at->second]; leg < first_[at->second + 1]; ++leg) own_.push_back(leg);
    }
  }

  // Whether a line or an arc piece (its span sp, what its model strays by dev) keeps clear of every leg near it but
  // its own, which it is offset from or past the end of (a polyline's other legs are not its own here): then
  // *sampled stays false. A leg beside all of its own that it does not keep clear of fails it at once (false with
  // rc 0), as no leg farther along explains a point between the samples; false too with rc set.
  bool shown_clear(const Span &sp, double dev, const Listed &piece_listed, bool *sampled) {
    const double tol = tol_;
    const auto skipped = [&](int leg) {
      return own_.size() <= 2 && std::find(own_.begin(), own_.end(), leg) != own_.end();
    };
    const auto beside = [&](int leg) {
      bool near = !own_.empty();
      for (const int o : own_) near = near && apart(o, leg) <= 1;
      return near;
    };
    *sampled = false;
    if (fast_) {
      // A leg beside all of its own lies fewer than two places from the first of them.
      if (!own_.empty())
        for (const int leg : {own_[0] - 1, own_[0], own_[0] + 1, own_[0] - 1 + nl_, own_[0] + 1 - nl_}) {
          if (leg < 0 || leg >= nl_ || skipped(leg) || !beside(leg)) continue;
          const Shape &sh = cl_.shapes[leg];
          if (piece_listed.leg(sh) && sh.kind != Piece::kCurve && !Clearing::leg_clear(sh, sp, sh.d - tol - 2 * dev))
            return false;
        }
      tree_.unclear(piece_listed, sp, tol, dev, [&](int leg) { return skipped(leg) || !(*sampled = true); });
    } else {
      for (const int leg : near_piece_) {
        if (skipped(leg)) continue;
        const Shape &sh = cl_.shapes[leg];
        if (sh.kind != Piece::kCurve && Clearing::leg_clear(sh, sp, sh.d - tol - 2 * dev)) continue;
        *sampled = true;
        if (beside(leg) && sh.kind != Piece::kCurve) return false;
      }
    }
    return true;
  }

  // Piece k (cv, its pole box lo, hi): shown clear whole where it is a line or an arc (not where only some pieces
  // are judged), else judged at its points.
  bool piece_keeps(int k, int m, const VOQbsp_curve *cv, const int *tags, const double *lo, const double *hi,
                   const Listed &group_listed, bool some) {
    Listed piece_listed = group_listed;
    piece_listed.plo = lo, piece_listed.phi = hi;
    near_piece_.clear();
    if (!fast_)
      for (const int leg : group_)
        if (!boxes_apart(lo, hi, cl_.shapes[leg].lo, cl_.shapes[leg].hi, cl_.shapes[leg].d + tol_))
          near_piece_.push_back(leg);
    own_legs(k, m, tags);
    const double t0 = start_of(cv), t1 = end_of(cv);
    // A connecting line cuts its corner: judged by its ends, which lie at the distance.
    const bool chord = c_.option == 2 && tags[k] == BSJOIN_SEGMENT;
    // A judged piece's points are all judged: the legs it takes for its own are not its corner's.
    Model model;
    if (!chord && !model.make(cv, cl_.scale, rc_)) return false;
    double a[3], b[3];
    BScveval_n(cv, t0, 0, a, rc_);
    if (*rc_ == 0) BScveval_n(cv, t1, 0, b, rc_);
    if (*rc_ != 0) return false;
    Span sp;
    bool sampled = true;
    if (!chord && !some && model.span(t0, a, t1, b, &sp) && !shown_clear(sp, model.dev, piece_listed, &sampled))
      return false;
    if (!sampled) return true;
    return points_keep(cv, lo, hi, piece_listed, chord);
  }

  // A span of a piece judged span by span: the legs listed near its poles' box, whether a line or arc model of it
  // keeps clear of all of them (*span_clear, and then none of its points is judged), and where not, what the
  // listing of its points needs afresh.
  void enter_span(const VOQbsp_curve *cv, int s, const std::vector<int> &own_piece, Listed *span_listed,
                  LegTree::Region *span_region, std::vector<int> *near_span, Straddle *span_straddle,
                  bool *own_found, bool *span_clear) {
    const double tol = tol_;
    double *slo = span_listed->lo, *shi = span_listed->hi, q[3];
    slo[0] = slo[1] = INFINITY, shi[0] = shi[1] = -INFINITY;
    for (int j = s - cv->order + 1; j <= s; ++j) {
      pole_point(cv, j, q);
      for (int e = 0; e < 2; ++e) slo[e] = std::min(slo[e], q[e]), shi[e] = std::max(shi[e], q[e]);
    }
    if (!fast_) {
      *near_span = cl_.leg_boxes.near(slo, shi, tol);
      std::sort(near_span->begin(), near_span->end());
      own_.clear();
      for (const int leg : *near_span)
        if (std::binary_search(own_piece.begin(), own_piece.end(), leg)) own_.push_back(leg);
    }
    Model lines;
    lines.kind = Model::kLine, lines.scale = cl_.scale;
    Span sp;
    double dev = 0;
    *span_clear = span_model(cv, s, lines, &sp, &dev);
    span_region->seg = *span_clear && !sp.arc && dev == 0;
    for (int e = 0; e < 2; ++e) {
      span_region->lo[e] = slo[e], span_region->hi[e] = shi[e];
      span_region->a[e] = sp.a[e], span_region->b[e] = sp.b[e];
    }
    if (fast_ && *span_clear) tree_.unclear(*span_listed, sp, tol, dev, [&](int) { return *span_clear = false; });
    for (std::size_t q = 0; !fast_ && q < near_span->size() && *span_clear; ++q) {
      const Shape &sh = cl_.shapes[(*near_span)[q]];
      *span_clear = sh.kind != Piece::kCurve && Clearing::leg_clear(sh, sp, sh.d - tol - 2 * dev);
    }
    if (fast_ && !*span_clear) {
      tree_.listed_in(*span_listed, 0, nl_ - 1, true, &curve_legs_);
      *own_found = false, span_straddle->found = false;
    }
  }

  // The point rule at evenly spread points of piece cv (its pole box lo, hi): 32 a span, at least 32, one for a
  // connecting line (its ends).
  bool points_keep(const VOQbsp_curve *cv, const double *lo, const double *hi, const Listed &piece_listed,
                   bool chord) {
    const double t0 = start_of(cv), t1 = end_of(cv);
    const int spans = cv->num_poles - cv->order + 1, n = chord ? 1 : std::max(32, 32 * spans);
    // A piece of many spans (a polyline's offset, a leg by a span) is judged span by span: each point against the
    // legs that come near its span's poles, which hold it, and of its own legs those alone. A polyline's offset
    // then costs what its legs' offsets given apart cost, rather than every point against every leg; and through
    // the tree, where the legs crowd within the distance of its spans (a dense curve's offset on either side),
    // each span costs the runs about its own legs rather than every leg that comes within the distance.
    const bool by_span = spans > 1 && !chord;
    std::vector<int> own_piece, near_span;
    if (by_span && !fast_) own_piece = own_, std::sort(own_piece.begin(), own_piece.end());
    if (fast_ && !by_span) tree_.listed_in(piece_listed, 0, nl_ - 1, true, &curve_legs_);
    Listed span_listed;
    span_listed.tol = tol_;
    Straddle span_straddle, piece_straddle;
    // A point's evaluation strays from its span by roundings alone.
    const double eps = std::min(1e-14 * cl_.scale, tol_);
    LegTree::Region span_region, piece_region;
    piece_region.eps = span_region.eps = eps;
    for (int e = 0; e < 2; ++e) piece_region.lo[e] = lo[e], piece_region.hi[e] = hi[e];
    bool own_found = false;
    // Of a span's own legs, those listed for it.
    const auto own_of_span = [&]() -> const std::vector<int> & {
      if (!own_found) {
        own_span_.clear();
        std::vector<int> run;
        for (const auto &r : own_runs_) {
          tree_.listed_in(span_listed, r.first, r.second - 1, false, &run);
          own_span_.insert(own_span_.end(), run.begin(), run.end());
        }
        own_found = true;
      }
      return own_span_;
    };
    const auto own_of_piece = [&]() -> const std::vector<int> & { return own_; };
    int listed = -1;
    // A line span shown to keep clear of every leg near it needs none of its points judged.
    bool span_clear = false;
    double p[3];
    for (int i = 0, s = cv->order - 1; i <= n; ++i) {
      double t = i == n ? t1 : t0 + (t1 - t0) * i / n;
      if (by_span && i < n) {
        // Spread over each span, not over the piece's range: a span far shorter in parameter than the others (the
        // connecting line a polyline's offset puts at one of its own corners, within knot tolerances) would else
        // get no point at all, and a piece that comes nearer than the distance there pass.
        const int q = cv->order - 1 + i / 32;
        const double a = cv->knots[q], b = cv->knots[q + 1];
        if (!(b > a)) continue;  // a span of no length holds no point
        t = a + (b - a) * (i % 32) / 32, s = q;
      }
      if (by_span) {
        while (s + 1 < cv->num_poles && t >= cv->knots[s + 1]) ++s;
        if (s != listed) {
          enter_span(cv, s, own_piece, &span_listed, &span_region, &near_span, &span_straddle, &own_found,
                     &span_clear);
          listed = s;
        }
        if (span_clear) continue;
      }
      BScveval_n(cv, t, 0, p, rc_);
      bool keeps = true;
      if (*rc_ != 0) return false;
      if (!fast_ ? !point_keeps(p, by_span ? near_span : near_piece_, &keeps)
          : by_span
              ? !listed_keeps(p, span_listed, span_region, span_straddle, own_of_span, &keeps)
              : !listed_keeps(p, piece_listed, piece_region, piece_straddle, own_of_piece, &keeps))
        return false;
      if (!keeps) return false;
    }
    return true;
  }

  const LegChain &c_;
  Clearing cl_;
  int *rc_;
  int nl_ = 0;
  double tol_ = 0;
  bool fast_ = true;
  bool strict_ = false, far_ = false;
  std::vector<int> first_;
  std::map<int, int> position_;
  LegTree tree_;
  // The point rule's room: the legs of the piece's own, and their runs; the gaps measured; the listed curves
  // other than lines and arcs and their gaps; the legs a point lies at the distance from.
  std::vector<int> own_, own_span_, group_, near_piece_, curve_legs_;
  std::vector<std::pair<int, int>> own_runs_;
  std::vector<double> gap_, curve_gap_;
  std::vector<std::pair<int, double>> at_;
};

}  // namespace

bool keeps_distance(const LegChain &c, int m, VOQbsp_curve *const *pieces, const int *tags, int *rc,
                    const char *judge, bool strict, bool *kept_inside) {
  Judge j(c, rc, strict);
  bool none = false;
  if (kept_inside) *kept_inside = false;
  if (!j.make_legs(m, &none)) return false;
  const bool keeps = none || j.pieces(m, pieces, tags, judge);
  if (kept_inside) *kept_inside = keeps && j.kept_inside();
  return keeps;
}

}  // namespace bsoffset
