// Line work as digitisers and surveys hand it to the composite offset: a chain of points given leg by leg or as
// order-2 components with uniform, chord-length or centripetal knots, the call made as a caller makes it, and the
// plain rule an answer is judged by. The peer-library oracle's judge of chains with arcs and cubics builds on this
// one and adds what a peer's offset of the same chain demands.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bspline/bspline.h"
#include "bspline/offset.h"
#include "tests/bspline/curve_fixtures.h"

namespace line_work {

enum class Knots { uniform, unit, chord, centripetal };  // unit: uniform on [0, 1]

// The points x0, y0, x1, y1, ... as components: legs (each leg a line of its own, a zero-length leg too) or, with
// cuts, order-2 components from point cuts[k] to point cuts[k + 1] (cuts from 0 to the last point).
struct Given {
  std::vector<std::unique_ptr<TestCurve>> curves;
  std::vector<const VOQbsp_curve *> comps() const {
    std::vector<const VOQbsp_curve *> out;
    for (const auto &c : curves) out.push_back(&c->cv);
    return out;
  }
};

inline Given legs(const std::vector<double> &xy) {
  Given g;
  for (std::size_t k = 2; k + 1 < xy.size(); k += 2)
    g.curves.push_back(std::make_unique<TestCurve>(
        2, std::vector<double>{xy[k - 2], xy[k - 1], 0, xy[k], xy[k + 1], 0}, std::vector<double>{0, 0, 1, 1}));
  return g;
}

// The order-2 curve through points from to to (inclusive) of xy.
inline std::unique_ptr<TestCurve> polyline(const std::vector<double> &xy, int from, int to, Knots spacing) {
  std::vector<double> poles, knots{0};
  double t = 0;
  for (int i = from; i <= to; ++i) {
    poles.insert(poles.end(), {xy[2 * i], xy[2 * i + 1], 0});
    if (i > from) {
      const double len = std::hypot(xy[2 * i] - xy[2 * i - 2], xy[2 * i + 1] - xy[2 * i - 1]);
      t += spacing == Knots::chord ? len : spacing == Knots::centripetal ? std::sqrt(len) : 1.0;
    }
    knots.push_back(t);
  }
  knots.push_back(t);
  if (spacing == Knots::unit)
    for (double &k : knots) k /= t;
  return std::make_unique<TestCurve>(2, poles, knots);
}

inline Given polylines(const std::vector<double> &xy, const std::vector<int> &cuts, Knots spacing) {
  Given g;
  for (std::size_t c = 1; c < cuts.size(); ++c) g.curves.push_back(polyline(xy, cuts[c - 1], cuts[c], spacing));
  return g;
}

// Two components split at the middle point, as a polyline is handed over.
inline Given halves(const std::vector<double> &xy, Knots spacing) {
  const int last = static_cast<int>(xy.size() / 2) - 1;
  return polylines(xy, {0, last / 2, last}, spacing);
}

inline std::vector<double> moved(std::vector<double> xy, double dx, double dy) {
  for (std::size_t k = 0; k + 1 < xy.size(); k += 2) xy[k] += dx, xy[k + 1] += dy;
  return xy;
}

// BScmpcvoffl as a caller makes it: one distance, every component ordinary, the plane z = 0.
struct Offset {
  int rc = 0, m = 0, loops = 0;
  BSboolean side = BSFALSE;  // as asked: TRUE offsets to the right of the chain
  std::vector<VOQbsp_curve *> pieces, loop_curves;
  std::vector<int> tags, per_loop, loop_tags;
  bool owned = true;
  Offset(const Given &g, BSboolean side_, double d, std::int16_t option, std::int16_t loop_mode, bool closed)
      : Offset(g.comps(), side_, d, option, loop_mode, closed) {}
  Offset(const std::vector<const VOQbsp_curve *> &comps, BSboolean side_, double d, std::int16_t option,
         std::int16_t loop_mode, bool closed)
      : side(side_) {
    const int n = static_cast<int>(comps.size()), type = BSCMP_ORDINARY;
    const double up[3] = {0, 0, 1};
    pieces.assign(2 * n + 1, nullptr), loop_curves.assign(2 * n + 1, nullptr);
    tags.assign(2 * n + 1, 0), per_loop.assign(2 * n + 1, 0), loop_tags.assign(2 * n + 1, 0);
    BScmpcvoffl(n, comps.data(), side, up, &d, BSTRUE, &type, option, loop_mode, closed ? BSTRUE : BSFALSE, &m,
                pieces.data(), tags.data(), &loops, per_loop.data(), loop_curves.data(), loop_tags.data(), &rc);
  }
  // Pieces made elsewhere, judged as an answer would be; the caller keeps them.
  Offset(int code, const std::vector<const VOQbsp_curve *> &given, const std::vector<int> &given_tags)
      : rc(code), m(static_cast<int>(given.size())), tags(given_tags), owned(false) {
    for (const VOQbsp_curve *cv : given) pieces.push_back(const_cast<VOQbsp_curve *>(cv));
    tags.resize(pieces.size(), 0);
  }
  ~Offset() {
    int frc = 0;
    if (!owned) return;
    for (auto *list : {&pieces, &loop_curves})
      for (VOQbsp_curve *cv : *list)
        if (cv) BSfreevoqcv(cv, &frc);
  }
  Offset(const Offset &) = delete;
  Offset &operator=(const Offset &) = delete;

