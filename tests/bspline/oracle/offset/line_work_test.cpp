// The composite offset of line work as digitisers, surveys and imports hand it over: corners with jitter and spikes,
// repeated and near-repeated vertices, collinear runs with spikes that double back, survey roads, parcels and
// contours far out on their grids, chains of lines, arcs and cubic legs, closed outlines with spikes on their sides.
// Each chain is given leg by leg, as polylines with uniform and chord-length knots and as one polyline cut at random,
// with every corner option, both loop modes and both sides, at the origin, far out and tiny, and judged by the plain
// rule beside GEOS's offset of the same chain; the polylines answer as the legs, far out as at the origin.
// By default each chain is offset leg by leg with both loop modes and on one polyline road and loop mode in turn;
// STYLESRV_ORACLE_SCALE multiplies the number of chains and, above 1, asks every road with every loop mode (a run at
// 20 makes some 48,000 calls). STYLESRV_LINEWORK_LOG names a file that every fault found is appended to, one a line:
// family, class, what the judge saw, and the case (chain, distance, option, loop mode, side, road, place).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/bspline/oracle/offset/line_work.h"
#include "tests/bspline/oracle/oracle_scale.h"

namespace {

using linework::Answer;
using linework::Fault;
using linework::Frame;
using linework::Leg;
using linework::Road;
using linework::Shape;

double offset_tol() { return BStoltab[bstol::offset_tol]; }

// A family's chains, and what the judge found in their offsets: per class of fault its count and its first case.
struct Tally {
  std::string family;
  int calls = 0, faults = 0;
  std::map<std::string, std::pair<int, std::string>> classes;
  std::FILE *log = nullptr;
  explicit Tally(std::string name) : family(std::move(name)) {
    if (const char *path = std::getenv("STYLESRV_LINEWORK_LOG")) log = std::fopen(path, "a");
  }
  ~Tally() {
    if (log) std::fclose(log);
  }
  Tally(const Tally &) = delete;
  Tally &operator=(const Tally &) = delete;
  void add(const Fault &f, const std::string &where) {
    ++faults;
    auto &c = classes[f.kind];
    if (c.first++ == 0) c.second = where + ": " + f.detail;
    if (log) std::fprintf(log, "%s | %s | %s | %s\n", family.c_str(), f.kind.c_str(), f.detail.c_str(), where.c_str());
  }
  std::string summary() const {
    std::string out = family + ": " + std::to_string(faults) + " faults in " + std::to_string(calls) + " calls";
    for (const auto &[kind, c] : classes) out += "\n  " + std::to_string(c.first) + " x " + kind + "\n    first: " + c.second;
    return out;
  }
};

// Whether b moved by (dx, dy) is a in exact arithmetic, number by number (Knuth's two-sum: the rounded sum and its
// error), or with dx = dy = 0 whether a and b are the same numbers.
bool moved_exactly(const Shape &a, const Shape &b, double dx, double dy) {
  const auto exact = [](double x, double shift, double want) {
    const double s = x + shift, bv = s - x, err = (x - (s - bv)) + (shift - bv);
    return s == want && err == 0;
  };
  if (a.legs.size() != b.legs.size()) return false;
  for (std::size_t k = 0; k < a.legs.size(); ++k) {
    const Leg &p = a.legs[k], &q = b.legs[k];
    if (p.kind != q.kind || p.xy.size() != q.xy.size() || p.r != q.r) return false;
    if (!exact(q.cx, dx, p.cx) || !exact(q.cy, dy, p.cy)) return false;
    for (std::size_t i = 0; i + 1 < p.xy.size(); i += 2)
      if (!exact(q.xy[i], dx, p.xy[i]) || !exact(q.xy[i + 1], dy, p.xy[i + 1])) return false;
  }
  return true;
}

// Every corner option and side of the chain s offset by d: at its own place leg by leg and on the polyline roads
// (judged, and the polylines held to the legs), moved by (dx, dy) (held to the answer of the far chain moved back)
// and, where tiny_f is not 0, scaled by it about its start (judged). Every road and loop mode where `full`; else both
// loop modes on the legs, one polyline road and loop mode in turn beside them, and the far and tiny copies on one of
// those.
void sweep(Tally &t, const Shape &s, double d, unsigned seed, double dx, double dy, double tiny_f, bool full) {
  const double reach = s.reach();
  const double tol = offset_tol() + 1e-12 * reach;
  const Road roads[] = {Road::kLegs, Road::kPolyline, Road::kChordKnots, Road::kCut};
  std::vector<std::vector<std::unique_ptr<TestCurve>>> comps;
  for (const Road r : roads) comps.push_back(linework::components(s, r, seed));
  const Shape far = s.placed(1, dx, dy);
  // Moved out, the points round to the far grid, and a mitre on a leg a hair long turns with that rounding: the far
  // answer is held to the answer of the far chain itself moved back, which is exact where it gives the far chain
  // again, so that only what the library does far out is judged. Where it is not, to the chain's own answer.
  const Shape back = far.placed(1, -dx, -dy);
  const bool exact = moved_exactly(far, back, dx, dy);
  const auto start = s.legs[0].start();
  const Shape tiny = s.placed(tiny_f, -tiny_f * start[0], -tiny_f * start[1]);
  std::vector<std::vector<std::unique_ptr<TestCurve>>> far_comps, back_comps, tiny_comps;
  for (const Road r : roads) far_comps.push_back(linework::components(far, r, seed));
  const bool moved_back = exact && !moved_exactly(s, back, 0, 0);
  for (const Road r : roads)
    back_comps.push_back(moved_back ? linework::components(back, r, seed) : std::vector<std::unique_ptr<TestCurve>>{});
  for (const Road r : roads) tiny_comps.push_back(linework::components(tiny, r, seed));
  // At a thousandth of the size, lines and arcs keep their offsets to a thousandth of the tolerance; an
  // approximated cubic's offset keeps the library's absolute tolerance.
  const bool cubics = std::any_of(s.legs.begin(), s.legs.end(), [](const Leg &l) { return l.kind == Leg::kCubic; });
  const double tiny_tol = cubics ? offset_tol() : offset_tol() * tiny_f + BStoltab[bstol::dist_tol];
  int turn = static_cast<int>(seed);
  for (const BSboolean side : {BSTRUE, BSFALSE})
    for (const std::int16_t option : {0, 1, 2}) {
      const Frame frame(s, side, d, option);
      std::unique_ptr<Frame> tiny_frame;
      const std::size_t road_turn = 1 + static_cast<std::size_t>(turn % 3);
      const std::int16_t loop_turn = static_cast<std::int16_t>(1 + (turn / 3) % 2);
      ++turn;
      for (const std::int16_t loop_mode : {1, 2}) {
        const auto where = [&](Road road, const std::string &place) {
          return s.describe() + linework::fmt(", distance %.17g, option %g, loop mode %g, side ", d, option,
                                              loop_mode) +
                 (side ? "TRUE" : "FALSE") + ", " + linework::road_name(road) + ", " + place;
        };
        // Answers that pass the judge are held to each other: a polyline's to its legs', a far one's to its own.
        std::vector<std::unique_ptr<Answer>> answers;
        std::vector<bool> passed;
        for (std::size_t r = 0; r < comps.size(); ++r) {
          const bool asked = full || r == 0 || (r == road_turn && loop_mode == loop_turn);
          answers.push_back(asked ? std::make_unique<Answer>(comps[r], s.closed, side, d, option, loop_mode) : nullptr);
          passed.push_back(false);
          if (!asked) continue;
          ++t.calls;
          const Fault f = linework::judge(frame, *answers.back(), tol);
          passed.back() = f.empty();
          if (!f.empty()) t.add(f, where(roads[r], "at its place"));
          if (r == 0 || !passed[0] || !passed[r]) continue;
          const Fault g = linework::differ(*answers[0], *answers.back(), 0, 0, tol, "polyline beside legs");
          if (!g.empty()) t.add(g, where(roads[r], "at its place"));
        }
        for (std::size_t r = 0; r < comps.size(); ++r) {
          if (!answers[r] || !passed[r] || (!full && r != road_turn)) continue;
          const Answer moved(far_comps[r], s.closed, side, d, option, loop_mode);
          std::unique_ptr<Answer> home;
          if (moved_back) home = std::make_unique<Answer>(back_comps[r], s.closed, side, d, option, loop_mode);
          ++t.calls;
          const Fault g = linework::differ(home ? *home : *answers[r], moved, dx, dy,
                                           tol + 1e-12 * (std::fabs(dx) + std::fabs(dy)), "far beside its place");
          if (!g.empty()) t.add(g, where(roads[r], linework::fmt("moved by (%.17g, %.17g)", dx, dy)));
          if (tiny_f == 0) continue;
          if (!tiny_frame) tiny_frame = std::make_unique<Frame>(tiny, side, d * tiny_f, option);
          const Answer small(tiny_comps[r], s.closed, side, d * tiny_f, option, loop_mode, 1e-5 * tiny_f);
          ++t.calls;
          const Fault h = linework::judge(*tiny_frame, small, tiny_tol);
          if (!h.empty())
            t.add(h, tiny.describe() + linework::fmt(", distance %.17g, option %g, loop mode %g, side ", d * tiny_f,
                                                     option, loop_mode) +
                         (side ? "TRUE" : "FALSE") + ", " + linework::road_name(roads[r]) + ", tiny");
        }
      }
    }
}

double log_uniform(std::mt19937 &rng, double lo, double hi) {
  return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(rng));
}

