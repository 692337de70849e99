// The composite offset driver beside the peers: random open chains of lines and arcs against OpenCASCADE's wire
// offset and (line chains) GEOS's offset curve, sharp corners exactly and round ones within the peers' chord error;
// line chains whose legs are short beside the distance against GEOS's mitred offset curve; closed polygons against
// Clipper's mitred offset on its integer grid; and what remains of a chain whose offset crosses itself, once its
// loops are cut out, checked for crossings by OpenCASCADE.
#include <gtest/gtest.h>

#include <Geom2dAPI_InterCurveCurve.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bspline/core/test_support.h"
#include "tests/bspline/oracle/curve_pairs.h"
#include "tests/bspline/oracle/oracle_scale.h"
#include "tests/bspline/oracle/peer_chains.h"

namespace {

using chains::Chain;
using chains::Ours;

const double kD = 0.25;

// Sides both ways and both corner options on chains of 2 to 30 components, half of them lines only. No arc
// follows an arc: there OpenCASCADE's intersection join takes the circles' other crossing and breaks its wire.
// Where its answer misses the exact offset anyway, ours is held to the exact offset alone.
TEST(CompositeDriverOracle, OpenChainsAgreeWithOpenCascadeAndGeos) {
  std::mt19937 rng(9110);
  // GEOS draws a round corner by chords of about a 64th of a quadrant, their count rounded to the nearest whole
  // (a corner under half that angle gets one chord): a chord spans at most 1.5 of them, and lies this far inside.
  const double chord = kD * (1 - std::cos(1.5 * M_PI / 256));
  int geos_cases = 0, occt_astray = 0;
  for (int t = 0; t < 16; ++t) {
    const Chain c = chains::random_chain(rng, 2 + t * 28 / 15, t % 2 == 1);
    for (const BSboolean right : {BSTRUE, BSFALSE})
      for (const std::int16_t option : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "chain " << t << " right " << int(right) << " option " << option);
        const Ours ours(c, right, kD, option);
        ASSERT_EQ(ours.rc, 0);
        EXPECT_EQ(ours.loops, 0);
        const double d = right ? kD : -kD;
        const chains::Path occt = chains::occt_offset(c, d, option == 1);
        if (chains::exact_miss(c, d, chains::samples_of(occt), [&](double x, double y) { return occt.distance(x, y); }) >
            1e-9) {
          ++occt_astray;
          EXPECT_LE(chains::exact_miss(c, d, ours.samples(), [&](double x, double y) { return ours.distance(x, y); }),
                    1e-9);
        } else {
          EXPECT_LE(ours.to(occt), 1e-9);
          EXPECT_LE(ours.from(occt), 1e-9);
        }
        if (!c.lines_only) continue;
        ++geos_cases;
        const chains::Path geos = chains::geos_offset_path(c, d, option == 1);
        const double tol = option == 1 ? chord + 1e-9 : 1e-9;
        EXPECT_LE(ours.to(geos), tol);
        EXPECT_LE(ours.from(geos), tol);
      }
  }
  EXPECT_EQ(geos_cases, 32);
  EXPECT_LE(occt_astray, 2);
}

// The chain of segments through the points x0, y0, x1, y1, ...
Chain polyline_chain(const std::vector<double> &xy, bool closed = false) {
  Chain c;
  for (size_t k = 2; k < xy.size(); k += 2) c.add_line(xy[k - 2], xy[k - 1], xy[k], xy[k + 1]);
  c.closed = closed;
  c.path.index();
  return c;
}

// A chain of n legs, each shorter than twice d: rectilinear (legs along x, to the right, and along y, up or down,
// in turn) or a zig-zag (points to the right, in turn above and below the axis). With a quantum every length is a
// multiple of it, so that offset lines fall on each other and corners on other legs' lines. Closed, it runs on
// from its last point down to 20 d below the axis, back and up to its start.
Chain short_legs(std::mt19937 &rng, int n, bool zigzag, double d, double quantum, bool closed) {
  std::uniform_real_distribution<double> leg(0.05 * d, 1.95 * d), step(0.05 * d, 1.2 * d), amp(0.05 * d, 0.6 * d);
  const auto q = [&](double v) { return quantum > 0 ? std::max(quantum, std::round(v / quantum) * quantum) : v; };
  std::vector<double> xy{0, 0};
  for (int k = 0; k < n; ++k) {
    const double x = xy[xy.size() - 2], y = xy.back(), sign = std::bernoulli_distribution(0.5)(rng) ? 1 : -1;
    if (zigzag)
      xy.insert(xy.end(), {x + q(step(rng)), (k % 2 ? -1 : 1) * q(amp(rng))});
    else
      xy.insert(xy.end(), {k % 2 ? x : x + q(leg(rng)), k % 2 ? y + sign * q(leg(rng)) : y});
  }
  if (closed) xy.insert(xy.end(), {xy[xy.size() - 2] + d, -20 * d, -d, -20 * d, 0, 0});
  return polyline_chain(xy, closed);
}

// Appends to c from (*x, *y), heading h0 over the length len: an arc sweeping `sweep`, or (sweep 0) a line; moves
// (*x, *y) to its end.
void advance(Chain *c, double *x, double *y, double h0, double len, double sweep) {
  if (sweep != 0) {
    const double r = len / std::fabs(sweep), s = sweep > 0 ? 1 : -1;
    c->add_arc(*x - s * r * std::sin(h0), *y + s * r * std::cos(h0), r, h0 - s * M_PI / 2, sweep);
    *x = c->path.elements.back().x1, *y = c->path.elements.back().y1;
  } else {
    c->add_line(*x, *y, *x + len * std::cos(h0), *y + len * std::sin(h0));
    *x += len * std::cos(h0), *y += len * std::sin(h0);
  }
}

// The chain of lines (x0, y0, x1, y1) and arcs (cx, cy, r, a0, sweep) in turn as given, closed or open.
Chain pieces_chain(const std::vector<std::vector<double>> &els, bool closed) {
  Chain c;
  for (const std::vector<double> &e : els)
    if (e.size() == 4)
      c.add_line(e[0], e[1], e[2], e[3]);
    else
      c.add_arc(e[0], e[1], e[2], e[3], e[4]);
  c.closed = closed;
  c.path.index();
  return c;
}

// The chain closed from (x, y): on to 20 d below its lowest point `low`, back and up to its start, the origin.
void close_below(Chain *c, double x, double y, double low, double d) {
  c->add_line(x, y, x + d, low - 20 * d);
  c->add_line(x + d, low - 20 * d, -d, low - 20 * d);
  c->add_line(-d, low - 20 * d, 0, 0);
  c->closed = true;
}

// A chain of n lines and arcs (no two arcs in a row), each a third of d to four times d long, heading within 82.5
// degrees of +x so that it never turns back on itself; every other corner on the way is a hairpin turning back by
// 105 to 165 degrees. Closed, it runs on from its end to 20 d below its lowest point, back and up to its start.
Chain hairpins(std::mt19937 &rng, int n, bool arcs, double d, bool closed) {
  std::uniform_real_distribution<double> u(0, 1);
  const double most = 82.5 * M_PI / 180;
  Chain c;
  double x = 0, y = 0, h = (2 * u(rng) - 1) * most, low = 0;
  bool after_arc = false;
  for (int k = 0; k < n; ++k) {
    const double h0 = u(rng) < 0.5 ? (h > 0 ? -1 : 1) * most * (0.7 + 0.3 * u(rng)) : (2 * u(rng) - 1) * most;
    const double h1 = (2 * u(rng) - 1) * most, len = d * (1.0 / 3 + (4 - 1.0 / 3) * u(rng));
    const bool arc = arcs && !after_arc && u(rng) < 0.5 && std::fabs(h1 - h0) > 0.2;
    advance(&c, &x, &y, h0, len, arc ? h1 - h0 : 0.0);
    h = arc ? h1 : h0, after_arc = arc, low = std::min(low, y);
  }
  if (closed) close_below(&c, x, y, low, d);
  c.path.index();
  return c;
}

// A chain of n lines and arcs (no two arcs in a row, but with arc_runs) that turns freely: each corner turns by 15 to
// 170 degrees either way, each piece a third of d to four times d long, so that hairpins come in runs and the chain
// folds back over itself; an arc sweeps half such a turn (with arc_runs, a whole one). Closed, it runs on from its
// end to 20 d below its lowest point, back and up to its start.
Chain turning(std::mt19937 &rng, int n, bool arcs, double d, bool closed, bool arc_runs = false) {
  std::uniform_real_distribution<double> u(0, 1);
  const auto turn = [&] { return (u(rng) < 0.5 ? -1 : 1) * (15 + 155 * u(rng)) * M_PI / 180; };
  Chain c;
  double x = 0, y = 0, h = 2 * M_PI * u(rng), low = 0;
  bool after_arc = false;
  for (int k = 0; k < n; ++k) {
    const double h0 = k == 0 ? h : h + turn(), len = d * (1.0 / 3 + (4 - 1.0 / 3) * u(rng));
    const double sweep = turn() * (arc_runs ? 1.0 : 0.5);
    const bool arc = arcs && (arc_runs || !after_arc) && u(rng) < 0.4;
    advance(&c, &x, &y, h0, len, arc ? sweep : 0.0);
    h = arc ? h0 + sweep : h0, after_arc = arc, low = std::min(low, y);
  }
  if (closed) close_below(&c, x, y, low, d);
  c.path.index();
  return c;
}

// The chain scaled by f about the origin and moved by (dx, dy).
Chain placed(const Chain &in, double f, double dx, double dy) {
  Chain c;
  for (const chains::Element &e : in.path.elements)
    if (e.arc)
      c.add_arc(e.cx * f + dx, e.cy * f + dy, e.r * f, e.a0, e.sweep);
    else
      c.add_line(e.x0 * f + dx, e.y0 * f + dy, e.x1 * f + dx, e.y1 * f + dy);
  c.closed = in.closed;
  c.path.index();
  return c;
}

// The chain with each arc (of one span) weighted 1, cos(sweep / 2) rho, rho^2: the same arcs, their parameters
// crowded towards one end.
Chain reweighted(const Chain &in, double rho) {
  Chain c;
  for (std::size_t k = 0; k < in.curves.size(); ++k) {
    const TestCurve &cv = *in.curves[k];
    const chains::Element &e = in.path.elements[k];
    if (!e.arc) {
      c.add_line(e.x0, e.y0, e.x1, e.y1);
      continue;
    }
    std::vector<double> xyz;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) xyz.push_back(cv.pole(i, j));
    c.curves.push_back(std::make_unique<TestCurve>(3, xyz, std::vector<double>{0, 0, 0, 1, 1, 1},
                                                   std::vector<double>{1, cv.weights[1] * rho, rho * rho}));
    c.path.elements.push_back(e);
    c.lines_only = false;
  }
  c.closed = in.closed;
  c.path.index();
  return c;
}

// The corners of our offset: the first piece's start and each piece's end, leaving out pieces of no length and
// points where the offset runs straight on.
std::vector<std::array<double, 2>> corners_of(const Ours &o) {
  std::vector<std::array<double, 2>> out;
  for (int k = 0; k < o.m; ++k)
    for (const bool at_end : {false, true}) {
      const VOQbsp_curve *cv = o.pieces[k];
      double p[3];
      ref_point(*cv, at_end ? cv->knots[cv->num_poles] : cv->knots[cv->order - 1], p);
      if (!out.empty() && std::hypot(p[0] - out.back()[0], p[1] - out.back()[1]) < 1e-9) continue;
      if (out.size() >= 2) {
        const auto &a = out[out.size() - 2], &b = out.back();
        if (std::fabs((b[0] - a[0]) * (p[1] - b[1]) - (b[1] - a[1]) * (p[0] - b[0])) < 1e-12) out.pop_back();
      }
      out.push_back({p[0], p[1]});
    }
  return out;
}

// Whether (x, y) lies at d (within tol) from the line through a segment, or from the circle of an arc or the
// tangent at one of its ends: where a piece runs on past its leg's end to a mitre, or a sharp corner carries an
// arc's offset on along its end tangent, it keeps the distance from that.
bool on_line(const chains::Element &e, double x, double y, double d, double tol) {
  const auto from_line = [&](double x0, double y0, double dx, double dy) {
    return std::fabs(std::fabs(dx * (y - y0) - dy * (x - x0)) / std::hypot(dx, dy) - d) <= tol;
  };
  if (!e.arc) return from_line(e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0);
  if (std::fabs(std::fabs(std::hypot(x - e.cx, y - e.cy) - e.r) - d) <= tol) return true;
  double nx, ny, ex, ey;
  for (const double t : {0.0, 1.0}) {
    e.at(t, &ex, &ey), e.right(t, &nx, &ny);
    if (from_line(ex, ey, ny, -nx)) return true;
  }
  return false;
}

