// The offset of one curve with its loops split off, beside OpenCASCADE's exact offset: random planar cubics
// turning both ways, a rational arc and a closed curve with a dent, offset to both sides of a side point; and
// zig-zag polylines with sharp corners beside GEOS's mitred offset curve; a long wavy line string given as one
// polyline, with both corner modes, beside GEOS's offset curve on the same side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bspline/legendre.h"

#include "bspline/intersect.h"
#include "bspline/offset.h"
#include "tests/bspline/oracle/offset/offset_checks.h"
#include "tests/bspline/oracle/peer_geos.h"
#include "tests/bspline/oracle/segment_grid.h"

namespace {

TEST(SingleOffsetOracle, CubicsArcsAndClosedCurvesAgreeWithOpenCascade) {
  std::mt19937 rng(9101);
  std::uniform_real_distribution<double> turn(-0.6, 0.6);
  std::vector<std::unique_ptr<TestCurve>> bases;
  for (int t = 0; t < 8; ++t) {
    const int n = 5 + t % 4;
    std::vector<double> p, knots(4, 0.0);
    double angle = 0, x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
      p.insert(p.end(), {x, y, 0.0});
      angle += turn(rng);
      x += 2 * std::cos(angle), y += 2 * std::sin(angle);
    }
    for (int i = 1; i <= n - 4; ++i) knots.push_back(i);
    knots.insert(knots.end(), 4, n - 3);
    bases.push_back(std::make_unique<TestCurve>(4, p, knots));
  }
  const double h = std::sqrt(0.5);
  bases.push_back(std::make_unique<TestCurve>(3, std::vector<double>{5, 0, 0, 5, 5, 0, 0, 5, 0},
                                              std::vector<double>{0, 0, 0, 1, 1, 1}, std::vector<double>{1, h, 1}));
  {
    std::vector<double> p, knots;
    for (int i = 0; i < 11; ++i) {
      const double a = 2 * M_PI * (i % 8) / 8;
      p.insert(p.end(), {6 * std::cos(a), 3 * std::sin(a) + 0.8 * std::cos(3 * a), 0.0});
    }
    for (int i = 0; i < 15; ++i) knots.push_back(i);
    bases.push_back(std::make_unique<TestCurve>(4, p, knots));
  }
  const double tol = 2e-3;
  for (size_t t = 0; t < bases.size(); ++t) {
    TestCurve &c = *bases[t];
    c.cv.planar = 1;
    for (double sign : {1.0, -1.0})
      offsets_oracle::CheckSingleOffset(c, 0.4 + 0.3 * (t % 3), sign, 1, tol,
                                        std::to_string(t) + " side " + std::to_string(sign));
  }
}

// Legs long beside d and turns of at most about 110 degrees, so that no loop forms; the side point just off the
// first leg, left or right, and a negative distance turning it round.
TEST(SingleOffsetOracle, ZigZagsWithSharpCornersAgreeWithGeosMitre) {
  std::mt19937 rng(9102);
  std::uniform_real_distribution<double> step(2.5, 4), amp(0.5, 1.5);
  for (int trial = 0; trial < 6; ++trial) {
    const int n = 3 + trial * 5;
    std::vector<double> p, k = {0};
    for (int i = 0; i < n; ++i) {
      p.insert(p.end(), {i ? p[3 * i - 3] + step(rng) : 0, (i % 2 ? 1 : -1) * amp(rng), 0.0});
      k.push_back(i);
    }
    k.push_back(n - 1);
    TestCurve c(2, p, k);
    c.cv.planar = 1;
    const double dx = p[3] - p[0], dy = p[4] - p[1], len = std::hypot(dx, dy);
    for (double left : {1.0, -1.0})
      for (double d : {0.4, -0.4}) {
        const double side[3] = {p[0] + dx / 2 - left * 0.1 * dy / len, p[1] + dy / 2 + left * 0.1 * dx / len, 0};
        const double zero[3] = {0, 0, 0};
        VOQbsp_curve *out = nullptr, **pieces = nullptr;
        int count = 0, rc = 0;
        BSboolean flag = 0;
        BScvoffsetd(&c.cv, d, side, BSFALSE, 0, 0, &flag, zero, &out, &count, &pieces, &rc);
        ASSERT_EQ(rc, 0) << trial;
        const std::vector<double> peer = geos_offset(c, left * d, false);
        ASSERT_EQ(out->num_poles * 2, static_cast<int>(peer.size())) << trial;
        for (int i = 0; i < out->num_poles; ++i)
          for (int j = 0; j < 2; ++j) EXPECT_NEAR(out->poles[3 * i + j], peer[2 * i + j], 1e-9) << trial << " " << d;
        BSfreevoqcv(out, &rc);
      }
  }
}