// A random placement 1e5 to 1e7 out, either way.
std::pair<double, double> far_out(std::mt19937 &rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const double r = log_uniform(rng, 1e5, 1e7), a = 2 * M_PI * u(rng);
  return {std::round(r * std::cos(a)), std::round(r * std::sin(a))};
}

// Runs `make` for the family's count of chains (its default times STYLESRV_ORACLE_SCALE), sweeping each that does
// not cross itself (every road and loop mode when the count is scaled up); every fifth is also judged tiny.
void run_family(const char *name, int count, unsigned seed,
                const std::function<Shape(std::mt19937 &, double *d, bool *far_native)> &make) {
  Tally t(name);
  std::mt19937 rng(seed);
  int chains = 0, crossing = 0;
  const bool full = oracle_scale() > 1;
  for (int n = 0; n < count * oracle_scale(); ++n) {
    double d = 1;
    bool native = false;
    const Shape s = make(rng, &d, &native);
    if (linework::crosses_itself(linework::Drawn(s))) {
      ++crossing;
      continue;
    }
    ++chains;
    const auto [dx, dy] = far_out(rng);
    if (native) {
      // Survey line work lies far out on its grid already: it is judged there, and held to its copy at the origin
      // as the far answer is held to the near one.
      const auto p = s.legs[0].start();
      const double ox = std::round(p[0] / 1000) * 1000, oy = std::round(p[1] / 1000) * 1000;
      sweep(t, s, d, seed + n, -ox, -oy, 0, full);
    } else {
      sweep(t, s, d, seed + n, dx, dy, n % 5 == 4 ? 1e-3 : 0, full);
    }
  }
  EXPECT_GT(chains, crossing) << name;
  EXPECT_EQ(t.faults, 0) << t.summary();
  for (const auto &[kind, c] : t.classes) ADD_FAILURE() << name << ": " << kind << " (" << c.first << ")\n  " << c.second;
  std::printf("%s: %d chains (%d crossing themselves left out), %d calls, %d faults\n", name, chains, crossing, t.calls,
              t.faults);
}

// The points of a chain from (x, y) heading h: each leg len long, the heading turned by turns[k] before leg k.
std::vector<std::array<double, 2>> walk(double x, double y, double h, const std::vector<double> &lens,
                                        const std::vector<double> &turns) {
  std::vector<std::array<double, 2>> p{{x, y}};
  for (std::size_t k = 0; k < lens.size(); ++k) {
    h += turns[k];
    p.push_back({p.back()[0] + lens[k] * std::cos(h), p.back()[1] + lens[k] * std::sin(h)});
  }
  return p;
}

std::vector<double> flat(const std::vector<std::array<double, 2>> &p) {
  std::vector<double> xy;
  for (const auto &q : p) xy.insert(xy.end(), {q[0], q[1]});
  return xy;
}

double turn_of(std::mt19937 &rng, double lo_deg, double hi_deg) {
  std::uniform_real_distribution<double> u(0, 1);
  return (u(rng) < 0.5 ? -1 : 1) * (lo_deg + (hi_deg - lo_deg) * u(rng)) * M_PI / 180;
}

// Corners as a digitiser leaves them: at each, a cluster of points about the corner, a spike off it in any direction
// coming back onto the leg before or after, a cut corner, or an overshoot, 1e-6 to half the distance in size.
Shape jittered_corner(std::mt19937 &rng, double *, bool *) {
  std::uniform_real_distribution<double> u(0, 1);
  const int corners = 1 + static_cast<int>(3 * u(rng));
  std::vector<double> lens, turns{2 * M_PI * u(rng)};
  for (int k = 0; k <= corners; ++k) {
    lens.push_back(3 + 9 * u(rng));
    if (k > 0) turns.push_back(turn_of(rng, 10, 170));
  }
  const auto base = walk(0, 0, 0, lens, turns);
  std::vector<std::array<double, 2>> p{base[0]};
  for (int k = 1; k <= corners; ++k) {
    const auto v = base[k], a0 = base[k - 1], b0 = base[k + 1];
    const double la = std::hypot(v[0] - a0[0], v[1] - a0[1]), lb = std::hypot(b0[0] - v[0], b0[1] - v[1]);
    const double ax = (v[0] - a0[0]) / la, ay = (v[1] - a0[1]) / la, bx = (b0[0] - v[0]) / lb, by = (b0[1] - v[1]) / lb;
    const double s = log_uniform(rng, 1e-6, 0.5), w = 2 * M_PI * u(rng), wx = std::cos(w), wy = std::sin(w);
    switch (static_cast<int>(4 * u(rng))) {
      case 0:  // a cluster of two to four points about the corner
        for (int i = 2 + static_cast<int>(3 * u(rng)); i > 0; --i) {
          const double r = s * u(rng), a = 2 * M_PI * u(rng);
          p.push_back({v[0] + r * std::cos(a), v[1] + r * std::sin(a)});
        }
        break;
      case 1: {  // a spike off the corner, back onto the leg before or after it
        const double c = 5 * u(rng);
        p.push_back(v);
        p.push_back({v[0] + s * wx, v[1] + s * wy});
        if (u(rng) < 0.5) p.push_back({v[0] - c * s * ax, v[1] - c * s * ay});
        else p.push_back({v[0] + c * s * bx, v[1] + c * s * by});
        break;
      }
      case 2:  // the corner cut short, or stepped over
        p.push_back({v[0] - s * ax, v[1] - s * ay});
        if (u(rng) < 0.5) p.push_back({v[0] + s * wx, v[1] + s * wy});
        p.push_back({v[0] + s * u(rng) * bx, v[1] + s * u(rng) * by});
        break;
      default:  // an overshoot past the corner, then the corner
        p.push_back({v[0] + s * ax, v[1] + s * ay});
        p.push_back({v[0] + 0.5 * s * wx, v[1] + 0.5 * s * wy});
        p.push_back(v);
        break;
    }
  }
  p.push_back(base.back());
  return Shape::polyline(flat(p), false);
}