  // Points of every piece, `per` to each knot span and its ends: x, y, the piece's number, the parameter and the
  // span's ends.
  std::vector<std::array<double, 6>> samples(int per = 8) const {
    std::vector<std::array<double, 6>> out;
    for (int k = 0; k < m; ++k) {
      const VOQbsp_curve *cv = pieces[k];
      for (int s = cv->order - 1; s < cv->num_poles; ++s) {
        const double a = cv->knots[s], b = cv->knots[s + 1];
        for (int i = 0; i <= per && b > a; ++i) {
          double q[3];
          const double u = a + (b - a) * i / per;
          ref_point(*cv, u, q);
          out.push_back({q[0], q[1], static_cast<double>(k), u, a, b});
        }
      }
    }
    return out;
  }
  // Where piece k starts, or ends.
  std::array<double, 2> end_of(int k, bool at_end) const {
    const VOQbsp_curve *cv = pieces[k];
    double q[3];
    int rc2 = 0;
    BScveval_n(cv, at_end ? cv->knots[cv->num_poles] : cv->knots[cv->order - 1], 0, q, &rc2);
    return {q[0], q[1]};
  }
  // The widest gap from a piece's end to the next piece's start (closed: from the last's end to the first's start
  // too), and the end it opens after.
  double widest_gap(bool closed, std::array<double, 2> *after = nullptr) const {
    double worst = 0;
    for (int k = 0; k + (closed ? 0 : 1) < m; ++k) {
      const auto e = end_of(k, true), s = end_of((k + 1) % m, false);
      const double g = std::hypot(e[0] - s[0], e[1] - s[1]);
      if (!(g <= worst)) {
        worst = g;
        if (after) *after = e;
      }
    }
    return worst;
  }
  // The distance from (x, y) to the pieces, by Newton steps on the squared distance within the spans of the
  // samples that can lie next to the nearest point: that point's nearest sample is at most half a sample step
  // from it, so no farther than the nearest sample plus half the widest step.
  double exact_distance(double x, double y) const {
    if (cache.empty()) {
      cache = samples();
      for (std::size_t i = 1; i < cache.size(); ++i)
        if (cache[i][2] == cache[i - 1][2] && cache[i][4] == cache[i - 1][4])
          step = std::max(step, std::hypot(cache[i][0] - cache[i - 1][0], cache[i][1] - cache[i - 1][1]));
    }
    std::vector<double> from(cache.size());
    double near = INFINITY;
    for (std::size_t i = 0; i < cache.size(); ++i)
      near = std::min(near, from[i] = std::hypot(cache[i][0] - x, cache[i][1] - y));
    const double reach = near + step / 2 + 1e-12;
    for (std::size_t i = 0; i < cache.size(); ++i) {
      if (from[i] > reach) continue;
      const VOQbsp_curve *cv = pieces[static_cast<int>(cache[i][2])];
      // Newton keeps inside the sample's span: at a knot the derivative is the neighbouring span's, along which
      // a corner's other leg makes no progress. The span's ends are samples of their own.
      const double inset = 1e-9 * (cache[i][5] - cache[i][4]), a = cache[i][4] + inset, b = cache[i][5] - inset;
      double u = std::clamp(cache[i][3], a, b);
      int rc2 = 0;
      for (int it = 0; it < 8; ++it) {
        double e[9];
        BScveval_n(cv, u, 2, e, &rc2);
        const double dx = e[0] - x, dy = e[1] - y, g = dx * e[3] + dy * e[4];
        const double h = e[3] * e[3] + e[4] * e[4] + dx * e[6] + dy * e[7];
        if (rc2 != 0 || !(h > 0)) break;
        u = std::clamp(u - g / h, a, b);
      }
      double e[3];
      BScveval_n(cv, u, 0, e, &rc2);
      if (rc2 == 0) near = std::min(near, std::hypot(e[0] - x, e[1] - y));
    }
    return near;
  }
  mutable double step = 0;
  mutable std::vector<std::array<double, 6>> cache;
};

// The distance from (x, y) to the leg of the chain from (ax, ay) to (bx, by), and where along it the nearest point
// lies (t, 0 to 1).
inline double leg_distance(double x, double y, double ax, double ay, double bx, double by, double *t) {
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  *t = l2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(x - ax - *t * dx, y - ay - *t * dy);
}

// The legs of the chain of points: closed, one more from the last point back to the first (of no length where the
// points end on the first).
inline int leg_count(const std::vector<double> &xy, bool closed) {
  const int n = static_cast<int>(xy.size() / 2);
  return closed ? n : n - 1;
}
inline void leg(const std::vector<double> &xy, int k, double *ax, double *ay, double *bx, double *by) {
  const int j = (k + 1) % static_cast<int>(xy.size() / 2);
  *ax = xy[2 * k], *ay = xy[2 * k + 1], *bx = xy[2 * j], *by = xy[2 * j + 1];
}

// The distance from (x, y) to the chain of points.
inline double chain_distance(const std::vector<double> &xy, double x, double y, bool closed = false) {
  double best = INFINITY;
  for (int k = 0; k < leg_count(xy, closed); ++k) {
    double ax, ay, bx, by, t;
    leg(xy, k, &ax, &ay, &bx, &by);
    best = std::min(best, leg_distance(x, y, ax, ay, bx, by, &t));
  }
  return best;
}

// The open chain of points as it stands at the distance d's scale: where it crosses or touches itself (within eps)
// round a pocket whose area holds no disc of radius d, no ring of the offset fits inside and the pocket is solid;
// the chain runs on from where it closes the pocket, the pocket's legs left out. Around such a pocket the offset
// runs along the far side of its legs, which faces out of the pocket as the chain's run past it does. Innermost
// pockets go first; a pocket that holds such a disc (a ring's room), legs that run over one another along one line,
// and a closed chain stay as they are.
inline std::vector<double> without_small_pockets(const std::vector<double> &xy, bool closed, double d, double eps) {
  if (closed) return xy;
  std::vector<std::array<double, 2>> p;
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
    if (p.empty() || p.back()[0] != xy[i] || p.back()[1] != xy[i + 1]) p.push_back({xy[i], xy[i + 1]});
  using P = std::array<double, 2>;
  // Where q lies off the line a b: +1 left, -1 right, 0 within eps.
  const auto orient = [eps](const P &a, const P &b, const P &q) {
    const double l = std::hypot(b[0] - a[0], b[1] - a[1]);
    const double v = l > 0 ? ((b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0])) / l : 0.0;
    return v > eps ? 1 : v < -eps ? -1 : 0;
  };
  const auto within = [eps](const P &a, const P &b, const P &q) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], l = std::hypot(dx, dy);
    const double t = l > 0 ? ((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / l : 0.0;
    return t >= -eps && t <= l + eps;
  };
  // Where segments a b and c e cross or touch at one point (*x); false where they lie apart or along one line.
  const auto meet = [&](const P &a, const P &b, const P &c, const P &e, P *x) {
    const int o1 = orient(a, b, c), o2 = orient(a, b, e), o3 = orient(c, e, a), o4 = orient(c, e, b);
    if ((o1 == 0 && o2 == 0) || (o3 == 0 && o4 == 0)) return false;
    if (o1 * o2 < 0 && o3 * o4 < 0) {
      const double rx = b[0] - a[0], ry = b[1] - a[1], sx = e[0] - c[0], sy = e[1] - c[1];
      const double t = ((c[0] - a[0]) * sy - (c[1] - a[1]) * sx) / (rx * sy - ry * sx);
      *x = {a[0] + t * rx, a[1] + t * ry};
      return true;
    }
    for (const auto &[q, o, s0, s1] : {std::tuple{e, o2, a, b}, std::tuple{c, o1, a, b}, std::tuple{a, o3, c, e},
                                       std::tuple{b, o4, c, e}})
      if (o == 0 && within(s0, s1, q)) return *x = q, true;
    return false;
  };
  for (bool cut = true; cut;) {
    cut = false;
    const std::size_t n = p.size();
    for (std::size_t gap = 2; gap + 1 < n && !cut; ++gap)
      for (std::size_t i = 0; i + gap + 1 < n && !cut; ++i) {
        const std::size_t j = i + gap;
        const P &a = p[i], &b = p[i + 1], &c = p[j], &e = p[j + 1];
        if (std::max(a[0], b[0]) + eps < std::min(c[0], e[0]) || std::max(c[0], e[0]) + eps < std::min(a[0], b[0]) ||
            std::max(a[1], b[1]) + eps < std::min(c[1], e[1]) || std::max(c[1], e[1]) + eps < std::min(a[1], b[1]))
          continue;
        P x;
        if (!meet(a, b, c, e, &x)) continue;
        double area = 0;
        for (std::size_t k = i + 1; k <= j; ++k) {
          const P &u = p[k], &v = k < j ? p[k + 1] : x;
          area += (u[0] - x[0]) * (v[1] - x[1]) - (v[0] - x[0]) * (u[1] - x[1]);
        }
        if (!(0.5 * std::fabs(area) < M_PI * d * d)) continue;
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i + 1), p.begin() + static_cast<std::ptrdiff_t>(j + 1));
        p.insert(p.begin() + static_cast<std::ptrdiff_t>(i + 1), x);
        cut = true;
      }
  }
  std::vector<double> out;
  for (const P &q : p)
    if (out.empty() || out[out.size() - 2] != q[0] || out.back() != q[1]) out.insert(out.end(), {q[0], q[1]});
  return out;
}

