// The composite offset swept over line work as it comes from digitisers and surveys: vertices repeated or
// digitised twice 1e-12 to 1e-9 apart, in runs of two to five, at the ends and inside, under uniform, chord-length
// and centripetal knots; and roads and parcels on survey grids (x 3e5 to 7e5, y 4e6 to 6e6, and out to 1e7),
// rounded to the millimetre, at distances 0.5 to 20. Each chain as legs, as a polyline of two components split at
// its middle and as one split at random, on every corner option, loop mode and side, judged by the plain rule,
// polyline against legs and far against the origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/bspline/offset/line_work.h"

namespace {

using line_work::Given;
using line_work::Knots;

// An open walk of n legs from (0, 0) heading about +x, each leg turning by up to `turn` radians either way.
std::vector<double> walk(std::mt19937 &rng, int n, double len_lo, double len_hi, double turn) {
  std::uniform_real_distribution<double> len(len_lo, len_hi), u(-1, 1);
  std::vector<double> xy{0, 0};
  double h = 0.5 * u(rng);
  for (int k = 0; k < n; ++k) {
    h += turn * u(rng);
    h = std::clamp(h, -1.2, 1.2);
    const double l = len(rng);
    xy.insert(xy.end(), {xy[xy.size() - 2] + l * std::cos(h), xy.back() + l * std::sin(h)});
  }
  return xy;
}

// A closed outline of n corners about the origin at radii r_lo to r_hi (star-shaped: it never crosses itself),
// ending on its first corner.
std::vector<double> outline(std::mt19937 &rng, int n, double r_lo, double r_hi) {
  std::uniform_real_distribution<double> r(r_lo, r_hi), jig(-0.3, 0.3);
  std::vector<double> xy;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * M_PI * (k + jig(rng)) / n, rr = r(rng);
    xy.insert(xy.end(), {rr * std::cos(a), rr * std::sin(a)});
  }
  xy.insert(xy.end(), {xy[0], xy[1]});
  return xy;
}

// The chain with vertex i repeated `copies` times more, each copy on it (apart 0) or `apart` from it in a random
// direction. A closed chain's first and last points are repeated together.
void repeat(std::mt19937 &rng, std::vector<double> *xy, int i, int copies, double apart_by, bool closed) {
  std::uniform_real_distribution<double> a(0, 2 * M_PI);
  const int last = static_cast<int>(xy->size() / 2) - 1;
  const auto insert_at = [&](int at, int of) {
    const double x = (*xy)[2 * of], y = (*xy)[2 * of + 1];
    for (int c = 0; c < copies; ++c) {
      const double t = a(rng);
      xy->insert(xy->begin() + 2 * at, {x + apart_by * std::cos(t), y + apart_by * std::sin(t)});
    }
  };
  if (closed && (i == 0 || i == last)) {
    insert_at(last, last);
    insert_at(1, 0);
    return;
  }
  insert_at(i + 1, i);
}

// The ways a chain of points is given: legs, two components split at the middle, and components cut at random.
enum class Way { legs, halves, random_cuts };

// A closed chain is cut so that at least two components have extent: one left alone is the disabled test's in
// line_work_offset_test.cpp.
Given given(std::mt19937 &rng, const std::vector<double> &xy, Way way, Knots spacing, bool closed) {
  const int last = static_cast<int>(xy.size() / 2) - 1;
  if (way == Way::legs) return line_work::legs(xy);
  if (way == Way::halves) return line_work::halves(xy, spacing);
  const auto extent = [&](int a, int b) {
    for (int i = a + 1; i <= b; ++i)
      if (std::hypot(xy[2 * i] - xy[2 * a], xy[2 * i + 1] - xy[2 * a + 1]) > 1e-6) return true;
    return false;
  };
  std::vector<int> cuts;
  for (int tries = 0; tries < 100; ++tries) {
    cuts = {0, last};
    const int more = std::uniform_int_distribution<int>(1, std::min(3, last - 1))(rng);
    while (static_cast<int>(cuts.size()) < more + 2) {
      const int c = std::uniform_int_distribution<int>(1, last - 1)(rng);
      if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
    }
    std::sort(cuts.begin(), cuts.end());
    int with_extent = 0;
    for (std::size_t k = 1; k < cuts.size(); ++k) with_extent += extent(cuts[k - 1], cuts[k]) ? 1 : 0;
    if (!closed || with_extent >= 2) break;
  }
  return line_work::polylines(xy, cuts, spacing);
}

struct Tally {
  int calls = 0, faults = 0;
  void fault(const std::string &what) {
    if (++faults <= 12) ADD_FAILURE() << what;
  }
};

