// The offset of one smooth piece: the offset control polygon, the acceptance check and the refinement passes,
// bad input and forced allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bspline/core/test_support.h"
#include "bspline/intersect.h"
#include "bspline/knots.h"
#include "bspline/offset.h"
#include "tests/bspline/curve_fixtures.h"
#include "tests/bspline/offset/offset_fixtures.h"
#include "tests/bspline/offset/zigzag_tail.h"

namespace {

const double kUp[3] = {0, 0, 1};

std::vector<double> clamped_knots(int order, int n) {
  std::vector<double> t;
  for (int i = 0; i < order; ++i) t.push_back(0);
  for (int i = 1; i < n - order + 1; ++i) t.push_back(i);
  for (int i = 0; i < order; ++i) t.push_back(n - order + 1);
  return t;
}

// A record for the offset, sized like the input, released at the end of the test.
struct Out {
  VOQbsp_curve *cv = nullptr;
  explicit Out(const VOQbsp_curve &in) {
    int rc = 0;
    BSallocvoqcv(in.order, in.num_poles, in.rational, 0, &cv, &rc);
  }
  ~Out() {
    int rc = 0;
    if (cv) BSfreevoqcv(cv, &rc);
  }
  double x(int i) const { return cv->poles[3 * i] / (cv->rational ? cv->weights[i] : 1.0); }
  double y(int i) const { return cv->poles[3 * i + 1] / (cv->rational ? cv->weights[i] : 1.0); }
};

// Counts the acceptance checks of an offset (one per pass plus the first) and tightens the offset tolerance
// after each; after check g_pass_at (when nonzero) the tolerance lets everything through.
int g_checks = 0, g_pass_at = 0;
void tighten_checks(const char *lname, int *) {
  if (std::strcmp(lname, "bststspn1") != 0) return;
  ++g_checks;
  BStoltab[bstol::offset_tol] = g_checks == g_pass_at ? 1.0 : BStoltab[bstol::offset_tol] / 2;
}

// Makes every Newton projection answer as if it had run out of iterations.
int g_capped = 0;
void cap_newton(const char *lname, int *rc) {
  if (rc && *rc == 0 && std::strcmp(lname, "bsprptnrcv") == 0) *rc = BSRC_NO_CONVERGENCE, ++g_capped;
}

// A cubic running straight along x over its first three spans, then turning back in a tight bend.
std::unique_ptr<TestCurve> tight_bend() {
  return std::make_unique<TestCurve>(
      4, std::vector<double>{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 5.3, 0.3, 0, 5, 0.6, 0},
      clamped_knots(4, 8));
}

// A rational cubic quarter circle of radius 2 about the origin, counter-clockwise.
VOQbsp_curve *quarter_circle() {
  static TestCurve quad(3, {2, 0, 0, 2, 2, 0, 0, 2, 0}, {0, 0, 0, 1, 1, 1}, {1, std::sqrt(0.5), 1});
  VOQbsp_curve *cubic = nullptr;
  int rc = 0;
  VOQbsp_curve copy = quad.cv;
  BSupthedeg(&copy, 3, BSFALSE, &cubic, &rc);
  return cubic;
}

TEST(OffsetPolygon, PoleRules) {
  struct Case {
    const char *name;
    std::vector<double> poles;  // xy per pole
    double dist;
    int pole;                   // the pole checked
    double x, y;
    int order = 3;              // knots clamped and uniform, unless given
    std::vector<double> knots = {};
  } cases[] = {
      // Left turn at (1, 0), offset to the right (outside): d sqrt 2 along the bisector.
      {"right angle", {0, 0, 1, 0, 1, 1}, 1, 1, 1 + 1, -1},
      {"collinear", {0, 0, 1, 0, 2, 0}, 2, 1, 1, -2},
      {"turns back", {0, 0, 2, 0, 1, 0}, 1, 1, 2, -1},
      {"coincident first poles", {0, 0, 0, 0, 0, 3}, 1, 0, 1, 0},
      {"coincident last poles", {0, 0, 3, 0, 3, 0}, 1, 2, 3, -1},
      {"distance 0", {0, 0, 1, 0, 1, 1}, 0, 1, 1, 0},
      // Two legs apart, the curve jumping from (1, 0) to (1, 5): the leg between is no part of it, so the poles
      // beside the jump keep to the normals of their own legs, not the mitres with it ((2, -1) and (2, 4)).
      {"jump after the pole", {0, 0, 1, 0, 1, 5, 2, 5}, 1, 1, 1, -1, 2, {0, 0, 1, 1, 2, 2}},
      {"jump before the pole", {0, 0, 1, 0, 1, 5, 2, 5}, 1, 2, 1, 4, 2, {0, 0, 1, 1, 2, 2}},
      {"jump, degenerate leg", {0, 0, 1, 0, 1, 0, 1, 5, 2, 5}, 1, 2, 1, -1, 2, {0, 0, 1, 2, 2, 3, 3}},
      {"quadratic jump", {0, 0, 1, 0, 2, 0, 2, 5, 3, 5, 4, 5}, 1, 3, 2, 4, 3, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
  };
  for (const Case &c : cases) {
    std::vector<double> p;
    for (size_t i = 0; i < c.poles.size(); i += 2) p.insert(p.end(), {c.poles[i], c.poles[i + 1], 7.0});
    const int n = static_cast<int>(p.size() / 3);
    TestCurve cv(c.order, p, c.knots.empty() ? clamped_knots(c.order, n) : c.knots);
    Out out(cv.cv);
    int rc = 0;
    BScv_copy(&rc, &cv.cv, out.cv);
    for (int s = c.order - 1; s < n && rc == 0; ++s) BSsetspn(s, &cv.cv, c.dist, kUp, 1, out.cv, &rc);
    ASSERT_EQ(rc, 0) << c.name;
    EXPECT_NEAR(out.x(c.pole), c.x, 1e-12) << c.name;
    EXPECT_NEAR(out.y(c.pole), c.y, 1e-12) << c.name;
    EXPECT_EQ(out.cv->poles[3 * c.pole + 2], 0.0) << c.name;
  }
  // An index without two neighbours is refused before any pole is read.
  TestCurve cv(3, {0, 0, 0, 1, 0, 0, 2, 0, 0}, clamped_knots(3, 3));
  Out out(cv.cv);
  int rc = 0;
  for (int i : {0, 2}) {
    BSsetq(i, &cv.cv, 1, kUp, 1, out.cv, &rc);
    EXPECT_EQ(rc, 5) << i;
  }
}

TEST(SpanOffset, Results) {
  // Collinear cubic poles: the offset polygon, unchanged knots, no refinement.
  TestCurve line(4, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, clamped_knots(4, 4));
  Out o1(line.cv);
  int rc = -99;
  BSspnoffset(&line.cv, 2, kUp, -1, &o1.cv, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(o1.cv->num_poles, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(o1.x(i), i, 1e-15);
    EXPECT_NEAR(o1.y(i), 2, 1e-15);
  }
  EXPECT_EQ(std::vector<double>(o1.cv->knots, o1.cv->knots + 8), line.knots);

  // A straight order-2 segment: its polygon, input untouched.
  TestCurve seg(2, {0, 0, 5, 3, 4, 5}, {0, 0, 1, 1});
  const std::vector<double> before = seg.poles;
  Out o2(seg.cv);
  BSspnoffset(&seg.cv, 5, kUp, 1, &o2.cv, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NEAR(o2.x(0), 4, 1e-12);
  EXPECT_NEAR(o2.y(0), -3, 1e-12);
  EXPECT_EQ(seg.poles, before);

  // A tight bend at z = 5: knots only where the offset polygon strays (the spans whose poles are not all on
  // the straight stretch), every pole back at z = 5.
  auto bend = tight_bend();
  for (int i = 0; i < 8; ++i) bend->poles[3 * i + 2] = 5;
  Out o3(bend->cv);
  BSspnoffset(&bend->cv, 0.1, kUp, 1, &o3.cv, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_GT(o3.cv->num_poles, 8);
  for (int i = 0; i < o3.cv->num_poles; ++i) EXPECT_EQ(o3.cv->poles[3 * i + 2], 5.0);
  for (int i = 6; i < o3.cv->num_knots - 4; ++i) EXPECT_GT(o3.cv->knots[i], 2) << i;

  // Wild cubics, poles from 1e-6 to 3e5 out (seeded random ones); the offset is handed out, its shortfall
  // reported. On the first some Newton projections of the check break down on a flat residual: the global
  // nearest point judges them. On the second the curve rushes through its first span, shorter than its
  // parameter resolution there: no knot can halve it.
  const struct {
    std::vector<double> poles;
    double dist;
    int side;
  } wild[] = {
      {{1.3184507299115645e-05, -1.4305023593469175e-05, 0, -31.211920126783554, -4.1130140597674041, 0,
        1.1386213940923457e-06, 1.429619001328292e-06, 0, -250551.25327787889, 196836.67941819102, 0,
        1.9363960610894029e-05, -1.7082699285041443e-05, 0},
       46.104728349362482, 1},
      {{0.0047554201374054254, 0.00113046476357095, 0, 2.9113015357732195, -15.010488724460398, 0,
        -0.0047676328282864862, 6.8130362668757682e-05, 0, 0.0012491438487084545, -0.0046463735908151074, 0},
       52.900953924824123, -1},
  };
  for (const auto &c : wild) {
    const int n = static_cast<int>(c.poles.size() / 3);
    TestCurve cv(4, c.poles, clamped_knots(4, n));
    Out o4(cv.cv);
    BSspnoffset(&cv.cv, c.dist, kUp, c.side, &o4.cv, &rc);
    EXPECT_EQ(rc, 5) << n;  // handed out, the check still short where the curve outruns its resolution
    EXPECT_GT(o4.cv->num_poles, n);
  }

  // Offset by 1e14 the tolerance lies far below the rounding of the offset's points: no check is made (each
  // would search a curve that every pass lengthens), the polygon offset comes back as a shortfall.
  static int checks = 0;
  checks = 0;
  const BSfaulthandler before_hook =
      BSsetfaulthook([](const char *name, int *) { checks += std::strcmp(name, "bststspn1") == 0; });
  auto far_bend = tight_bend();
  Out o5(far_bend->cv);
  BSspnoffset(&far_bend->cv, 1e14, kUp, 1, &o5.cv, &rc);
  BSsetfaulthook(before_hook);
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(o5.cv->num_poles, 8);

  // An unclamped quadratic: its range starts and ends away from its end poles, and so must its offset.
  TestCurve loose(3, {4, 4, 0, 0, 4, 0, -1.625, -1.625, 0}, {-13.875, -10.125, -8.6875, -3.9375, -0.1875, 3.5625});
  Out o6(loose.cv);
  BSspnoffset(&loose.cv, 1.625, kUp, 1, &o6.cv, &rc);
  ASSERT_EQ(rc, 0);
  for (double u : {-8.6875, -3.9375}) {
    double p[3], q[3];
    ref_point(loose, u, p);
    ref_point(*o6.cv, u, q);
    EXPECT_NEAR(std::hypot(p[0] - q[0], p[1] - q[1]), 1.625, 1e-9) << u;
  }
}

TEST(SpanOffset, QuarterCircleIsAnExactArc) {
  VOQbsp_curve *cubic = quarter_circle();
  ASSERT_NE(cubic, nullptr);
  struct Case {
    double dist;
    int side;
    double radius;
  } cases[] = {{0.5, 1, 2.5}, {1.5, -1, 0.5}, {2 + 5e-7, -1, 0}};
  for (const Case &c : cases) {
    Out out(*cubic);
    int rc = 0;
    BSspnoffset(cubic, c.dist, kUp, c.side, &out.cv, &rc);
    ASSERT_EQ(rc, 0) << c.dist;
    EXPECT_EQ(out.cv->order, 4);
    for (int i = 0; i <= 40; ++i) {
      const double lo = out.cv->knots[3], hi = out.cv->knots[out.cv->num_poles];
      double p[3];
      BScveval_n(out.cv, lo + (hi - lo) * i / 40, 0, p, &rc);
      EXPECT_NEAR(std::hypot(p[0], p[1]), c.radius, 1e-12) << c.dist << " at " << i;
    }
  }
  int rc = 0;
  BSfreevoqcv(cubic, &rc);
}

TEST(SpanOffset, KeepsTheDistanceBetweenItsTestPoints) {
  // Curves whose offset strayed only between the points the refinement tested: every span of the answer is sampled.
  const double r3 = std::sqrt(3.0), Mx = -13.5, My = 2, mx = -0.25, my = -1.6875;
  // A third of a slender ellipse ending at its sharpest point: a point fails at the start of the last span, whose
  // halves must then be tested inside (they strayed by 8.3e-3).
  TestCurve ellipse(3, {-Mx / 2 - r3 * mx / 2, -My / 2 - r3 * my / 2, 0, Mx - r3 * mx, My - r3 * my, 0, Mx, My, 0},
                    {0, 0, 0, 1, 1, 1}, {1, 0.5, 1});
  // One quadratic arch: its first test set holds its quarter points, the middles of its halves after one halving.
  TestCurve arch(3, {0, 0, 0, 2, 3, 0, 4, 0, 0}, clamped_knots(3, 3));
  // A cubic whose last span is a fifth of the one before: the nodes and their midpoints test it once, near its
  // start, and its offset strayed by 5.5e-3 towards its end.
  TestCurve short_end(4, {0, 0, 0, 1.05, 0.12, 0, 2.51, 0.38, 0, 3.47, -0.2, 0, 4.92, -0.7, 0, 7.2, 0.72, 0},
                      {0, 0, 0, 0, 1.68, 3.24, 3.55, 3.55, 3.55, 3.55});
  // A quadratic whose short middle span turns it by 2 degrees just past its start: at distance 15 the offset
  // sweeps an arc there that the offset polygon cut by 4.5e-3 between test points placed by parameter alone.
  TestCurve sharp_turn(3, {-15, -15, 0, -15, -14.875, 0, -15, -14.625, 0, -14, 5.25, 0, -14.875, -15, 0},
                       {5.25, 5.25, 5.25, 6.53125, 6.5625, 7.5625, 7.5625, 7.5625});
  // Its first poles stacked: the curve runs straight up to its first knot and turns 2.3 degrees just past it, in a
  // test gap that the straight run makes look slower than the next gap, which finishes the turn. The offset
  // polygon cut the arc by 3.3e-3 there.
  TestCurve stacked_turn(3, {-15, -15, 0, -15, -15, 0, -15, -14.625, 0, -14, 5.25, 0, -14.875, -15, 0},
                         {5.25, 5.25, 5.25, 6.53125, 7.03125, 8.03125, 8.03125, 8.03125});
  // The same turn packed into a span a seventieth of the straight one before it: the offset pole of the turn, moved
  // along by about the distance times half the turn, weighs on the knot point nearly alone, and the offset ran on
  // straight past the knot, 2.1e-3 beyond the distance, while every target it was checked at lay on that line.
  TestCurve lagging_turn(3, {-15, -15, 0, -15, -14.875, 0, -15, -14.625, 0, -14, 5.25, 0, -14.875, -15, 0},
                         {5.25, 5.25, 5.25, 7.34375, 7.375, 8.375, 8.375, 8.375});
  // A quadratic turning back about its second pole: the test gap just past the near-cusp turns by a third of a
  // radian, always slower than the cusp's own gap, and its offset strayed by 4.9e-3 there, round the cusp's outside.
  TestCurve past_cusp(3, {4.125, 0, 0, 2, 3, 0, 4, 0.25, 0, 6, 2.625, 0, 8, 0, 0},
                      {0, 0, 0, 1.03125, 2.0625, 3.0625, 3.0625, 3.0625});
  // A tiny quadratic wave offset by three offset tolerances: the test points added where the curve turns were left
  // out for any distance below eight offset tolerances, and the offset strayed by 2.8e-3 between the others.
  TestCurve tiny(3, {0, 0.04, 0, 0.04, 0.02, 0, 0.06, -0.02, 0, 0.08, 0.04, 0}, clamped_knots(3, 4));
  struct Case {
    const char *name;
    const VOQbsp_curve *cv;
    double dist;
    int side;
    double tol;  // in offset tolerances
  } cases[] = {
      {"tiny wave, a distance of three offset tolerances", &tiny.cv, 0.003, 1, 2},
      {"ellipse outwards", &ellipse.cv, 0.625, 1, 1},
      {"sharp turn just past a knot", &sharp_turn.cv, 15, -1, 2},
      {"turn just past a knot after a straight run from stacked poles", &stacked_turn.cv, 15, -1, 2},
      {"straight run past the knot of a far shorter turning span", &lagging_turn.cv, 15, -1, 2},
      {"just past a near-cusp, round its outside", &past_cusp.cv, 0.5, -1, 2},
      {"arch outwards, halved once (strayed 2.2e-3)", &arch.cv, 1.375, -1, 2},
      {"arch inwards, within its least radius of curvature", &arch.cv, 0.5, 1, 2},
      {"short last span", &short_end.cv, 0.135, 1, 2},
  };
  for (const Case &c : cases) {
    Out o(*c.cv);
    int rc = -99;
    BSspnoffset(c.cv, c.dist, kUp, c.side, &o.cv, &rc);
    ASSERT_EQ(rc, 0) << c.name;
    for (int s = o.cv->order - 1; s < o.cv->num_poles; ++s)
      for (int i = 0; i <= 16; ++i) {
        double q[3];
        ref_point(*o.cv, o.cv->knots[s] + (o.cv->knots[s + 1] - o.cv->knots[s]) * i / 16, q);
        EXPECT_NEAR(dist_to(c.cv, q), c.dist, c.tol * BStoltab[bstol::offset_tol]) << c.name << " " << s << " " << i;
      }
  }
}

// A quadratic whose control polygon ends in a zig-zag whose corners each make a loop of the offset: where
// loop removal cuts beside a cusp, the offset polygon's rounding of that cusp, between test points, came up to
// 2.9e-3 nearer the curve than the distance. No point of the answer, sampled densely, lies nearer than the distance
// less one and a half offset tolerances (distances by the global nearest point).
TEST(SpanOffset, RoundedCuspBetweenTestPointsIsRefined) {
  std::mt19937 rng;
  const ZigZagTail z(912, rng);
  const double d = z.d;
  TestCurve cv(z.order, z.poles, z.knots);
  cv.cv.planar = 1;
  const double tol = BStoltab[bstol::offset_tol], none[3] = {0, 0, 0};
  for (const std::int16_t mode : {1, 2}) {
    BSboolean flag = BSTRUE;
    VOQbsp_curve *out = nullptr, **pieces = nullptr;
    int count = 0, rc = 0;
    BScvoffsetd(&cv.cv, d, none, BSTRUE, 0, mode, &flag, kUp, &out, &count, &pieces, &rc);
    ASSERT_EQ(rc, 0) << "mode " << mode;
    double nearest = INFINITY, at = 0;
    const double *kn = out->knots;
    for (int s = out->order - 1; s < out->num_poles; ++s)
      for (int j = 0; j < 64 && kn[s + 1] > kn[s]; ++j) {
        const double u = kn[s] + (kn[s + 1] - kn[s]) * j / 64;
        double p[3], base[3], par = 0, e = 0;
        BScveval_n(out, u, 0, p, &rc);
        ASSERT_EQ(rc, 0);
        BSmdstptcv(&cv.cv, p, &par, base, &e, &rc);
        ASSERT_EQ(rc, 0);
        if (e < nearest) nearest = e, at = u;
      }
    EXPECT_GE(nearest, d - 1.5 * tol) << "mode " << mode << " at " << at;
    for (int i = 0; i < count; ++i) BSfreevoqcv(pieces[i], &rc);
    if (pieces) BSdbgfree(pieces);
    BSfreevoqcv(out, &rc);
  }
}

TEST(SpanOffset, PassLimit) {
  // Each check tightens the tolerance for the next one twofold, so that every
  // pass still fails somewhere; the 15th pass either fails too (rc 5) or is let through (rc 0).
  auto bend = tight_bend();
  const double saved = BStoltab[bstol::offset_tol];
  BSsetfaulthook(tighten_checks);
  for (int pass_at : {0, 15}) {
    g_checks = 0;
    g_pass_at = pass_at;
    BStoltab[bstol::offset_tol] = 1e-3;
    Out out(bend->cv);
    int rc = 0;
    BSspnoffset(&bend->cv, 0.1, kUp, 1, &out.cv, &rc);
    // A pass let through may check also points that cover the refined spans.
    EXPECT_TRUE(g_checks == 16 || (pass_at && g_checks == 17)) << pass_at << " " << g_checks;
    EXPECT_EQ(rc, pass_at ? 0 : 5);
    EXPECT_GT(out.cv->num_poles, 8);  // the last pass's offset is handed out either way
  }
  BSsetfaulthook(nullptr);
  BStoltab[bstol::offset_tol] = saved;
}

TEST(OffsetCheck, FailingPoints) {
  // The check run on the curve itself: targets on it pass or fail by where their foot lies.
  auto bend = tight_bend();
  const VOQbsp_curve *cv = &bend->cv;
  // The curve points at params, all but the one at u = 0.5 lifted off the curve by lift.
  auto targets = [&](const std::vector<double> &params, double lift) {
    std::vector<double> t;
    for (double u : params) {
      double p[3];
      int rc = 0;
      BScveval_n(cv, u, 0, p, &rc);
      t.insert(t.end(), {p[0], p[1], p[2] + (u != 0.5 ? lift : 0)});
    }
    return t;
  };
  struct Case {
    const char *name;
    std::vector<double> params;
    double lift;
    int nbad, nkeep;
    std::vector<double> kept;
    // Every Newton projection reports its 25 iterations: the global nearest point judges instead. Off the slow
    // roads the check projects without the routine's exit, which a handler cannot fail: the answer is the same.
    bool capped;
  } cases[] = {
      {"on the curve", {0.5, 1.5}, 0, 0, 0, {}, false},
      // Targets off the curve by 0.01 in span 4 (u in (1, 2]) and one on it in span 3.
      {"two failures in one span", {0.5, 1.2, 1.8}, 0.01, 1, 2, {1.2, 1.8}, false},
      {"Newton runs capped", {0.5, 1.2, 1.8}, 0.01, 1, 2, {1.2, 1.8}, true},
  };
  for (const bool slow : {false, true})
    for (Case &c : cases) {
      const bstest::SlowRoads roads(slow);
      SCOPED_TRACE(slow ? "slow roads" : "short roads");
      int nbad = -1, nkeep = -1, rc = 0, bad[3] = {-1, -1, -1};
      BSboolean ok = 7;
      g_capped = 0;
      if (c.capped) BSsetfaulthook(cap_newton);
      std::vector<double> params = c.params, target = targets(c.params, c.lift);
      BStstspn1(static_cast<int>(params.size()), 1e-4, params.data(), target.data(), cv, cv, &nbad, bad, &nkeep, &ok,
                &rc);
      BSsetfaulthook(nullptr);
      ASSERT_EQ(rc, 0) << c.name;
      EXPECT_EQ(g_capped > 0, c.capped && slow) << c.name;
      EXPECT_EQ(ok, c.nbad == 0 ? 1 : 0) << c.name;
      EXPECT_EQ(nbad, c.nbad) << c.name;
      EXPECT_EQ(nkeep, c.nkeep) << c.name;
      if (c.nbad) {
        EXPECT_EQ(bad[0], 4) << c.name;
      }
      for (int i = 0; i < c.nkeep; ++i) EXPECT_EQ(params[i], c.kept[i]) << c.name;
    }
}

// The offset, its code and the trace it left, bit for bit.
struct OffsetRun {
  int rc = 0;
  std::vector<double> poles, knots;
  std::vector<std::pair<std::string, int>> trace;
};
OffsetRun offset_run(const VOQbsp_curve &cv, double dist, int side) {
  BStraceclear();
  OffsetRun r;
  Out out(cv);
  BSspnoffset(&cv, dist, kUp, side, &out.cv, &r.rc);
  const int np = out.cv->num_poles;
  r.poles.assign(out.cv->poles, out.cv->poles + 3 * np);
  r.knots.assign(out.cv->knots, out.cv->knots + np + out.cv->order);
  for (int i = 0; i < BStracecount(); ++i) r.trace.emplace_back(BStracetable()[i].name, BStracetable()[i].rc);
  return r;
}

TEST(SpanOffset, SharedChecksDecideAsTheCheckedEntries) {
  // Off the slow roads the offset checks its curve once and shares it with the polygon, the projections and the
  // knot inserter; on them every step goes through its checked entry. Both must give the same poles,
  // code and trace. The curves put features where the sharing could slip: a short span between long ones, a
  // double knot, a polygon turning back on itself, a wild cubic whose check stays short (a failure trace).
  auto bend = tight_bend();
  TestCurve short_span(5, {0, 0, 0, 1, 0.8, 0, 2, -0.5, 0, 3, 1.2, 0, 3.2, 1.3, 0, 4, 0, 0, 5, 0.9, 0, 6, 0, 0},
                       {0, 0, 0, 0, 0, 1, 1.001, 2.5, 4, 4, 4, 4, 4});
  TestCurve double_knot(3, {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0, 5, 1, 0},
                        {0, 0, 0, 1, 2, 2, 3, 3, 3});
  TestCurve turn_back(2, {0, 0, 0, 4, 0, 0, 1, 0.2, 0, 1, 3, 0}, {0, 0, 1, 2, 3, 3});
  TestCurve wild(4,
                 {0.0047554201374054254, 0.00113046476357095, 0, 2.9113015357732195, -15.010488724460398, 0,
                  -0.0047676328282864862, 6.8130362668757682e-05, 0, 0.0012491438487084545, -0.0046463735908151074, 0},
                 clamped_knots(4, 4));
  // A long quadratic whose control polygon ends in a zig-zag tail: beside the tail's loops Newton runs give up, and
  // the nearest-point search that takes over looks only at the spans within reach off the slow roads.
  std::vector<double> tail_poles, tail_knots = {0, 0, 0};
  for (int i = 0; i < 90; ++i) {
    const bool zig = i >= 60;
    tail_poles.insert(tail_poles.end(), {zig ? 59 + 2.0 * (i - 59) : i, zig ? (i % 2 ? 1.5 : -1.4) : 0.3 * std::sin(0.4 * i), 0});
    if (i > 2) tail_knots.push_back(i - 2);
  }
  tail_knots.insert(tail_knots.end(), 3, 88);
  TestCurve tail(3, tail_poles, tail_knots);
  const struct {
    const char *name;
    const VOQbsp_curve *cv;
    double dist;
    int side;
  } cases[] = {
      {"zig-zag tail", &tail.cv, 1, 1},        {"zig-zag tail, other side", &tail.cv, 1, -1},
      {"tight bend", &bend->cv, 0.1, 1},       {"short span on a knot", &short_span.cv, 0.3, -1},
      {"double knot", &double_knot.cv, 0.2, 1}, {"turning back", &turn_back.cv, 0.5, 1},
      {"wild cubic", &wild.cv, 52.900953924824123, -1},
  };
  for (const auto &c : cases) {
    const OffsetRun shared = offset_run(*c.cv, c.dist, c.side);
    bstest::set_slow_roads(true);
    const OffsetRun checked = offset_run(*c.cv, c.dist, c.side);
    bstest::set_slow_roads(false);
    EXPECT_EQ(shared.rc, checked.rc) << c.name;
    EXPECT_EQ(shared.poles, checked.poles) << c.name;
    EXPECT_EQ(shared.knots, checked.knots) << c.name;
    EXPECT_EQ(shared.trace, checked.trace) << c.name;
  }
  EXPECT_EQ(offset_run(wild.cv, 52.900953924824123, -1).rc, 5);  // the failure trace above is not empty
  EXPECT_FALSE(offset_run(wild.cv, 52.900953924824123, -1).trace.empty());
  BStraceclear();
}

TEST(SpanOffset, BadInputLeavesEverything) {
  auto bend = tight_bend();
  const double nan = std::nan(""), inf = INFINITY;
  const double up_nan[3] = {0, 0, nan};
  struct Case {
    const char *name;
    double dist;
    const double *normal;
    int side;
    int pole_damage;  // index into the poles made NaN, or -1
    int rc;
  } cases[] = {
      {"NaN distance", nan, kUp, 1, -1, -2},  {"infinite distance", inf, kUp, 1, -1, -2},
      {"NaN normal", 1, up_nan, 1, -1, -2},   {"side 0", 1, kUp, 0, -1, -2},
      {"NaN pole", 1, kUp, 1, 7, -2},         {"infinite pole", 1, kUp, 1, 4, -2},
      {"no normal", 1, nullptr, 1, -1, 3},
  };
  for (const Case &c : cases) {
    auto cv = tight_bend();
    if (c.pole_damage >= 0) cv->poles[c.pole_damage] = c.name[0] == 'N' ? nan : inf;
    Out out(cv->cv);
    VOQbsp_curve *held = out.cv;
    int rc = 0;
    BSspnoffset(&cv->cv, c.dist, c.normal, c.side, &out.cv, &rc);
    EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(out.cv, held) << c.name;
  }
  int rc = 0;
  double u = 0, foot[3], d = 0;
  const double pt[3] = {0, nan, 0};
  BSprptnrcv(&bend->cv, 0.5, pt, &u, foot, &d, &rc);
  EXPECT_EQ(rc, -2);
}

TEST(SpanOffset, AllocationFailuresLeaveNothing) {
  auto bend = tight_bend();
  VOQbsp_curve *circle = quarter_circle();
  for (const VOQbsp_curve *cv : {static_cast<const VOQbsp_curve *>(&bend->cv), static_cast<const VOQbsp_curve *>(circle)}) {
    for (int n = 1;; ++n) {
      const int blocks = BSdbgliveblocks(), heap = BSscratchheapblocks();
      const double tol = BStoltab[bstol::dist_tol];
      VOQbsp_curve *out = nullptr;
      int rc = 0;
      BSallocvoqcv(cv->order, cv->num_poles, cv->rational, 0, &out, &rc);
      ASSERT_EQ(rc, 0);
      BSallocfailat(n);
      BSspnoffset(cv, 0.1, kUp, 1, &out, &rc);
      const bool fired = BSallocfailpending() == 0 && rc != 0;
      BSallocfailat(0);
      if (out) BSfreevoqcv(out, &rc);
      EXPECT_EQ(BSdbgliveblocks(), blocks) << n;
      EXPECT_EQ(BSscratchheapblocks(), heap) << n;
      EXPECT_EQ(BStoltab[bstol::dist_tol], tol);
      if (!fired) break;
    }
  }
  int rc = 0;
  BSfreevoqcv(circle, &rc);
}

}  // namespace