// Repeated vertices: at the ends or inside, a point given two to five times, exactly or 1e-12 to 1e-9 apart.
Shape repeated_vertices(std::mt19937 &rng, double *, bool *) {
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 2 + static_cast<int>(6 * u(rng));
  std::vector<double> lens, turns{2 * M_PI * u(rng)};
  for (int k = 0; k < n; ++k) {
    lens.push_back(1 + 5 * u(rng));
    if (k > 0) turns.push_back(turn_of(rng, 10, 150));
  }
  const auto base = walk(0, 0, 0, lens, turns);
  std::vector<int> times(base.size(), 1);
  for (int runs = 1 + static_cast<int>(2 * u(rng)); runs > 0; --runs) {
    const double where = u(rng);
    const std::size_t i = where < 0.25 ? 0 : where < 0.5 ? base.size() - 1 : 1 + static_cast<std::size_t>(u(rng) * (base.size() - 2));
    times[i] = 2 + static_cast<int>(4 * u(rng));
  }
  const bool exact = u(rng) < 0.4;
  std::vector<std::array<double, 2>> p;
  for (std::size_t i = 0; i < base.size(); ++i)
    for (int k = 0; k < times[i]; ++k) {
      const double r = k == 0 || exact ? 0 : log_uniform(rng, 1e-12, 1e-9), a = 2 * M_PI * u(rng);
      p.push_back({base[i][0] + r * std::cos(a), base[i][1] + r * std::sin(a)});
    }
  return Shape::polyline(flat(p), false);
}

// Straight runs of collinear points (exactly, or within 1e-10) along one to three legs, with spikes that double back
// along the run and spikes off it and back, 1e-6 to three distances long.
Shape doubling_back(std::mt19937 &rng, double *, bool *) {
  std::uniform_real_distribution<double> u(0, 1);
  const int legs = 1 + static_cast<int>(3 * u(rng));
  const double noise = u(rng) < 0.5 ? 0 : 1e-10;
  double x = 0, y = 0, h = 2 * M_PI * u(rng);
  std::vector<std::array<double, 2>> p{{0, 0}};
  for (int l = 0; l < legs; ++l) {
    if (l > 0) h += turn_of(rng, 20, 160);
    const double tx = std::cos(h), ty = std::sin(h);
    for (int k = 3 + static_cast<int>(8 * u(rng)); k > 0; --k) {
      const double step = 0.05 + 3 * u(rng), e = noise * (2 * u(rng) - 1);
      x += step * tx, y += step * ty;
      const double kind = u(rng);
      if (kind < 0.3) {  // on past the point and back along the run
        const double on = log_uniform(rng, 1e-6, 3), back = on * (0.2 + 1.5 * u(rng));
        p.push_back({x + on * tx, y + on * ty});
        x += (on - back) * tx, y += (on - back) * ty;
      } else if (kind < 0.5) {  // off the run and back onto it
        const double len = log_uniform(rng, 1e-6, 3), a = (u(rng) < 0.5 ? 1 : -1) * (10 + 170 * u(rng)) * M_PI / 180;
        p.push_back({x, y});
        p.push_back({x + len * std::cos(h + a), y + len * std::sin(h + a)});
        const double along = len * (u(rng) - 0.5);
        x += along * tx, y += along * ty;
      }
      p.push_back({x - e * ty, y + e * tx});
    }
  }
  x += (1 + 2 * u(rng)) * std::cos(h), y += (1 + 2 * u(rng)) * std::sin(h);
  p.push_back({x, y});
  return Shape::polyline(flat(p), false);
}

// Survey line work on a grid (x 3e5 to 7e5, y 4e6 to 6e6), rounded to the millimetre, offset by 0.5 to 20: road
// centrelines of 10 to 60 points that bend gently and now and then sharply, closed parcels of 4 to 30 corners
// (rectangles with points along their sides, or rough polygons), contours open and closed.
Shape survey(std::mt19937 &rng, double *d, bool *native) {
  std::uniform_real_distribution<double> u(0, 1);
  *native = true;
  *d = std::round(log_uniform(rng, 0.5, 20) * 1000) / 1000;
  const double x0 = 3e5 + 4e5 * u(rng), y0 = 4e6 + 2e6 * u(rng);
  const auto mm = [](double v) { return std::round(v * 1000) / 1000; };
  std::vector<double> xy;
  const double kind = u(rng);
  bool closed = false;
  if (kind < 0.4) {
    double x = x0, y = y0, h = 2 * M_PI * u(rng);
    for (int k = 10 + static_cast<int>(50 * u(rng)); k > 0; --k) {
      xy.insert(xy.end(), {mm(x), mm(y)});
      const double len = 3 + 37 * u(rng);
      h += u(rng) < 0.1 ? turn_of(rng, 20, 90) : 0.1 * (2 * u(rng) - 1);
      x += len * std::cos(h), y += len * std::sin(h);
    }
  } else if (kind < 0.7) {
    closed = true;
    if (u(rng) < 0.5) {
      const double w = 10 + 90 * u(rng), ht = 10 + 90 * u(rng), a = 2 * M_PI * u(rng), c = std::cos(a), s = std::sin(a);
      const double corners[5][2] = {{0, 0}, {w, 0}, {w, ht}, {0, ht}, {0, 0}};
      for (int side = 0; side < 4; ++side) {
        // Points along the side in their order along it, the corner first.
        std::vector<double> f{0};
        for (int k = static_cast<int>(5 * u(rng)); k > 0; --k) f.push_back(0.05 + 0.9 * u(rng));
        std::sort(f.begin(), f.end());
        for (const double g : f) {
          const double px = corners[side][0] + g * (corners[side + 1][0] - corners[side][0]);
          const double py = corners[side][1] + g * (corners[side + 1][1] - corners[side][1]);
          xy.insert(xy.end(), {mm(x0 + c * px - s * py), mm(y0 + s * px + c * py)});
        }
      }
    } else {
      const int n = 4 + static_cast<int>(27 * u(rng));
      const double r = 15 + 80 * u(rng);
      for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * (k + 0.3 * (2 * u(rng) - 1)) / n, rr = r * (0.7 + 0.3 * u(rng));
        xy.insert(xy.end(), {mm(x0 + rr * std::cos(a)), mm(y0 + rr * std::sin(a))});
      }
    }
    if (u(rng) < 0.5) {
      // Clockwise as often as not.
      std::vector<double> back;
      for (std::size_t k = xy.size(); k >= 2; k -= 2) back.insert(back.end(), {xy[k - 2], xy[k - 1]});
      xy = back;
    }
  } else {
    closed = u(rng) < 0.5;
    const double r = 30 + 120 * u(rng), spacing = 2 + 6 * u(rng);
    double a1[3], ph[3];
    for (int k = 0; k < 3; ++k) a1[k] = 0.12 * u(rng) / (k + 1), ph[k] = 6.3 * u(rng);
    const double sweep = closed ? 2 * M_PI : 2 * M_PI * (0.3 + 0.5 * u(rng));
    const int n = std::max(8, static_cast<int>(sweep * r / spacing));
    for (int k = 0; k < n + (closed ? 0 : 1); ++k) {
      const double a = sweep * k / n;
      double rr = r;
      for (int j = 0; j < 3; ++j) rr *= 1 + a1[j] * std::sin((j + 2) * a + ph[j]);
      xy.insert(xy.end(), {mm(x0 + rr * std::cos(a)), mm(y0 + rr * std::sin(a))});
    }
  }
  // Rounding can leave a point twice; the grid keeps it as the survey gave it.
  return Shape::polyline(xy, closed);
}

// The chain run the other way.
Shape reversed(const Shape &s) {
  Shape r;
  r.closed = s.closed;
  for (auto l = s.legs.rbegin(); l != s.legs.rend(); ++l) {
    Leg b = *l;
    if (b.kind == Leg::kArc) {
      b.a0 = l->a0 + l->sweep, b.sweep = -l->sweep, b.rho = 1 / l->rho;
    } else {
      for (std::size_t i = 0; i < b.xy.size(); i += 2)
        b.xy[i] = l->xy[l->xy.size() - 2 - i], b.xy[i + 1] = l->xy[l->xy.size() - 1 - i];
    }
    r.legs.push_back(b);
  }
  return r;
}