// Every option, loop mode and side of one chain given every way: the plain rule, and each polyline against the
// legs given apart (round and mitred corners; straight corners differ where a polyline's own corners are
// mitred), and with `far` the chain moved by (fx, fy) against it at the origin.
void judge(std::mt19937 &rng, const std::vector<double> &xy, bool closed, double d, Knots spacing, bool far,
           double fx, double fy, const std::string &name, Tally *t) {
  const double tol = BStoltab[bstol::offset_tol];
  const std::vector<double> out = far ? line_work::moved(xy, fx, fy) : xy;
  for (const Way way : {Way::legs, Way::halves, Way::random_cuts}) {
    std::mt19937 cut_rng(rng());
    const Given g = given(cut_rng, out, way, spacing, closed);
    for (const std::int16_t option : {0, 1, 2})
      for (const std::int16_t loop_mode : {1, 2})
        for (const BSboolean side : {BSFALSE, BSTRUE}) {
          const std::string at = name + " way " + std::to_string(int(way)) + " option " + std::to_string(option) +
                                 " loop mode " + std::to_string(loop_mode) + " side " + std::to_string(int(side));
          const Given g0 = far && way == Way::halves ? line_work::halves(xy, spacing) : Given{};
          const Given legs = way != Way::legs ? line_work::legs(out) : Given{};
          const line_work::Verdict v =
              line_work::verdict(out, g, side, d, option, loop_mode, closed, tol, way != Way::legs ? &legs : nullptr,
                                 far && way == Way::halves ? &g0 : nullptr, -fx, -fy);
          t->calls += v.calls;
          for (const std::string &why : v.faults) t->fault(at + ": " + why);
        }
  }
}

TEST(LineWorkSweep, RepeatedAndNearRepeatedVertices) {
  std::mt19937 rng(1671);
  std::uniform_real_distribution<double> u(0, 1);
  Tally t;
  for (int c = 0; c < 48; ++c) {
    const bool closed = c % 3 == 2;
    const double d = closed ? 0.25 + 0.5 * u(rng) : 0.25 + 0.75 * u(rng);
    std::vector<double> xy = closed ? outline(rng, 6 + c % 5, 3, 6) : walk(rng, 4 + c % 6, 2, 5, 1.0);
    // Runs of two to five at the start, the end or inside, once or twice.
    for (int runs = 1 + c % 2, k = 0; k < runs; ++k) {
      const int last = static_cast<int>(xy.size() / 2) - 1;
      const int where = (c + k) % 3 == 0 ? 0 : (c + k) % 3 == 1 ? last : 1 + static_cast<int>(u(rng) * (last - 1));
      const double apart_by = c % 4 == 0 ? 0.0 : std::pow(10.0, -12 + 3 * u(rng));
      repeat(rng, &xy, where, 1 + c % 4, apart_by, closed);
    }
    const Knots spacing = c % 3 == 0 ? Knots::uniform : c % 3 == 1 ? Knots::chord : Knots::centripetal;
    judge(rng, xy, closed, d, spacing, false, 0, 0, "repeats " + std::to_string(c), &t);
  }
  EXPECT_EQ(t.faults, 0) << "of " << t.calls << " calls";
}

TEST(LineWorkSweep, SurveyRoadsAndParcels) {
  std::mt19937 rng(4234);
  std::uniform_real_distribution<double> u(0, 1);
  Tally t;
  const auto mm = [](double v) { return std::round(v * 1000) / 1000; };
  for (int c = 0; c < 32; ++c) {
    const bool parcel = c % 2 == 1;
    std::vector<double> xy = parcel ? outline(rng, 20 + c % 11, 25, 60) : walk(rng, 8 + c % 12, 5, 60, 0.45);
    const double d = parcel ? 0.5 + 9.5 * u(rng) : 0.5 + 19.5 * u(rng);
    // Survey grids, and every eighth chain 1e7 out.
    const double fx = c % 8 == 7 ? 1e7 : mm(3e5 + 4e5 * u(rng)), fy = c % 8 == 7 ? 1e7 : mm(4e6 + 2e6 * u(rng));
    for (double &v : xy) v = mm(v);
    const Knots spacing = c % 3 == 0 ? Knots::unit : c % 3 == 1 ? Knots::chord : Knots::uniform;
    judge(rng, xy, parcel, d, spacing, true, fx, fy, (parcel ? "parcel " : "road ") + std::to_string(c), &t);
  }
  EXPECT_EQ(t.faults, 0) << "of " << t.calls << " calls";
}

}  // namespace