// The wavy line x = 0.05 i, y = 0.6 sin(2 pi x / 3) of n points as one order-2 curve with chord-length knots on
// [0, 1], as a line string comes to the offset; its crests bend tighter than the distance 1 on their inner side.
// Offset by 1 to either side with either corner mode (loop mode 2), it is answered, keeps the distance, and lies on
// GEOS's offset curve of the same side (mitred or round) within the tolerance, GEOS's on ours likewise: the
// polyline's legs crowded into a few millionths of the parameter once lost the offset its range where an offset
// was reached by a connecting line, and the round corners' test of true offsets read the long curve's speed as a
// bend. 16,000 points are offset to one side with each corner mode; SINGLE_OFFSET_LONG_LINE=1 runs 100,000 and
// 1,000,000 points, every mode and side (some minutes in Release).
TEST(SingleOffsetOracle, LongWavyPolylineKeepsTheDistanceBesideGeos) {
  const double tol = BStoltab[bstol::offset_tol], d = 1.0;
  std::vector<int> sizes{1000, 16000};
  if (const char *on = std::getenv("SINGLE_OFFSET_LONG_LINE"); on && *on == '1') sizes = {100000, 1000000};
  for (const int n : sizes) {
    std::vector<double> p(3 * static_cast<size_t>(n)), base(2 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double x = 0.05 * i, y = 0.6 * std::sin(2 * M_PI * x / 3);
      p[3 * i] = base[2 * i] = x, p[3 * i + 1] = base[2 * i + 1] = y, p[3 * i + 2] = 0;
    }
    VOQbsp_curve *line = nullptr;
    int rc = 0;
    BSallocvoqcv(2, n, BSFALSE, 0, &line, &rc);
    ASSERT_EQ(rc, 0);
    double dir[3];
    BSlininter(&rc, &n, p.data(), line, dir);
    ASSERT_EQ(rc, 0);
    TestCurve c(2, p, std::vector<double>(line->knots, line->knots + n + 2));
    c.cv.planar = line->planar;
    BSfreevoqcv(line, &rc);
    const SegmentGrid to_base(base, 0.5);
    for (const int corner : {0, 1})
      for (const double left : {1.0, -1.0}) {
        // Past the smallest size, one side for each corner mode unless the long run is asked for.
        if (n > 1000 && n < 100000 && left == (corner == 0 ? 1.0 : -1.0)) continue;
        SCOPED_TRACE(testing::Message() << n << " points, corner mode " << corner << ", side " << left);
        const double side[3] = {0.025, 1.5 * left, 0}, zero[3] = {0, 0, 0};
        VOQbsp_curve *out = nullptr, **pieces = nullptr;
        int count = 0;
        BSboolean flag = BSFALSE;
        BScvoffsetd(&c.cv, d, side, BSFALSE, corner, 2, &flag, zero, &out, &count, &pieces, &rc);
        ASSERT_EQ(rc, 0);
        for (int i = 0; i < count; ++i) BSfreevoqcv(pieces[i], &rc);
        BSdbgfree(pieces);
        const std::vector<double> ours = Trace(out, corner == 0 ? 2 : 4);
        BSfreevoqcv(out, &rc);
        const std::vector<double> peer = geos_offset(c, left * d, corner == 1);
        ASSERT_GT(peer.size(), 4u);
        const SegmentGrid to_ours(ours, 0.5), to_peer(peer, 0.5);
        double nearest = INFINITY, off_peer = 0, uncovered = 0;
        for (size_t k = 0; k < ours.size(); k += 2) {
          nearest = std::min(nearest, to_base.Distance(ours[k], ours[k + 1], 2 * d));
          off_peer = std::max(off_peer, to_peer.Distance(ours[k], ours[k + 1], 0.5));
        }
        // GEOS's points nearer the line than the distance (where it ends inside a crest's bend, which ours cuts
        // back out of) are no part of the line's offset.
        for (size_t k = 0; k + 3 < peer.size(); k += 2)
          for (const double t : {0.0, 0.5}) {
            const double x = peer[k] + t * (peer[k + 2] - peer[k]), y = peer[k + 1] + t * (peer[k + 3] - peer[k + 1]);
            if (to_base.Distance(x, y, 2 * d) < d - tol) continue;
            uncovered = std::max(uncovered, to_ours.Distance(x, y, 0.5));
          }
        EXPECT_GE(nearest, d - tol);
        EXPECT_LE(off_peer, tol);
        EXPECT_LE(uncovered, tol);
      }
  }
}

}  // namespace
