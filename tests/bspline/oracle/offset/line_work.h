// Line work for the composite offset oracle: chains of lines, circular arcs and cubic legs as digitisers, surveys
// and imports hand them over; the components a caller builds of them (leg by leg, as polylines with uniform or
// chord-length knots, one polyline cut at random); and a judge of an answer by the plain rule beside GEOS's offset
// of the same chain.
#pragma once

#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bspline/offset.h"
#include "tests/bspline/curve_fixtures.h"
#include "tests/bspline/offset/line_work.h"
#include "tests/bspline/oracle/peer_chains.h"

namespace linework {

// A line (xy its ends), a circular arc of one rational quadratic span (sweep below pi; end weights 1 and rho^2, so
// that rho other than 1 crowds its parameter towards one end), or a clamped cubic with uniform knots (xy its poles).
struct Leg {
  enum Kind { kLine, kArc, kCubic };
  Kind kind = kLine;
  std::vector<double> xy;
  double cx = 0, cy = 0, r = 0, a0 = 0, sweep = 0, rho = 1;

  static Leg line(double x0, double y0, double x1, double y1) {
    Leg l;
    l.xy = {x0, y0, x1, y1};
    return l;
  }
  static Leg arc(double cx, double cy, double r, double a0, double sweep, double rho = 1) {
    Leg l;
    l.kind = kArc, l.cx = cx, l.cy = cy, l.r = r, l.a0 = a0, l.sweep = sweep, l.rho = rho;
    return l;
  }
  static Leg cubic(std::vector<double> poles) {
    Leg l;
    l.kind = kCubic, l.xy = std::move(poles);
    return l;
  }
  std::array<double, 2> start() const {
    if (kind == kArc) return {cx + r * std::cos(a0), cy + r * std::sin(a0)};
    return {xy[0], xy[1]};
  }
  std::array<double, 2> end() const {
    if (kind == kArc) return {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
    return {xy[xy.size() - 2], xy.back()};
  }
  std::unique_ptr<TestCurve> curve() const {
    if (kind == kLine) return chains::Chain::line_curve(xy[0], xy[1], xy[2], xy[3]);
    if (kind == kArc) {
      const double w = std::cos(sweep / 2), am = a0 + sweep / 2, rm = r / w;
      const auto s = start(), e = end();
      return std::make_unique<TestCurve>(
          3, std::vector<double>{s[0], s[1], 0, cx + rm * std::cos(am), cy + rm * std::sin(am), 0, e[0], e[1], 0},
          std::vector<double>{0, 0, 0, 1, 1, 1}, std::vector<double>{1, w * rho, rho * rho});
    }
    const int n = static_cast<int>(xy.size() / 2);
    std::vector<double> p, k{0, 0, 0};
    for (int i = 0; i < n; ++i) p.insert(p.end(), {xy[2 * i], xy[2 * i + 1], 0});
    for (int i = 0; i <= n - 3; ++i) k.push_back(i);
    k.insert(k.end(), {double(n - 3), double(n - 3), double(n - 3)});
    return std::make_unique<TestCurve>(4, p, k);
  }
  Leg placed(double f, double dx, double dy) const {
    Leg l = *this;
    for (std::size_t i = 0; i < l.xy.size(); i += 2) l.xy[i] = f * l.xy[i] + dx, l.xy[i + 1] = f * l.xy[i + 1] + dy;
    l.cx = f * cx + dx, l.cy = f * cy + dy, l.r = f * r;
    return l;
  }
};

// A chain of legs, each starting where the one before ends (closed: the last ends where the first starts).
struct Shape {
  std::vector<Leg> legs;
  bool closed = false;