// The arc from a to b that bulges by b (the tangent of a quarter of its signed sweep; positive: counter-clockwise).
Leg bulged(std::array<double, 2> a, std::array<double, 2> b, double bulge, double rho) {
  const double sweep = 4 * std::atan(bulge), len = std::hypot(b[0] - a[0], b[1] - a[1]);
  const double h = len / (2 * std::tan(sweep / 2));
  const double cx = 0.5 * (a[0] + b[0]) - h * (b[1] - a[1]) / len, cy = 0.5 * (a[1] + b[1]) + h * (b[0] - a[0]) / len;
  return Leg::arc(cx, cy, len / (2 * std::fabs(std::sin(sweep / 2))), std::atan2(a[1] - cy, a[0] - cx), sweep, rho);
}

double weight_ratio(std::mt19937 &rng) {
  return std::uniform_real_distribution<double>(0, 1)(rng) < 0.5 ? 1.0 : log_uniform(rng, 0.3, 3);
}

// A rough circle or oval of cubic pieces bulging out, each its own leg, as a curve is drawn by hand or traced: its
// points off the true curve by up to 3% of the radius and along it by a fifth of their spacing, 8 to 60 pieces meeting
// tangent (each end's way the chord between its neighbours), or 8 to 30 with each end's way turned on its own by up
// to 20 degrees; offset by 3% to 12% of the smaller radius, and by no more than 0.45 of the shortest piece's chord.
Shape cubic_ring(std::mt19937 &rng, double *d) {
  std::uniform_real_distribution<double> u(0, 1);
  const bool tangent = u(rng) < 0.5;
  const int n = 8 + static_cast<int>((tangent ? 53 : 23) * u(rng));
  const double rx = 4 + 8 * u(rng), ry = rx * (u(rng) < 0.5 ? 1 : 0.5 + 0.5 * u(rng)), turn = 2 * M_PI * u(rng);
  std::vector<std::array<double, 2>> p;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * (k + 0.2 * (2 * u(rng) - 1)) / n, f = 0.97 + 0.06 * u(rng);
    const double x = f * rx * std::cos(a), y = f * ry * std::sin(a);
    p.push_back({x * std::cos(turn) - y * std::sin(turn), x * std::sin(turn) + y * std::cos(turn)});
  }
  std::vector<double> way;  // each point's heading
  for (int k = 0; k < n; ++k) {
    const auto &a = p[(k + n - 1) % n], &b = p[(k + 1) % n];
    way.push_back(std::atan2(b[1] - a[1], b[0] - a[0]));
  }
  Shape s;
  s.closed = true;
  for (int k = 0; k < n; ++k) {
    const auto &a = p[k], &b = p[(k + 1) % n];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]), reach = len * (0.33 + 0.12 * u(rng));
    double h0 = way[k], h1 = way[(k + 1) % n];
    if (!tangent) h0 += 20 * M_PI / 180 * (2 * u(rng) - 1), h1 += 20 * M_PI / 180 * (2 * u(rng) - 1);
    s.legs.push_back(Leg::cubic({a[0], a[1], a[0] + reach * std::cos(h0), a[1] + reach * std::sin(h0),
                                 b[0] - reach * std::cos(h1), b[1] - reach * std::sin(h1), b[0], b[1]}));
  }
  double chord = INFINITY;
  for (const Leg &l : s.legs) chord = std::min(chord, std::hypot(l.xy[6] - l.xy[0], l.xy[7] - l.xy[1]));
  *d = std::min(std::min(rx, ry) * (0.03 + 0.09 * u(rng)), 0.45 * chord);
  return u(rng) < 0.5 ? reversed(s) : s;
}

// Chains of lines, circular arcs (equal and unequal end weights) and cubic legs, joined tangent and not: open walks
// of three to eight legs; closed rectangles whose corners are sharp or rounded by tangent arcs, a side now and then a
// straight cubic; closed polygons whose sides are lines, arcs and cubics bowed to either side.
Shape mixed(std::mt19937 &rng, double *, bool *) {
  std::uniform_real_distribution<double> u(0, 1);
  const double kind = u(rng);
  Shape s;
  if (kind < 0.5) {
    double x = 0, y = 0, h = 2 * M_PI * u(rng);
    for (int k = 0, n = 3 + static_cast<int>(6 * u(rng)); k < n; ++k) {
      if (k > 0 && u(rng) < 0.5) h += turn_of(rng, 15, 150);
      const double pick = u(rng);
      if (pick < 0.4) {
        const double len = 2 + 6 * u(rng);
        s.legs.push_back(Leg::line(x, y, x + len * std::cos(h), y + len * std::sin(h)));
      } else if (pick < 0.7) {
        const double r = 1.5 + 6.5 * u(rng), sweep = turn_of(rng, 20, 150), g = sweep > 0 ? 1 : -1;
        s.legs.push_back(Leg::arc(x - g * r * std::sin(h), y + g * r * std::cos(h), r, h - g * M_PI / 2, sweep,
                                  weight_ratio(rng)));
        h += sweep;
      } else {
        std::vector<double> p{x, y};
        double hp = h;
        for (int i = 1, m = 4 + static_cast<int>(3 * u(rng)); i < m; ++i) {
          if (i > 1) hp += turn_of(rng, 0, 35);
          const double len = 0.7 + 1.3 * u(rng);
          p.insert(p.end(), {p[p.size() - 2] + len * std::cos(hp), p.back() + len * std::sin(hp)});
        }
        s.legs.push_back(Leg::cubic(p));
        h = hp;
      }
      const auto e = s.legs.back().end();
      x = e[0], y = e[1];
    }
    return s;
  }
  s.closed = true;
  if (kind < 0.75) {
    const double w = 4 + 10 * u(rng), ht = 4 + 10 * u(rng);
    const double c[4][2] = {{0, 0}, {w, 0}, {w, ht}, {0, ht}};
    double r[4];
    for (double &q : r) q = u(rng) < 0.3 ? 0 : (0.3 + 1.7 * u(rng));
    for (int k = 0; k < 4; ++k) {
      const int j = (k + 1) % 4;
      const double dx = (c[j][0] - c[k][0]) / (k % 2 ? ht : w), dy = (c[j][1] - c[k][1]) / (k % 2 ? ht : w);
      const std::array<double, 2> a{c[k][0] + r[k] * dx, c[k][1] + r[k] * dy}, b{c[j][0] - r[j] * dx, c[j][1] - r[j] * dy};
      if (u(rng) < 0.25)
        s.legs.push_back(Leg::cubic({a[0], a[1], a[0] + (b[0] - a[0]) / 3, a[1] + (b[1] - a[1]) / 3,
                                     a[0] + 2 * (b[0] - a[0]) / 3, a[1] + 2 * (b[1] - a[1]) / 3, b[0], b[1]}));
      else
        s.legs.push_back(Leg::line(a[0], a[1], b[0], b[1]));
      if (r[j] > 0) {
        // The corner at j rounded, turning a quarter to the left.
        const double h = std::atan2(dy, dx);
        s.legs.push_back(Leg::arc(b[0] - r[j] * std::sin(h), b[1] + r[j] * std::cos(h), r[j], h - M_PI / 2, M_PI / 2,
                                  weight_ratio(rng)));
      }
    }
  } else {
    const int n = 4 + static_cast<int>(4 * u(rng));
    const double rad = 4 + 8 * u(rng);
    std::vector<std::array<double, 2>> p;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * (k + 0.3 * (2 * u(rng) - 1)) / n, rr = rad * (0.75 + 0.25 * u(rng));
      p.push_back({rr * std::cos(a), rr * std::sin(a)});
    }
    for (int k = 0; k < n; ++k) {
      const auto a = p[k], b = p[(k + 1) % n];
      const double pick = u(rng), nx = a[1] - b[1], ny = b[0] - a[0];
      if (pick < 0.35) {
        s.legs.push_back(Leg::line(a[0], a[1], b[0], b[1]));
      } else if (pick < 0.7) {
        s.legs.push_back(bulged(a, b, (u(rng) < 0.5 ? -1 : 1) * (0.05 + 0.35 * u(rng)), weight_ratio(rng)));
      } else {
        const double f1 = 0.3 * (2 * u(rng) - 1), f2 = 0.3 * (2 * u(rng) - 1);
        s.legs.push_back(Leg::cubic({a[0], a[1], a[0] + (b[0] - a[0]) / 3 + f1 * nx, a[1] + (b[1] - a[1]) / 3 + f1 * ny,
                                     a[0] + 2 * (b[0] - a[0]) / 3 + f2 * nx, a[1] + 2 * (b[1] - a[1]) / 3 + f2 * ny,
                                     b[0], b[1]}));
      }
    }
  }
  return u(rng) < 0.5 ? reversed(s) : s;
}