// A fault the judge found: its class (what kind of fault) and what it saw.
struct Fault {
  std::string kind, detail;
  bool empty() const { return kind.empty(); }
  std::string said() const { return detail.empty() ? kind : kind + ": " + detail; }
};

inline std::string fmt(const char *f, double a, double b = 0, double c = 0, double d = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

// A leg of a polyline's piece whose two ends lie at the distance from one corner of the chain (`corners`, x y
// pairs) is that corner's connecting line, as the legs given apart make it.
inline bool connecting(const VOQbsp_curve *cv, int s, const std::vector<double> &corners, double d, double tol) {
  if (cv->order != 2 || cv->rational) return false;
  const double *p0 = cv->poles + 3 * (s - 1), *p1 = cv->poles + 3 * s;
  for (std::size_t v = 0; v + 1 < corners.size(); v += 2)
    if (std::fabs(std::hypot(p0[0] - corners[v], p0[1] - corners[v + 1]) - d) <= tol &&
        std::fabs(std::hypot(p1[0] - corners[v], p1[1] - corners[v + 1]) - d) <= tol)
      return true;
  return false;
}

// Whether p lies on the offset of a leg of the chain (`corners`, x y pairs), at the distance beside it, however short
// the leg; with `q`, whether p and q lie on the line of one leg's offset, as far out along it as an extension takes
// them.
inline bool on_a_legs_offset(const double *p, const std::vector<double> &corners, double d, double tol,
                             const double *q = nullptr) {
  for (std::size_t v = 2; v + 1 < corners.size(); v += 2) {
    const double ax = corners[v - 2], ay = corners[v - 1], ux = corners[v] - ax, uy = corners[v + 1] - ay;
    const double len = std::hypot(ux, uy);
    if (!(len > 0)) continue;
    const auto along = [&](const double *x) { return ((x[0] - ax) * ux + (x[1] - ay) * uy) / len; };
    const auto beside = [&](const double *x) { return ((x[1] - ay) * ux - (x[0] - ax) * uy) / len; };
    const double h = beside(p);
    if (std::fabs(std::fabs(h) - d) > tol) continue;
    if (q ? std::fabs(beside(q) - h) <= tol : along(p) >= -tol && along(p) <= len + tol) return true;
  }
  return false;
}

// Whether legs s and s + 1 of an order-2 piece run on round one corner of the chain (`corners`, x y pairs) as one
// connecting line standing for its arc: all three poles at the distance from it, neither leg along a leg's offset
// (a short leg's own, or one extended to meet the next), the pole they share no end of a leg's offset and no crossing
// of the corner's circle with another corner's (to the roundings: a corner's line that a nearby corner's band cut
// ends there, and that corner's own line begins).
inline bool round_the_corner(const VOQbsp_curve *cv, int s, const std::vector<double> &corners, double d, double tol) {
  if (cv->order != 2 || cv->rational || s < 1 || s + 1 >= cv->num_poles) return false;
  const double *p = cv->poles + 3 * s, exact = 1e-7 * d + 1e-13 * (std::fabs(p[0]) + std::fabs(p[1]));
  const auto gap = [&](const double *q, std::size_t v) { return std::hypot(q[0] - corners[v], q[1] - corners[v + 1]); };
  if (on_a_legs_offset(p, corners, d, tol) || on_a_legs_offset(p - 3, corners, d, tol, p) ||
      on_a_legs_offset(p, corners, d, tol, p + 3))
    return false;
  for (std::size_t v = 0; v + 1 < corners.size(); v += 2) {
    if (!(std::fabs(gap(p - 3, v) - d) <= tol && std::fabs(gap(p, v) - d) <= tol && std::fabs(gap(p + 3, v) - d) <= tol))
      continue;
    bool crossing = false;
    for (std::size_t w = 0; w + 1 < corners.size() && !crossing; w += 2)
      crossing = std::hypot(corners[w] - corners[v], corners[w + 1] - corners[v + 1]) > exact &&
                 std::fabs(gap(p, w) - d) <= exact;
    if (!crossing) return true;
  }
  return false;
}

// The points of every piece, `per` to each knot span, judged against the chain (its distance(x, y), and
// other_side(x, y, near, want), whether a point `near` the chain lies on the other side than `want`, +1 right):
// nothing nearer than d less tol, with round corners (option 1) nothing farther than d plus tol, nothing on the side
// not asked for (TRUE: the right). A connecting line of the straight corners (option 2) is judged by its ends, its
// middle cutting the corner; but one that runs on round its corner in more than one leg stands for the corner's arc,
// and its legs' middles keep the distance as the arc does.
template <class Chain>
Fault keeps_distance_and_side(const Offset &a, const Chain &chain, BSboolean side, double d, std::int16_t option,
                              double tol, int per = 32) {
  const int want = side ? 1 : -1;
  double nearest = INFINITY, farthest = 0;
  std::array<double, 2> near_at{0, 0}, far_at{0, 0}, wrong_at{0, 0};
  int wrong = 0, near_tag = 0;
  // Where a run stops on the band about a far part of the chain, its end lies at the distance from that part and on
  // that part's side of it: such an end is no part of an offset on the other side.
  const auto run_end = [&](int k, bool at_end) {
    const int j = at_end ? k + 1 : k - 1;
    if (j < 0 || j >= a.m) return true;
    const auto p = a.end_of(k, at_end), q = a.end_of(j, !at_end);
    return !(std::hypot(p[0] - q[0], p[1] - q[1]) <= tol);
  };
  for (int k = 0; k < a.m; ++k) {
    const VOQbsp_curve *cv = a.pieces[k];
    const bool open_start = run_end(k, false), open_end = run_end(k, true);
    for (int s = cv->order - 1; s < cv->num_poles; ++s) {
      const auto &corners = chain.corners();
      const bool round_corner =
          option == 2 && (round_the_corner(cv, s - 1, corners, d, tol) || round_the_corner(cv, s, corners, d, tol));
      const bool ends_only =
          option == 2 && (a.tags[k] == BSJOIN_SEGMENT || connecting(cv, s, corners, d, tol)) && !round_corner;
      const double u0 = cv->knots[s], u1 = cv->knots[s + 1];
      for (int i = 0; i <= per && u1 > u0; ++i) {
        if (ends_only && ((i != 0 || s != cv->order - 1) && (i != per || s != cv->num_poles - 1))) continue;
        double q[3];
        int rc = 0;
        BScveval_n(cv, i == per ? u1 : u0 + (u1 - u0) * i / per, 0, q, &rc);
        if (rc != 0 || std::isnan(q[0]) || std::isnan(q[1]))
          return {"a piece that cannot be evaluated", fmt("piece %g", k)};
        const double dist = chain.distance(q[0], q[1]);
        if (!(dist >= nearest)) nearest = dist, near_at = {q[0], q[1]}, near_tag = a.tags[k];
        if (dist > farthest) farthest = dist, far_at = {q[0], q[1]};
        const bool stops = dist <= d + tol && ((open_start && i == 0 && s == cv->order - 1) ||
                                               (open_end && i == per && s == cv->num_poles - 1));
        if (dist >= d - tol && !stops && chain.other_side(q[0], q[1], dist, want) && wrong++ == 0)
          wrong_at = {q[0], q[1]};
      }
    }
  }
  if (!(nearest >= d - tol))
    return {"nearer than the distance",
            fmt("%.9g of the distance at (%.17g, %.17g), tag %g", nearest / d, near_at[0], near_at[1], near_tag)};
  if (option == 1 && farthest > d + tol)
    return {"farther than the distance", fmt("%.9g of the distance at (%.17g, %.17g)", farthest / d, far_at[0], far_at[1])};
  if (wrong > 0)
    return {"on the side not asked for", fmt("%g samples, first (%.17g, %.17g)", wrong, wrong_at[0], wrong_at[1])};
  return {};
}

// The side (x, y) lies on as the chain runs about its nearest point, seen at the scale w: by the chord from w before
// that point to w after it along the chain (+1 right, -1 left), 0 where the chord is short beside w (the chain turns
// back there) or the point lies nearly along it.
inline int side_at_scale(const std::vector<double> &xy, bool closed, double x, double y, double w) {
  const int n = leg_count(xy, closed);
  std::vector<double> cum{0};
  double best = INFINITY, s = 0;
  for (int j = 0; j < n; ++j) {
    double ax, ay, bx, by, t;
    leg(xy, j, &ax, &ay, &bx, &by);
    const double len = std::hypot(bx - ax, by - ay), g = leg_distance(x, y, ax, ay, bx, by, &t);
    if (g < best) best = g, s = cum.back() + t * len;
    cum.push_back(cum.back() + len);
  }
  const double total = cum.back();
  const auto at = [&](double u, double p[2]) {
    u = closed ? std::fmod(std::fmod(u, total) + total, total) : std::clamp(u, 0.0, total);
    int j = 0;
    while (j + 1 < n && cum[j + 1] < u) ++j;
    double ax, ay, bx, by;
    leg(xy, j, &ax, &ay, &bx, &by);
    const double len = cum[j + 1] - cum[j], f = len > 0 ? (u - cum[j]) / len : 0.0;
    p[0] = ax + f * (bx - ax), p[1] = ay + f * (by - ay);
  };
  // How far the chain turns, signed, from u0 to u1 along it: a window that turns a whole way round holds a loop
  // smaller than the window, whose chord says nothing of the way the chain runs past it.
  const auto turning = [&](double u0, double u1) {
    double sum = 0, px = 0, py = 0;
    bool have = false;
    const double lo = closed ? u0 : std::max(u0, 0.0), hi = closed ? u1 : std::min(u1, total);
    for (double base = closed ? std::floor(lo / total) * total : 0.0; base < hi; base += total) {
      for (int j = 0; j < n; ++j) {
        if (!(cum[j + 1] + base > lo && cum[j] + base < hi) || !(cum[j + 1] > cum[j])) continue;
        double ax, ay, bx, by;
        leg(xy, j, &ax, &ay, &bx, &by);
        if (have) sum += std::atan2(px * (by - ay) - py * (bx - ax), px * (bx - ax) + py * (by - ay));
        px = bx - ax, py = by - ay, have = true;
      }
      if (!closed) break;
    }
    return sum;
  };
  for (int widen = 0; widen < 3 && std::fabs(turning(s - w, s + w)) > 1.5 * M_PI; ++widen) w *= 2;
  double a[2], b[2], f[2];
  at(s - w, a), at(s + w, b), at(s, f);
  const double cx = b[0] - a[0], cy = b[1] - a[1], chord = std::hypot(cx, cy);
  if (!(chord > 0.2 * w)) return 0;
  const double c = cx * (y - f[1]) - cy * (x - f[0]);
  return std::fabs(c) <= 0.1 * chord * std::hypot(x - f[0], y - f[1]) ? 0 : c > 0 ? -1 : 1;
}

// The side (x, y) lies on of a closed chain of points that does not cross itself, off it: +1 right, -1 left. Its
// offset is a ring on one side, inside or out, which the chain's winding about the point and its own sense tell: a
// stretch round a spike's tip that pokes into the band about the chain lies on the ring's side whichever side of
// the spike's legs it faces.
inline int ring_side(const std::vector<double> &xy, double x, double y) {
  const int n = static_cast<int>(xy.size() / 2);
  double area = 0;
  int wind = 0;
  for (int k = 0; k < n; ++k) {
    const int j = (k + 1) % n;
    const double ax = xy[2 * k], ay = xy[2 * k + 1], bx = xy[2 * j], by = xy[2 * j + 1];
    area += ax * by - bx * ay;
    const double c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    if (ay <= y && by > y && c > 0) ++wind;
    if (by <= y && ay > y && c < 0) --wind;
  }
  // Inside a counter-clockwise chain, or outside a clockwise one, is its left.
  return (wind != 0) == (area > 0) ? -1 : 1;
}

// The chain of points as the plain rule sees it. A point's side is told by the legs nearest to it whose nearest
// point lies inside them (not about an end): each counts for the side the point lies on, and where legs run over
// one another the side most of them give stands (as many either way: both sides face out). A point is on the other
// side only where the chain seen at the distance's scale says so too: a zig or a fold far smaller than the distance
// does not turn it over.
struct Points {
  const std::vector<double> &xy;
  bool closed;
  double tol, d;
  bool crosses = false;  // the chain crosses itself: a closed one has no inside to tell its side by
  // The chain at the distance's scale (without_small_pockets), which tells the sides; empty: the chain itself.
  std::vector<double> solid = {};
  double distance(double x, double y) const { return chain_distance(xy, x, y, closed); }
  const std::vector<double> &corners() const { return xy; }
  bool other_side(double x, double y, double near, int want) const {
    if (closed && !crosses) return ring_side(xy, x, y) == -want;
    const std::vector<double> &s = solid.empty() ? xy : solid;
    if (!solid.empty()) near = chain_distance(s, x, y, closed);
    int votes = 0;
    for (int j = 0; j < leg_count(s, closed); ++j) {
      double ax, ay, bx, by, t;
      leg(s, j, &ax, &ay, &bx, &by);
      if (leg_distance(x, y, ax, ay, bx, by, &t) > near + tol || t <= 1e-9 || t >= 1 - 1e-9) continue;
      const double c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);  // > 0: left of the leg
      votes += c * want < 0 ? 1 : -1;
    }
    return votes < 0 && side_at_scale(s, closed, x, y, 0.5 * d) == -want;
  }
};