  // The lines through the points (x, y pairs), closed back to the first when asked.
  static Shape polyline(const std::vector<double> &xy, bool closed) {
    Shape s;
    const std::size_t n = xy.size() / 2;
    for (std::size_t k = 0; k + (closed ? 0 : 1) < n; ++k)
      s.legs.push_back(Leg::line(xy[2 * k], xy[2 * k + 1], xy[2 * ((k + 1) % n)], xy[2 * ((k + 1) % n) + 1]));
    s.closed = closed;
    return s;
  }
  Shape placed(double f, double dx, double dy) const {
    Shape s;
    for (const Leg &l : legs) s.legs.push_back(l.placed(f, dx, dy));
    s.closed = closed;
    return s;
  }
  bool lines_only() const {
    return std::all_of(legs.begin(), legs.end(), [](const Leg &l) { return l.kind == Leg::kLine; });
  }
  // The largest coordinate's size: how far out the chain lies.
  double reach() const {
    double most = 0;
    for (const Leg &l : legs)
      for (const auto &p : {l.start(), l.end()}) most = std::max({most, std::fabs(p[0]), std::fabs(p[1])});
    return most;
  }
  // The chain as source text: a polyline as its points, else leg by leg.
  std::string describe() const {
    std::string out;
    char buf[200];
    if (lines_only()) {
      out = closed ? "closed polyline" : "open polyline";
      for (std::size_t k = 0; k < legs.size(); ++k) {
        std::snprintf(buf, sizeof buf, " (%.17g, %.17g)", legs[k].xy[0], legs[k].xy[1]);
        out += buf;
      }
      if (!closed && !legs.empty()) {
        std::snprintf(buf, sizeof buf, " (%.17g, %.17g)", legs.back().xy[2], legs.back().xy[3]);
        out += buf;
      }
      return out;
    }
    out = closed ? "closed chain:" : "open chain:";
    for (const Leg &l : legs) {
      if (l.kind == Leg::kArc) {
        std::snprintf(buf, sizeof buf, " arc{%.17g, %.17g, %.17g, %.17g, %.17g, rho %.17g}", l.cx, l.cy, l.r, l.a0,
                      l.sweep, l.rho);
        out += buf;
        continue;
      }
      out += l.kind == Leg::kLine ? " line{" : " cubic{";
      for (std::size_t i = 0; i < l.xy.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%.17g", i ? ", " : "", l.xy[i]);
        out += buf;
      }
      out += "}";
    }
    return out;
  }
};

// The points of a plane curve (at(u, xy)) over the pieces between consecutive breaks, each piece halved until the
// middle of every chord lies within `fine` of the curve (at least least_halvings times, so that a turn inside is
// followed).
inline std::vector<double> follow(const std::function<void(double, double *)> &at, const std::vector<double> &breaks,
                                  double fine, int least_halvings = 4) {
  std::vector<double> out;
  const std::function<void(double, double, const double *, const double *, int)> piece =
      [&](double a, double b, const double *pa, const double *pb, int depth) {
        double m[2];
        at(0.5 * (a + b), m);
        const double off = std::hypot(m[0] - 0.5 * (pa[0] + pb[0]), m[1] - 0.5 * (pa[1] + pb[1]));
        if (depth >= least_halvings && (depth >= 40 || !(off > fine))) {
          out.insert(out.end(), {pb[0], pb[1]});
          return;
        }
        piece(a, 0.5 * (a + b), pa, m, depth + 1);
        piece(0.5 * (a + b), b, m, pb, depth + 1);
      };
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    if (!(breaks[i] < breaks[i + 1])) continue;
    double pa[2], pb[2];
    at(breaks[i], pa), at(breaks[i + 1], pb);
    if (out.empty()) out.insert(out.end(), {pa[0], pa[1]});
    piece(breaks[i], breaks[i + 1], pa, pb, 0);
  }
  return out;
}

// How a caller hands the chain over: every leg its own component; runs of lines as order-2 components with knots
// at the point indices or at the running chord length; or those runs cut at random points into more components,
// each with either kind of knots.
enum class Road { kLegs, kPolyline, kChordKnots, kCut };
inline const char *road_name(Road r) {
  return r == Road::kLegs ? "legs" : r == Road::kPolyline ? "polyline" : r == Road::kChordKnots ? "polyline, chord knots"
                                                                                               : "polyline cut at random";
}

// An order-2 curve through the points (x, y pairs), knots at the indices or the running chord length.
inline std::unique_ptr<TestCurve> order2(const std::vector<double> &xy, bool chord) {
  return line_work::polyline(xy, 0, static_cast<int>(xy.size() / 2) - 1,
                             chord ? line_work::Knots::chord : line_work::Knots::uniform);
}

inline std::vector<std::unique_ptr<TestCurve>> components(const Shape &s, Road road, unsigned seed) {
  std::vector<std::unique_ptr<TestCurve>> out;
  if (road == Road::kLegs) {
    for (const Leg &l : s.legs) out.push_back(l.curve());
    return out;
  }
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  // Runs of lines as point lists, other legs as they are; the runs of a closed chain of lines start at its start.
  struct Part {
    std::vector<double> xy;
    const Leg *leg = nullptr;
  };
  std::vector<Part> parts;
  for (const Leg &l : s.legs) {
    if (l.kind != Leg::kLine) {
      parts.push_back({{}, &l});
      continue;
    }
    if (parts.empty() || parts.back().leg) parts.push_back({{l.xy[0], l.xy[1]}, nullptr});
    parts.back().xy.insert(parts.back().xy.end(), {l.xy[2], l.xy[3]});
  }
  // The caller's count is two or more: the longest run is cut in the middle where it would be one.
  if (parts.size() == 1) {
    const std::vector<double> xy = parts[0].xy;
    const std::size_t n = xy.size() / 2, mid = n / 2;
    parts = {{std::vector<double>(xy.begin(), xy.begin() + 2 * mid + 2), nullptr},
             {std::vector<double>(xy.begin() + 2 * mid, xy.end()), nullptr}};
  }
  for (const Part &p : parts) {
    if (p.leg) {
      out.push_back(p.leg->curve());
      continue;
    }
    if (road != Road::kCut) {
      out.push_back(order2(p.xy, road == Road::kChordKnots));
      continue;
    }
    const std::size_t n = p.xy.size() / 2;
    std::size_t from = 0;
    while (from + 1 < n) {
      std::size_t to = n - 1;
      if (n - from > 2 && u(rng) < 0.7) to = from + 1 + static_cast<std::size_t>(u(rng) * (n - 1 - from));
      to = std::min(to, n - 1);
      out.push_back(order2(std::vector<double>(p.xy.begin() + 2 * from, p.xy.begin() + 2 * to + 2), u(rng) < 0.5));
      from = to;
    }
  }
  return out;
}

// The composite offset of the components (single distance d, ordinary components), its pieces drawn within
// `fine`, 1e-5 unless asked.
struct Answer : line_work::Offset {
  chains::Path drawn;
  double fine = 1e-5;  // how near the drawing follows the pieces

  Answer(const std::vector<std::unique_ptr<TestCurve>> &comps, bool closed, BSboolean side, double d,
         std::int16_t option, std::int16_t loop_mode, double drawn_within = 1e-5)
      : Offset(pointers(comps), side, d, option, loop_mode, closed), fine(drawn_within) {
    draw();
  }
  // Pieces made elsewhere (the caller keeps them), drawn within 1e-7.
  Answer(int code, const std::vector<const VOQbsp_curve *> &given, const std::vector<int> &given_tags)
      : Offset(code, given, given_tags), fine(1e-7) {
    draw();
  }
  static std::vector<const VOQbsp_curve *> pointers(const std::vector<std::unique_ptr<TestCurve>> &comps) {
    std::vector<const VOQbsp_curve *> cv;
    for (const auto &c : comps) cv.push_back(&c->cv);
    return cv;
  }

  void draw() {
    for (int k = 0; k < m; ++k) {
      const VOQbsp_curve *cv = pieces[k];
      const std::vector<double> breaks(cv->knots + cv->order - 1, cv->knots + cv->num_poles + 1);
      const std::vector<double> xy = follow(
          [cv](double u, double *q) {
            double p[3];
            int rc2 = 0;
            BScveval_n(cv, u, 0, p, &rc2);
            q[0] = p[0], q[1] = p[1];
          },
          breaks, fine);
      for (std::size_t i = 2; i + 1 < xy.size(); i += 2) {
        chains::Element e;
        e.x0 = xy[i - 2], e.y0 = xy[i - 1], e.x1 = xy[i], e.y1 = xy[i + 1];
        drawn.elements.push_back(e);
      }
    }
    drawn.index();
  }
  // `per` + 1 samples of piece k.
  std::vector<std::array<double, 2>> piece_samples(int k, int per) const {
    std::vector<std::array<double, 2>> out;
    const VOQbsp_curve *cv = pieces[k];
    const double a = cv->knots[cv->order - 1], b = cv->knots[cv->num_poles];
    for (int i = 0; i <= per; ++i) {
      double q[3];
      int rc2 = 0;
      BScveval_n(cv, i == per ? b : a + (b - a) * i / per, 0, q, &rc2);
      out.push_back({rc2 == 0 ? q[0] : NAN, rc2 == 0 ? q[1] : NAN});
    }
    return out;
  }
  double distance(double x, double y) const { return drawn.distance(x, y); }
  // How many runs of pieces end to end there are, those that close on their own start (rings) not counted.
  int open_runs(double gap) const {
    int runs = 0;
    for (int k = 0; k < m;) {
      int j = k;
      while (j + 1 < m) {
        const auto e = end_of(j, true), s = end_of(j + 1, false);
        if (!(std::hypot(e[0] - s[0], e[1] - s[1]) <= gap)) break;
        ++j;
      }
      const auto s = end_of(k, false), e = end_of(j, true);
      runs += !(std::hypot(e[0] - s[0], e[1] - s[1]) <= gap);
      k = j + 1;
    }
    return runs;
  }
};

// The chain drawn as segments (arcs and cubics within 1e-7), with each segment's neighbours, for distances and the
// side a point lies on.
struct Drawn {
  chains::Path path;
  std::vector<int> prev, next;
  std::vector<double> points;  // the drawn chain's points in order (x, y pairs; closed: not repeated)
  bool closed = false;
  double scale = 1;  // how far out the chain lies, at least 1