// GEOS's distance from points to a chain of lines.
struct GeosChain {
  GEOSContextHandle_t h = GEOS_init_r();
  GEOSGeometry *line = nullptr;
  explicit GeosChain(const Chain &c) {
    const auto &el = c.path.elements;
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(el.size() + 1), 2);
    for (std::size_t k = 0; k <= el.size(); ++k)
      GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(k), k < el.size() ? el[k].x0 : el.back().x1,
                           k < el.size() ? el[k].y0 : el.back().y1);
    line = GEOSGeom_createLineString_r(h, seq);
  }
  ~GeosChain() {
    GEOSGeom_destroy_r(h, line);
    GEOS_finish_r(h);
  }
  GeosChain(const GeosChain &) = delete;
  GeosChain &operator=(const GeosChain &) = delete;
  double distance(double x, double y) const {
    GEOSGeometry *p = GEOSGeom_createPointFromXY_r(h, x, y);
    double d = INFINITY;
    GEOSDistance_r(h, line, p, &d);
    GEOSGeom_destroy_r(h, p);
    return d;
  }
};

// What is wrong with an answer of rc 0, or nothing: a piece's end apart from the next one's start (and, closed,
// the last's from the first's; not where the offset falls apart, rc 47), or a point of a piece nearer to the chain
// than d less tol; a connecting line of
// the straight corners (option 2) is judged by its ends, which lie at the distance, its middle cutting the corner.
// With far_parts, a point nearer than that to some legs is an offset point where it lies at the distance from
// another leg (or from the line of its own piece's leg) two or more places from every one of them: there the
// chain's far parts interfere, which a one-sided offset does not see. Beside a neighbouring leg, or at the
// distance from no leg, it is wrong. With geos (a chain of lines), GEOS's distance to the chain must agree.
std::string distance_fault(const Chain &c, const Ours &ours, double d, std::int16_t option, double tol,
                           bool far_parts = false, const GeosChain *geos = nullptr) {
  if (ours.m < 1) return "no pieces";
  char why[120];
  for (int k = 0; ours.rc != 47 && k + (c.closed ? 0 : 1) < ours.m; ++k) {
    const VOQbsp_curve *a = ours.pieces[k], *b = ours.pieces[(k + 1) % ours.m];
    double e[3], s[3];
    ref_point(*a, a->knots[a->num_poles], e), ref_point(*b, b->knots[b->order - 1], s);
    if (std::hypot(e[0] - s[0], e[1] - s[1]) > tol) {
      std::snprintf(why, sizeof why, "piece %d ends %.3g from the next", k, std::hypot(e[0] - s[0], e[1] - s[1]));
      return why;
    }
  }
  const int per = 32, legs = static_cast<int>(c.path.elements.size());
  const auto samples = ours.samples(per);
  const chains::ConnectingLegs connecting(c.path, ours, d, tol);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int k = static_cast<int>(i) / (per + 1), at = static_cast<int>(i) % (per + 1);
    if (chains::connecting_piece(option, ours.tags[k]) && at != 0 && at != per) continue;
    const double x = samples[i][0], y = samples[i][1], near = c.path.distance(x, y);
    if (option == 2 && near < d - tol && connecting.on(x, y, tol)) continue;
    if (geos && !(std::fabs(geos->distance(x, y) - near) <= 1e-9 * std::max(1.0, near))) {
      std::snprintf(why, sizeof why, "piece %d: GEOS's distance %.9g, ours %.9g", k, geos->distance(x, y), near);
      return why;
    }
    if (near >= d - tol) continue;
    // A join piece's own legs are those of the pieces about it.
    const int own[3] = {ours.tags[k], ours.tags[k] >= 0 || k == 0 ? -1 : ours.tags[k - 1],
                        ours.tags[k] >= 0 || k + 1 == ours.m ? -1 : ours.tags[k + 1]};
    bool explained = false;
    for (int a = 0; far_parts && a < legs && !explained; ++a) {
      const bool mine = a == own[0] || a == own[1] || a == own[2];
      if (!(std::fabs(c.path.elements[a].distance(x, y) - d) <= tol ||
            (mine && on_line(c.path.elements[a], x, y, d, tol))))
        continue;
      explained = true;
      for (int b = 0; b < legs && explained; ++b) {
        if (!(c.path.elements[b].distance(x, y) < d - tol)) continue;
        const int apart = c.closed ? std::min(std::abs(a - b), legs - std::abs(a - b)) : std::abs(a - b);
        explained = apart >= 2;
      }
    }
    if (!explained) {
      std::snprintf(why, sizeof why, "piece %d (tag %d) comes within %.9g at (%.17g, %.17g)", k, ours.tags[k], near,
                    x, y);
      return why;
    }
  }
  return "";
}

// Where GEOS's mitred offset curve of a line chain is one line that keeps the distance itself (its flat ends can
// reach back to the chain's ends), our option-0 offset has its ends and its corners. *compared counts the offsets
// held to GEOS's; *corners_only tells that only corners between matching ends differ.
std::string stray_from_geos(const Chain &c, const Ours &ours, BSboolean right, double d, int *compared,
                            bool *corners_only) {
  *corners_only = false;
  int lines = 0;
  const std::vector<double> xy = geos_offset(*chains::corners(c, 1), right ? -d : d, false, &lines);
  const chains::Path geos = chains::polyline_path(xy, false);
  double geos_near = INFINITY;
  for (const auto &q : chains::samples_of(geos)) geos_near = std::min(geos_near, c.path.distance(q[0], q[1]));
  if (!(lines == 1 && geos_near >= d * (1 - 1e-9))) return "";
  if (ours.rc == BSRC_NO_JOIN && ours.m == 0) return "nothing left where GEOS keeps the distance";
  ++*compared;
  const auto ends = corners_of(ours);
  const double first = std::hypot(ends.front()[0] - xy[0], ends.front()[1] - xy[1]);
  const double last = std::hypot(ends.back()[0] - xy[xy.size() - 2], ends.back()[1] - xy.back());
  const double gap = std::max({ours.to(geos), ours.from(geos), first, last});
  *corners_only = std::max(first, last) <= 1e-9;
  char why[80];
  std::snprintf(why, sizeof why, "strays %.3g from GEOS", gap);
  return gap > 1e-9 ? why : "";
}

chains::Element seg(double x0, double y0, double x1, double y1) {
  chains::Element e;
  e.x0 = x0, e.y0 = y0, e.x1 = x1, e.y1 = y1;
  return e;
}
// The arc about (cx, cy) of radius r from angle a0 to a1 (degrees), the short way round.
chains::Element arc(double cx, double cy, double r, double a0, double a1) {
  chains::Element e;
  e.arc = true, e.cx = cx, e.cy = cy, e.r = r, e.a0 = a0 * M_PI / 180, e.sweep = (a1 - a0) * M_PI / 180;
  e.at(0, &e.x0, &e.y0);
  e.at(1, &e.x1, &e.y1);
  return e;
}
// Corners joined by segments.
std::vector<chains::Element> polyline_elements(const std::vector<std::array<double, 2>> &p) {
  std::vector<chains::Element> out;
  for (std::size_t k = 1; k < p.size(); ++k) out.push_back(seg(p[k - 1][0], p[k - 1][1], p[k][0], p[k][1]));
  return out;
}
// The segment p -> q moved by d to its right.
std::array<double, 4> moved_right(double px, double py, double qx, double qy, double d) {
  const double l = std::hypot(qx - px, qy - py), nx = (qy - py) / l, ny = -(qx - px) / l;
  return {px + d * nx, py + d * ny, qx + d * nx, qy + d * ny};
}
// Where the lines through two segments (x0, y0, x1, y1) cross.
std::array<double, 2> crossing(const std::array<double, 4> &a, const std::array<double, 4> &b) {
  const double rx = a[2] - a[0], ry = a[3] - a[1], sx = b[2] - b[0], sy = b[3] - b[1];
  const double f = ((b[0] - a[0]) * sy - (b[1] - a[1]) * sx) / (rx * sy - ry * sx);
  return {a[0] + f * rx, a[1] + f * ry};
}
// Where the line through a segment first enters the circle about (cx, cy) of radius r.
std::array<double, 2> entry(const std::array<double, 4> &s, double cx, double cy, double r) {
  const double dx = s[2] - s[0], dy = s[3] - s[1], fx = s[0] - cx, fy = s[1] - cy;
  const double a = dx * dx + dy * dy, b = 2 * (fx * dx + fy * dy), cc = fx * fx + fy * fy - r * r;
  const double t = (-b - std::sqrt(b * b - 4 * a * cc)) / (2 * a);
  return {s[0] + t * dx, s[1] + t * dy};
}
double deg(double y, double x) { return std::atan2(y, x) * 180 / M_PI; }