// How an answer is judged besides its code, its pieces' ends and its distance from the chain.
struct Rule {
  double tol = 0;
  bool closed = false;
  std::int16_t option = -1;  // 2: a connecting line of the straight corners is judged by its ends
  bool may_part = false;     // the chain crosses itself: rc 47 answers too, its pieces apart
};

// The farthest from the chain xy an offset at the distance d can reach: where the lines of two legs' offsets meet,
// which is as far as a mitre between them goes once the legs between have given way, or the corner of a square cap.
// Legs that run on or back along one line within the angle tolerance have no mitre.
inline double mitre_reach(const std::vector<double> &xy, bool closed, double d) {
  std::vector<std::array<double, 2>> dir;
  for (int j = 0; j < leg_count(xy, closed); ++j) {
    double ax, ay, bx, by;
    leg(xy, j, &ax, &ay, &bx, &by);
    if (const double len = std::hypot(bx - ax, by - ay); len > 0) dir.push_back({(bx - ax) / len, (by - ay) / len});
  }
  double reach = std::sqrt(2.0) * d;
  for (std::size_t a = 0; a < dir.size(); ++a)
    for (std::size_t b = a + 1; b < dir.size(); ++b) {
      const double c = dir[a][0] * dir[b][0] + dir[a][1] * dir[b][1];
      if (1 - std::fabs(c) >= BStoltab[3]) reach = std::max(reach, d * std::sqrt(2 / (1 + c)));
    }
  return reach;
}

