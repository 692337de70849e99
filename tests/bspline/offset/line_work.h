// Line work as digitisers and surveys hand it to the composite offset: a chain of points given leg by leg or as
// order-2 components with uniform, chord-length or centripetal knots, the call made as a caller makes it, and the
// plain rule an answer is judged by.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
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

inline Given polylines(const std::vector<double> &xy, const std::vector<int> &cuts, Knots spacing) {
  Given g;
  for (std::size_t c = 1; c < cuts.size(); ++c) {
    std::vector<double> poles, knots{0};
    double t = 0;
    for (int i = cuts[c - 1]; i <= cuts[c]; ++i) {
      poles.insert(poles.end(), {xy[2 * i], xy[2 * i + 1], 0});
      if (i > cuts[c - 1]) {
        const double len = std::hypot(xy[2 * i] - xy[2 * i - 2], xy[2 * i + 1] - xy[2 * i - 1]);
        t += spacing == Knots::chord ? len : spacing == Knots::centripetal ? std::sqrt(len) : 1.0;
      }
      knots.push_back(t);
    }
    knots.push_back(t);
    if (spacing == Knots::unit)
      for (double &k : knots) k /= t;
    g.curves.push_back(std::make_unique<TestCurve>(2, poles, knots));
  }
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
  std::vector<VOQbsp_curve *> pieces, loop_curves;
  std::vector<int> tags, per_loop, loop_tags;
  Offset(const Given &g, BSboolean side, double d, std::int16_t option, std::int16_t loop_mode, bool closed) {
    const std::vector<const VOQbsp_curve *> comps = g.comps();
    const int n = static_cast<int>(comps.size()), type = BSCMP_ORDINARY;
    const double up[3] = {0, 0, 1};
    pieces.assign(2 * n + 1, nullptr), loop_curves.assign(2 * n + 1, nullptr);
    tags.assign(2 * n + 1, 0), per_loop.assign(2 * n + 1, 0), loop_tags.assign(2 * n + 1, 0);
    BScmpcvoffl(n, comps.data(), side, up, &d, BSTRUE, &type, option, loop_mode, closed ? BSTRUE : BSFALSE, &m,
                pieces.data(), tags.data(), &loops, per_loop.data(), loop_curves.data(), loop_tags.data(), &rc);
  }
  ~Offset() {
    int frc = 0;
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
  // The distance from (x, y) to the pieces, by Newton steps on the squared distance within the spans of the
  // samples that can lie next to the nearest point: that point's nearest sample is at most half a sample step
  // from it, so no farther than the nearest sample plus half the widest step.
  double distance(double x, double y) const {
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

// The distance from (x, y) to the chain of points.
inline double chain_distance(const std::vector<double> &xy, double x, double y) {
  double best = INFINITY;
  for (std::size_t k = 2; k + 1 < xy.size(); k += 2) {
    const double ax = xy[k - 2], ay = xy[k - 1], dx = xy[k] - ax, dy = xy[k + 1] - ay, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
  }
  return best;
}

// What breaks the plain rule, or "": rc 0 with pieces, each ending where the next starts (and, closed, the last
// where the first starts) within tol, and nothing nearer the chain than d less tol. A connecting line of the
// straight corners (option 2) is judged by its ends, its middle cutting the corner, also inside a polyline's piece.
inline std::string plain_fault(const std::vector<double> &xy, const Offset &o, double d, std::int16_t option,
                               bool closed, double tol) {
  char why[160];
  if (o.rc != 0 || o.m < 1) {
    std::snprintf(why, sizeof why, "rc %d with %d pieces", o.rc, o.m);
    return why;
  }
  for (int k = 0; k + (closed ? 0 : 1) < o.m; ++k) {
    const VOQbsp_curve *a = o.pieces[k], *b = o.pieces[(k + 1) % o.m];
    double e[3], s[3];
    ref_point(*a, a->knots[a->num_poles], e), ref_point(*b, b->knots[b->order - 1], s);
    if (std::hypot(e[0] - s[0], e[1] - s[1]) > tol) {
      std::snprintf(why, sizeof why, "piece %d ends %.3g from the next", k, std::hypot(e[0] - s[0], e[1] - s[1]));
      return why;
    }
  }
  // A leg of a polyline's piece whose two ends lie at the distance from one corner of the chain is that corner's
  // connecting line, as the legs given apart make it.
  const auto connecting = [&](const VOQbsp_curve *cv, int s) {
    if (cv->order != 2 || cv->rational) return false;
    const double *p0 = cv->poles + 3 * (s - 1), *p1 = cv->poles + 3 * s;
    for (std::size_t v = 0; v + 1 < xy.size(); v += 2)
      if (std::fabs(std::hypot(p0[0] - xy[v], p0[1] - xy[v + 1]) - d) <= tol &&
          std::fabs(std::hypot(p1[0] - xy[v], p1[1] - xy[v + 1]) - d) <= tol)
        return true;
    return false;
  };
  for (int k = 0; k < o.m; ++k) {
    const VOQbsp_curve *cv = o.pieces[k];
    for (int s = cv->order - 1; s < cv->num_poles; ++s) {
      const bool ends_only = option == 2 && (o.tags[k] == BSJOIN_SEGMENT || connecting(cv, s));
      const int per = ends_only ? 1 : 8;
      for (int i = 0; i <= per && cv->knots[s + 1] > cv->knots[s]; ++i) {
        double q[3];
        ref_point(*cv, cv->knots[s] + (cv->knots[s + 1] - cv->knots[s]) * i / per, q);
        const double near = chain_distance(xy, q[0], q[1]);
        if (!(near >= d - tol)) {
          std::snprintf(why, sizeof why, "piece %d (tag %d) comes within %.9g of the chain at (%.17g, %.17g)", k,
                        o.tags[k], near, q[0], q[1]);
          return why;
        }
      }
    }
  }
  return "";
}

// The farthest a point of one offset lies from the other, a moved by (dx, dy) first, both ways round.
inline double apart(const Offset &a, const Offset &b, double dx = 0, double dy = 0) {
  double worst = 0;
  for (const auto &p : a.samples()) worst = std::max(worst, b.distance(p[0] + dx, p[1] + dy));
  for (const auto &p : b.samples()) worst = std::max(worst, a.distance(p[0] - dx, p[1] - dy));
  return worst;
}

}  // namespace line_work
