// The heap a composite offset of a long digitised polyline holds at its peak, ours beside GEOS's offset curve of
// the same line, counted in this program by bench/peak_memory.h (the same way for both) and reported as bytes a
// leg. Each answer is checked before it is measured. The call is timed once as well; the speed rows are those of
// bspline_composite_offset_bench, whose program counts nothing.
#include <array>
#include <cmath>
#include <memory>

#include "bench/bench_checks.h"
#include "bench/offset_checks.h"
#include "bench/peak_memory.h"
#include "tests/bspline/oracle/peer_chains.h"

namespace {

using chains::Chain;

const double kD = 1.0;
const int kQuadrant = 8;

double Wave(double x) { return 0.6 * std::sin(2 * M_PI * x / 3); }

// x = 0.05 i, y = 0.6 sin(2 pi x / 3) for i = 0 ... n: its halves as two order-2 components, as a line string
// reaches the offset, and the path leg by leg for the checks.
std::shared_ptr<const Chain> LineOf(int n) {
  return bench::Once(n, [n] { return offsets::PolylineHalves(n, Wave); });
}

// How far an answer strays, judged within twice the distance of neither end (where the last legs bend tighter
// than the distance and each library keeps what it keeps): its points nearer the line than the distance, and the
// points of the exact offset (each leg's points moved by the distance to the left, where nothing comes nearer)
// farther than that from the answer, drawn by `chords`, less `sagitta`, what its chords may cut off a round join.
double Miss(const Chain &c, const std::vector<std::array<double, 2>> &points, const chains::Path &chords,
            double sagitta) {
  const chains::Element &first = c.path.elements.front(), &last = c.path.elements.back();
  const auto judged = [&](double x, double y) {
    return std::hypot(x - first.x0, y - first.y0) > 2 * kD && std::hypot(x - last.x1, y - last.y1) > 2 * kD;
  };
  double worst = 0;
  for (const auto &p : points)
    if (std::isnan(p[0]) || judged(p[0], p[1])) worst = std::max(worst, kD - c.path.distance(p[0], p[1]));
  for (const chains::Element &e : c.path.elements)
    for (const double t : {0.25, 0.5, 0.75}) {
      double x, y, nx, ny;
      e.at(t, &x, &y);
      e.right(t, &nx, &ny);
      x -= kD * nx, y -= kD * ny;
      if (judged(x, y) && c.path.distance(x, y) >= kD - 1e-12)
        worst = std::max(worst, chords.distance(x, y) - sagitta);
    }
  return std::isnan(worst) ? INFINITY : worst;
}

// Our offset (round corners, option 1; loop mode 2) to the left; its pieces freed.
void OurCall(const Chain &c, int *rc, std::vector<std::array<double, 2>> *samples) {
  const std::vector<const VOQbsp_curve *> comps = c.comps();
  const int n = static_cast<int>(comps.size()), type = BSCMP_ORDINARY;
  const double up[3] = {0, 0, 1};
  std::vector<VOQbsp_curve *> pieces(2 * n + 1), loops(2 * n + 1);
  std::vector<int> tags(2 * n + 1), per_loop(2 * n + 1), loop_tags(2 * n + 1);
  double d = kD;
  int m = 0, nloops = 0;
  BScmpcvoffl(n, comps.data(), BSFALSE, up, &d, BSTRUE, &type, 1, 2, BSFALSE, &m, pieces.data(), tags.data(),
              &nloops, per_loop.data(), loops.data(), loop_tags.data(), rc);
  // Each piece sampled 8 times a span.
  if (samples && *rc == 0)
    for (int k = 0; k < m; ++k) {
      const VOQbsp_curve *cv = pieces[k];
      const int per = 8 * (cv->num_poles - cv->order + 1);
      const double a = cv->knots[cv->order - 1], b = cv->knots[cv->num_poles];
      for (int i = 0; i <= per; ++i) {
        double q[3];
        int erc = 0;
        BScveval_n(cv, a + (b - a) * i / per, 0, q, &erc);
        samples->push_back({erc == 0 ? q[0] : NAN, q[1]});
      }
      if (k + 1 < m) samples->push_back({NAN, NAN});  // no chord from one piece to the next
    }
  int frc = 0;
  for (auto *list : {&pieces, &loops})
    for (VOQbsp_curve *cv : *list)
      if (cv) BSfreevoqcv(cv, &frc);
}

bench::Ready Measured(int n, double error, double slack, long long bytes, std::function<void()> call,
                      const std::string &wrong) {
  bench::Ready r = bench::Checked(error, slack, std::move(call), wrong);
  r.counters["peak_bytes_a_leg"] = static_cast<double>(bytes) / n;
  return r;
}

bench::Ready Ours(int n) {
  const auto c = LineOf(n);
  double err = INFINITY;
  {
    int rc = 0;
    std::vector<std::array<double, 2>> samples;
    OurCall(*c, &rc, &samples);
    if (rc == 0) {
      // Drawn by the chords between every other sample (a million legs' offset at 8 a span would not fit), each
      // allowed what it cuts off: how far the sample between its ends lies from it. The samples' breaks between
      // pieces are NaN pairs: no chord spans them, and no point is judged there.
      std::vector<std::array<double, 2>> points;
      chains::Path chords;
      double sagitta = 0;
      for (std::size_t k = 0; k < samples.size(); ++k) {
        if (std::isnan(samples[k][0]) && std::isnan(samples[k][1])) continue;
        points.push_back(samples[k]);
      }
      std::size_t from = 0;
      for (std::size_t k = 0; k <= samples.size(); ++k) {
        if (k < samples.size() && !(std::isnan(samples[k][0]) && std::isnan(samples[k][1]))) continue;
        for (std::size_t i = from; i + 2 < k; i += 2) {
          chains::Element e;
          e.x0 = samples[i][0], e.y0 = samples[i][1], e.x1 = samples[i + 2][0], e.y1 = samples[i + 2][1];
          sagitta = std::max(sagitta, e.distance(samples[i + 1][0], samples[i + 1][1]));
          chords.elements.push_back(e);
        }
        from = k + 1;
      }
      chords.index();
      err = Miss(*c, points, chords, sagitta);
    }
  }
  int rc = 0;
  const long long bytes = peak::Above([&] { OurCall(*c, &rc, nullptr); });
  if (rc != 0) err = INFINITY;
  return Measured(n, err, BStoltab[bstol::offset_tol], bytes, [c] {
    int rc2 = 0;
    OurCall(*c, &rc2, nullptr);
  }, "our offset comes nearer than the distance or misses the exact offset");
}

// GEOS's offset curve of the same line to the left, round joins of 8 chords a quadrant, its line built beforehand
// as ours is; a join of less than one and a half quanta is one chord, within d (1 - cos(3 pi / 64)) of its arc.
bench::Ready Geos(int n) {
  const auto c = LineOf(n);
  std::vector<double> xy;
  for (int k = 0; k <= n; ++k) xy.insert(xy.end(), {0.05 * k, Wave(0.05 * k)});
  auto geos = std::make_shared<offsets::GeosOffsetter>(xy);
  double err = INFINITY;
  {
    std::vector<std::vector<double>> lines;
    geos->Offset(kD, true, kQuadrant, &lines);
    std::vector<std::array<double, 2>> points;
    chains::Path chords;
    for (const std::vector<double> &line : lines) {
      for (std::size_t k = 0; k + 1 < line.size(); k += 2) points.push_back({line[k], line[k + 1]});
      const chains::Path p = chains::polyline_path(line, false);
      chords.elements.insert(chords.elements.end(), p.elements.begin(), p.elements.end());
    }
    chords.index();
    if (!points.empty()) err = Miss(*c, points, chords, kD * (1 - std::cos(0.75 * M_PI / 2 / kQuadrant)));
  }
  const long long bytes = peak::Above([&] { geos->Offset(kD, true, kQuadrant); });
  return Measured(n, err, BStoltab[bstol::offset_tol], bytes, [geos] { geos->Offset(kD, true, kQuadrant); },
                  "GEOS comes nearer than the distance or misses the exact offset");
}

const bool registered = [] {
  bench::Describe("composite_offset_peak_memory",
                  "The most heap a composite offset holds above what it was given, in bytes a leg of the line: "
                  "x = 0.05 i, y = 0.6 sin(2 pi x / 3), ours as two order-2 components (its halves) offset by 1 to "
                  "the left with round corners (option 1, loop mode 2), beside GEOS's offset curve of the line "
                  "with round joins of 8 chords a quadrant, its line built beforehand. Counted in-process for both "
                  "alike by replacing the C library's allocation functions (a block's usable size and the "
                  "allocator's word; the pieces answered count until they are freed). Checked before it is "
                  "measured, judged away from both ends: no point nearer the line than the distance less the "
                  "offset tolerance, no point of the exact offset farther than that from the answer, less what "
                  "chords cut off a round join (ours drawn by 4 chords a span, each allowed how far the sample between its ends "
                  "lies from it).");
  for (const int n : bench::Sizes({10000, 100000, 1000000})) {
    bench::ContenderAt("composite_offset_peak_memory", "round_corners", "ours_as_two_polylines", n, "legs", Ours,
                       benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(1);
    bench::ContenderAt("composite_offset_peak_memory", "round_corners", "geos_OffsetCurve_round_8_chords_a_quadrant",
                       n, "legs", Geos, benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(1);
  }
  return true;
}();

}  // namespace
