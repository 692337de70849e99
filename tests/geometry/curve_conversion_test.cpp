// Typed curves converted to the B-spline library's curve: the order-2 curves, refusals of unsafe records before
// any allocation, the flags and weighted poles of B-spline records, small conics under narrowed tolerances, and
// complex strings merged over dropped members, with every allocation failing in turn.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bspline/core/test_support.h"
#include "tests/geometry/typed_curve_builders.h"

namespace {

using namespace tcb;

// The fixture adds nothing of its own; `lib_`, the count of blocks expected to stay live between
// conversions (used at 678), comes from TypedCurves.
class Conversion : public TypedCurves {};

// ASSERT_EQ returns from this helper alone, so a pole-count mismatch is reported and the calling
// test goes on; otherwise each pole must lie within 1e-12 of the expected one.
void ExpectPoles(const VOQbsp_curve* cv, const std::vector<GPosition>& poles, const char* what) {
  ASSERT_EQ(cv->num_poles, static_cast<int>(poles.size())) << what;
  for (std::size_t i = 0; i < poles.size(); ++i)
    EXPECT_LT(Distance(Pole(cv, static_cast<int>(i)), poles[i]), 1e-12) << what << " pole " << i;
}

// Each case lists the expected poles and knots. For the repeated point, the duplicate is dropped
// and the legs of lengths 3 and 4 give an interior knot at 3 / (3 + 4) = 3/7. The zero-length line
// yields root (1,2,3) + 2·(0,0,1) = (1,2,5) twice. The point 1e-7 off counts as the same point.
TEST_F(Conversion, LinesAndLineStringsBecomeOrderTwoCurves) {
  struct Case {
    const char* what;
    std::function<GTypedCurve()> make;
    std::vector<GPosition> poles;
    std::vector<double> knots;
  };
  const std::vector<Case> cases = {
      {"a line whose ends coincide", [] { return Make(kCurveLine, GLine{{1, 2, 3}, {0, 0, 1}, 2.0, 2.0}); },
       {{1, 2, 5}, {1, 2, 5}}, {0, 0, 1, 1}},
      {"points that all coincide", [] { return LineString({{1, 1, 1}, {1, 1, 1}, {1, 1, 1 + 1e-7}}); },
       {{1, 1, 1}, {1, 1, 1}}, {0, 0, 1, 1}},
      {"a repeated point", [] { return LineString({{0, 0, 0}, {0, 0, 0}, {3, 0, 0}, {3, 4, 0}}); },
       {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, {0, 0, 3.0 / 7, 1, 1}},
  };
  for (const Case& c : cases) {
    GTypedCurve tc = c.make();
    VOQbsp_curve* cv = nullptr;
    int rc = -1;
    IMGTCIcv(&tc, &cv, &rc);
    // ASSERT_EQ ends the whole test here, since reading cv after a failed conversion would
    // dereference null.
    ASSERT_EQ(rc, 0) << c.what;
    EXPECT_EQ(cv->order, 2) << c.what;
    ExpectPoles(cv, c.poles, c.what);
    ASSERT_EQ(cv->num_knots, static_cast<int>(c.knots.size())) << c.what;
    for (std::size_t i = 0; i < c.knots.size(); ++i) EXPECT_NEAR(cv->knots[i], c.knots[i], 1e-15) << c.what;
    Free(cv);
    Free(tc);
  }
}

// Each damaged record keeps knots = poles + order except where the damage is the count itself. For
// example, the base has 4 poles, order 3 and 7 knots, and "order 1" sets 5 knots so that only the
// order is wrong.
TEST_F(Conversion, UnsafeRecordsAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    std::function<void(GBspCurve&)> damage;
    bool shape;  // a damaged shape, which evaluation refuses as well
  };
  const std::vector<Case> bsplines = {
      {"no poles", [](GBspCurve& cv) { cv.pPoles = nullptr; }, true},
      {"no knots", [](GBspCurve& cv) { cv.pKnots = nullptr; }, true},
      {"rational without weights", [](GBspCurve& cv) { cv.pWeights = nullptr; }, true},
      {"order 1", [](GBspCurve& cv) { cv.order = 1, cv.numKnots = 5; }, true},
      {"fewer poles than the order", [](GBspCurve& cv) { cv.numPoles = 2, cv.numKnots = 5; }, true},
      {"a knot count that disagrees", [](GBspCurve& cv) { cv.numKnots = 8; }, true},
      {"a NaN knot", [](GBspCurve& cv) { cv.pKnots[3] = NAN; }, false},
      {"decreasing knots", [](GBspCurve& cv) { cv.pKnots[4] = 0.25; }, false},
      {"an infinite pole", [](GBspCurve& cv) { cv.pPoles[1].y = INFINITY; }, false},
      {"a NaN weight", [](GBspCurve& cv) { cv.pWeights[2] = NAN; }, false},
  };
  for (const Case& c : bsplines) {
    GPosition poles[4] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    double knots[7] = {0, 0, 0, 0.5, 1, 1, 1}, weights[4] = {1, 2, 2, 1};
    // The base record is rational with weights {1,2,2,1} and is rebuilt for every case, since each
    // damage writes into the local arrays.
    GBspCurve damaged{poles, weights, knots, -1.0, 4, 7, 1, nullptr, 3, 1, 1, 0};
    c.damage(damaged);
    BSallocfailat(1);  // a library allocation would turn the answer into 1
    VOQbsp_curve* cv = nullptr;
    int rc = -1;
    IMGCvIcv(&damaged, &cv, &rc);
    // An answer of 5 with the armed failure still pending (count 1) shows the refusal came before
    // any library allocation was tried.
    EXPECT_TRUE(rc == 5 && !cv && BSallocfailpending() == 1) << c.what;
    BSallocfailat(0);
    GPosition p;
    // Only shape damage must be refused by evaluation as well; bad values such as a NaN knot may
    // still be evaluated.
    IMGCvPsPr(&damaged, 0.5, &p, &rc);
    EXPECT_TRUE(rc == 5 || !c.shape) << c.what;
  }

  GPosition point{0, 0, 0};
  GLine line{{0, 0, 0}, {1, 0, 0}, 0, 1};
  // Records that are refused: a line string without an array, one with no points, an empty complex
  // string, a complex string holding an empty one, the arc named past a turn, and a record of the
  // geometry library.
  GLineString noArray{nullptr, 3, 1, 1}, noPoint{&point, 0, 1, 1};
  GComplexString none{};
  GTypedCurve members[2] = {{&line, kCurveLine}, {&none, kCurveComplexString}};
  GComplexString nested{members, 2, 1, 1};
  GArc pastATurn{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0.5}, -1.0, 2 * kPi}, library{};
  const GTypedCurve others[] = {{&noArray, kCurveLineString}, {&noPoint, kCurveLineString},
                                {&none, kCurveComplexString}, {&nested, kCurveComplexString},
                                {&pastATurn, kCurveArc},      {&library, kCurveLibrary}};
  for (const GTypedCurve& tc : others) {
    // Both libraries are armed to fail their first allocation, but the check below reads only the
    // B-spline library's pending count.
    BSallocfailat(1);
    QnGeomFailAllocAt(1);
    VOQbsp_curve* cv = nullptr;
    int rc = -1;
    IMGTCIcv(&tc, &cv, &rc);
    EXPECT_TRUE(rc == 5 && !cv && BSallocfailpending() == 1) << int(tc.type) << " " << rc;
    BSallocfailat(0);
  }
}