  // Arcs and cubics drawn within `fine`; a leg no longer than the distance tolerance is left out, as the offset leaves
  // out a degenerate component, each on its own length: a line after such legs starts where the last one kept ends,
  // so that a run of them, longer together than the tolerance, leaves no leg of its own.
  explicit Drawn(const Shape &s, double fine = 1e-6) : closed(s.closed), scale(std::max(1.0, s.reach())) {
    const double tiny = BStoltab[bstol::dist_tol];
    const auto add = [&](double x, double y) {
      if (!points.empty() && std::hypot(x - points[points.size() - 2], y - points.back()) <= tiny) return;
      points.insert(points.end(), {x, y});
    };
    for (const Leg &l : s.legs) {
      if (l.kind == Leg::kLine) {
        if (!(std::hypot(l.xy[2] - l.xy[0], l.xy[3] - l.xy[1]) > tiny)) continue;
        if (points.empty()) add(l.xy[0], l.xy[1]);
        add(l.xy[2], l.xy[3]);
        continue;
      }
      const std::unique_ptr<TestCurve> c = l.curve();
      std::vector<double> breaks;
      for (int i = c->order() - 1; i <= c->n(); ++i) breaks.push_back(c->knots[i]);
      const auto at = [&c](double u, double *q) {
        double p[3];
        ref_point(*c, u, p);
        q[0] = p[0], q[1] = p[1];
      };
      // Chords that shrink towards the leg's ends, so that the first and last turn from the leg's end tangents by
      // no more than the tolerance allows: GEOS offsets each chord along its own normal. Each graded chord is held
      // to `fine` as well: where the parameter crowds towards an end (a rational arc of uneven end weights), the
      // last hundredth of it may span a long stretch of the leg.
      const double u0 = breaks.front(), u1 = breaks.back(), span = u1 - u0;
      const double grades[] = {0, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2};
      std::vector<double> head, middle{u0 + grades[5] * span}, tail;
      for (const double g : grades) head.push_back(u0 + g * span);
      for (const double u : breaks)
        if (u > middle.front() && u < u1 - grades[5] * span) middle.push_back(u);
      middle.push_back(u1 - grades[5] * span);
      for (auto g = std::rbegin(grades); g != std::rend(grades); ++g) tail.push_back(u1 - *g * span);
      double q[2];
      at(u0, q), add(q[0], q[1]);
      for (const auto *part : {&head, &middle, &tail}) {
        const std::vector<double> xy = follow(at, *part, fine, part == &middle ? 4 : 0);
        for (std::size_t i = 2; i < xy.size(); i += 2) add(xy[i], xy[i + 1]);
      }
    }
    // Legs all that short: the chain is its start.
    if (points.empty() && !s.legs.empty() && s.legs[0].kind == Leg::kLine) points = {s.legs[0].xy[0], s.legs[0].xy[1]};
    std::size_t n = points.size() / 2;
    if (closed && n > 1 && std::hypot(points[0] - points[2 * n - 2], points[1] - points[2 * n - 1]) <= tiny)
      points.resize(2 * --n);
    const std::size_t segs = closed ? n : n - 1;
    for (std::size_t k = 0; k < segs; ++k) {
      chains::Element e;
      e.x0 = points[2 * k], e.y0 = points[2 * k + 1];
      e.x1 = points[2 * ((k + 1) % n)], e.y1 = points[2 * ((k + 1) % n) + 1];
      path.elements.push_back(e);
      prev.push_back(k > 0 ? int(k) - 1 : closed ? int(segs) - 1 : -1);
      next.push_back(k + 1 < segs ? int(k) + 1 : closed ? 0 : -1);
    }
    path.index();
  }
  double distance(double x, double y) const { return path.distance(x, y); }

  // Whether (x, y) is nearest an open chain's start or end and lies past it by more than `by` along the way the
  // chain leaves there: on the cap about the end, no part of a one-sided offset.
  bool beyond_end(double x, double y, double by) const {
    if (closed || path.elements.empty()) return false;
    const chains::Element &a = path.elements.front(), &b = path.elements.back();
    const double la = std::hypot(a.x1 - a.x0, a.y1 - a.y0), lb = std::hypot(b.x1 - b.x0, b.y1 - b.y0);
    const double near = distance(x, y) + 1e-9 * scale;
    return (std::hypot(x - a.x0, y - a.y0) <= near && ((a.x0 - a.x1) * (x - a.x0) + (a.y0 - a.y1) * (y - a.y0)) / la > by) ||
           (std::hypot(x - b.x1, y - b.y1) <= near && ((b.x1 - b.x0) * (x - b.x1) + (b.y1 - b.y0) * (y - b.y1)) / lb > by);
  }
  // The side (x, y) lies on as the chain runs about its nearest point, seen at the scale w: by the chord from w
  // before that point to w after it. 0 where the chord is short beside 2 w (the chain turns back there).
  int side_at_scale(double x, double y, double w) const {
    return line_work::side_at_scale(points, closed, x, y, w);
  }