// Closed outlines, rectangles and rough polygons either way round, their sides drawn through points collinear
// exactly or within 1e-10, with one to four spikes on them: out from a side point in any direction off the side,
// 1e-6 to two distances long, and back onto the side.
Shape spiked_outline(std::mt19937 &rng, double *, bool *) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::array<double, 2>> corners;
  if (u(rng) < 0.5) {
    const double w = 5 + 25 * u(rng), h = 5 + 25 * u(rng);
    corners = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  } else {
    const int n = 5 + static_cast<int>(4 * u(rng));
    const double rad = 5 + 10 * u(rng);
    for (int k = 0; k < n; ++k) {
      const double a = 2 * M_PI * (k + 0.25 * (2 * u(rng) - 1)) / n;
      corners.push_back({rad * std::cos(a), rad * std::sin(a)});
    }
  }
  if (u(rng) < 0.5) std::reverse(corners.begin(), corners.end());
  const double noise = u(rng) < 0.5 ? 0 : 1e-10;
  const int n = static_cast<int>(corners.size());
  std::vector<bool> spiked(n);
  for (int k = 1 + static_cast<int>(4 * u(rng)); k > 0; --k) spiked[static_cast<int>(n * u(rng))] = true;
  std::vector<std::array<double, 2>> p;
  for (int k = 0; k < n; ++k) {
    const auto a = corners[k], b = corners[(k + 1) % n];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]), tx = (b[0] - a[0]) / len, ty = (b[1] - a[1]) / len;
    std::vector<double> f;
    for (int i = static_cast<int>(8 * u(rng)); i > 0; --i) f.push_back(0.05 + 0.9 * u(rng));
    const double at = 0.1 + 0.8 * u(rng);
    if (spiked[k]) f.push_back(at);
    std::sort(f.begin(), f.end());
    p.push_back(a);
    for (const double g : f) {
      const double e = noise * (2 * u(rng) - 1);
      const std::array<double, 2> q{a[0] + g * len * tx - e * ty, a[1] + g * len * ty + e * tx};
      p.push_back(q);
      if (!spiked[k] || g != at) continue;
      // Off the side and back onto it, somewhere near where it left.
      const double h = log_uniform(rng, 1e-6, 2), w = (u(rng) < 0.5 ? 1 : -1) * (20 + 140 * u(rng)) * M_PI / 180;
      const double back = h * (u(rng) - 0.5);
      p.push_back({q[0] + h * (tx * std::cos(w) - ty * std::sin(w)), q[1] + h * (ty * std::cos(w) + tx * std::sin(w))});
      p.push_back({q[0] + back * tx, q[1] + back * ty});
    }
  }
  return Shape::polyline(flat(p), true);
}