// The form and scope bytes drive the periodic, planar and closed flags as the table lists; every
// case comes out non-uniform. Poles are stored multiplied by their weight, so (1,2,0) with weight
// 0.5 becomes (0.5,1,0), which is compared exactly.
TEST_F(Conversion, BsplineRecordsKeepTheirFlagsAndStoreWeightedPoles) {
  struct Case {
    std::uint8_t form, scope;
    std::uint16_t periodic, planar, closed;
  };
  const std::vector<Case> cases = {{6, 1, 1, 1, 1}, {1, 4, 0, 0, 0}, {2, 2, 0, 0, 1}, {0, 3, 0, 0, 0}};
  const std::vector<GPosition> poles = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 0, 2}};
  const std::vector<double> weights = {1, 0.5, 3, 1};
  for (const Case& c : cases) {
    GTypedCurve tc = Bspline(3, poles, {0, 0, 0, 0.4, 1, 1, 1}, weights);
    Rec<GBspCurve>(tc).form = c.form;
    Rec<GBspCurve>(tc).scope = c.scope;
    VOQbsp_curve* cv = nullptr;
    int rc = -1;
    IMGTCIcv(&tc, &cv, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(cv->periodic, c.periodic);
    EXPECT_EQ(cv->planar, c.planar);
    EXPECT_EQ(cv->phy_closed, c.closed);
    EXPECT_EQ(cv->non_uniform, 1);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(cv->poles[3 * i + k], poles[i][k] * weights[i]);
    Free(cv);
    Free(tc);
  }
}