  // The side (x, y) lies on, seen from its nearest points on the chain: +1 right, -1 left of the way the chain runs, 0
  // where they do not agree or cannot tell (beyond an open end; at a tip where the chain turns back on itself). A
  // point nearest a corner lies on the corner's outer side.
  int side(double x, double y) const {
    int vote = 2;  // none yet
    bool split = false;
    each_nearest(x, y, [&](int k) {
      const int v = side_from(k, x, y);
      split = v == 0 || (vote != 2 && v != vote);
      vote = v;
      return !split;
    });
    return split || vote == 2 ? 0 : vote;
  }
  // Calls f(k) once for each segment k nearest (x, y), until f answers false; none where (x, y) lies on the chain.
  template <class F>
  void each_nearest(double x, double y, F &&f) const {
    const double best = distance(x, y), margin = 1e-9 * std::max(1.0, best) + 1e-12 * scale;
    if (!(best > margin)) return;
    const int i0 = path.cx(x - best - margin), i1 = path.cx(x + best + margin);
    const int j0 = path.cy(y - best - margin), j1 = path.cy(y + best + margin);
    std::vector<int> seen;
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j)
        for (const int k : path.grid[static_cast<std::size_t>(j) * path.nx + i]) {
          if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
          seen.push_back(k);
          if (path.elements[k].distance(x, y) <= best + margin && !f(k)) return;
        }
  }
  // The side most of the nearest segments give that have (x, y) abeam of them, not about their ends (+1 right, -1
  // left, 0 as many either way or none). Where legs lie on each other a run that doubles back still runs one way,
  // and a point at its far side lies on that side as the run does; a spike's two legs give as many either way, and
  // both its sides face out.
  int side_by_most(double x, double y) const {
    int votes = 0;
    each_nearest(x, y, [&](int k) {
      const chains::Element &e = path.elements[k];
      const double dx = e.x1 - e.x0, dy = e.y1 - e.y0, l2 = dx * dx + dy * dy;
      const double t = ((x - e.x0) * dx + (y - e.y0) * dy) / l2, near_end = 1e-12 * scale / std::sqrt(l2);
      if (t > near_end && t < 1 - near_end) {
        const double c = dx * (y - e.y0) - dy * (x - e.x0);
        votes += c > 0 ? -1 : c < 0 ? 1 : 0;
      }
      return true;
    });
    return votes > 0 ? 1 : votes < 0 ? -1 : 0;
  }
  int side_from(int k, double x, double y) const {
    const chains::Element &e = path.elements[k];
    const double dx = e.x1 - e.x0, dy = e.y1 - e.y0, l2 = dx * dx + dy * dy;
    const double t = std::clamp(((x - e.x0) * dx + (y - e.y0) * dy) / l2, 0.0, 1.0);
    const double fx = e.x0 + t * dx, fy = e.y0 + t * dy;
    const auto by_cross = [&](double tx, double ty, double px, double py) {
      const double c = tx * (y - py) - ty * (x - px), size = std::hypot(tx, ty) * std::hypot(x - px, y - py);
      return std::fabs(c) <= 1e-9 * size ? 0 : c > 0 ? -1 : 1;
    };
    const double near_end = 1e-12 * scale;
    const bool at0 = std::hypot(fx - e.x0, fy - e.y0) <= near_end, at1 = std::hypot(fx - e.x1, fy - e.y1) <= near_end;
    if (!at0 && !at1) return by_cross(dx, dy, fx, fy);
    const int other = at1 ? next[k] : prev[k];
    const double vx = at1 ? e.x1 : e.x0, vy = at1 ? e.y1 : e.y0;
    if (other < 0) {
      // Beyond an open end the offset may pass round it.
      const double way = at1 ? 1 : -1;
      if ((x - vx) * dx * way + (y - vy) * dy * way > 1e-9 * std::sqrt(l2) * std::hypot(x - vx, y - vy)) return 0;
      return by_cross(dx, dy, vx, vy);
    }
    const chains::Element &o = path.elements[other];
    const chains::Element &in = at1 ? e : o, &out = at1 ? o : e;
    const double ax = in.x1 - in.x0, ay = in.y1 - in.y0, bx = out.x1 - out.x0, by = out.y1 - out.y0;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double turn = (ax * by - ay * bx) / (la * lb), along = (ax * bx + ay * by) / (la * lb);
    // On the same side of both legs' lines it lies on that side; between them, on the corner's outer side.
    const int sa = by_cross(ax, ay, vx, vy), sb = by_cross(bx, by, vx, vy);
    if (sa == sb) return sa;
    if (std::fabs(turn) <= 1e-12) return along > 0 ? sa + sb : 0;
    return turn > 0 ? 1 : -1;
  }
};

// Whether the drawn chain crosses itself (touching is not crossing); the drawn segments that meet at a corner are not asked.
inline bool crosses_itself(const Drawn &c) {
  const auto &el = c.path.elements;
  // A point within 1e-9 of the chain's size of a segment's line lies on it: chains that run back along themselves
  // within their rounding touch themselves, they do not cross.
  const double eps = 1e-9 * c.scale;
  const auto orient = [eps](double ax, double ay, double bx, double by, double qx, double qy) {
    const double v = ((bx - ax) * (qy - ay) - (by - ay) * (qx - ax)) / std::hypot(bx - ax, by - ay);
    return v > eps ? 1 : v < -eps ? -1 : 0;
  };
  const int n = static_cast<int>(el.size());
  // Segments sorted by their least x, each asked against those whose x range overlaps.
  std::vector<int> order(n);
  for (int k = 0; k < n; ++k) order[k] = k;
  const auto lo = [&](int k) { return std::min(el[k].x0, el[k].x1); };
  const auto hi = [&](int k) { return std::max(el[k].x0, el[k].x1); };
  std::sort(order.begin(), order.end(), [&](int a, int b) { return lo(a) < lo(b); });
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n && lo(order[j]) <= hi(order[i]); ++j) {
      const int a = order[i], b = order[j];
      if (c.next[a] == b || c.next[b] == a) continue;
      const chains::Element &p = el[a], &q = el[b];
      if (std::max(p.y0, p.y1) < std::min(q.y0, q.y1) || std::max(q.y0, q.y1) < std::min(p.y0, p.y1)) continue;
      if (orient(p.x0, p.y0, p.x1, p.y1, q.x0, q.y0) * orient(p.x0, p.y0, p.x1, p.y1, q.x1, q.y1) < 0 &&
          orient(q.x0, q.y0, q.x1, q.y1, p.x0, p.y0) * orient(q.x0, q.y0, q.x1, q.y1, p.x1, p.y1) < 0)
        return true;
    }
  return false;
}

// GEOS's offset of the drawn chain to one side: an open chain's offset curve, a closed chain's rings of the buffer of
// the ring on that side (outer rings, or holes), with the corner option's join; its lines as x, y pairs, and how
// many runs they make once lines that meet end to end are taken together.
struct GeosOffset {
  std::vector<std::vector<double>> lines;
  std::vector<int> run_of;  // each line's run
  int runs = 0;
  bool known = true;  // a closed chain that crosses itself has no side
};