// The judge on answers made by hand about the corner (0, 0) (10, 0) (10, 10) turning left, offset by 1 to its right
// (the outer side): the round offset passes, and each fault it is to see is seen, by its class.
TEST(LineWorkOracle, JudgeTellsFaultsFromRightAnswers) {
  const Shape corner = Shape::polyline({0, 0, 10, 0, 10, 10}, false);
  const Frame round(corner, BSTRUE, 1, 1), round_left(corner, BSFALSE, 1, 1);
  const auto line = [](double x0, double y0, double x1, double y1) {
    return chains::Chain::line_curve(x0, y0, x1, y1);
  };
  const auto first = line(0, -1, 10, -1), last = line(11, 0, 11, 10), near = line(0, -0.99, 10, -0.99);
  const auto arc = circular_arc(1, -M_PI / 2, M_PI / 2, 1, 10, 0);
  const auto inner1 = line(0, 1, 9, 1), inner2 = line(9, 1, 9, 10), short_last = line(11, 0, 11, 5);
  const auto near_arc = circular_arc(1, -M_PI / 2, M_PI / 2, 1, 10, 0.01);
  // A ring on the asked side well clear of the chain, as the edge of a hole in the band about it is handed back;
  // judged beside the mitred offset, which may reach past the distance as round corners may not.
  const Frame mitred(corner, BSTRUE, 1, 0);
  const auto m1 = line(0, -1, 11, -1), m2 = line(11, -1, 11, 10);
  const auto r1 = line(4, -6, 6, -6), r2 = line(6, -6, 6, -4), r3 = line(6, -4, 4, -4), r4 = line(4, -4, 4, -6);
  // A hairpin whose connecting line reaches the mitre, as the legs' extensions meet within their reach: the last
  // leg's offset passes between GEOS's bevel and that mitre, and is demanded only past the mitre's side.
  const Shape hairpin = Shape::polyline({0, 0, -1, 2, 0, 2, -6, 9}, false);
  const Frame connected(hairpin, BSFALSE, 1, 2);
  const double ra = 1 / std::sqrt(5.0), rc = 1 / std::sqrt(85.0), cx0 = -7 * rc, cy0 = 2 - 6 * rc;
  const double mitre_x = -2 * ra - (3 + ra) / 2, cross_x = cx0 - 6 * (3 - cy0) / 7;
  const auto h1 = line(-2 * ra, -ra, mitre_x, 3), h2 = line(mitre_x, 3, cross_x, 3);
  const auto h3 = line(cross_x, 3, -6 - 7 * rc, 9 - 6 * rc), h3_short = line(cross_x, 3, cross_x - 1.8, 5.1);
  // A spike on the asked side of a run, landing back on the run behind where it left: its far side faces away, and
  // the offset is the run from the start to the spike and the run from it to the end. GEOS's offset curve stops at
  // the spike.
  const Frame spiked(Shape::polyline({4.7150116388387042, -1.4510810314655069, 6.7911216152670963, -2.0900198161989039,
                                      6.4403985771384962, -2.8026491692521134, 6.5743740118437177, -2.0233140771369085,
                                      9.2414942543308829, -2.8441408087020688},
                                     false),
                     BSTRUE, 1, 1);
  const auto to_spike = line(4.42086872, -2.40684248, 5.44368664, -2.72162255);
  const auto from_spike = line(7.31019747, -3.29605558, 8.94735133, -3.79990225);
  // A run that turns back at its tip and goes off to the right: with sharp corners the square end about the tip
  // covers the last leg's offset where it leaves the tip's circle, and the answer runs round it. GEOS makes no such
  // end.
  const Frame squared(Shape::polyline({0, 0, 10, 0, 9.924, 0, 12.3, -1.8}, false), BSFALSE, 1, 0);
  const double ux = 2.376 / std::hypot(2.376, 1.8), uy = -1.8 / std::hypot(2.376, 1.8);
  const double qy = ux + (11 - 9.924 + uy) / ux * uy;
  const auto s1 = line(0, 1, 11, 1), s2 = line(11, 1, 11, qy), s3 = line(11, qy, 12.3 - uy, -1.8 + ux);
  const auto s3_short = line(11, qy, 11 + 0.5 * ux, qy + 0.5 * uy);
  // Sharp corners by value, as the chains came: the offset lines of legs a -> b on the asked side (a point and the
  // way), and where two such lines meet.
  using P2 = std::array<double, 2>;
  const auto offset_line = [](P2 a, P2 b, BSboolean side) {
    const double l = std::hypot(b[0] - a[0], b[1] - a[1]), ux = (b[0] - a[0]) / l, uy = (b[1] - a[1]) / l;
    const double sg = side ? 1 : -1;
    return std::array<P2, 2>{P2{a[0] + sg * uy, a[1] - sg * ux}, P2{ux, uy}};
  };
  const auto meet = [](const std::array<P2, 2> &f, const std::array<P2, 2> &g) {
    const double c = f[1][0] * g[1][1] - f[1][1] * g[1][0];
    const double s = ((g[0][0] - f[0][0]) * g[1][1] - (g[0][1] - f[0][1]) * g[1][0]) / c;
    return P2{f[0][0] + s * f[1][0], f[0][1] + s * f[1][1]};
  };
  const auto seg = [&](P2 a, P2 b) { return line(a[0], a[1], b[0], b[1]); };
  const auto mid = [](P2 a, P2 b) { return P2{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])}; };
  // A spike 0.003 deep at a run's start turning back by 165 degrees: its mitre runs out 7.6 and its fill covers the
  // run's offset beyond the spike, where GEOS, which leaves out legs within a hundredth of the distance, has it.
  // Cut short, the mitre covers nothing.
  const P2 h[5] = {{0.70159454775111152, 1.8336660161543314}, {0.69925895625148971, 1.8356829692886913},
                   {0.70188423018444168, 1.8344231212874558}, {0.86016340170099348, 2.248096714968121},
                   {3.879188492011, 9.6302652923073087}};
  const Frame hair_tip(Shape::polyline({h[0][0], h[0][1], h[1][0], h[1][1], h[2][0], h[2][1], h[3][0], h[3][1],
                                        h[4][0], h[4][1]},
                                       false),
                       BSFALSE, 1, 0);
  const auto hl0 = offset_line(h[0], h[1], BSFALSE), hl1 = offset_line(h[1], h[2], BSFALSE);
  const auto hl3 = offset_line(h[3], h[4], BSFALSE);
  const P2 htip = meet(hl0, hl1), hcross = meet(hl1, hl3), hend{hl3[0][0] + h[4][0] - h[3][0], hl3[0][1] + h[4][1] - h[3][1]};
  const auto t1 = seg(hl0[0], htip), t2 = seg(htip, hcross), t3 = seg(hcross, hend);
  const P2 hcut1 = mid(hl0[0], htip), hcut2 = mid(htip, hcross);
  const auto c1 = seg(hl0[0], hcut1), c2 = seg(hcut1, hcut2), c3 = seg(hcut2, hcross);
  // A run that doubles back twice within the distance, (0, 0) on 1.07, back 0.95 and on 2.53: GEOS's curve starts
  // at the back leg's offset on the run's far side. The offset asked for runs along the near side from the start to
  // the end; stopping in the fold it misses the rest.
  const P2 r[4] = {{0, 0}, {0.49380168423760584, 0.94611708984658771}, {0.052527456316550682, 0.10064186839272084},
                   {1.1709655678367061, 2.2435535778999856}};
  const Frame fold(Shape::polyline({r[0][0], r[0][1], r[1][0], r[1][1], r[2][0], r[2][1], r[3][0], r[3][1]}, false),
                   BSFALSE, 1, 0);
  const auto rl = offset_line(r[0], r[3], BSFALSE);
  const P2 rn{rl[0][0] - r[0][0], rl[0][1] - r[0][1]}, rend{r[3][0] + rn[0], r[3][1] + rn[1]};
  const P2 rmid{0.5 * (r[1][0] + r[2][0]) + rn[0], 0.5 * (r[1][1] + r[2][1]) + rn[1]};
  const auto fold_run = seg(rl[0], rend), fold_short = seg(rl[0], rmid);
  // A run with spikes that turn back along it, the last hanging back off its far side: GEOS's curve runs on past the
  // end, out along a mitre and home along that spike's leg on the far side, a stretch apart from the run to the end
  // (its curve dips within the distance between them). The run itself is asked to its end.
  const P2 k[7] = {{0, 0},
                   {-10.995929692091066, 23.606898824454568},
                   {-10.356388908231343, 22.095013595502174},
                   {-11.4381195830842, 24.652243205012166},
                   {-11.322033490761275, 23.762567546795974},
                   {-11.372049483775388, 24.496052372965281},
                   {-12.122168496728941, 27.213451981620704}};
  std::vector<double> kxy;
  for (const P2 &q : k) kxy.insert(kxy.end(), {q[0], q[1]});
  const Frame apart(Shape::polyline(kxy, false), BSTRUE, 1, 0);
  const auto kl0 = offset_line(k[0], k[1], BSTRUE), kl2 = offset_line(k[2], k[3], BSTRUE);
  const auto kl5 = offset_line(k[5], k[6], BSTRUE);
  const P2 k1 = meet(kl0, kl2), k2 = meet(kl2, kl5), kend{kl5[0][0] + k[6][0] - k[5][0], kl5[0][1] + k[6][1] - k[5][1]};
  const auto a1 = seg(kl0[0], k1), a2 = seg(k1, k2), a3 = seg(k2, kend), a3_short = seg(k2, mid(k2, kend));
  // A spike of 0.1 at a left turn's corner landing back on the leg before, (0, 0) (0, 10) (0.1, 10) (0, 9.5)
  // (-10, 8.5): the pocket it closes holds no ring at the distance, and the outer offset runs round it, along the
  // return leg's far side and about the spike's tip and the corner. A piece below the last leg is on the side not
  // asked for, pocket or none.
  const Frame pocket(Shape::polyline({0, 0, 0, 10, 0.1, 10, 0, 9.5, -10, 8.5}, false), BSTRUE, 1, 1);
  const double lr = std::hypot(0.1, 0.5), cn = std::atan2(-0.1, 0.5);
  const P2 pc{0.1 + 0.5 / lr, 10 - 0.1 / lr}, pd{0.5 / lr, 9.5 - 0.1 / lr};
  const P2 pj{1, pd[1] + (1 - pd[0]) * 0.5 / 0.1}, pe = offset_line({0, 9.5}, {-10, 8.5}, BSTRUE)[0];
  // Where the last leg's offset line leaves the corner's circle about (0, 10).
  const double ex = -10 / std::hypot(10.0, 1.0), ey = -1 / std::hypot(10.0, 1.0);
  const double eb = (pe[0] - 0) * ex + (pe[1] - 10) * ey, ec = std::hypot(pe[0], pe[1] - 10);
  const double es = -eb + std::sqrt(eb * eb - ec * ec + 1);
  const P2 pk{pe[0] + es * ex, pe[1] + es * ey};
  const auto e1 = seg({1, 0}, pj), e2 = seg(pj, pc), e3 = circular_arc(1, cn, M_PI / 2 - cn, 4, 0.1, 10);
  const auto e4 = seg({0.1, 11}, {0, 11});
  const auto e5 = circular_arc(1, M_PI / 2, std::atan2(pk[1] - 10, pk[0]) - M_PI / 2, 4, 0, 10);
  const auto e6 = seg(pk, {pe[0] - 10, pe[1] - 1});
  const auto below = offset_line({0, 9.5}, {-10, 8.5}, BSFALSE);
  const auto under = seg({below[0][0] + 5 * below[1][0], below[0][1] + 5 * below[1][1]},
                         {below[0][0] + 6 * below[1][0], below[0][1] + 6 * below[1][1]});
  // With straight corners a connecting line cuts its corner; one that runs on round the corner in more than one leg
  // stands for the corner's arc, and keeps the distance as the arc does: legs of 5 degrees pass 0.00095 inside it,
  // legs of 6 degrees 0.00137, more than the tolerance.
  const Frame straight(corner, BSTRUE, 1, 2);
  const auto round_in = [](int legs) {
    std::vector<double> poles, knots{0};
    for (int i = 0; i <= legs; ++i) {
      const double a = -M_PI / 2 + M_PI / 2 * i / legs;
      poles.insert(poles.end(), {10 + std::cos(a), std::sin(a), 0});
      knots.push_back(i);
    }
    knots.push_back(legs);
    return std::make_unique<TestCurve>(2, poles, knots);
  };
  const auto chord = line(10, -1, 11, 0), fine_round = round_in(18), coarse_round = round_in(15);
  // A tiny corner (distance 0.001) whose tip carries hairs shorter than the distance tolerance, turning this way and
  // that: the library leaves them out, and its connecting line across the tip joins the offsets of the legs about
  // them, 1.2e-5 inside GEOS's bevel over the hairs' offsets but not past the mitre of those legs. Its answer, by
  // value; and the same with the last leg's offset cut short.
  const Frame hairs(Shape::polyline({0, 0, -0.0043974395534231601, -0.00038994869177557068, -0.0044237610282144863,
                                     -0.00055634813512903027, -0.0038848099781597797, -0.00034449059512389269,
                                     -0.010696145201984386, -0.010208001266819703, -0.010695377595100542,
                                     -0.010208981569519436, -0.010695881133504259, -0.01020934952871835,
                                     -0.010696444059551656, -0.010209608312596907, -0.017826639884872732,
                                     -0.01387384172629099},
                                    false),
                    BSFALSE, 0.001, 2);
  const P2 hp[7] = {{8.8329695508463648e-05, -0.0009960912934522529}, {-0.0033287623588051786, -0.0012991063912309211},
                    {-0.0098457926785001735, -0.010736433434133778}, {-0.009872512523139745, -0.01077721838049436},
                    {-0.010238298366791415, -0.011098407552414207}, {-0.010239397089767397, -0.011098971332806705},
                    {-0.017369560656563605, -0.014763267709185762}};
  std::vector<std::unique_ptr<TestCurve>> hair_answer;
  for (int i = 0; i < 6; ++i) hair_answer.push_back(seg(hp[i], hp[i + 1]));
  const auto hair_short = seg(hp[5], mid(hp[5], hp[6]));
  std::vector<const VOQbsp_curve *> hair_pieces, hair_cut;
  for (const auto &c : hair_answer) hair_pieces.push_back(&c->cv);
  hair_cut = hair_pieces, hair_cut.back() = &hair_short->cv;
  const double tiny_tol = offset_tol() * 1e-3 + BStoltab[bstol::dist_tol];
  EXPECT_EQ(linework::judge(hairs, Answer(0, hair_pieces, std::vector<int>(6, 0)), tiny_tol).kind, "")
      << "a connecting line across hairs at a tiny corner";
  EXPECT_EQ(linework::judge(hairs, Answer(0, hair_cut, std::vector<int>(6, 0)), tiny_tol).kind, "misses GEOS's offset")
      << "a connecting line across hairs at a tiny corner, the last leg's offset cut short";
  const double tol = offset_tol();
  const struct {
    const char *what;
    const Frame &frame;
    int rc;
    std::vector<const VOQbsp_curve *> pieces;
    const char *kind;  // empty: no fault
  } rows[] = {
      {"the round offset", round, 0, {&first->cv, &arc->cv, &last->cv}, ""},
      {"the inner offset, asked for", round_left, 0, {&inner1->cv, &inner2->cv}, ""},
      {"the arc left out", round, 0, {&first->cv, &last->cv}, "rc 0 with pieces apart"},
      {"the arc left out, said", round, 47, {&first->cv, &last->cv},
       "falls apart (rc 47) where GEOS's offset holds together"},
      {"rc 47 whole", round, 47, {&first->cv, &arc->cv, &last->cv}, "rc 47 with the pieces end to end"},
      {"the run and a ring apart", mitred, 47, {&m1->cv, &m2->cv, &r1->cv, &r2->cv, &r3->cv, &r4->cv}, ""},
      {"a ring beside a run that falls apart", mitred, 47, {&first->cv, &last->cv, &r1->cv, &r2->cv, &r3->cv, &r4->cv},
       "falls apart (rc 47) where GEOS's offset holds together"},
      {"a ring not closed", mitred, 47, {&m1->cv, &m2->cv, &r1->cv, &r2->cv, &r3->cv},
       "falls apart (rc 47) where GEOS's offset holds together"},
      {"the runs to and from a spike on the asked side", spiked, 47, {&to_spike->cv, &from_spike->cv}, ""},
      {"a ring well clear of the chain with round corners", round, 47,
       {&first->cv, &arc->cv, &last->cv, &r1->cv, &r2->cv, &r3->cv, &r4->cv}, "farther than the distance"},
      {"the first leg's offset too near", round, 0, {&near->cv, &arc->cv, &last->cv}, "nearer than the distance"},
      {"the arc a hundredth too near", round, 47, {&first->cv, &near_arc->cv, &last->cv}, "nearer than the distance"},
      {"the inner offset, not asked for", round, 0, {&inner1->cv, &inner2->cv}, "on the side not asked for"},
      {"the last leg's offset cut short", round, 0, {&first->cv, &arc->cv, &short_last->cv}, "misses GEOS's offset"},
      {"nothing where there is an offset", round, BSRC_NO_JOIN, {}, "nothing kept (rc -12) where GEOS keeps an offset"},
      {"a failure", round, -2, {}, "rc -2"},
      {"a connecting line at the mitre", connected, 0, {&h1->cv, &h2->cv, &h3->cv}, ""},
      {"a turn back's square end over the next leg's offset", squared, 0, {&s1->cv, &s2->cv, &s3->cv}, ""},
      {"a turn back's square end, the next leg's offset cut short past it", squared, 0,
       {&s1->cv, &s2->cv, &s3_short->cv}, "misses GEOS's offset"},
      {"a connecting line at the mitre, the last leg's offset cut short", connected, 0,
       {&h1->cv, &h2->cv, &h3_short->cv}, "misses GEOS's offset"},
      {"a hair spike's mitre over the run's offset", hair_tip, 0, {&t1->cv, &t2->cv, &t3->cv}, ""},
      {"a hair spike's mitre cut short", hair_tip, 0, {&c1->cv, &c2->cv, &c3->cv, &t3->cv}, "misses GEOS's offset"},
      {"a run folded twice, its near side", fold, 0, {&fold_run->cv}, ""},
      {"a run folded twice, stopping in the fold", fold, 0, {&fold_short->cv}, "misses GEOS's offset"},
      {"spikes along a run, the run to the end", apart, 0, {&a1->cv, &a2->cv, &a3->cv}, ""},
      {"spikes along a run, the run cut short", apart, 0, {&a1->cv, &a2->cv, &a3_short->cv}, "misses GEOS's offset"},
      {"round a pocket smaller than the distance", pocket, 0, {&e1->cv, &e2->cv, &e3->cv, &e4->cv, &e5->cv, &e6->cv},
       ""},
      {"round a pocket, a piece below the last leg", pocket, 47,
       {&e1->cv, &e2->cv, &e3->cv, &e4->cv, &e5->cv, &e6->cv, &under->cv}, "on the side not asked for"},
      {"a connecting line cutting the corner", straight, 0, {&first->cv, &chord->cv, &last->cv}, ""},
      {"a connecting line run round the corner", straight, 0, {&first->cv, &fine_round->cv, &last->cv}, ""},
      {"a connecting line run round the corner in legs cutting inside it", straight, 0,
       {&first->cv, &coarse_round->cv, &last->cv}, "nearer than the distance"},
  };
  for (const auto &r : rows) {
    const Answer a(r.rc, r.pieces, std::vector<int>(r.pieces.size(), 0));
    EXPECT_EQ(linework::judge(r.frame, a, tol).kind, r.kind) << r.what;
  }
  // Far out the same answers are judged alike, and two answers apart by more than the tolerance are told apart.
  const Shape far_corner = corner.placed(1, 4.2e6, 5.7e6);
  const Frame far_round(far_corner, BSTRUE, 1, 1);
  const auto ff = line(4.2e6, 5.7e6 - 1, 4.2e6 + 10, 5.7e6 - 1), fl = line(4.2e6 + 11, 5.7e6, 4.2e6 + 11, 5.7e6 + 10);
  const auto fa = circular_arc(1, -M_PI / 2, M_PI / 2, 1, 4.2e6 + 10, 5.7e6);
  const Answer far_answer(0, {&ff->cv, &fa->cv, &fl->cv}, {0, 0, 0}), home(0, {&first->cv, &arc->cv, &last->cv}, {0, 0, 0});
  EXPECT_EQ(linework::judge(far_round, far_answer, tol).kind, "");
  EXPECT_EQ(linework::differ(home, far_answer, 4.2e6, 5.7e6, tol, "far").kind, "");
  const Answer shorter(0, {&first->cv, &arc->cv, &short_last->cv}, {0, 0, 0});
  EXPECT_EQ(linework::differ(home, shorter, 0, 0, tol, "cut").kind, "cut: answers apart");
  // The side of points about a spike that turns back on itself: beside the run where only one leg is near, both
  // ways where the legs lie on each other.
  const linework::Drawn spike(Shape::polyline({0, 0, 7, 0, 5, 0, 12, 0}, false));
  EXPECT_EQ(spike.side(4, -1), 1);
  EXPECT_EQ(spike.side(4, 1), -1);
  EXPECT_EQ(spike.side(6, -1), 0);
  EXPECT_EQ(spike.side(13, 0.5), 0);  // beyond the open end
  // A zig of 2e-6 at a corner turns the nearest legs' sides over; at the distance's scale the point lies left.
  const linework::Drawn zig(
      Shape::polyline({1, 2, -2.3549637519999997, -0.286567423, -2.35496175, -0.286568423, -6, 2}, false));
  EXPECT_EQ(zig.side(-1.8453437110688808, -1.1494053303533274), 1);
  EXPECT_EQ(zig.side_at_scale(-1.8453437110688808, -1.1494053303533274, 0.5), -1);
  // A loop smaller than the distance on a straight run (a spike that lands behind where it left): above it the
  // nearest leg, the loop's own, has the point on its right; at the distance's scale the run has it on its left.
  const linework::Drawn bump(Shape::polyline({-3, 0, 0, 0, 0.2, 0.35, -0.2, 0, 3, 0}, false));
  EXPECT_EQ(bump.side(-0.4, 0.9), 1);
  EXPECT_EQ(bump.side_at_scale(-0.4, 0.9, 0.5), -1);
  // Beyond a sharp corner's tip, along the leg before it, a point lies on the corner's outer side.
  const linework::Drawn sharp(Shape::polyline({0, 0, 10, 0, 0, 1}, false));
  EXPECT_EQ(sharp.side(10.5, 0), 1);
  // A rational arc whose parameter crowds towards its end (end weights 1 and 0.126) is drawn within the fineness
  // asked along its whole length, its last hundredth of parameter (a quarter of its length) too: GEOS's offset of a
  // coarser drawing lies inside the distance there, and the judge would demand it of a right answer.
  const double cx = -5.4678609247660273, cy = -1.6715352557980481, radius = 14.511893904554391, fine = 1e-4;
  Shape crowded;
  crowded.legs.push_back(Leg::arc(cx, cy, radius, -0.086559780919211377, 1.1671127417929859, 0.35510790092867994));
  const linework::Drawn drawn_arc(crowded, fine);
  double worst = 0;
  for (const auto &e : drawn_arc.path.elements)
    worst = std::max(worst, radius - std::hypot(0.5 * (e.x0 + e.x1) - cx, 0.5 * (e.y0 + e.y1) - cy));
  EXPECT_LE(worst, 1.01 * fine);
}