// The hook fires when the named ellipse routine is reached and sets its code to -2, which the
// conversion reports as 1 (the "construction fails" case).
void FailEllipseConstruction(const char* lname, int* rc) {
  if (rc && std::strcmp(lname, "bselarptang") == 0) *rc = -2;
}

// The distance tolerance as the construction of the ellipse sees it, and as another thread sees it meanwhile.
double g_seenHere = 0, g_seenElsewhere = 0;
// The hook reads dist_tol on the converting thread and on a fresh thread. Joining before returning
// makes the second read visible to the test.
void SeeTolerances(const char* lname, int*) {
  if (std::strcmp(lname, "bselarptang") != 0) return;
  g_seenHere = BStoltab[bstol::dist_tol];
  std::thread other([] { g_seenElsewhere = BStoltab[bstol::dist_tol]; });
  other.join();
}

// The ellipse is built under a distance tolerance narrowed to a tenth of its minor radius on the converting
// thread alone: the process-wide table and the geometry library's tolerances, which other threads read, are
// never written, and a library that would refuse a tolerance does not matter.
TEST_F(Conversion, SmallConicsAreBuiltUnderAToleranceNarrowedForTheirThreadAlone) {
  struct Case {
    const char* what;
    double minor;
    std::function<void()> arm;
    int rc;
    double seen;  // dist_tol during the construction
  };
  // The narrowed tolerance is a tenth of the minor radius: 5e-7 gives 5e-8 and 1e-6 gives 1e-7,
  // while 2e-6 keeps 1e-6. A `seen` of 0 skips the tolerance check. A refusing tolerance setter
  // still converts, and a minor radius of 1e-11 is refused with 5.
  const std::vector<Case> cases = {
      {"converts", 5e-7, [] { BSsetfaulthook(SeeTolerances); }, 0, 5e-8},
      {"a thicker one", 1e-6, [] { BSsetfaulthook(SeeTolerances); }, 0, 1e-7},
      {"not small", 2e-6, [] { BSsetfaulthook(SeeTolerances); }, 0, 1e-6},
      {"construction fails", 5e-7, [] { BSsetfaulthook(FailEllipseConstruction); }, 1, 0},
      {"distance setter refusing", 5e-7, [] { QnGeomFailService("GeomSetDistTolerance"); }, 0, 0},
      {"relative setter refusing", 5e-7, [] { QnGeomFailService("GeomSetRelTolerance"); }, 0, 0},
      {"below the relative tolerance", 1e-11, [] {}, 5, 0},
  };
  // These are snapshots of the process-wide table, compared after every case to show it was never
  // written.
  const double table1 = BStoltab[bstol::dist_tol], table2 = BStoltab[bstol::dist_sqtol];
  // Every case runs twice, once under each SlowRoads setting.
  for (const bool slow : {false, true})
    for (const Case& c : cases) {
      const bstest::SlowRoads roads(slow);
      SCOPED_TRACE(slow ? "slow roads" : "short roads");
      QnGeomReset();
      g_seenHere = g_seenElsewhere = 0;
      GTypedCurve el = Ellipse({1, 2, 0}, {0, 0, 1}, {1, 0, 0}, c.minor);
      // The hook or refusal is armed after the ellipse is built, so only the conversion meets it.
      c.arm();
      VOQbsp_curve* cv = nullptr;
      int rc = -1;
      IMGTCIcv(&el, &cv, &rc);
      // The hook is cleared before the expectations so that later conversions are not intercepted.
      BSsetfaulthook(nullptr);
      EXPECT_EQ(rc, c.rc) << c.what;
      EXPECT_EQ(cv != nullptr, c.rc == 0) << c.what;
      if (c.seen > 0) {
        EXPECT_DOUBLE_EQ(g_seenHere, c.seen) << c.what;
        // The other thread must still read the table's value: the narrowing holds for the
        // converting thread only.
        EXPECT_EQ(g_seenElsewhere, table1) << c.what;
      }
      // The geometry library's tolerance setters are never called, and its distance and relative
      // tolerances keep 1e-6 and 1e-10.
      EXPECT_EQ(QnGeomToleranceCallCount(), 0) << c.what;
      EXPECT_EQ(QnGeomDistTolerance(), 1e-6) << c.what;
      EXPECT_EQ(QnGeomRelTolerance(), 1e-10) << c.what;
      EXPECT_EQ(BStoltab[bstol::dist_tol], table1) << c.what;
      EXPECT_EQ(BStoltab[bstol::dist_sqtol], table2) << c.what;
      // The ellipse has centre (1,2), major radius 1 along x and minor radius c.minor along y, so
      // each of 13 samples must satisfy (x−1)² + ((y−2)/minor)² = 1 within 1e-8.
      for (int i = 0; cv && i <= 12; ++i) {
        const GPosition p = Evaluate(cv, i / 12.0);
        EXPECT_NEAR(std::pow(p.x - 1, 2) + std::pow((p.y - 2) / c.minor, 2), 1.0, 1e-8) << c.what << " " << i;
      }
      Free(cv);
      Free(el);
    }
}