inline GeosOffset geos_side_offset(const Drawn &c, BSboolean right, double d, std::int16_t option) {
  GeosOffset out;
  GEOSContextHandle_t h = GEOS_init_r();
  const std::vector<double> &pts = c.points;
  const unsigned n = static_cast<unsigned>(pts.size() / 2);
  const int join = option == 0 ? GEOSBUF_JOIN_MITRE : option == 1 ? GEOSBUF_JOIN_ROUND : GEOSBUF_JOIN_BEVEL;
  const auto take = [&](const GEOSGeometry *g) {
    const GEOSCoordSequence *cs = GEOSGeom_getCoordSeq_r(h, g);
    unsigned m = 0;
    if (cs) GEOSCoordSeq_getSize_r(h, cs, &m);
    std::vector<double> xy(2 * m);
    for (unsigned i = 0; i < m; ++i) GEOSCoordSeq_getXY_r(h, cs, i, &xy[2 * i], &xy[2 * i + 1]);
    if (m > 0) out.lines.push_back(xy);
  };
  if (!c.closed) {
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, n, 2);
    for (unsigned i = 0; i < n; ++i) GEOSCoordSeq_setXY_r(h, seq, i, pts[2 * i], pts[2 * i + 1]);
    GEOSGeometry *line = GEOSGeom_createLineString_r(h, seq);
    GEOSGeometry *off = GEOSOffsetCurve_r(h, line, right ? -d : d, 64, join, 1e4);
    if (off && !GEOSisEmpty_r(h, off)) {
      if (GEOSGeomTypeId_r(h, off) == GEOS_LINESTRING) take(off);
      else
        for (int g = 0; g < GEOSGetNumGeometries_r(h, off); ++g) take(GEOSGetGeometryN_r(h, off, g));
    }
    if (off) GEOSGeom_destroy_r(h, off);
    GEOSGeom_destroy_r(h, line);
  } else {
    // The ring drawn from the middle of its longest segment, so that its ends meet on a straight stretch.
    unsigned longest = 0;
    double most = -1;
    for (unsigned i = 0; i < n; ++i) {
      const unsigned j = (i + 1) % n;
      const double l = std::hypot(pts[2 * j] - pts[2 * i], pts[2 * j + 1] - pts[2 * i + 1]);
      if (l > most) most = l, longest = i;
    }
    double area = 0;
    for (unsigned i = 0; i < n; ++i) {
      const unsigned j = (i + 1) % n;
      area += pts[2 * i] * pts[2 * j + 1] - pts[2 * j] * pts[2 * i + 1];
    }
    const unsigned j0 = (longest + 1) % n;
    const double mx = 0.5 * (pts[2 * longest] + pts[2 * j0]), my = 0.5 * (pts[2 * longest + 1] + pts[2 * j0 + 1]);
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, n + 2, 2);
    GEOSCoordSeq_setXY_r(h, seq, 0, mx, my);
    for (unsigned i = 0; i < n; ++i) {
      const unsigned k = (j0 + i) % n;
      GEOSCoordSeq_setXY_r(h, seq, i + 1, pts[2 * k], pts[2 * k + 1]);
    }
    GEOSCoordSeq_setXY_r(h, seq, n + 1, mx, my);
    GEOSGeometry *line = GEOSGeom_createLineString_r(h, seq);
    GEOSGeometry *buffer = GEOSBufferWithStyle_r(h, line, d, 64, GEOSBUF_CAP_ROUND, join, 1e4);
    // Counter-clockwise, the right side is outside.
    const bool outside = (area > 0) == (right != 0);
    for (int g = 0; buffer && g < GEOSGetNumGeometries_r(h, buffer); ++g) {
      const GEOSGeometry *poly = GEOSGetGeometryN_r(h, buffer, g);
      if (outside) take(GEOSGetExteriorRing_r(h, poly));
      else
        for (int r = 0; r < GEOSGetNumInteriorRings_r(h, poly); ++r) take(GEOSGetInteriorRingN_r(h, poly, r));
    }
    if (buffer) GEOSGeom_destroy_r(h, buffer);
    GEOSGeom_destroy_r(h, line);
  }
  GEOS_finish_r(h);
  // Runs: lines joined where one's end is another's start.
  const int m = static_cast<int>(out.lines.size());
  std::vector<int> root(m);
  for (int i = 0; i < m; ++i) root[i] = i;
  const auto find = [&](int i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  const double tol = 1e-9 * c.scale;
  for (int a = 0; a < m; ++a)
    for (int b = 0; b < m; ++b) {
      const auto &p = out.lines[a], &q = out.lines[b];
      if (a != b && std::hypot(p[p.size() - 2] - q[0], p.back() - q[1]) <= tol) root[find(a)] = find(b);
    }
  for (int i = 0; i < m; ++i) out.runs += find(i) == i;
  for (int i = 0; i < m; ++i) out.run_of.push_back(find(i));
  return out;
}

// A fault the judge found: its class (what kind of fault) and what it saw.
using line_work::Fault;