// Legs shorter than twice the distance, and hairpins: a corner that turns towards the offset can leave a leg no
// room, or only a stretch of its line beyond its own offset, and a corner's mitre or curve can reach past a
// neighbouring line. Whatever the corner option, the kind of leg, the side and where the chain lies, an offset
// that succeeds keeps the distance from the whole chain.
TEST(CompositeDriverOracle, ShortLegsKeepTheDistance) {
  // STYLESRV_ORACLE_SCALE multiplies the number of chains that turn freely, and of those whose arcs come in a row.
  const int scale = oracle_scale();
  const int kTurningChains = 300 * scale, kArcRuns = 600;
  const double r3 = std::sqrt(3.0), r2 = M_SQRT2, h = std::sqrt(3.75);
  // The leg of 0.81 between a line and an arc and the last line: its offset line crosses the one before at a
  // corner towards the offset side and meets the last one's in a mitre (option 0), or goes under the round corner
  // about its end (option 1).
  Chain bend;
  bend.add_line(0, 0, -2.4686155261358413, 3.4214613028982317);
  const double bx = -3.3171600943539574, by = 2.8092286600952625;
  const double br = std::hypot(-2.4686155261358413 - bx, 3.4214613028982317 - by);
  const double b0 = std::atan2(3.4214613028982317 - by, -2.4686155261358413 - bx);
  const double b1 = std::atan2(3.7936391522349835 - by, -2.962487462013641 - bx);
  bend.add_arc(bx, by, br, b0, b1 - b0);
  const std::vector<double> tail{-2.962487462013641, 3.7936391522349835, -5.0466583387954236, 4.5445437565819908,
                                 -4.7870665064752984, 5.3072989701416944, -8.2064009682589401, 3.6087007167656502};
  for (size_t k = 2; k < tail.size(); k += 2) bend.add_line(tail[k - 2], tail[k - 1], tail[k], tail[k + 1]);
  bend.path.index();
  const double bd = 0.92724996010770966;
  const auto l0 = moved_right(0, 0, -2.4686155261358413, 3.4214613028982317, bd);
  const auto l2 = moved_right(tail[0], tail[1], tail[2], tail[3], bd);
  const auto l3 = moved_right(tail[2], tail[3], tail[4], tail[5], bd);
  const auto l4 = moved_right(tail[4], tail[5], tail[6], tail[7], bd);
  const auto x23 = crossing(l2, l3), x34 = crossing(l3, l4);
  const auto in = entry(l2, tail[4], tail[5], bd);
  const auto out = entry({l4[2], l4[3], l4[0], l4[1]}, tail[4], tail[5], bd);
  const chains::Element bend_arc = arc(bx, by, br + bd, b0 * 180 / M_PI, b1 * 180 / M_PI);

  const Chain step = polyline_chain({0, 0, 10, 0, 10, 1, 20, 1});
  const Chain zig4 = polyline_chain({0, 0, 1, 1, 2, 0, 3, 1, 4, 0});
  const Chain zig5 = polyline_chain({0, 0, 1, 1, 2, 0, 3, 1, 4, 0, 5, 1});
  const Chain notch = polyline_chain({0, 0, 10, 0, 10, -1, 11, -1, 11, 0, 20, 0});
  const Chain bump = polyline_chain({0, 0, 10, 0, 10, 1, 11, 1, 11, 0, 20, 0});
  const Chain uneven = polyline_chain({0, 0, 1, 0, 1, -0.75, 2.5, -0.75, 2.5, 0.25, 4, 0.25});
  const Chain box = polyline_chain({0, 0, 20, 0, 20, 10, 11, 10, 11, 9, 10, 9, 10, 10, 0, 10, 0, 0}, true);
  const struct {
    const char *what;
    const Chain &chain;
    BSboolean right;
    double d;
    std::int16_t option;
    std::vector<chains::Element> want;
  } rows[] = {
      // The middle leg's offset starts beyond its own end and runs on to the next corner; round, the first leg's
      // offset meets the arc about that corner.
      {"step", step, BSFALSE, 2, 0, polyline_elements({{0, 2}, {8, 2}, {8, 3}, {20, 3}})},
      {"step, round", step, BSFALSE, 2, 1, {seg(0, 2, 10 - r3, 2), arc(10, 1, 2, 150, 90), seg(10, 3, 20, 3)}},
      {"step, straight", step, BSFALSE, 2, 2, polyline_elements({{0, 2}, {8, 2}, {8, 3}, {20, 3}})},
      // Each valley leaves the leg after it only a stretch of its line beyond its own offset; round, the arcs about
      // the peaks meet, and the last leg's offset is swallowed up to where the arc comes within 2 of the chain's end.
      {"zig-zag", zig4, BSFALSE, 2, 0,
       polyline_elements({{-r2, r2}, {1, 1 + 2 * r2}, {2, 2 * r2}, {3, 1 + 2 * r2}, {4 + r2, r2}})},
      {"zig-zag, round", zig5, BSFALSE, 2, 1,
       {seg(-r2, r2, 1 - r2, 1 + r2), arc(1, 1, 2, 135, 60), arc(3, 1, 2, 120, 60)}},
      // A notch narrower than twice the distance leaves nothing of its three legs; sticking out, its top's offset
      // runs between the round corners that the sides' offsets give way to.
      {"notch", notch, BSFALSE, 2, 0,
       polyline_elements({{0, 2}, {20, 2}})},
      {"bump, round", bump, BSFALSE, 2, 1,
       {seg(0, 2, 10 - r3, 2), arc(10, 1, 2, 150, 90), seg(10, 3, 11, 3), arc(11, 1, 2, 90, 30),
        seg(11 + r3, 2, 20, 2)}},
      // The bottom of a notch vanishes with its shorter wall; the longer wall still steps between the two sides.
      {"uneven notch", uneven, BSFALSE, 1, 0,
       polyline_elements({{0, 1}, {1.5, 1}, {1.5, 1.25}, {4, 1.25}})},
      // A box with a notch in its top, inwards and outwards.
      {"notched box inwards, round", box, BSFALSE, 2, 1,
       {seg(2, 2, 18, 2), seg(18, 2, 18, 8), seg(18, 8, 11 + r3, 8), arc(11, 9, 2, -30, -90), seg(11, 7, 10, 7),
        arc(10, 9, 2, -90, -150), seg(10 - r3, 8, 2, 8), seg(2, 8, 2, 2)}},
      {"notched box outwards, round", box, BSTRUE, 2, 1,
       {seg(0, -2, 20, -2), arc(20, 0, 2, -90, 0), seg(22, 0, 22, 10), arc(20, 10, 2, 0, 90), seg(20, 12, 11, 12),
        arc(11, 10, 2, 90, deg(h, -0.5)), arc(10, 10, 2, deg(h, 0.5), 90), seg(10, 12, 0, 12), arc(0, 10, 2, 90, 180),
        seg(-2, 10, -2, 0), arc(0, 0, 2, 180, 270)}},
      {"notched box outwards, straight", box, BSTRUE, 2, 2,
       polyline_elements({{-2, -2}, {22, -2}, {22, 12}, {-2, 12}, {-2, -2}})},
      {"bend", bend, BSTRUE, bd, 0,
       {seg(l0[0], l0[1], l0[2], l0[3]), bend_arc, seg(l2[0], l2[1], x23[0], x23[1]),
        seg(x23[0], x23[1], x34[0], x34[1]), seg(x34[0], x34[1], l4[2], l4[3])}},
      {"bend, round", bend, BSTRUE, bd, 1,
       {seg(l0[0], l0[1], l0[2], l0[3]), bend_arc, seg(l2[0], l2[1], in[0], in[1]),
        arc(tail[4], tail[5], bd, deg(in[1] - tail[5], in[0] - tail[4]), deg(out[1] - tail[5], out[0] - tail[4])),
        seg(out[0], out[1], l4[2], l4[3])}},
  };
  for (const auto &r : rows)
    for (const std::int16_t loop_mode : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << r.what << ", loop mode " << loop_mode);
      const Ours ours(r.chain, r.right, r.d, r.option, loop_mode);
      ASSERT_EQ(ours.rc, 0);
      EXPECT_EQ(distance_fault(r.chain, ours, r.d, r.option, 1e-9), "");
      chains::Path want;
      want.elements = r.want;
      want.index();
      EXPECT_LE(ours.to(want), 1e-9);
      EXPECT_LE(ours.from(want), 1e-9);
    }

  // Hairpins whose legs all keep room on their lines, but the corner about a leg that goes turns past a half turn
  // towards the offset side: its neighbours' lines meet behind it, across the leg that went or beside it. Mitred,
  // what is left runs from where the chain's far parts let it; the second keeps only its first leg's offset.
  const Chain hairpin1 = polyline_chain({0, 0, -2.5246711566874067, -0.9628380914025263, -0.037617938307463294,
                                         -1.1630472600120094, -0.12120605642844079, -0.87792070794093036,
                                         0.7867577304017157, -2.2486118331017289});
  const Chain hairpin2 = polyline_chain({0, 0, 6.6373054631731065, 2.7832814135175603, 9.3923942653571402,
                                         -1.3636039913821705, 8.0590824771992864, -3.3515335999886435,
                                         7.1656610537832899, 1.870106646018864});
  const struct {
    const Chain &chain;
    BSboolean right;
    double d;
  } hairpin_rows[] = {{hairpin1, BSFALSE, 0.81069076199410106}, {hairpin2, BSTRUE, 1.8881438348006419}};
  for (const auto &r : hairpin_rows)
    for (const std::int16_t option : {0, 1, 2})
      for (const std::int16_t loop_mode : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "hairpin " << (&r.chain == &hairpin1 ? 1 : 2) << ", option " << option
                                        << ", loop mode " << loop_mode);
        const Ours ours(r.chain, r.right, r.d, option, loop_mode);
        ASSERT_EQ(ours.rc, 0);
        const GeosChain geos(r.chain);
        EXPECT_EQ(distance_fault(r.chain, ours, r.d, option, 1e-9, true, &geos), "");
      }
  {
    const Ours ours(hairpin2, BSTRUE, 1.8881438348006419, 0, 1);
    const std::vector<double> want = geos_offset(*chains::corners(hairpin2, 1), -1.8881438348006419, false);
    ASSERT_EQ(want.size(), 4u);
    chains::Path first;
    first.elements = {seg(want[0], want[1], want[2], want[3])};
    first.index();
    EXPECT_LE(ours.to(first), 1e-9);
    EXPECT_LE(ours.from(first), 1e-9);
  }

  // Found by the random chains below run long. Joined corner by corner, a far-out chain's first leg's offset with
  // sharp corners passed over the arc after it turning back and the leg after that (0.93 of the distance nearer
  // than it), and a closed chain's round corner passed over a leg two places on (0.998): the joins see a corner's
  // two legs only. Cleared, a closed chain's offset that was one open piece (the rest swallowed) came back with rc 0,
  // its break at the junction that closes it, which is not counted; a tiny closed chain's kept stretches, moved onto
  // where their pieces cross, were cut down to nothing and failed (rc -2), and so did a closed chain's offset that
  // falls apart into more pieces than the room.
  const Chain far_fold = pieces_chain({{1e7, 7e6, 9999999.878934186, 7000000.5408302136},
                                       {10000000.058649169, 7000000.3319462193, 0.27555398418180432,
                                        2.2812729999750267, -1.298412756450587},
                                       {10000000.211483765, 7000000.5612311596, 9999998.6613573488,
                                        6999999.4326205067}},
                                      false);
  const Chain closed_fold = polyline_chain({0, 0, -0.059512474638707527, -1.1561093490288528, 0.55682164121432332,
                                            -0.26082360030990748, -0.88705083451474864, -0.39254305626641417,
                                            -3.3606149676631234, -2.0152160440176776, -2.3606149676631234,
                                            -22.015216044017677, -1, -22.015216044017677, 0, 0},
                                           true);
  const Chain one_piece = pieces_chain(
      {{0, 0, 1.4895683045493717, 1.8466211467302218},
       {1.4895683045493717, 1.8466211467302218, 2.8059646729667174, -0.7624554986503822},
       {2.8059646729667174, -0.7624554986503822, -0.05375446595206812, 0.39551449278513595},
       {7.4313665134792544, 2.0410497114852326, 7.6638647060543352, -2.9251941742417458, -0.31254574103847238},
       {-0.19710195629955685, 2.7767745501958911, 0.80289804370044315, -20.762455498650382},
       {0.80289804370044315, -20.762455498650382, -1, -20.762455498650382},
       {-1, -20.762455498650382, 0, 0}},
      true);
  const Chain tiny_fold = polyline_chain(
      {0, 0, -0.019301348584257763, 0.0093778961721730086, -0.039704722759045248, 0.0061654560872420007,
       -0.041165463685253395, -0.011170829605931597, -0.017671505401522198, 0.00032566097612140909,
       -0.0076715054015221986, -0.21117082960593159, -0.01, -0.21117082960593159, 0, 0},
      true);
  const Chain many_pieces = pieces_chain(
      {{1.330320362355242, 15.453803769059416, 15.510957520381906, 4.626516993980835, 0.24314094308508361},
       {3.7596691029863534, 0.1342715341807672, 5.5108423781496141, -0.43669791701945881},
       {5.5108423781496141, -0.43669791701945881, 2.0557883125425294, -1.6252756377733872},
       {4.0779201879605225, 0.052239352208419465, 2.6273701420232269, 3.8341102402607046, -1.3582348153178982},
       {2.0115618558792434, 1.6749645620432287, 3.0115618558792434, -21.625275637773388},
       {3.0115618558792434, -21.625275637773388, -1, -21.625275637773388},
       {-1, -21.625275637773388, 0, 0}},
      true);
  // Closed steps whose lengths are quarters of the distance: the legs of a notch or a bump vanish and the offsets
  // of the legs either side lie on one line, both kept along their common stretch (one within the other). Each
  // copy was followed, the offset broke where one led off from the other's cut, and came back with rc 0 as one
  // piece of a single leg, or failed (rc -2).
  const Chain steps_out = polyline_chain({0, 0, 1.5, 0, 1.5, -0.5, 2.5, -0.5, 2.5, -1, 3.5, -1, 3.5, -0.5, 4.5, -0.5,
                                          4.5, 0.75, 6.5, 0.75, 7.5, -20, -1, -20, 0, 0},
                                         true);
  const Chain steps_in = polyline_chain({0, 0, 0.25, 0, 0.25, 0.25, 1.25, 0.25, 1.25, 0, 2.5, 0, 2.5, -0.25, 3.75,
                                         -0.25, 4.75, -20, -1, -20, 0, 0},
                                        true);
  const Chain steps_in_far = placed(steps_in, 1, 1e7, 7e6), steps_in_tiny = placed(steps_in, 1e-2, 0, 0);
  // Loops whose last corner turns sharply away from the offset side: its mitre reaches across the first leg's offset
  // into that leg's band, or a polyline join's across the offset of the leg three places back. The loops' cut left
  // the rest of the join between pieces of other legs than its corner's, which no longer excuse it (0.08 and 0.78 of
  // the distance inside the band), with rc 0; the chain is cleared whole now, and falls apart (rc 47).
  const Chain mitre_across = pieces_chain(
      {{2.2875888142844238, -0.68172186403573931, 2.387008019078189, 2.8519635407286037, 1.6488048657272212},
       {1.7862106773122453, -3.0154800449340704, 3.8599706980546058, -2.004011439915367},
       {3.8599706980546058, -2.004011439915367, 3.6265060942062086, -0.020513754644092774},
       {3.5977033590284186, 0.89476921710018631, 0.91573605144646386, -1.5393380410520467, -1.7033951202423736},
       {2.6788098922172296, -0.73817373779973816, 1.7254209392008899, 1.566254149812781, 0.93115608313691811},
       {1.2991787910042871, 0.29801902515455136, 0.27517480508361136, 2.3225480124018274}},
      false);
  const Chain polyline_across = pieces_chain(
      {{0, 0, -1.6532512603161604, -2.9816842321728343},
       {0.035861427134445512, -2.3873001144632369, 1.7906407094367158, 3.4799514088368397, 0.4915984540480326},
       {1.1785046335501408, -8.081465160638988, 4.9648505898462014, 2.0641258588624427, 0.30407893415623694},
       {-2.3740849964834281, -4.6132021515703094, -0.83956628867568783, -6.8890596170472325},
       {0.10587607641252794, -5.7151941595849713, 1.5072562416280397, 4.03435826893769, 1.460598005082826},
       {1.168645803531188, -6.7839981102919342, 0.18619809105574658, -3.5181410560126336}},
      false);
  // A closed chain whose offset's loops are cut twice within the distance tolerance of one point where it is tiny:
  // the part between those cuts is one point, which failed the offset (rc -2); it is passed over now.
  const Chain cuts_together = polyline_chain(
      {0, 0, -0.61906150964389539, -1.1658400555988211, -2.3423914316675019, 1.3221365546062105, -4.1688272484798308,
       -2.1161545179276295, -3.1054352807747199, -1.1385792958118852, -2.186974853648386, -4.1912037797456581,
       -2.7320459132833155, -6.764510915242413, -6.1097058802490656, -6.0976834461653624, -9.2119391346091728,
       -4.362361699334552, -8.7057416273631496, -5.6813526510909602, -9.7119286145443269, -4.8854247411686762,
       -8.7119286145443269, -26.764510915242411, -1, -26.764510915242411, 0, 0},
      true);
  const Chain cuts_together_tiny = placed(cuts_together, 1e-2, 0, 0);
  // An arc and a short line after a sharp turn towards the offset side: of the offset only a sliver at the arc's
  // start (1e-4 long) keeps clear of both. Tiny, the sliver is one point; the cut that kept it was refused and failed
  // the offset (rc -2), where nothing is left of it.
  const Chain sliver = pieces_chain(
      {{-0.72490169637933921, 2.4017117392031437, 2.5087251239703074, 5.0055211720273576, -1.4723114596803148},
       {-3.0436989275883319, 1.4441726286821468, -1.2291046801512946, 1.2983184045440908}},
      false);
  const Chain sliver_tiny = placed(sliver, 1e-2, 0, 0);
  // A line and an arc after a hairpin: the line's offset, extended, crosses the arc's at the arc's far end, so that
  // of the arc's offset a sliver 5e-5 long is left. Tiny, the sliver is one point, which the corner join's cut
  // refused (rc -2, mitred and connected corners); it is the point where the line's offset ends, and keeps nothing.
  const Chain far_end = pieces_chain(
      {{0, 0, -3.2996623705725705, -1.5454337275379673},
       {-3.4336169289954257, -0.96414111650229006, 0.59652738693788177, 4.938877654217336, 2.046492808136041}},
      false);
  const Chain far_end_tiny = placed(far_end, 1e-2, 0, 0);
  const Chain far_end_far = placed(far_end, 1, 1e7, 7e6);
  // The same corner inside a longer chain, an arc's offset swallowed whole by the line's before it where tiny.
  const Chain swallowed_arc = pieces_chain(
      {{0, 0, 0.45162933913856512, -2.3426005351229771},
       {-0.69378725095586469, -2.3155423464018727, 1.1457361434642872, 6.2595666889442567, 2.7425769494733587},
       {-1.7387119052741811, -1.8456021616568727, -0.39718524626886587, -0.71791076352279504},
       {-0.39718524626886587, -0.71791076352279504, -1.2860677852321176, 0.8517555449934513},
       {-1.2860677852321176, 0.8517555449934513, 0.36391687535117967, -0.31878409194511659},
       {0.73331438126577786, -0.008489742487581331, 0.48242833735302143, 16.406623798158833, -1.9826200736790816}},
      false);
  const Chain swallowed_arc_tiny = placed(swallowed_arc, 1e-2, 0, 0);
  const Chain far_end_tiny_heavy = reweighted(far_end_tiny, std::sqrt(1e3));
  const Chain far_end_tiny_light = reweighted(far_end_tiny, std::sqrt(1e-3));
  // Closed chains whose offsets' loops, cut next to each other, share pieces: with round corners their curves
  // (22) outnumbered the caller's room for 2n + 1, and loop mode 1 failed with rc -2.
  const Chain crowded_loops = pieces_chain(
      {{0, 0, -1.7849930155268154, 2.1840705407408065},
       {-1.7849930155268154, 2.1840705407408065, -2.8208131355797796, 1.859866601616011},
       {-2.8208131355797796, 1.859866601616011, 1.1261537287913388, 1.9410431608734187},
       {1.1261537287913388, 1.9410431608734187, 0.67190656932294568, 5.3845084683146522},
       {0.67190656932294568, 5.3845084683146522, 0.090924159875494959, 4.4116679803668939},
       {-0.18027372849872736, -0.60362259236489457, 5.0226176266555456, 14.083145341043387, -0.71501164694383057},
       {3.312659849352142, 3.0055466810708791, 1.2285299943167765, -0.26672058242635988},
       {1.2285299943167765, -0.26672058242635988, 2.2285299943167765, -20.266720582426359},
       {2.2285299943167765, -20.266720582426359, -1, -20.266720582426359},
       {-1, -20.266720582426359, 0, 0}},
      true);
  const Chain crowded_loops_tiny = placed(crowded_loops, 1e-2, 0, 0);
  const Chain crowded_loops_far = placed(crowded_loops, 1, 1e7, 7e6);
  const Chain crowded_arcs = pieces_chain(
      {{0, 0, -3.6646452951527735, 0.63674003800804568},
       {-3.6646452951527735, 0.63674003800804568, -2.4650857771648629, 3.0118056971227229},
       {-2.146915783310098, 0.67947556011871812, 2.353932032359189, 1.7063766460253347, -1.0932639337371988},
       {-0.22172686370163874, 2.0339657360828984, 0.96985683432451597, 4.4053590465865762},
       {0.96985683432451597, 4.4053590465865762, 0.3043457903252218, 4.4487745273780961},
       {0.3043457903252218, 4.4487745273780961, -0.36944314089597052, 3.5939318255598645},
       {3.3897864338809076, 4.400552702633572, 3.8447944334136133, 3.3529585355133564, 0.78372426926714633},
       {1.2965754884633793, 1.1755081799653087, 2.2965754884633793, -20},
       {2.2965754884633793, -20, -1, -20},
       {-1, -20, 0, 0}},
      true);
  const Chain crowded_arcs_tiny = placed(crowded_arcs, 1e-2, 0, 0);
  const Chain mitre_across_far = placed(mitre_across, 1, 1e7, 7e6);
  const Chain mitre_across_tiny = placed(mitre_across, 1e-2, 0, 0);
  const Chain mitre_across_heavy = reweighted(mitre_across, std::sqrt(1e3));
  const Chain mitre_across_light = reweighted(mitre_across, std::sqrt(1e-3));
  const double dist_tol = BStoltab[bstol::dist_tol];
  const struct {
    const char *what;
    const Chain &chain;
    BSboolean right;
    double d, tol;
    bool whole;  // the offset is one closed run: rc 0
    bool may_vanish = false;  // nothing may be left of it: BSRC_NO_JOIN
  } fold_rows[] = {{"far fold", far_fold, BSFALSE, 1, dist_tol + 1e-6, false},
                   {"closed fold", closed_fold, BSTRUE, 1, dist_tol, false},
                   {"one piece", one_piece, BSTRUE, 1, dist_tol, false},
                   {"tiny fold", tiny_fold, BSFALSE, 1e-2, dist_tol, false},
                   {"many pieces", many_pieces, BSFALSE, 1, dist_tol, false},
                   {"steps out", steps_out, BSFALSE, 1, dist_tol, true},
                   {"steps in", steps_in, BSTRUE, 1, dist_tol, true},
                   {"steps in, far out", steps_in_far, BSTRUE, 1, dist_tol + 1e-6, true},
                   {"steps in, tiny", steps_in_tiny, BSTRUE, 1e-2, dist_tol, true},
                   {"mitre across the first leg", mitre_across, BSFALSE, 1, dist_tol, false},
                   {"mitre across the first leg, far out", mitre_across_far, BSFALSE, 1, dist_tol + 1e-6, false},
                   {"mitre across the first leg, tiny", mitre_across_tiny, BSFALSE, 1e-2, dist_tol, false},
                   {"mitre across the first leg, weights to 1e3", mitre_across_heavy, BSFALSE, 1, dist_tol, false},
                   {"mitre across the first leg, weights to 1e-3", mitre_across_light, BSFALSE, 1, dist_tol, false},
                   {"polyline join across a leg", polyline_across, BSFALSE, 1, dist_tol, false},
                   {"loops cut together", cuts_together, BSFALSE, 1, dist_tol, false},
                   {"loops cut together, tiny", cuts_together_tiny, BSFALSE, 1e-2, dist_tol, false},
                   {"arc kept as a sliver", sliver, BSTRUE, 1, dist_tol, false},
                   {"arc kept as a sliver, tiny", sliver_tiny, BSTRUE, 1e-2, dist_tol, false, true},
                   {"arc kept as a sliver, tiny, other side", sliver_tiny, BSFALSE, 1e-2, dist_tol, false},
                   {"line's offset to the arc's far end", far_end, BSTRUE, 1, dist_tol, false},
                   {"line's offset to the arc's far end, tiny", far_end_tiny, BSTRUE, 1e-2, dist_tol, false},
                   {"line's offset to the arc's far end, tiny, other side", far_end_tiny, BSFALSE, 1e-2, dist_tol,
                    false},
                   {"line's offset to the arc's far end, far out", far_end_far, BSTRUE, 1, dist_tol + 1e-6, false},
                   {"line's offset to the arc's far end, tiny, weights to 1e3", far_end_tiny_heavy, BSTRUE, 1e-2,
                    dist_tol, false},
                   {"line's offset to the arc's far end, tiny, weights to 1e-3", far_end_tiny_light, BSTRUE, 1e-2,
                    dist_tol, false},
                   {"arc swallowed by the line's offset", swallowed_arc, BSTRUE, 1, dist_tol, false},
                   {"arc swallowed by the line's offset, tiny", swallowed_arc_tiny, BSTRUE, 1e-2, dist_tol, false},
                   {"arc swallowed by the line's offset, tiny, other side", swallowed_arc_tiny, BSFALSE, 1e-2,
                    dist_tol, false},
                   {"loops crowded", crowded_loops, BSTRUE, 1, dist_tol, false},
                   {"loops crowded, other side", crowded_loops, BSFALSE, 1, dist_tol, false},
                   {"loops crowded, tiny", crowded_loops_tiny, BSTRUE, 1e-2, dist_tol, false},
                   {"loops crowded, far out", crowded_loops_far, BSTRUE, 1, dist_tol + 1e-6, false},
                   {"loops crowded about arcs", crowded_arcs, BSTRUE, 1, dist_tol, false},
                   {"loops crowded about arcs, tiny", crowded_arcs_tiny, BSTRUE, 1e-2, dist_tol, false}};
  for (const auto &r : fold_rows)
    for (const std::int16_t option : {0, 1, 2})
      for (const std::int16_t loop_mode : {1, 2}) {
        SCOPED_TRACE(testing::Message() << r.what << ", option " << option << ", loop mode " << loop_mode);
        const Ours ours(r.chain, r.right, r.d, option, loop_mode);
        ASSERT_TRUE(ours.rc == 0 || (ours.rc == 47 && !r.whole) || (ours.rc == BSRC_NO_JOIN && r.may_vanish))
            << ours.rc;
        if (ours.rc == 0) {
          EXPECT_EQ(distance_fault(r.chain, ours, r.d, option, r.tol, true), "");
        }
        // The loops handed back fill the counts they give, within the room, and no more.
        if (ours.rc == 0 && loop_mode == 1) {
          int handed = 0;
          for (int l = 0; l < ours.loops; ++l) {
            EXPECT_GT(ours.per_loop[l], 0);
            handed += ours.per_loop[l];
          }
          ASSERT_LE(handed, static_cast<int>(ours.loop_curves.size()));
          for (int k = 0; k < static_cast<int>(ours.loop_curves.size()); ++k)
            EXPECT_EQ(ours.loop_curves[k] != nullptr, k < handed) << k;
        }
      }

  // An open chain that crosses back over its start, which leaves the first leg's offset only from where it is cut:
  // the run from there was taken for one lying apart and dropped, and with round corners the run round the end's
  // cap came back alone with rc 0, most of the offset left out (3.6 away). Every leg's offset point that keeps the
  // distance lies on an answer of rc 0.
  const Chain crossing_back = polyline_chain({0, 0, -0.6627, -2.5827, -0.2986, -2.3199, -1.1303, -0.0035, 1.7535,
                                              1.6965, 4.7626, -0.8443, 3.6936, -2.546, 2.3884, 0.1872});
  for (const std::int16_t option : {0, 1, 2})
    for (const std::int16_t loop_mode : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "crossing back, option " << option << ", loop mode " << loop_mode);
      const Ours ours(crossing_back, BSTRUE, 1, option, loop_mode);
      ASSERT_TRUE(ours.rc == 0 || ours.rc == 47) << ours.rc;
      if (ours.rc != 0) continue;
      EXPECT_EQ(distance_fault(crossing_back, ours, 1, option, dist_tol, true), "");
      double left_out = 0;
      for (const chains::Element &e : crossing_back.path.elements)
        for (int i = 1; i < 32; ++i) {
          double x, y, nx, ny;
          e.at(i / 32.0, &x, &y), e.right(i / 32.0, &nx, &ny);
          if (crossing_back.path.distance(x + nx, y + ny) >= 1 - 1e-9)
            left_out = std::max(left_out, ours.distance(x + nx, y + ny));
        }
      EXPECT_LE(left_out, 1e-6);
    }
  // Random line chains whose first or last leg's offset keeps a stretch apart from that run: a mitre's spike, or
  // the line beyond it, whose way back to its own leg crosses the chain (it lies beyond another leg, on that leg's
  // far side). Taken for runs of the chain's own, they were handed back after it with rc 47 where the offset is
  // whole. Where the chain also walls in a room whose edge runs along legs' own offset lines alone, that edge is
  // handed back apart (rc 47) with every option, as the spike still is not.
  const struct {
    const char *what;
    std::vector<double> xy;
    BSboolean right;
    std::int16_t option, loop_mode;
    int rc = 0;
  } apart_rows[] = {
      {"spikes of the last two legs beyond the first", {0, 0, 1.4343256102440374, -1.9640239631004037,
       2.3669091540011302, -1.9569048404298912, 3.2078049101642581, -1.2494288275842538, 1.2405366481487423,
       -0.83255239743935849, 1.8192179733513734, 0.1341221974804544}, BSFALSE, 2, 0},
      {"spike of the first corner beyond the fourth leg", {0, 0, 0.63797401689655775, -1.36025985998414,
       0.85568560988296283, -0.95182094633197178, 0.76026591349208328, -1.7481740565353068, -0.7336155388539467,
       -1.1401286035257461, -2.4947241282020922, -1.9865859380959743, -2.2085046007742024, -2.173210672347567},
       BSTRUE, 2, 2},
      {"spikes of the last legs, loops handed back", {0, 0, -2.4292949284507843, 1.6302160652485842,
       -5.7272779901464119, 2.1801379733856932, -5.2647854665557681, -1.0472326768757476, -4.663588811632712,
       -0.85280257978578389, -2.2321278214844273, -0.13603076180919316, -4.0619281371644309, -2.0460782235667798},
       BSFALSE, 2, 1, 47},
      {"spikes of the last three legs", {0, 0, -1.5947429084879492, -0.72519272569971782, -0.82921651886307579,
       -1.185744554185864, -2.6679532069272529, -4.0194034841005557, -3.055765052251918, -4.0657095919763977,
       -2.2934074762138645, -1.7725032327191843, -1.9210915832252169, -5.7522679016706526}, BSFALSE, 2, 2},
      {"spikes of the first three legs", {0, 0, -0.62539382894972717, -1.7209140470817264, -1.1994983671034829,
       -1.2132111533388654, 1.8467877642645205, -1.8958890419386165, 2.6606865806847799, -0.89479135730196124,
       2.2906348375923793, 0.24326615752902181, 1.2781641760618043, 4.0682708001881061, 0.99394626168288491,
       5.7730054225214413, 0.27250846749460977, 3.2637895234373504, -2.3138415742271534, 2.8812856014119834},
       BSFALSE, 2, 2},
      {"mitred spike of the first corner across the fourth leg", {0, 0, -1.9543465691640165, -2.408208044205943,
       -0.74572197631200998, -2.0310204247439989, -1.1881448792516509, -3.7662822854068096, -2.640575962638616,
       -0.093437574498383746, -1.4165469209524639, 0.47529941228538486, -1.5961129059106434, 2.4514868577954054,
       -0.594655015138841, 3.9199020938035742}, BSTRUE, 0, 2},
  };
  // Whether (x, y) lies on the far side of every leg nearest to it whose nearest point is inside the leg.
  const auto beyond = [](const Chain &c, BSboolean right, double x, double y) {
    double near = INFINITY;
    for (const chains::Element &e : c.path.elements) near = std::min(near, e.distance(x, y));
    int own_side = 0, far_side = 0;
    for (const chains::Element &e : c.path.elements) {
      const double dx = e.x1 - e.x0, dy = e.y1 - e.y0;
      const double t = ((x - e.x0) * dx + (y - e.y0) * dy) / (dx * dx + dy * dy);
      if (t <= 1e-9 || t >= 1 - 1e-9 || e.distance(x, y) > near + 1e-6) continue;
      const bool left = dx * (y - e.y0) - dy * (x - e.x0) > 0;
      ++(left == (right == BSTRUE) ? far_side : own_side);
    }
    return far_side > 0 && own_side == 0;
  };
  for (const auto &r : apart_rows) {
    SCOPED_TRACE(r.what);
    const Chain c = polyline_chain(r.xy);
    const Ours ours(c, r.right, 1, r.option, r.loop_mode);
    EXPECT_EQ(ours.rc, r.rc);
    if (ours.rc != r.rc) continue;
    const GeosChain geos(c);
    EXPECT_EQ(distance_fault(c, ours, 1, r.option, dist_tol, true, &geos), "");
    int far = 0;
    for (const auto &q : ours.samples(64)) far += beyond(c, r.right, q[0], q[1]);
    EXPECT_EQ(far, 0);
  }

  // Closed chains of lines and arcs found by the long sweep below. Two a hundredth of the distance 1 across: where
  // two cuts within the match of each other were joined although their stretches do not cross between them, the
  // gap (3.6e-4 and 4.7e-4) was closed by moving a piece's end pole, and an arc's offset bent, or a line's tilted,
  // into the band beside it (1.7e-5 and 1.1e-5 nearer than the distance); the offset falls apart there, as it does
  // elsewhere on these chains. One whose fourth leg runs back along its third, a spike: its tip was joined straight
  // across the corner, 0.26 nearer than the distance, where mitred and round corners now round it. Each is also
  // judged a hundred times larger (or smaller) and far out. With mitred corners the tip is squared off. One far
  // out (1e7) whose round corner between its fifth and sixth legs hardly turns: the arc there was too flat, for the
  // rounding of its ends, to be made, and the offset failed (rc -5); its chord now joins them.
  const struct {
    const char *what;
    double d;
    std::vector<std::array<double, 5>> legs;  // an arc (cx, cy, r, a0, sweep), or a line (x0, y0, x1, y1, NaN)
    double far = 0;                          // how far from the origin the legs lie
  } gap_rows[] = {
      {"a line tilted into an arc's band",
       0.01,
       {{0.0056787863632159407, -0.0077168890688989744, 0.0095811790224762956, 2.2052061170284931, 1.547591519275336},
        {-0.0021677884877471009, -0.013215093736695011, -0.028009145654291277, -0.0032436227700598577, NAN},
        {-0.030412182073676377, -0.0029581567624543275, 0.0024199328243547165, -0.11823975338338655,
         1.8588855953212908},
        {-0.03082123307510376, -0.00057304625083843045, -0.0084836915667067022, 0.018983501716006625, NAN},
        {-0.061547942194774129, -0.077224424187489163, 0.1098716510359742, 1.0667577461536264, 0.26842867112288588},
        {-0.035899933803448962, 0.029611709058381369, -0.017822038042869331, 0.052444707223241405, NAN},
        {-0.017822038042869331, 0.052444707223241405, -0.021851274867320775, 0.051812468744574, NAN},
        {-0.021851274867320775, 0.051812468744574, -0.011851274867320774, -0.213215093736695, NAN},
        {-0.011851274867320774, -0.213215093736695, -0.01, -0.213215093736695, NAN},
        {-0.01, -0.213215093736695, 0, 0, NAN}}},
      {"an arc's offset bent into its own band",
       0.01,
       {{0.0053427890232958424, 0.0093327819321308882, 0.010753892929546923, 4.1924539973530059, 2.9224837223770033},
        {0.012586413044907088, 0.017281122902024909, 0.021090800497889882, -0.0051794921717700374, NAN},
        {0.021090800497889882, -0.0051794921717700374, 0.043470976427364007, -0.017014791030067648, NAN},
        {0.043470976427364007, -0.017014791030067648, 0.036870329656700812, -0.0034764103196590337, NAN},
        {0.036870329656700812, -0.0034764103196590337, 0.046870329656700814, -0.21701479103006766, NAN},
        {0.046870329656700814, -0.21701479103006766, -0.01, -0.21701479103006766, NAN},
        {-0.01, -0.21701479103006766, 0, 0, NAN}}},
      {"a spike's tip joined across its corner",
       1,
       {{0, 0, 1.4885781037259231, 3.0056987216429558, NAN},
        {2.6369203194898181, 3.2021815410386152, 1.1650301896617097, 3.3110529595320486, -2.670585628474937},
        {3.5710608444748928, 3.898368888240364, 1.0419011448456232, 1.6609079925878194, NAN},
        {1.0419011448456232, 1.6609079925878194, 0.9919939403399517, 2.7988855411265225, NAN},
        {0.9919939403399517, 2.7988855411265225, 1.9919939403399516, -20, NAN},
        {1.9919939403399516, -20, -1, -20, NAN},
        {-1, -20, 0, 0, NAN}}},
      {"a round corner that hardly turns, far out",
       1,
       {{9999998.3648865856, 7000001.2296762224, 2.0458982113509698, -0.64480759111904051, 0.44714825479442061},
        {9999999.7560224142, 6999994.8329416309, 6.0264269025331982, 1.4685800979410333, -0.280750000798974},
        {10000003.353857052, 7000001.1991993291, 1.5537916189405776, 3.6648105648150606, -1.4225236694546965},
        {10000002.387159945, 7000002.4156552879, 10000005.554960763, 7000001.3172760839, NAN},
        {10000005.554960763, 7000001.3172760839, 10000004.994437369, 7000001.214760731, NAN},
        {10000002.497814132, 7000003.918442673, 3.6800847311946581, -0.82519378730895099, -0.2745776829401072},
        {10000003.655240452, 6999999.2667115526, 1.4649981160854222, -5.0698478468338521, 1.9782661549499787},
        {10000002.192074005, 6999999.1934761247, 10000003.192074005, 6999979.1934761247, NAN},
        {10000003.192074005, 6999979.1934761247, 9999999, 6999979.1934761247, NAN},
        {9999999, 6999979.1934761247, 10000000, 7000000, NAN}},
       1e7},
  };
  for (const auto &r : gap_rows) {
    Chain found;
    for (const auto &l : r.legs)
      if (std::isnan(l[4])) found.add_line(l[0], l[1], l[2], l[3]);
      else found.add_arc(l[0], l[1], l[2], l[3], l[4]);
    found.closed = true;
    found.path.index();
    for (const double f : {1.0, r.d < 0.1 ? 100.0 : 0.01})
      for (const double dx : {0.0, 1e5}) {
        if (f != 1 && dx != 0) continue;
        const Chain c = placed(found, f, dx, 0.7 * dx);
        const double d = r.d * f, tol = BStoltab[bstol::dist_tol] + 1e-13 * (r.far * f + dx);
        for (const BSboolean right : {BSTRUE, BSFALSE})
          for (const std::int16_t option : {0, 1, 2})
            for (const std::int16_t loop_mode : {1, 2}) {
              SCOPED_TRACE(testing::Message() << r.what << ", " << f << " times, at " << dx << ", right "
                                              << int(right) << ", option " << option << ", loop mode " << loop_mode);
              const Ours ours(c, right, d, option, loop_mode);
              ASSERT_TRUE(ours.rc == 0 || ours.rc == 47) << ours.rc;
              EXPECT_EQ(distance_fault(c, ours, d, option, tol, true), "");
            }
      }
  }

  // Random chains, to both sides with every corner option, open and closed: lines whose lengths come in quarters of
  // the distance (legs then fall on each other's lines), and lines and arcs with hairpins, some of them far out
  // and tiny. Where the chain is a polyline GEOS's buffer of it, round or mitred, is a second opinion: a round
  // offset lies on the round buffer's outline, within the chords GEOS draws its arcs with.
  std::mt19937 rng(122);
  const int quadrant = 64;
  const double chords = 1 - std::cos(M_PI / 2 / quadrant);
  // Chains that turn freely fold back across themselves: there the far-parts rule judges, GEOS's distance a second
  // opinion on lines near the origin, and many offsets fall apart (rc 47). Past the first kTurningChains of them,
  // arcs also come in a row: kArcRuns chains, times STYLESRV_ORACLE_SCALE where that is set.
  const int arc_runs = kArcRuns * scale;
  int cases = 0, failing = 0, refused = 0, compared = 0, spikes = 0, buffers = 0, folded = 0, folded_refused = 0;
  for (int t = 0; t < 420 + kTurningChains + arc_runs; ++t) {
    const bool runs = t >= 420 + kTurningChains;
    const bool closed = t % 3 == 2, arcs = runs || t % 4 >= 2, folds = t >= 420;
    const double f = t % 7 == 5 ? 1e-2 : 1, dx = t % 7 == 6 ? (t % 2 ? 1e7 : 1e5) : 0;
    const Chain made = t < 120   ? short_legs(rng, 3 + t % 10, t % 2 == 1, 1.0, t % 4 >= 2 ? 0.25 : 0.0, closed)
                       : !folds ? hairpins(rng, 3 + t % 10, arcs, 1.0, closed)
                                : turning(rng, 2 + t % 6, arcs, 1.0, closed, runs);
    const Chain c = placed(made, f, dx, 0.7 * dx);
    const double tol = BStoltab[bstol::dist_tol] + 1e-13 * dx;
    const std::unique_ptr<GeosChain> geos(folds && c.lines_only && f == 1 && dx == 0 ? new GeosChain(c) : nullptr);
    for (const BSboolean right : {BSTRUE, BSFALSE})
      for (const std::int16_t option : {0, 1, 2}) {
        ++(folds ? folded : cases);
        const Ours ours(c, right, f, option, static_cast<std::int16_t>(1 + (t + option) % 2));
        if (ours.rc != 0) {
          // Nothing left of a chain that every leg's neighbours swallow, or a gap where a chain's offset falls
          // apart; never anything else. The pieces on either side of a gap keep the distance all the same.
          if (ours.rc != BSRC_NO_JOIN && ours.rc != 47 && ++failing <= 5)
            ADD_FAILURE() << "chain " << t << " right " << int(right) << " option " << option << ": rc " << ours.rc;
          const std::string fault = ours.rc == 47 ? distance_fault(c, ours, f, option, tol, folds, geos.get()) : "";
          if (!fault.empty() && ++failing <= 5)
            ADD_FAILURE() << "chain " << t << " right " << int(right) << " option " << option << ", rc 47: " << fault;
          ++(folds ? folded_refused : refused);
          continue;
        }
        const std::string fault = distance_fault(c, ours, f, option, tol, folds, geos.get());
        if (folds) {
          if (!fault.empty() && ++failing <= 5)
            ADD_FAILURE() << "folded chain " << t << " right " << int(right) << " option " << option << ": "
                          << fault;
          continue;
        }
        if (!fault.empty() && ++failing <= 5)
          ADD_FAILURE() << "chain " << t << " right " << int(right) << " option " << option << ": " << fault;
        if (!fault.empty() || !c.lines_only || dx != 0 || f != 1) continue;
        if (option == 0 && !c.closed && t < 120) {
          // GEOS's buffer keeps the mitre of a corner between two legs that vanished where it reaches out past the
          // offset of a longer leg; ours, following the legs as the distance grows, has no such corner.
          bool corners_only = false;
          const std::string stray = stray_from_geos(c, ours, right, f, &compared, &corners_only);
          if (!stray.empty() && corners_only && t % 2 == 1)
            ++spikes;
          else if (!stray.empty() && ++failing <= 5)
            ADD_FAILURE() << "chain " << t << " right " << int(right) << ": " << stray;
        }
        if (option == 1) {
          ++buffers;
          const chains::Path outline = chains::geos_buffer_path(c, f, quadrant);
          const double off = ours.to(outline);
          if (!(off <= f * chords + 1e-9) && ++failing <= 5)
            ADD_FAILURE() << "chain " << t << " right " << int(right) << ": " << off << " off GEOS's round buffer";
        }
      }
  }
  EXPECT_EQ(failing, 0) << "of " << cases + folded;
  EXPECT_LE(refused, cases / 100);
  EXPECT_LE(folded_refused, folded / 2);
  EXPECT_LE(spikes, compared / 10);
  EXPECT_GT(compared, 20);
  EXPECT_GT(buffers, 100);
}