// This is an order-2 rational segment; unequal weights change only its parametrisation, so its
// points stay on the segment from a to b.
GTypedCurve RationalLine(GPosition a, GPosition b, double wa, double wb) {
  return Bspline(2, {a, b}, {0, 0, 1, 1}, {wa, wb});
}

// A member of zero length is dropped and the neighbouring joint is moved onto its point. In the
// gap case the first line ends at x = 1 and the third starts at 1 + 8e-7, and both meet at the
// dropped member's 1 + 4e-7.
TEST_F(Conversion, ComplexStringsMergeAcrossDroppedMembers) {
  const GPosition gapStart{1, 0, 0}, gapMid{1 + 4e-7, 0, 0}, gapEnd{1 + 8e-7, 0, 0};
  struct Case {
    const char* what;
    std::function<GTypedCurve()> make;
    std::vector<GPosition> poles;
  };
  const std::vector<Case> cases = {
      {"a gap closed at its midpoint",
       [&] { return Complex({Line({0, 0, 0}, gapStart), Line(gapMid, gapMid), Line(gapEnd, {2, 1, 0})}); },
       {{0, 0, 0}, gapMid, {2, 1, 0}}},
      {"the same with rational members",
       [&] {
         return Complex({RationalLine({0, 0, 0}, gapStart, 2, 3), Line(gapMid, gapMid),
                         RationalLine(gapEnd, {2, 1, 0}, 4, 5)});
       },
       {{0, 0, 0}, gapMid, {2, 1, 0}}},
      {"a dropped first member leaves its start",
       [] { return Complex({Line({-4e-7, 0, 0}, {-4e-7, 0, 0}), RationalLine({0, 0, 0}, {1, 0, 0}, 3, 2),
                            Line({1, 0, 0}, {2, 1, 0})}); },
       {{-4e-7, 0, 0}, {1, 0, 0}, {2, 1, 0}}},
      {"a dropped last member leaves its end",
       [] { return Complex({Line({0, 0, 0}, {1, 0, 0}), RationalLine({1, 0, 0}, {2, 1, 0}, 3, 2),
                            Line({2, 1 + 4e-7, 0}, {2, 1 + 4e-7, 0})}); },
       {{0, 0, 0}, {1, 0, 0}, {2, 1 + 4e-7, 0}}},
      // A chain that comes back to its start, at its first member or later, still takes the members after it.
      {"a first member that comes back to its start",
       [] { return Complex({LineString({{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}), Line({0, 0, 0}, {2, 0, 0})}); },
       {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {2, 0, 0}}},
      {"a chain round to its start before its last member",
       [] { return Complex({Line({0, 0, 0}, {1, 0, 0}), Line({1, 0, 0}, {0, 0, 0}), Line({0, 0, 0}, {0, 1, 0})}); },
       {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}}},
      // Unclamped, the member ends at (5, 1), midway between its last two poles: it is clamped before the dropped
      // member's end is put on its last pole.
      {"an unclamped member before a dropped last member",
       [] {
         // Knots 0..6 at order 3 give the range [2,4]. The member starts at (1,1), midway between
         // its first two poles, which is why the expected first pole is (1,1,0).
         return Complex({Bspline(3, {{0, 0, 0}, {2, 2, 0}, {4, 0, 0}, {6, 2, 0}}, {0, 1, 2, 3, 4, 5, 6}),
                         Line({5, 1, 0}, {5, 1, 0})});
       },
       {{1, 1, 0}, {2, 2, 0}, {4, 0, 0}, {5, 1, 0}}},
      {"one member kept", [] { return Complex({Line({0, 0, 0}, {0, 0, 0}), Line({0, 0, 0}, {0, 3, 0})}); },
       {{0, 0, 0}, {0, 3, 0}}},
      {"every member dropped", [] { return Complex({Line({5, 0, 0}, {5, 0, 0}), Line({5, 0, 0}, {5, 0, 0})}); },
       {{5, 0, 0}, {5, 0, 0}}},
  };
  for (const Case& c : cases) {
    GTypedCurve cs = c.make();
    VOQbsp_curve* cv = nullptr;
    int rc = -1;
    IMGTCIcv(&cs, &cv, &rc);
    ASSERT_EQ(rc, 0) << c.what;
    ExpectPoles(cv, c.poles, c.what);
    // The merged curve's range is normalised to [0,1] whatever the members' own ranges are.
    EXPECT_EQ(cv->knots[cv->order - 1], 0.0) << c.what;
    EXPECT_EQ(cv->knots[cv->num_poles], 1.0) << c.what;
    Free(cv);
    Free(cs);
  }
}