// What breaks the plain rule, or "": rc 0 (or 47 where the rule lets the pieces part) with pieces; nothing nearer
// the chain than d less tol, nothing farther than its mitres reach, nothing on the side not asked for; each piece ending where the next starts (and,
// closed, the last where the first starts) within tol where rc is 0.
inline std::string plain_fault(const std::vector<double> &xy, const Offset &o, double d, const Rule &r) {
  if (!(o.rc == 0 || (r.may_part && o.rc == 47)))
    return Fault{"rc " + std::to_string(o.rc), fmt("%g pieces", o.m)}.said();
  if (o.m < 1) return Fault{"rc " + std::to_string(o.rc) + " with no piece", ""}.said();
  Points chain{xy, r.closed, r.tol, d, r.may_part};
  double reach = 1;
  for (const double v : xy) reach = std::max(reach, std::fabs(v));
  if (std::vector<double> s = without_small_pockets(xy, r.closed, d, 1e-9 * reach); s.size() != xy.size())
    chain.solid = std::move(s);
  if (const Fault f = keeps_distance_and_side(o, chain, o.side, d, r.option, r.tol); !f.empty()) return f.said();
  double farthest = 0;
  for (const auto &p : o.samples()) farthest = std::max(farthest, chain_distance(xy, p[0], p[1], r.closed));
  if (const double reach = mitre_reach(xy, r.closed, d); farthest > reach + r.tol)
    return Fault{"farther than its mitres reach", fmt("%.6g against %.6g", farthest, reach)}.said();
  std::array<double, 2> after{0, 0};
  if (const double gap = o.widest_gap(r.closed, &after); o.rc == 0 && gap > r.tol)
    return Fault{"rc 0 with pieces apart", fmt("a gap of %.3g after (%.17g, %.17g)", gap, after[0], after[1])}.said();
  return "";
}