// Star-shaped polygons of 3 to 30 corners, offset out and in. Clipper rounds the corners to its grid of 1e-6, and
// its mitres carry that rounding out along the corner's bisector.
TEST(CompositeDriverOracle, ClosedLineChainsAgreeWithClipper) {
  std::mt19937 rng(9111);
  for (int t = 0; t < 10; ++t) {
    const Chain c = chains::random_polygon(rng, 3 + t * 3);
    for (const BSboolean out : {BSTRUE, BSFALSE}) {
      SCOPED_TRACE(testing::Message() << "polygon " << t << " out " << int(out));
      const Ours ours(c, out, 0.1, 0);
      ASSERT_EQ(ours.rc, 0);
      EXPECT_EQ(ours.m, 3 + t * 3);
      const chains::Path clipper = chains::clipper_offset(c, out ? 0.1 : -0.1);
      ASSERT_FALSE(clipper.elements.empty());
      EXPECT_LE(ours.to(clipper), 5e-6);
      EXPECT_LE(ours.from(clipper), 5e-6);
    }
  }
}

// OpenCASCADE's plane curve of one of our pieces.
Handle(Geom2d_BSplineCurve) occt_piece(const VOQbsp_curve *cv) {
  std::vector<double> xyz, w;
  for (int i = 0; i < cv->num_poles; ++i) {
    const double wi = cv->rational ? cv->weights[i] : 1.0;
    for (int c = 0; c < 3; ++c) xyz.push_back(cv->poles[3 * i + c] / wi);
    if (cv->rational) w.push_back(wi);
  }
  return cvpairs::Occt(TestCurve(cv->order, xyz, std::vector<double>(cv->knots, cv->knots + cv->num_poles + cv->order), w));
}