// Each pass fails the next allocation in turn until a conversion succeeds, capped at 200. Every
// failing pass must answer 1 or 6, return no curve, and leave only the baseline blocks live.
TEST_F(Conversion, EveryFailedAllocationLeavesNothingBehind) {
  GTypedCurve cs = Complex({Line({0, 0, 0}, {1, 0, 0}), Line({1, 0, 0}, {1, 0, 0}),
                            Arc({1, 1, 0}, {0, 0, 1}, {0, -1, 0}, 1.0, 0, kPi / 2),
                            RationalLine({2, 1, 0}, {2, 2, 0}, 2, 1), LineString({{2, 2, 0}, {3, 3, 0}, {3, 4, 1}})});
  int failing = 1;
  // rc starts at −1 so the loop runs at least once; it stops at the first pass that answers 0.
  for (int rc = -1; rc != 0 && failing < 200; ++failing) {
    BSallocfailat(failing);
    VOQbsp_curve* cv = nullptr;
    IMGTCIcv(&cs, &cv, &rc);
    BSallocfailat(0);
    EXPECT_TRUE(rc == 0 || rc == 1 || rc == 6) << failing << ": " << rc;
    EXPECT_EQ(cv != nullptr, rc == 0) << failing;
    EXPECT_EQ(BSdbgliveblocks(), lib_ + (cv ? 1 : 0)) << failing;
    Free(cv);
  }
  EXPECT_GT(failing, 6);  // the members' curves, the list's copy or merge and the scratch were all reached
  Free(cs);

  GTypedCurve many = Make(kCurveComplexString, GComplexString{});
  GComplexString& list = Rec<GComplexString>(many);
  // The 101 members are allocated through the geometry library's allocator, so that freeing the
  // record through the geometry library releases them.
  list.curves = static_cast<GTypedCurve*>(geomplatform::GeomMalloc(101 * sizeof(GTypedCurve)));
  for (int i = 0; i < 101; ++i) list.curves[list.numCurves++] = Line({1.0 * i, 0, 0}, {i + 1.0, 0, 0});
  QnGeomFailAllocAt(1);  // more members than the local list holds
  VOQbsp_curve* cv = nullptr;
  int rc = -1;
  IMGTCIcv(&many, &cv, &rc);
  // The failure hits the converter's own list, since no curve had been made yet.
  EXPECT_EQ(rc, 6);
  // The armed failure is used up by the first call, so the same record now converts.
  IMGTCIcv(&many, &cv, &rc);
  EXPECT_EQ(rc, 0);
  // The last member runs from (100,0,0) to (101,0,0), so the merged curve must end on (101,0,0). A
  // null cv yields 1.0 and fails the check.
  EXPECT_EQ(cv ? Distance(Pole(cv, cv->num_poles - 1), {101, 0, 0}) : 1.0, 0.0);
  Free(cv);
  Free(many);
}

}  // namespace