inline std::string plain_fault(const std::vector<double> &xy, const Offset &o, double d, std::int16_t option,
                               bool closed, double tol) {
  return plain_fault(xy, o, d, Rule{tol, closed, option, false});
}

// The farthest a point of one offset lies from the other, a moved by (dx, dy) first, both ways round; `per` points
// to each knot span.
inline double apart(const Offset &a, const Offset &b, double dx = 0, double dy = 0, int per = 8) {
  double worst = 0;
  for (const auto &p : a.samples(per)) worst = std::max(worst, b.exact_distance(p[0] + dx, p[1] + dy));
  for (const auto &p : b.samples(per)) worst = std::max(worst, a.exact_distance(p[0] - dx, p[1] - dy));
  return worst;
}

// One call judged by the plain rule and held to the answers it must agree with within tol: the same chain given
// leg by leg (round and mitred corners; the straight corners' connecting lines of a polyline's own corners are its
// mitres), and the same chain given alike at `origin`, the chain moved by (dx, dy). The answers held to are judged
// as calls of their own. Every fault found, and how many offsets were made.
struct Verdict {
  int calls = 0;
  std::vector<std::string> faults;
  std::string said() const {
    std::string out;
    for (const std::string &f : faults) out += (out.empty() ? "" : "; ") + f;
    return out;
  }
};