// Points where two of the pieces meet, other than the end one shares with the start of the next (the last's with
// the first's where they close into a ring).
int crossings(const Ours &o) {
  int count = 0;
  for (int i = 0; i < o.m; ++i)
    for (int j = i + 1; j < o.m; ++j) {
      Geom2dAPI_InterCurveCurve x(occt_piece(o.pieces[i]), occt_piece(o.pieces[j]), 1e-7);
      count += x.NbSegments();
      for (int k = 1; k <= x.NbPoints(); ++k) {
        const VOQbsp_curve *next = o.pieces[j], *first = o.pieces[i];
        double s[3], e[3];
        ref_point(*next, next->knots[next->order - 1], s);
        ref_point(*next, next->knots[next->num_poles], e);
        double f[3];
        ref_point(*first, first->knots[first->order - 1], f);
        const bool joint = j == i + 1 && x.Point(k).Distance(gp_Pnt2d(s[0], s[1])) < 1e-7;
        const bool closing = i == 0 && j == o.m - 1 && x.Point(k).Distance(gp_Pnt2d(f[0], f[1])) < 1e-7 &&
                             std::hypot(e[0] - f[0], e[1] - f[1]) < 1e-7;
        count += !(joint || closing);
      }
    }
  return count;
}

// Chains that turn back across themselves, offset inwards: the joined offset (loop mode 0) crosses itself, and
// what remains once the loops are cut out (loop mode 1) does not. Where the chain's end comes back beside its
// start, nothing but the ring keeps the distance, and the ring is the offset: its pieces close on themselves. Where
// what the cuts leave runs across a leg of the chain (apart), the chain is cleared whole: the runs from its start and
// to its end, and the ring in the pocket it walls in, apart.
TEST(CompositeDriverOracle, PiecesLeftAfterTheLoopsDoNotCross) {
  const struct {
    const char *what;
    std::vector<double> xy;
    BSboolean right;
    double d;
    bool ring = false, apart = false;
  } rows[] = {
      {"spiral", {0, 0, 10, 0, 10, 10, 5, 10, 5, -5}, BSTRUE, 1},
      {"almost closed", {0, 0, 10, 0, 10, 3, 0, 3, 0, 0.5}, BSFALSE, 1, true},
      {"two turns", {0, 0, 8, 0, 8, 6, 2, 6, 2, 2, 6, 2, 6, -3}, BSFALSE, 0.8, false, true},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    const Chain c = polyline_chain(r.xy);
    const Ours joined(c, r.right, r.d, 0, 0), cut(c, r.right, r.d, 0, 1);
    ASSERT_EQ(joined.rc, 0);
    ASSERT_EQ(cut.rc, r.apart ? 47 : 0);
    EXPECT_GT(crossings(joined), 0);
    if (r.apart) {
      EXPECT_EQ(distance_fault(c, cut, r.d, 0, BStoltab[bstol::offset_tol]), "");
      EXPECT_EQ(cut.loops, 0);
    } else if (r.ring) {
      ASSERT_GT(cut.m, 0);
      const VOQbsp_curve *a = cut.pieces[0], *b = cut.pieces[cut.m - 1];
      double s[3], e[3];
      ref_point(*a, a->knots[a->order - 1], s);
      ref_point(*b, b->knots[b->num_poles], e);
      EXPECT_LE(std::hypot(e[0] - s[0], e[1] - s[1]), BStoltab[bstol::dist_tol]);
    } else {
      EXPECT_GT(cut.loops, 0);
    }
    // A ring apart closes where its own first piece starts, which is no crossing.
    if (!r.apart) {
      EXPECT_EQ(crossings(cut), 0);
    }
  }
}