TEST(LineWorkOracle, JitteredCorners) {
  // The corner of (0, 10) with the jitter a digitiser left there, offset to the outer side of the left turn.
  const Shape known = Shape::polyline({0, 0, 0, 10, 0.0001, 10, 0, 9.9995, -10, 8.5}, false);
  int made = 0;
  run_family("jittered corners", 6, 1670, [&](std::mt19937 &rng, double *d, bool *native) {
    return made++ == 0 ? known : jittered_corner(rng, d, native);
  });
}

TEST(LineWorkOracle, RepeatedVertices) { run_family("repeated vertices", 8, 1671, repeated_vertices); }

TEST(LineWorkOracle, CollinearRunsAndSpikesThatDoubleBack) {
  run_family("collinear runs and spikes that double back", 6, 1672, doubling_back);
}

TEST(LineWorkOracle, SurveyLineWork) { run_family("survey line work", 3, 1673, survey); }

// Every sixth chain a rough ring of cubic pieces, drawn apart: the other chains are drawn as before it came.
TEST(LineWorkOracle, LinesArcsAndCubics) {
  int made = 0;
  std::mt19937 rings(1676);
  run_family("lines, arcs and cubics", 6, 1674, [&](std::mt19937 &rng, double *d, bool *native) {
    const Shape s = mixed(rng, d, native);
    return made++ % 6 == 5 ? cubic_ring(rings, d) : s;
  });
}