inline Verdict verdict(const std::vector<double> &xy, const Given &g, BSboolean side, double d, std::int16_t option,
                       std::int16_t loop_mode, bool closed, double tol, const Given *legs_apart = nullptr,
                       const Given *origin = nullptr, double dx = 0, double dy = 0) {
  Verdict v;
  const Offset o(g, side, d, option, loop_mode, closed);
  ++v.calls;
  if (std::string why = plain_fault(xy, o, d, option, closed, tol); !why.empty()) v.faults.push_back(why);
  if (legs_apart) {
    const Offset l(*legs_apart, side, d, option, loop_mode, closed);
    ++v.calls;
    const double gap = o.rc != 0 ? 0 : l.rc == 0 ? apart(o, l) : INFINITY;
    if (!(gap <= tol)) v.faults.push_back("polyline and legs " + std::to_string(gap) + " apart");
  }
  if (origin) {
    const Offset o0(*origin, side, d, option, loop_mode, closed);
    ++v.calls;
    const double gap = o.rc != 0 ? 0 : o0.rc == 0 ? apart(o, o0, dx, dy) : INFINITY;
    if (!(gap <= tol)) v.faults.push_back("far and at the origin " + std::to_string(gap) + " apart");
  }
  return v;
}

}  // namespace line_work