// The shortcuts of the clearing, the merge, the cuts at joints and the loop search change no answer: random chains
// that fold over themselves (lines, and lines with arcs; open and closed; at the origin, far out and tiny) and
// digitised waves of short legs, every option and loop mode to both sides, agree with the offsets made with every
// shortcut off within the offset tolerance (the clearing cuts a line's offset in closed form on the one road, by
// probes on the other). STYLESRV_ORACLE_SCALE multiplies the number of chains.
TEST(CompositeDriverOracle, ShortcutsAnswerAsTheGeneralRoadsOnRandomChains) {
  std::mt19937 rng(140);
  std::uniform_real_distribution<double> u(0, 1);
  const int scale = oracle_scale();
  int compared = 0;
  for (int n = 0; n < 24 * scale; ++n) {
    const double d = 0.2 + 0.8 * u(rng);
    const bool closed = n % 3 == 2;
    Chain c;
    if (n % 4 == 3) {
      // A wave sampled every twentieth of the distance, its amplitude and waves drawn.
      const double a = 0.3 + 0.5 * u(rng), w = 1.5 + 2 * u(rng), ph = 6 * u(rng);
      const auto y = [&](double x) {
        return d * (a * std::sin(2 * M_PI * x / (w * d) + ph) + 0.05 * std::sin(7.3 * x / d));
      };
      const int legs = 120 + static_cast<int>(80 * u(rng));
      double low = 0;
      for (int k = 0; k < legs; ++k) {
        c.add_line(0.05 * d * k, y(0.05 * d * k), 0.05 * d * (k + 1), y(0.05 * d * (k + 1)));
        low = std::min(low, y(0.05 * d * (k + 1)));
      }
      if (closed) {
        const double x = 0.05 * d * legs;
        c.add_line(x, y(x), x, low - 3 * d), c.add_line(x, low - 3 * d, 0, low - 3 * d);
        c.add_line(0, low - 3 * d, 0, y(0));
        c.closed = true;
      }
      c.path.index();
    } else {
      c = turning(rng, 4 + static_cast<int>(26 * u(rng)), n % 2 == 1, d, closed);
    }
    const int where = n % 5;
    const double f = where == 3 ? 1e-3 : 1.0, at = where == 4 ? 1e5 : 0.0;
    if (f != 1.0 || at != 0.0) c = placed(c, f, at, at);
    const Chain &chain = c;
    for (const BSboolean side : {BSFALSE, BSTRUE})
      for (const std::int16_t option : {0, 1, 2})
        for (const std::int16_t loop_mode : {1, 2}) {
          SCOPED_TRACE(testing::Message() << "chain " << n << ", side " << int(side) << ", option " << option
                                          << ", loop mode " << loop_mode);
          const Ours fast(chain, side, d * f, option, loop_mode);
          std::unique_ptr<Ours> general;
          {
            const bstest::SlowRoads slow;
            general = std::make_unique<Ours>(chain, side, d * f, option, loop_mode);
          }
          // The clearing's closed-form cuts move them within the offset tolerance: counts and tags to the bit, the
          // pieces within the tolerance of each other both ways.
          ASSERT_TRUE(fast.rc == general->rc && fast.m == general->m && fast.loops == general->loops);
          ASSERT_TRUE(std::equal(fast.tags.begin(), fast.tags.end(), general->tags.begin()) &&
                      std::equal(fast.per_loop.begin(), fast.per_loop.end(), general->per_loop.begin()));
          const double tol = BStoltab[bstol::offset_tol];
          for (const auto &q : fast.samples()) ASSERT_LE(general->distance(q[0], q[1]), tol);
          for (const auto &q : general->samples()) ASSERT_LE(fast.distance(q[0], q[1]), tol);
          ++compared;
        }
  }
  EXPECT_EQ(compared, 24 * scale * 12);
}

// How a leg's offset by d (signed: to the right where positive) runs on past one of its ends: a line's along its
// line, an arc's along its circle or its tangent (always where the offset passes its centre), by the length s from
// the end.
struct Reach {
  bool circle = false;
  double ox = 0, oy = 0, tx = 0, ty = 0;      // the line: from (ox, oy) along (tx, ty)
  double cx = 0, cy = 0, r = 0, a = 0, w = 1;  // the circle: from angle a, turning w (+1 counter-clockwise)
  static Reach of(const chains::Element &e, bool at_end, double d, bool tangent) {
    Reach q;
    double x, y, nx, ny;
    const double t = at_end ? 1 : 0, way = at_end ? 1 : -1;
    e.at(t, &x, &y), e.right(t, &nx, &ny);
    q.ox = x + d * nx, q.oy = y + d * ny, q.tx = -ny * way, q.ty = nx * way;
    const double sgn = e.sweep > 0 ? 1 : -1;
    if (e.arc && !tangent && e.r + sgn * d > 0) {
      q.circle = true, q.cx = e.cx, q.cy = e.cy, q.r = e.r + sgn * d, q.a = e.a0 + t * e.sweep, q.w = sgn * way;
    }
    return q;
  }
  void at(double s, std::vector<double> *xy) const {
    if (circle) {
      xy->push_back(cx + r * std::cos(a + w * s / r)), xy->push_back(cy + r * std::sin(a + w * s / r));
    } else {
      xy->push_back(ox + s * tx), xy->push_back(oy + s * ty);
    }
  }
  // How far along this reach the point (x, y) on it lies.
  double along(double x, double y) const {
    if (!circle) return (x - ox) * tx + (y - oy) * ty;
    const double turn = w * (std::atan2(y - cy, x - cx) - a);
    return r * std::fmod(std::fmod(turn, 2 * M_PI) + 2 * M_PI, 2 * M_PI);
  }
  // The points where this reach's line or circle meets the other's.
  void crossings(const Reach &o, std::vector<std::array<double, 2>> *out) const {
    if (!circle && !o.circle) {
      const double den = tx * o.ty - ty * o.tx;
      if (den == 0) return;
      const double f = ((o.ox - ox) * o.ty - (o.oy - oy) * o.tx) / den;
      out->push_back({ox + f * tx, oy + f * ty});
    } else if (!circle || !o.circle) {
      const Reach &l = circle ? o : *this, &cc = circle ? *this : o;
      const double fx = l.ox - cc.cx, fy = l.oy - cc.cy, b = fx * l.tx + fy * l.ty;
      const double disc = b * b - (fx * fx + fy * fy - cc.r * cc.r);
      if (disc < 0) return;
      for (const double f : {-b - std::sqrt(disc), -b + std::sqrt(disc)}) out->push_back({l.ox + f * l.tx, l.oy + f * l.ty});
    } else {
      const double dx = o.cx - cx, dy = o.cy - cy, dd = std::hypot(dx, dy);
      if (!(dd > 0) || dd > r + o.r || dd < std::fabs(r - o.r)) return;
      const double f = (dd * dd + r * r - o.r * o.r) / (2 * dd), h = std::sqrt(std::max(0.0, r * r - f * f));
      const double mx = cx + f * dx / dd, my = cy + f * dy / dd;
      out->push_back({mx - h * dy / dd, my + h * dx / dd});
      out->push_back({mx + h * dy / dd, my - h * dx / dd});
    }
  }
  // Where this reach and the other first cross, as the lengths along each: false where they do not.
  bool meets(const Reach &o, double *s1, double *s2) const {
    std::vector<std::array<double, 2>> xs;
    crossings(o, &xs);
    double best = INFINITY;
    for (const auto &x : xs) {
      const double u = along(x[0], x[1]), v = o.along(x[0], x[1]);
      if (u >= -1e-12 && v >= -1e-12 && u + v < best) best = u + v, *s1 = std::max(u, 0.0), *s2 = std::max(v, 0.0);
    }
    return best < INFINITY;
  }
};