// The chain the judge holds an answer to: its drawing, whether it crosses itself, and GEOS's offset of it to the
// asked side with the asked corner option and with round corners; with connecting lines also GEOS's mitred offset,
// since a connecting line's ends reach as far as the legs' extensions meet when they meet within their reach.
struct Frame {
  Drawn drawn;
  BSboolean right;
  double d;
  std::int16_t option;
  bool crosses;
  GeosOffset geos, geos_round, geos_mitre;
  // With sharp corners, where two lines of the chain run back along one line: the corner and the unit direction of
  // the line into it (x, y, ax, ay). The square end made there reaches the distance past the corner, the distance
  // to either side.
  std::vector<std::array<double, 4>> turn_backs;
  // With sharp corners, each corner's mitre on the asked side: the corner, the ends of its legs' offsets and the
  // mitre's tip (x, y pairs, in that order round it).
  std::vector<std::array<double, 8>> mitres;
  // The drawn chain at the distance's scale, where it differs (line_work::without_small_pockets): the sides are
  // told by it.
  std::shared_ptr<const Drawn> solid;
  Frame(const Shape &s, BSboolean side, double dist, std::int16_t opt)
      : drawn(s, 1e-4 * std::min(1.0, dist)), right(side), d(dist), option(opt), crosses(crosses_itself(drawn)),
        geos(geos_side_offset(drawn, side, dist, opt)),
        geos_round(opt == 1 ? geos : geos_side_offset(drawn, side, dist, 1)),
        geos_mitre(opt == 2 ? geos_side_offset(drawn, side, dist, 0) : GeosOffset{}) {
    if (crosses && s.closed) geos.known = geos_round.known = geos_mitre.known = false;
    if (std::vector<double> p = line_work::without_small_pockets(drawn.points, drawn.closed, d, 1e-9 * drawn.scale);
        p.size() != drawn.points.size())
      solid = std::make_shared<const Drawn>(Shape::polyline(p, false));
    if (opt == 0 && s.lines_only()) find_turn_backs(), find_mitres();
  }
  void find_mitres() {
    const std::vector<double> &p = drawn.points;
    const std::size_t n = p.size() / 2;
    const double sg = right ? 1 : -1;
    for (std::size_t k = drawn.closed ? 0 : 1; k < n && n >= 3; ++k) {
      if (!drawn.closed && k + 1 >= n) break;
      const std::size_t i = (k + n - 1) % n, j = (k + 1) % n;
      const double ax = p[2 * k] - p[2 * i], ay = p[2 * k + 1] - p[2 * i + 1];
      const double bx = p[2 * j] - p[2 * k], by = p[2 * j + 1] - p[2 * k + 1];
      const double la = std::hypot(ax, ay), lb = std::hypot(bx, by), cross = ax * by - ay * bx;
      // Only where the chain turns away from the asked side, and not back along itself (a square end there).
      if (!(la > 0 && lb > 0) || !(sg * cross > 0) || std::fabs(cross) <= 1e-5 * la * lb) continue;
      // A spike's tip within the offset tolerance is the chain without it, within the tolerance, and is rounded:
      // its mitre promises nothing.
      if (ax * bx + ay * by < 0 && std::min(la, lb) <= BStoltab[bstol::offset_tol]) continue;
      const double n1x = sg * ay / la, n1y = -sg * ax / la, n2x = sg * by / lb, n2y = -sg * bx / lb;
      const double f = d / (1 + n1x * n2x + n1y * n2y);
      const double vx = p[2 * k], vy = p[2 * k + 1];
      mitres.push_back({vx, vy, vx + d * n1x, vy + d * n1y, vx + f * (n1x + n2x), vy + f * (n1y + n2y), vx + d * n2x,
                        vy + d * n2y});
    }
  }
  // Whether (x, y) lies inside a corner's mitre, more than `margin` within its sides, where the answer a makes that
  // mitre (passes its tip within tol): the mitre's fill covers it. GEOS leaves out legs within a hundredth of the
  // distance, and the mitres at their corners with them.
  template <class A>
  bool in_mitre_made(double x, double y, double margin, const A &a, double tol) const {
    for (const auto &m : mitres) {
      bool inside = true;
      for (int e = 0; e < 4 && inside; ++e) {
        const int o = (e + 1) % 4;
        const double ex = m[2 * o] - m[2 * e], ey = m[2 * o + 1] - m[2 * e + 1], len = std::hypot(ex, ey);
        // The mitre's corners run counter-clockwise on the right side and clockwise on the left: its inside lies
        // to the left of each of its sides, or to the right.
        const double c = (ex * (y - m[2 * e + 1]) - ey * (x - m[2 * e])) / len;
        inside = len > 0 && (right ? c > margin : c < -margin);
      }
      if (inside && a.distance(m[4], m[5]) <= tol) return true;
    }
    return false;
  }
  void find_turn_backs() {
    const std::vector<double> &p = drawn.points;
    const std::size_t n = p.size() / 2;
    for (std::size_t k = drawn.closed ? 0 : 1; k < n && n >= 3; ++k) {
      if (!drawn.closed && k + 1 >= n) break;
      const std::size_t i = (k + n - 1) % n, j = (k + 1) % n;
      const double ax = p[2 * k] - p[2 * i], ay = p[2 * k + 1] - p[2 * i + 1];
      const double bx = p[2 * j] - p[2 * k], by = p[2 * j + 1] - p[2 * k + 1];
      const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
      if (!(la > 0 && lb > 0)) continue;
      // Back along one line as far as the angle tolerance tells directions apart.
      if (ax * bx + ay * by < 0 && std::fabs(ax * by - ay * bx) <= 1e-5 * la * lb)
        turn_backs.push_back({p[2 * k], p[2 * k + 1], ax / la, ay / la});
    }
  }
  // Whether (x, y) lies inside a turn back's square end, more than `margin` within its sides: the square end passes
  // outside it.
  bool in_square_end(double x, double y, double margin) const {
    for (const auto &t : turn_backs) {
      const double along = (x - t[0]) * t[2] + (y - t[1]) * t[3], across = (y - t[1]) * t[2] - (x - t[0]) * t[3];
      if (along > margin && along < d - margin && std::fabs(across) < d - margin) return true;
    }
    return false;
  }
  double distance(double x, double y) const { return drawn.distance(x, y); }
  const std::vector<double> &corners() const { return drawn.points; }
  // On the other side both as its nearest points on the chain tell it and as the chain runs at the distance's
  // scale: a zig of the chain far smaller than the distance does not turn a point over, nor does a pocket it closes
  // round that holds no ring at the distance. A closed chain that does not cross itself has its offset on one side,
  // inside or out, and that tells.
  bool other_side(double x, double y, double, int want) const {
    if (drawn.closed && !crosses) return line_work::ring_side(drawn.points, x, y) == -want;
    const Drawn &c = solid ? *solid : drawn;
    return c.side(x, y) == -want && c.side_at_scale(x, y, 0.5 * d) == -want;
  }
};

using line_work::fmt;

// Calls out(i, t) where a line of GEOS's (x, y pairs) comes out again to the distance after dipping well nearer the
// chain: on its segment i, a fraction t along it. The chords of its round corners stray inside by far less.
template <class Out>
void each_way_out(const Frame &f, const std::vector<double> &line, Out &&out) {
  bool at = true, dipped = false;
  for (std::size_t i = 0; i + 1 < line.size() / 2; ++i) {
    const double len = std::hypot(line[2 * i + 2] - line[2 * i], line[2 * i + 3] - line[2 * i + 1]);
    const int parts = std::min(64, 1 + static_cast<int>(len / (0.05 * f.d)));
    for (int p = 0; p <= parts; ++p) {
      const double x = line[2 * i] + (line[2 * i + 2] - line[2 * i]) * p / parts;
      const double y = line[2 * i + 1] + (line[2 * i + 3] - line[2 * i + 1]) * p / parts;
      const bool now = f.drawn.distance(x, y) >= f.d * (1 - 1e-3);
      if (!now) dipped = dipped || at;
      if (now && dipped) out(i, static_cast<double>(p) / parts), dipped = false;
      at = now;
    }
  }
}

