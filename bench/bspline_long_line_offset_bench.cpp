// The offset of a long line string given as one curve: the wavy line x = 0.05 i, y = 0.6 sin(2 pi x / 3) of n
// points as one order-2 curve with chord-length knots on [0, 1] (as the geometry layer hands a line string to the
// library), offset by 1 to the side below it with loops removed (loop mode 2), its crests bending tighter than the
// distance on their inner side; beside GEOS's offset curve of the same line and side, mitred and round. Each answer
// is checked before it is timed: traced at two points a leg (four a span with round corners), none nearer the line
// than the distance less the offset tolerance, and none farther than the tolerance from GEOS's offset of the same
// kind; GEOS's by its own points, none nearer the line than the distance less the tolerance away from the line's
// ends. Both lines are built beforehand.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_checks.h"
#include "bench/offset_checks.h"
#include "bspline/legendre.h"
#include "bspline/offset.h"
#include "tests/bspline/oracle/segment_grid.h"

namespace {

const double kTol = BStoltab[bstol::offset_tol];
const double kDist = 1.0;

struct Wavy {
  VOQbsp_curve *cv = nullptr;
  std::vector<double> xy;
  std::unique_ptr<offsets::GeosOffsetter> geos;
  std::unique_ptr<SegmentGrid> grid;
  double side[3] = {0.025, -1.5, 0};  // below the line: GEOS's negative distance
  explicit Wavy(int n) {
    std::vector<double> p(3 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double x = 0.05 * i, y = 0.6 * std::sin(2 * M_PI * x / 3);
      p[3 * i] = x, p[3 * i + 1] = y, p[3 * i + 2] = 0;
      xy.insert(xy.end(), {x, y});
    }
    int rc = 0;
    double dir[3];
    BSallocvoqcv(2, n, BSFALSE, 0, &cv, &rc);
    if (rc == 0) BSlininter(&rc, &n, p.data(), cv, dir);
    geos = std::make_unique<offsets::GeosOffsetter>(xy);
    grid = std::make_unique<SegmentGrid>(xy, 0.5);
  }
  ~Wavy() {
    int rc = 0;
    if (cv) BSfreevoqcv(cv, &rc);
  }
  Wavy(const Wavy &) = delete;
  Wavy &operator=(const Wavy &) = delete;
  // How far the points lie inside the distance less the tolerance (0 when none does); with `ends` false, points
  // within twice the distance of the line's ends across are passed over.
  double Inside(const std::vector<double> &pts, bool ends = true) const {
    double worst = 0;
    const double last = xy[xy.size() - 2];
    for (size_t k = 0; k + 1 < pts.size(); k += 2)
      if (ends || (pts[k] > 2 * kDist && pts[k] < last - 2 * kDist))
        worst = std::max(worst, kDist - kTol - grid->Distance(pts[k], pts[k + 1], 2 * kDist));
    return worst;
  }
};

std::shared_ptr<const Wavy> WavyOf(int n) {
  return bench::Once(n, [n] { return std::make_shared<const Wavy>(n); });
}

// Our offset (loop mode 2) with sharp (corner 0) or round (1) corners; NULL on failure, the loops released.
VOQbsp_curve *Ours(const Wavy &w, int corner) {
  const double zero[3] = {0, 0, 0};
  VOQbsp_curve *out = nullptr, **pieces = nullptr;
  int count = 0, rc = 0;
  BSboolean flag = BSFALSE;
  BScvoffsetd(w.cv, kDist, w.side, BSFALSE, corner, 2, &flag, zero, &out, &count, &pieces, &rc);
  int ignored = 0;
  for (int i = 0; i < count; ++i) BSfreevoqcv(pieces[i], &ignored);
  BSdbgfree(pieces);
  if (rc != 0 && out) BSfreevoqcv(out, &ignored), out = nullptr;
  return out;
}

std::vector<double> GeosLine(const Wavy &w, bool round) {
  std::vector<std::vector<double>> lines;
  w.geos->Offset(-kDist, round, 64, &lines);
  return lines.size() == 1 ? lines[0] : std::vector<double>{};
}

bench::Ready OursAt(int n, int corner) {
  const auto w = WavyOf(n);
  VOQbsp_curve *out = Ours(*w, corner);
  if (!out) return bench::Failed("our offset failed");
  const std::vector<double> ours = Trace(out, corner == 0 ? 2 : 4), peer = GeosLine(*w, corner == 1);
  int rc = 0;
  BSfreevoqcv(out, &rc);
  if (peer.empty()) return bench::Failed("GEOS's offset is not one line");
  const SegmentGrid to_peer(peer, 0.5);
  double off_peer = 0;
  for (size_t k = 0; k + 1 < ours.size(); k += 2)
    off_peer = std::max(off_peer, to_peer.Distance(ours[k], ours[k + 1], 0.5));
  const double error = std::max(w->Inside(ours), std::isinf(off_peer) ? INFINITY : off_peer);
  return bench::Checked(error, kTol, [w, corner] {
    VOQbsp_curve *o = Ours(*w, corner);
    int ignored = 0;
    if (o) BSfreevoqcv(o, &ignored);
  }, "our offset strays from the distance or from GEOS's");
}

bench::Ready GeosAt(int n, bool round) {
  const auto w = WavyOf(n);
  const std::vector<double> peer = GeosLine(*w, round);
  if (peer.empty()) return bench::Failed("GEOS's offset is not one line");
  return bench::Checked(w->Inside(peer, false), kTol, [w, round] { w->geos->Offset(-kDist, round); },
                        "GEOS strays inside the distance");
}

const bool registered = [] {
  bench::Describe("long_line_offset",
                  "The offset of a long line string given as one curve: the wavy line x = 0.05 i, y = 0.6 sin(2 pi "
                  "x / 3) of n points (size: points) as one order-2 curve with chord-length knots on [0, 1], offset "
                  "by 1 below it, loops removed (its crests bend tighter than the distance on their inner side); "
                  "ours with sharp corners beside GEOS's mitred offset curve, with round corners beside GEOS's round "
                  "one (64 chords a quadrant). Checked once, untimed: our offset traced at two points a leg (four a "
                  "span with round corners) lies nowhere nearer the line than the distance less the offset tolerance "
                  "and within the tolerance of GEOS's offset of the same kind; GEOS's points keep the distance less "
                  "the tolerance but within twice the distance of the line's ends (where GEOS keeps a stretch that "
                  "ends inside a crest's bend, nearer the line than the distance, which ours cuts back). Both lines "
                  "are built beforehand.");
  const std::vector<int> sizes = bench::Sizes({1000, 10000, 100000, 1000000});
  bench::Contender("long_line_offset", "wavy_polyline_mitred", "ours", sizes, "points",
                   [](int n) { return OursAt(n, 0); });
  bench::Contender("long_line_offset", "wavy_polyline_mitred", "geos_OffsetCurve_mitre", sizes, "points",
                   [](int n) { return GeosAt(n, false); });
  bench::Contender("long_line_offset", "wavy_polyline_round", "ours", sizes, "points",
                   [](int n) { return OursAt(n, 1); });
  bench::Contender("long_line_offset", "wavy_polyline_round", "geos_OffsetCurve_round", sizes, "points",
                   [](int n) { return GeosAt(n, true); });
  return true;
}();

}  // namespace