// Where the true offset of the chain by d to the side (TRUE: right of its direction) keeps clear of the chain and the
// pieces miss it: each leg's exact offset sampled `per` times, the samples that lie at d from their leg and farther
// than d (by a hair) from every leg asked for their distance to the pieces. The farthest miss, and how many samples
// were asked (*asked) and missed by more than tol (*missed).
double clear_missed(const Chain &c, const Ours &ours, BSboolean right, double d, double tol, int per, int *asked,
                    int *missed, std::array<double, 2> *at = nullptr, const Ours *loops = nullptr, int option = 1) {
  const double s = right ? 1 : -1;
  double worst = 0;
  *asked = *missed = 0;
  const auto &legs = c.path.elements;
  // Mitred and straight corners that turn away from the offset side reach out past the distance: the two offsets
  // run on past the corner (a line's along its line, an arc's along its circle) to where they cross, and a leg's
  // offset inside what they enclose with the corner is inside the offset (a straight join lies within it too).
  std::vector<std::vector<double>> mitres;
  const int nl = static_cast<int>(legs.size());
  for (int k = 0; option != 1 && k < (c.closed ? nl : nl - 1); ++k) {
    const chains::Element &a = legs[k], &b = legs[(k + 1) % nl];
    double px, py, n1x, n1y, n2x, n2y;
    a.at(1, &px, &py), a.right(1, &n1x, &n1y), b.right(0, &n2x, &n2y);
    // The ways at the corner, square to the right normals.
    const double t1x = -n1y, t1y = n1x, t2x = -n2y, t2y = n2x, cross = t1x * t2y - t1y * t2x;
    if (!(s * cross > 0)) continue;
    // Extended along their circles, or (a sharp join) along their end tangents.
    for (const bool tangents : {false, true}) {
      const Reach ra = Reach::of(a, true, s * d, tangents), rb = Reach::of(b, false, s * d, tangents);
      double s1 = 0, s2 = 0;
      if (!ra.meets(rb, &s1, &s2)) continue;
      std::vector<double> xy{px, py};
      for (int i = 0; i <= 16; ++i) ra.at(s1 * i / 16, &xy);
      for (int i = 16; i >= 0; --i) rb.at(s2 * i / 16, &xy);
      mitres.push_back(xy);
    }
  }
  // An open chain's ends, where such corners square the offset off a distance beyond the end.
  for (int e = 0; option != 1 && !c.closed && e < 2; ++e) {
    const chains::Element &a = e ? legs.back() : legs.front();
    double px, py, nx, ny;
    a.at(e, &px, &py), a.right(e, &nx, &ny);
    const double g = e ? 1 : -1, tx = -ny * g * d, ty = nx * g * d;
    mitres.push_back({px + d * nx, py + d * ny, px + d * nx + tx, py + d * ny + ty, px - d * nx + tx,
                      py - d * ny + ty, px - d * nx, py - d * ny});
  }
  const auto in_mitre = [&](double x, double y) {
    for (const auto &q : mitres) {
      bool inside = false;
      const std::size_t n = q.size() / 2;
      for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = q[2 * i], yi = q[2 * i + 1], xj = q[2 * j], yj = q[2 * j + 1];
        if ((yi > y) != (yj > y) && x < xj + (xi - xj) * (y - yj) / (yi - yj)) inside = !inside;
      }
      if (inside) return true;
    }
    return false;
  };
  for (const chains::Element &e : legs)
    for (int i = 0; i <= per; ++i) {
      double x, y, nx, ny;
      e.at(double(i) / per, &x, &y), e.right(double(i) / per, &nx, &ny);
      x += s * d * nx, y += s * d * ny;
      if (!(std::fabs(e.distance(x, y) - d) <= 1e-9 * d)) continue;
      bool clear = true;
      for (const chains::Element &o : legs) clear = clear && (&o == &e || o.distance(x, y) >= d * (1 + 1e-6));
      if (!clear || in_mitre(x, y)) continue;
      ++*asked;
      double g = ours.m > 0 && (ours.rc == 0 || ours.rc == 47) ? ours.distance(x, y) : INFINITY;
      for (int l = 0; loops && l < static_cast<int>(loops->loop_curves.size()); ++l) {
        if (!loops->loop_curves[l]) continue;
        const double q[3] = {x, y, 0};
        double uu = 0, foot[3], dd = INFINITY;
        int rc2 = 0;
        BSmdstptcv(loops->loop_curves[l], q, &uu, foot, &dd, &rc2);
        if (rc2 == 0) g = std::min(g, dd);
      }
      if (g > tol) {
        ++*missed;
        if (at && !(g <= worst)) *at = {x, y};
      }
      if (!(g <= worst)) worst = g;
    }
  return worst;
}

// What is wrong with the offset of the open chain c by d to the side, with the corner option: an rc but 0, 47 (it
// falls apart) or nothing left; a point nearer than d that no far part explains; or a point of a leg's exact offset
// that keeps the distance from the chain and lies on no piece (nor, with loop mode 2, on a loop that loop mode 1
// hands back).
std::string walled_fault(const Chain &c, BSboolean right, double d, std::int16_t option, std::int16_t loop_mode,
                         double tol, int *asked, int *rc) {
  const Ours ours(c, right, d, option, loop_mode);
  *rc = ours.rc, *asked = 0;
  if (ours.rc == BSRC_NO_JOIN) return "";
  if (ours.rc != 0 && ours.rc != 47) return "rc " + std::to_string(ours.rc);
  const std::string fault = distance_fault(c, ours, d, option, tol, true);
  if (!fault.empty()) return fault;
  const std::unique_ptr<Ours> handed = loop_mode == 1 ? nullptr : std::make_unique<Ours>(c, right, d, option, 1);
  int missed = 0;
  std::array<double, 2> at{0, 0};
  const double miss =
      clear_missed(c, ours, right, d, 1e-6 * d + tol, 64, asked, &missed, &at, handed ? handed.get() : &ours, option);
  if (missed == 0) return "";
  char why[160];
  std::snprintf(why, sizeof why, "%d of %d clear samples missed, up to %.3g at (%.17g, %.17g)", missed, *asked, miss,
                at[0], at[1]);
  return why;
}

// Rooms a chain walls in: an open chain that winds round a room and leaves it by a mouth narrower than twice the
// distance, a spiral whose turns come nearer than that and part again, a U whose arms pinch inwards. The offset
// inside the room is a stretch whose ends other legs' bands cut, which no run from the chain's ends reaches. Its
// legs lines or arcs (chains that cross themselves left out), at home, far out or tiny; every option, both sides,
// loop modes 1 and 2: judged by the plain rule, and every point of a leg's exact offset that keeps the distance
// from the whole chain lies on the answer, but where the option's mitres or square ends reach over it. Chains with
// arcs lost such rooms with every option (rc 0, up to 7 of the distance away). STYLESRV_ORACLE_SCALE multiplies
// the number of chains.
TEST(CompositeDriverOracle, WalledInStretchesAreKept) {
  // Found by the sweep below: a keyhole whose room's walls are lines and arcs, and a U pinched by arcs.
  const struct {
    const char *what;
    std::vector<std::array<double, 5>> legs;  // an arc (cx, cy, r, a0, sweep), or a line (x0, y0, x1, y1, NaN)
  } rows[] = {
      {"a room behind a keyhole",
       {{-2.3924053822028886, -2.3056653513853367, 0, -0.85263433172489655, NAN},
        {0, -0.85263433172489655, 0, -2.3073834651858514, NAN},
        {0, -2.3073834651858514, 3.9757849289706204, -2.3073834651858514, NAN},
        {3.9757849289706204, -2.3073834651858514, 3.9757849289706204, 2.3073834651858514, NAN},
        {1.9878924644853102, -0.17521705871732873, 3.1804122078186383, 0.89561048320029502, 1.3503716871892031},
        {4.5606275180060516, 1.580008898455374, 4.6182677616526728, 2.983434682883956, 0.31631594141167441},
        {-3.396942966788477, -2.0443535862070252, 4.4645000298193782, 0.706130138911507, 0.63771738670478684}}},
      {"the floor of a U pinched by arcs",
       {{7.8120615945298066, 3.1963891283441384, 7.8724616206392444, 3.0176398521030365, 0.24790560297351302},
        {-0.0041431595587753667, 1.2280278084740761, 0.99505313593418498, 1.5666325576645668, -0.79423824679847255},
        {-0.48038120461321543, 3.7392199678259805, 2.1712449109374972, -0.99132341283062742, -0.35638004286940567},
        {2.8348513953297765, 0.81089161230438189, 2.9485466997334098, 2.8629883931892697, 0.55720852080104744},
        {1.2677011480120559, 2.0115947121096434, 2.377725696218671, -2.1331241541868793, 1.1246556547839652},
        {-15.070100796440761, 0.81089161230438189, 17.624167621357206, -0.046026456624641998, 0.09205291324928401},
        {2.5354022960241118, 1.6217832246087638, 1.8268467574030811, 1.9224277717123133, NAN},
        {1.6830219001312643, 3.2466724671633131, 1.3320321328704383, -1.4626114031012842, 0.58619593767190803},
        {-0.60416938547512, 3.1963891283441384, 3.2869828041810951, -0.30062007979018257, 0.60124015958036514}}},
  };
  for (const auto &r : rows) {
    Chain found;
    for (const auto &l : r.legs)
      if (std::isnan(l[4])) found.add_line(l[0], l[1], l[2], l[3]);
      else found.add_arc(l[0], l[1], l[2], l[3], l[4]);
    found.path.index();
    for (const auto &[f, dx] : {std::pair{1.0, 0.0}, {1.0, 1e5}, {1e-2, 0.0}}) {
      const Chain c = placed(found, f, dx, 0.7 * dx);
      for (const BSboolean right : {BSTRUE, BSFALSE})
        for (const std::int16_t option : {0, 1, 2})
          for (const std::int16_t loop_mode : {1, 2}) {
            SCOPED_TRACE(testing::Message() << r.what << ", " << f << " times, at " << dx << ", right " << int(right)
                                            << ", option " << option << ", loop mode " << loop_mode);
            int asked = 0, rc = 0;
            EXPECT_EQ(walled_fault(c, right, f, option, loop_mode, BStoltab[bstol::dist_tol] + 1e-13 * dx, &asked, &rc),
                      "");
            // Inside, the room is handed back apart from the runs of the chain's ends.
            if (right == BSFALSE) {
              EXPECT_EQ(rc, 47);
            }
            EXPECT_GT(asked, 0);
          }
    }
  }

  const int scale = oracle_scale();
  std::mt19937 rng(154);
  std::uniform_real_distribution<double> u(0, 1);
  const auto in = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };
  int cases = 0, failing = 0, apart = 0, crossing = 0;
  for (int t = 0; t < 60 * scale; ++t) {
    const int family = t % 3;
    const bool arcs = t % 2 == 1;
    const auto bulge = [&](double most) { return arcs && u(rng) < 0.6 ? in(-most, most) : 0.0; };
    std::vector<std::array<double, 3>> pts;
    if (family == 0) {
      // A keyhole: a corridor leads to a room through a mouth narrower than twice the distance.
      const double w = in(2.5, 8), h = in(2.5, 8), m = in(0.1, 0.9), cw = in(0.1, 3), cl = in(0.5, 5);
      const double sx = -cl * std::cos(in(-0.6, 0.6)), sy = -cw;
      pts = {{sx, sy, bulge(0.3)}, {0, -m, bulge(0.2)}, {0, -h / 2, bulge(0.4)}, {w, -h / 2, bulge(0.4)},
             {w, h / 2, bulge(0.4)}, {0, h / 2, bulge(0.2)}, {0, m, bulge(0.3)}, {sx, cw, 0}};
    } else if (family == 1) {
      // A spiral whose gap between turns swings about twice the distance.
      const double turns = in(1.3, 2.6), mean = in(1.6, 2.6), swing = in(0.2, 1.0), ph = in(0, 6.3);
      const int legs = 12 + static_cast<int>(24 * u(rng));
      double r = in(1.2, 3);
      for (int k = 0; k <= legs; ++k) {
        const double a = 2 * M_PI * turns * k / legs;
        pts.push_back({r * std::cos(a), r * std::sin(a), k < legs ? bulge(0.15) : 0.0});
        r += (mean + swing * std::sin(3 * a / turns + ph)) * turns / legs;
      }
    } else {
      // A U whose arms pinch inwards above its floor.
      const double w = in(2.5, 6), h = in(4, 9), ph = in(1.5, h - 2), gap = in(0.3, 1.9), b = (w - gap) / 2;
      const double pw = in(0.3, 1.5);
      pts = {{0, h, bulge(0.2)}, {0, ph + pw, bulge(0.3)}, {b, ph, bulge(0.15)}, {0, ph - pw, bulge(0.2)},
             {0, 0, bulge(0.4)}, {w, 0, bulge(0.2)}, {w, ph - pw, bulge(0.15)}, {w - b, ph, bulge(0.3)},
             {w, ph + pw, bulge(0.2)}, {w, h, 0}};
    }
    const Chain made = chains::bulged_chain(pts, false);
    if (chains::crosses_itself(made)) {
      ++crossing;
      continue;
    }
    const double f = t % 5 == 3 ? 1e-2 : 1, dx = t % 5 == 4 ? 1e5 : 0;
    const Chain c = placed(made, f, dx, 0.7 * dx);
    const char *what = family == 0 ? "keyhole" : family == 1 ? "spiral" : "pinched U";
    for (const BSboolean right : {BSTRUE, BSFALSE})
      for (const std::int16_t option : {0, 1, 2})
        for (const std::int16_t loop_mode : {1, 2}) {
          ++cases;
          int asked = 0, rc = 0;
          const std::string fault =
              walled_fault(c, right, f, option, loop_mode, BStoltab[bstol::dist_tol] + 1e-13 * dx, &asked, &rc);
          apart += rc == 47;
          if (!fault.empty() && ++failing <= 10)
            ADD_FAILURE() << what << " " << t << " right " << int(right) << " option " << option << " loop mode "
                          << loop_mode << ": " << fault;
        }
  }
  EXPECT_EQ(failing, 0) << "of " << cases;
  // Most chains keep clear of themselves, and many of them wall a room in.
  EXPECT_LE(crossing, 60 * scale / 2);
  EXPECT_GT(apart, cases / 20);
}