// An answer by the plain rule, to the tolerance tol: rc 0 where the chain does not cross itself and GEOS's offset
// holds together (47 where it falls apart or the chain crosses itself, -12 where GEOS keeps nothing); the pieces end
// to end where rc is 0; nothing nearer the chain than d - tol (but the middle of a straight corner's connecting
// line, also one inside a polyline's piece); nothing on the side not asked for; every point of GEOS's offset that lies
// at the distance within tol of the pieces.
// The points of GEOS's offset that an answer must pass within tol: on GEOS's lines (every vertex, and between far
// vertices), at the distance from the chain and not on the cap past an open end (with connecting lines, on its
// mitred offset as well; with sharp corners not inside the square end of a turn back, which GEOS does not make);
// of an open chain only on the runs from its start and to its end and on rings apart from them, as another open run
// lying apart is dropped.
inline std::vector<std::array<double, 2>> demanded(const Frame &f) {
  std::vector<std::array<double, 2>> out;
  if (!f.geos.known) return out;
  const double scale = f.drawn.scale;
  // GEOS's lines part into stretches where they dip well nearer the chain than the distance and come out again,
  // as the offset parts there (runs_at_distance), and a stretch goes on into the line that starts where its line
  // ends: GEOS's curve is no cleared road, and a mitre it carries out past a turn back may bring a stretch lying
  // apart home to the run from the start or to the end. Of an open chain only the stretches those runs are on, and
  // rings, are asked. Each line's stretches after its first begin at (segment, fraction along it).
  const std::size_t nlines = f.geos.lines.size();
  std::vector<std::vector<std::pair<std::size_t, double>>> begins(nlines);
  std::vector<int> first_id(nlines + 1, 0), root;
  std::vector<char> kept;
  const auto find = [&](int i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  const auto stretch_of = [&](std::size_t l, std::size_t i, double t) {
    int k = first_id[l];
    for (const auto &b : begins[l]) k += b.first < i || (b.first == i && b.second <= t);
    return k;
  };
  const bool open_chain = !f.drawn.closed && !f.drawn.path.elements.empty();
  if (open_chain) {
    for (std::size_t l = 0; l < nlines; ++l) {
      each_way_out(f, f.geos.lines[l], [&](std::size_t i, double t) { begins[l].push_back({i, t}); });
      first_id[l + 1] = first_id[l] + 1 + static_cast<int>(begins[l].size());
    }
    root.resize(static_cast<std::size_t>(first_id[nlines]));
    for (std::size_t i = 0; i < root.size(); ++i) root[i] = static_cast<int>(i);
    const double joined = 1e-9 * scale;
    for (std::size_t a = 0; a < nlines; ++a)
      for (std::size_t b = 0; b < nlines; ++b) {
        const auto &p = f.geos.lines[a], &q = f.geos.lines[b];
        if (a != b && std::hypot(p[p.size() - 2] - q[0], p.back() - q[1]) <= joined)
          root[find(first_id[a + 1] - 1)] = find(first_id[b]);
      }
    const auto &el = f.drawn.path.elements;
    const double sg = f.right ? 1 : -1, near = 1e-6 * std::max(1.0, f.d) + 1e-9 * scale;
    const auto offset_end = [&](const chains::Element &e, double t) {
      double x, y, nx, ny;
      e.at(t, &x, &y), e.right(t, &nx, &ny);
      return std::array<double, 2>{x + sg * f.d * nx, y + sg * f.d * ny};
    };
    const std::array<double, 2> ends[2] = {offset_end(el.front(), 0), offset_end(el.back(), 1)};
    kept.assign(root.size(), 0);
    for (std::size_t l = 0; l < nlines; ++l) {
      const auto &line = f.geos.lines[l];
      const bool ring = line.size() >= 4 && line[0] == line[line.size() - 2] && line[1] == line.back();
      for (int k = first_id[l]; ring && k < first_id[l + 1]; ++k) kept[find(k)] = 1;
      for (std::size_t i = 0; i + 1 < line.size(); i += 2)
        for (const auto &q : ends)
          if (std::hypot(line[i] - q[0], line[i + 1] - q[1]) <= near) kept[find(stretch_of(l, i / 2, 0))] = 1;
    }
  }
  const auto asked = [&](std::size_t l, std::size_t i, double t) {
    return !open_chain || kept[find(stretch_of(l, i, t))];
  };
  const double on = 1e-7 * f.d + 1e-11 * scale;
  // Connecting lines lie between GEOS's bevelled corner and its mitre: where another leg's offset passes between
  // the two, the mitre leaves it behind the corner and a right answer need not reach it.
  chains::Path mitred;
  if (f.option == 2)
    for (const auto &line : f.geos_mitre.lines) {
      const chains::Path p = chains::polyline_path(line, false);
      mitred.elements.insert(mitred.elements.end(), p.elements.begin(), p.elements.end());
    }
  mitred.index();
  // Of a closed chain only the ring on the asked side: GEOS's mitres at a sharp spike reach out past the chain and
  // wall in holes of its buffer on the other side.
  const auto wrong_side = [&](double x, double y) {
    return f.drawn.closed && !f.crosses && line_work::ring_side(f.drawn.points, x, y) != (f.right ? 1 : -1);
  };
  for (std::size_t l = 0; l < f.geos.lines.size(); ++l) {
    const auto &line = f.geos.lines[l];
    const std::size_t m = line.size() / 2, stride = std::max<std::size_t>(1, m / 400);
    for (std::size_t i = 0; i < m; ++i) {
      // Points between far vertices as well, and where the line is dense every stride-th.
      const std::size_t j = std::min(i + 1, m - 1);
      const double len = std::hypot(line[2 * j] - line[2 * i], line[2 * j + 1] - line[2 * i + 1]);
      const int parts = i % stride == 0 ? std::min(64, 1 + static_cast<int>(len / (0.25 * f.d))) : 0;
      for (int p = 0; p < parts; ++p) {
        const double x = line[2 * i] + (line[2 * j] - line[2 * i]) * p / parts;
        const double y = line[2 * i + 1] + (line[2 * j + 1] - line[2 * i + 1]) * p / parts;
        // A mitre GEOS carries out far past a turn back comes home across the chain, and its lines may pass
        // points at the distance on the side not asked for: those are no part of the offset asked for. Where the
        // chain runs back over itself its nearest points disagree, and the run at the distance's scale tells, as it
        // does where a leg far shorter than the distance turns back along the run (a zig far smaller than the
        // distance does not turn a point over); about the tip of a turn back shorter than that scale, the legs lying
        // on each other tell by the way most of them run.
        const double g = f.drawn.distance(x, y);
        const int want = f.right ? 1 : -1;
        if (asked(l, i, static_cast<double>(p) / parts) && std::fabs(g - f.d) <= on && !f.drawn.beyond_end(x, y, 1e-7 * f.d) && !wrong_side(x, y) &&
            f.drawn.side_at_scale(x, y, 0.5 * f.d) != -want &&
            !(f.drawn.side(x, y) != want && f.drawn.side_by_most(x, y) == -want) &&
            (f.option != 2 || mitred.distance(x, y) <= on) && !f.in_square_end(x, y, on))
          out.push_back({x, y});
      }
    }
  }
  return out;
}

// GEOS's runs at the distance: where a line of its round offset curve dips well nearer the chain than the distance
// and comes out again (bridging a mouth of the chain narrower than twice the distance), it parts there. The chords
// of its round corners stray inside by far less.
inline int runs_at_distance(const Frame &f, const GeosOffset &g) {
  int runs = g.runs;
  for (const auto &line : g.lines) each_way_out(f, line, [&](std::size_t, double) { ++runs; });
  return runs;
}

// The ends of an open chain's offset (the first leg's offset start, the last leg's offset end) that keep the
// distance from the chain and that no line of GEOS's offset curve reaches. Such an end starts or ends a run of the
// offset (the runs from the start and to the end are kept); GEOS's curve, which can stop short where a spike doubles
// back on the asked side, lost that run, and its count of runs says nothing of whether the offset holds together.
inline int ends_geos_lost(const Frame &f) {
  if (f.drawn.closed || !f.geos.known || f.drawn.path.elements.empty()) return 0;
  const auto &el = f.drawn.path.elements;
  const double sg = f.right ? 1 : -1, near = 1e-6 * std::max(1.0, f.d) + 1e-9 * f.drawn.scale;
  int lost = 0;
  for (int e = 0; e < 2; ++e) {
    const chains::Element &x = e ? el.back() : el.front();
    double px, py, nx, ny;
    x.at(e, &px, &py), x.right(e, &nx, &ny);
    const double qx = px + sg * f.d * nx, qy = py + sg * f.d * ny;
    if (!(f.drawn.distance(qx, qy) >= f.d * (1 - 1e-3))) continue;
    bool reached = false;
    for (const auto &line : f.geos.lines)
      for (std::size_t i = 0; i + 1 < line.size() && !reached; i += 2)
        reached = std::hypot(line[i] - qx, line[i + 1] - qy) <= near;
    lost += reached ? 0 : 1;
  }
  return lost;
}

inline Fault judge(const Frame &f, const Answer &a, double tol) {
  const double scale = f.drawn.scale, gap_tol = BStoltab[bstol::dist_tol] + 1e-13 * scale;
  const int geos_runs = std::max(f.geos.runs, runs_at_distance(f, f.geos_round)) + ends_geos_lost(f);
  const std::vector<std::array<double, 2>> want_points = demanded(f);
  if (a.rc == BSRC_NO_JOIN && a.m == 0) {
    if (want_points.empty() || !f.geos.known) return {};
    return {"nothing kept (rc -12) where GEOS keeps an offset",
            fmt("GEOS has %g runs, (%.17g, %.17g) on one", geos_runs, want_points[0][0], want_points[0][1])};
  }
  if (a.rc != 0 && a.rc != 47) return {"rc " + std::to_string(a.rc), fmt("%g pieces", a.m)};
  if (a.m == 0) return {"rc " + std::to_string(a.rc) + " with no piece", ""};
  if (Fault g = line_work::keeps_distance_and_side(a, f, f.right, f.d, f.option, tol); !g.empty()) return g;
  // Where the pieces part.
  std::array<double, 2> gap_at{0, 0};
  const double worst_gap = a.widest_gap(f.drawn.closed, &gap_at);
  if (a.rc == 47) {
    if (f.crosses || geos_runs > 1 || (f.drawn.closed && !f.geos.known)) {
    } else if (!f.drawn.closed && worst_gap > gap_tol && a.open_runs(gap_tol) <= 1) {
      // Apart from its one run an open chain's offset keeps only rings, each the edge of a hole in the band about
      // the chain where it comes back past a pocket within the distance; GEOS's offset curve keeps no hole.
    } else if (!(worst_gap > gap_tol)) {
      return {"rc 47 with the pieces end to end", fmt("%g pieces", a.m)};
    } else {
      return {"falls apart (rc 47) where GEOS's offset holds together",
              fmt("%g pieces, a gap of %.3g after (%.17g, %.17g)", a.m, worst_gap, gap_at[0], gap_at[1])};
    }
  } else if (worst_gap > gap_tol) {
    return {"rc 0 with pieces apart", fmt("a gap of %.3g after (%.17g, %.17g)", worst_gap, gap_at[0], gap_at[1])};
  }
  // GEOS's offset at the distance covered.
  double miss = 0;
  std::array<double, 2> miss_at{0, 0};
  for (const auto &q : want_points) {
    const double g = a.distance(q[0], q[1]);
    if (g > tol && f.in_mitre_made(q[0], q[1], 1e-7 * f.d + 1e-11 * scale, a, tol)) continue;
    if (!(g <= miss)) miss = g, miss_at = q;
  }
  if (miss > tol) return {"misses GEOS's offset", fmt("by %.3g at (%.17g, %.17g)", miss, miss_at[0], miss_at[1])};
  return {};
}

// How far two answers lie apart: the farthest a sample of either lies from the other, and whether their codes
// differ in kind (whole, apart, nothing).
inline Fault differ(const Answer &a, const Answer &b, double dx, double dy, double tol, const char *what) {
  const auto kind = [](const Answer &x) { return x.rc == 0 ? 0 : x.rc == 47 ? 1 : x.rc == BSRC_NO_JOIN ? 2 : 3; };
  if (kind(a) == 3 || kind(b) == 3) return {};  // judged on their own
  if (kind(a) != kind(b) || (a.m == 0) != (b.m == 0))
    return {std::string(what) + ": codes differ", "rc " + std::to_string(a.rc) + " and " + std::to_string(b.rc)};
  double worst = 0;
  std::array<double, 2> at{0, 0};
  // The place is told where the first answer lies.
  for (const auto &[p, q, sx, sy] : {std::tuple{&a, &b, dx, dy}, std::tuple{&b, &a, -dx, -dy}})
    for (int k = 0; k < p->m; ++k)
      for (const auto &s : p->piece_samples(k, 16)) {
        const double g = q->distance(s[0] + sx, s[1] + sy);
        if (!(g <= worst)) worst = g, at = p == &a ? s : std::array<double, 2>{s[0] + sx, s[1] + sy};
      }
  if (worst > tol) return {std::string(what) + ": answers apart", fmt("by %.3g at (%.17g, %.17g)", worst, at[0], at[1])};
  return {};
}

}  // namespace linework