// Cubic legs given apart that meet tangent where one of them bends tighter than the distance towards the offset
// side: the offset at the joint and the other leg's offset beside it lie a little inside that leg's band, within
// what the approximated offset itself may stray by, and the two offsets meet there. Each chain is swept as the
// family sweeps its chains, far out and tiny too.
TEST(LineWorkOracle, CubicLegsMeetAtSmoothJoints) {
  const struct {
    const char *what;
    std::vector<std::vector<double>> legs;  // Bezier poles, x and y in turn
    double d;
  } rows[] = {
      {"the first leg folds at its end",
       {{-10.09484170465959, -0.21327537232290017, -10.110462781318926, -0.48368625377508356, -9.8706489787531879,
         -0.61358747769551258, -9.7489135255762402, -0.82578719756148},
        {-9.7489135255762402, -0.82578719756148, -9.5743261415762575, -1.1301142691753547, -9.4101904654371236,
         -1.4103083501515441, -9.2305075048003999, -1.7199151415452556}},
       0.76750851758787508},
      {"the second leg folds at its start, back past the joint",
       {{-4.3379352310136872, 10.076548953567638, -3.7861221811008292, 10.20123595282352, -3.2973184429209019,
         10.324096761178675, -2.785757719856071, 10.565654448812403},
        {-2.785757719856071, 10.565654448812403, -2.1396072007540154, 10.87076509984619, -1.7252446486891451,
         11.601038431055786, -1.0121576692604553, 11.646972758953179}},
       1.7861880716138976},
  };
  for (const auto &r : rows) {
    Shape s;
    for (const auto &poles : r.legs) s.legs.push_back(Leg::cubic(poles));
    Tally t(r.what);
    sweep(t, s, r.d, 1, 4.2e5, -1.3e6, 1e-3, false);
    EXPECT_EQ(t.faults, 0) << t.summary();
  }
}

TEST(LineWorkOracle, SpikedOutlines) { run_family("spiked outlines", 5, 1675, spiked_outline); }

}  // namespace