// Digitised curves offset towards their centre of curvature at about the smallest radius, leg by leg and as one
// polyline, with a line on past the last point. Legs the offset shrinks to no more than the tolerance each used to
// leave a gap between their neighbours' pieces, and runs of them a gap past it, as did legs on nearly one line far
// out; nearly straight corners kept options 1 and 2 from the mitred road; the loop search refused pieces so short
// that both their ends touch one point of another. Both answers must hold together and keep the distance.
TEST(CompositeDriverOracle, DigitisedCurvesNearTheirCentreHoldTogether) {
  const struct {
    const char *name;
    int shape, n;  // 0: y = x^2 over [-w, w]; 1: the ellipse (2 cos a, sin a) over a in [-1.2, 1.2]
    double w, scale, shift, d;
    bool turn;  // the line on turns off by (0.4, -0.3) times the scale rather than running on along the last leg
    std::vector<int> options, modes;
  } rows[] = {
      {"tiny parabola", 0, 100, 1, 1e-3, 0, 0.00055, false, {0}, {0, 1, 2}},
      {"far parabola", 0, 501, 1, 1, 1e6, 0.5, false, {0}, {0, 1, 2}},
      {"far wide parabola", 0, 100, 3, 1, 1e5, 0.55, false, {0, 1, 2}, {0}},
      {"ellipse", 1, 5000, 0, 1, 0, 0.5, false, {0, 1, 2}, {0, 1, 2}},
      {"tiny parabola turned off", 0, 2000, 2, 1e-3, 0, 0.0005, true, {1}, {1, 2}},
      {"tiny parabola turned off wider", 0, 2000, 2, 1e-3, 0, 0.0006, true, {1}, {1, 2}},
      {"tiny long parabola turned off", 0, 2000, 3, 1e-3, 0, 0.0006, true, {1}, {1, 2}},
  };
  for (const auto &r : rows) {
    std::vector<double> xy;
    for (int i = 0; i < r.n; ++i) {
      const double t = -1 + 2.0 * i / (r.n - 1), a = 1.2 * t;
      const double x = r.shape ? 2 * std::cos(a) : r.w * t, y = r.shape ? std::sin(a) : x * x;
      xy.insert(xy.end(), {r.shift + r.scale * x, r.shift + r.scale * y});
    }
    Chain legs, one;
    std::vector<double> xyz;
    for (std::size_t k = 0; k < xy.size(); k += 2) {
      if (k > 0) legs.add_line(xy[k - 2], xy[k - 1], xy[k], xy[k + 1]);
      xyz.insert(xyz.end(), {xy[k], xy[k + 1], 0});
    }
    one.curves.push_back(polyline_xyz(xyz));
    one.path = legs.path;
    const std::size_t e = xy.size() - 2;
    const double tx = xy[e] - xy[e - 2], ty = xy[e + 1] - xy[e - 1], tl = std::hypot(tx, ty), f = 0.4 * r.scale;
    const double ex = r.turn ? xy[e] + f : xy[e] + f * tx / tl;
    const double ey = r.turn ? xy[e + 1] - 0.75 * f : xy[e + 1] + f * ty / tl;
    legs.add_line(xy[e], xy[e + 1], ex, ey), one.add_line(xy[e], xy[e + 1], ex, ey);
    legs.path.index(), one.path.index();
    const double tol = BStoltab[bstol::offset_tol] + 1e-13 * r.shift;
    for (const int option : r.options)
      for (const int mode : r.modes)
        for (const Chain *c : {&legs, &one}) {
          SCOPED_TRACE(std::string(r.name) + (c == &legs ? " legs" : " one polyline") + " option " +
                       std::to_string(option) + " mode " + std::to_string(mode));
          const Ours o(*c, BSFALSE, r.d, static_cast<std::int16_t>(option), static_cast<std::int16_t>(mode));
          ASSERT_EQ(o.rc, 0);
          ASSERT_GT(o.m, 0);
          double gap = 0, nearest = INFINITY;
          for (int k = 0; k + 1 < o.m; ++k) {
            double p[3], q[3];
            ref_point(*o.pieces[k], o.pieces[k]->knots[o.pieces[k]->num_poles], p);
            ref_point(*o.pieces[k + 1], o.pieces[k + 1]->knots[o.pieces[k + 1]->order - 1], q);
            gap = std::max(gap, std::hypot(p[0] - q[0], p[1] - q[1]));
          }
          const int per = 8;
          const auto s = o.samples(per);
          for (std::size_t i = 0; i < s.size(); ++i) {
            const int k = static_cast<int>(i) / (per + 1), at = static_cast<int>(i) % (per + 1);
            // Option 2's corner segments cut inside the distance between their ends by design.
            if (chains::connecting_piece(option, o.tags[k]) && at != 0 && at != per) continue;
            nearest = std::min(nearest, c->path.distance(s[i][0], s[i][1]));
          }
          EXPECT_LE(gap, BStoltab[bstol::dist_tol]);
          EXPECT_GE(nearest, r.d - tol);
        }
  }
}

// Lines along the x axis with rectangular notches and bumps narrower than twice the distance, offset by 1 on either
// side, legs apart, and with a quarter circle on from the end also as one polyline and the arc. A notch's walls give
// way, and the offsets of the legs about its mouth run on along one line, along the edges of the corners' fills,
// past one another and past the chain's ends. A stretch along such an edge was lost back to where the edge began
// once a fill took its end (rc 47, pieces apart); stretches along one another were taken for twins, or linked
// across a gap within the match; a mitre's extension went on past the start. Every answer is whole, starts at the
// first leg's offset start and ends at the last's where a piece passes there, hands nothing back twice and keeps
// the distance, at home, 1e6 out and a thousandth of the size. STYLESRV_ORACLE_SCALE multiplies the number of chains.
TEST(CompositeDriverOracle, NotchedChainsHoldTogether) {
  const int scale = oracle_scale();
  std::mt19937 rng(1541);
  std::uniform_real_distribution<double> u(0, 1);
  int cases = 0, failing = 0;
  for (int t = 0; t < 100 * scale; ++t) {
    std::vector<std::array<double, 2>> pts = {{0, 0}};
    for (int k = 1 + static_cast<int>(4 * u(rng)); k > 0; --k) {
      const double gap = 0.02 + u(rng), width = 0.02 + 0.6 * u(rng);
      const double depth = std::copysign(0.02 + 0.98 * u(rng), u(rng) - 0.5);
      const double a = pts.back()[0] + gap;
      pts.insert(pts.end(), {{a, 0}, {a, -depth}, {a + width, -depth}, {a + width, 0}});
    }
    pts.push_back({pts.back()[0] + 0.05 + 1.5 * u(rng), 0});
    for (const int given : {0, 1, 2})  // legs apart; with the arc; one polyline and the arc
      for (const auto &[f, dx] : {std::pair{1.0, 0.0}, {1.0, 1e6}, {1e-3, 0.0}}) {
        Chain c;
        std::vector<double> xyz;
        for (std::size_t k = 0; k < pts.size(); ++k) {
          const double x = dx + f * pts[k][0], y = dx + f * pts[k][1];
          if (k > 0) c.add_line(xyz[xyz.size() - 3], xyz[xyz.size() - 2], x, y);
          xyz.insert(xyz.end(), {x, y, 0});
        }
        if (given == 2) c.curves.clear(), c.curves.push_back(polyline_xyz(xyz));
        if (given > 0) c.add_arc(xyz[xyz.size() - 3], dx - f, f, M_PI / 2, -M_PI / 2);
        c.path.index();
        const double tol = BStoltab[bstol::dist_tol] + 1e-12 * dx;
        for (const BSboolean right : {BSTRUE, BSFALSE})
          for (const std::int16_t option : {0, 1, 2}) {
            ++cases;
            const Ours o(c, right, f, option);
            std::string fault = o.rc != 0 ? "rc " + std::to_string(o.rc) : distance_fault(c, o, f, option, tol);
            // The offset's own ends, where a piece passes there, and nothing handed back twice.
            for (int e = 0; e < 2 && fault.empty(); ++e) {
              const chains::Element &leg = e ? c.path.elements.back() : c.path.elements.front();
              double own[3] = {0, 0, 0}, nx = 0, ny = 0, piece[3];
              leg.at(e, &own[0], &own[1]), leg.right(e, &nx, &ny);
              own[0] += (right ? f : -f) * nx, own[1] += (right ? f : -f) * ny;
              const VOQbsp_curve *cv = o.pieces[e ? o.m - 1 : 0];
              ref_point(*cv, cv->knots[e ? cv->num_poles : cv->order - 1], piece);
              // Passing there as the chain's shape tells it: in a tiny chain, the distance tolerance would take in
              // a corner's join that passes by.
              if (o.distance(own[0], own[1]) <= 1e-6 * f + 1e-12 * dx &&
                  std::hypot(piece[0] - own[0], piece[1] - own[1]) > tol)
                fault = e ? "does not end at its own end" : "does not start at its own start";
            }
            const int per = 16;
            const auto s = o.samples(per);
            for (std::size_t i = 0; i < s.size() && fault.empty(); ++i) {
              const std::size_t k = i / (per + 1), first = k * (per + 1);
              // Not a junction's own piece, a hundred tolerances long or less: its middle lies near its neighbours.
              const double chord = std::hypot(s[first + per][0] - s[first][0], s[first + per][1] - s[first][1]);
              if (i - first == per / 2 && chord > 100 * tol && o.distance(s[i][0], s[i][1], static_cast<int>(k)) <= tol)
                fault = "piece " + std::to_string(k) + " twice";
            }
            if (!fault.empty() && ++failing <= 10)
              ADD_FAILURE() << "chain " << t << " given " << given << " times " << f << " at " << dx << " right "
                            << int(right) << " option " << option << ": " << fault;
          }
      }
  }
  EXPECT_EQ(failing, 0) << "of " << cases;
}

}  // namespace
