// The composite-curve offset driver: what it does with nothing to offset, degenerate components, loops of the
// joined offset, gaps and closed chains, judged by the pieces' ends, tags and loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bspline/intersect.h"
#include "bspline/core/test_support.h"
#include "bspline/offset.h"
#include "bspline/offset/offset_internal.h"
#include "tests/bspline/offset/offset_fixtures.h"

namespace {

const double kZ[3] = {0, 0, 1};
const double kDown[3] = {0, 0, -1};

struct Result {
  int rc = 0, m = -1, loops = -1;
  VOQbsp_curve *out[64] = {}, *loop_cv[64] = {};
  int tags[64] = {}, per_loop[64] = {}, loop_tags[64] = {};
  ~Result() {
    int frc = 0;
    for (VOQbsp_curve *cv : out)
      if (cv) BSfreevoqcv(cv, &frc);
    for (VOQbsp_curve *cv : loop_cv)
      if (cv) BSfreevoqcv(cv, &frc);
  }
  void end(const VOQbsp_curve *c, bool at_end, double p[3]) const {
    ref_point(*c, at_end ? c->knots[c->num_poles] : c->knots[c->order - 1], p);
  }
  // The largest gap between consecutive pieces, round the seam too when closed.
  double gap(bool closed) const {
    double g = 0;
    for (int k = 0; k + 1 < m + (closed ? 1 : 0); ++k) {
      double e[3], s[3];
      end(out[k], true, e), end(out[(k + 1) % m], false, s);
      g = std::max(g, std::hypot(e[0] - s[0], e[1] - s[1]));
    }
    return g;
  }
  // Corners of the box of the pieces' ends.
  void box(double lo[2], double hi[2]) const {
    lo[0] = lo[1] = 1e300, hi[0] = hi[1] = -1e300;
    for (int k = 0; k < m; ++k)
      for (bool e : {false, true}) {
        double p[3];
        end(out[k], e, p);
        for (int c = 0; c < 2; ++c) lo[c] = std::min(lo[c], p[c]), hi[c] = std::max(hi[c], p[c]);
      }
  }
};

struct Case {
  const char *name;
  std::vector<Seg> legs;
  std::vector<double> dists;
  bool single, side, closed;
  int loop_mode;
  const double *normal;
  std::int16_t option = 0;
};

std::unique_ptr<Result> run(const Case &c) {
  auto r = std::make_unique<Result>();
  std::vector<std::unique_ptr<TestCurve>> own;
  std::vector<const VOQbsp_curve *> cs;
  for (const Seg &s : c.legs) own.push_back(line(s)), cs.push_back(&own.back()->cv);
  for (int k = 0; k < 64; ++k) r->out[k] = reinterpret_cast<VOQbsp_curve *>(&r->m);  // must be cleared
  for (int k = std::max<int>(3, 2 * static_cast<int>(cs.size()) + 1); k < 64; ++k) r->out[k] = nullptr;
  const std::vector<int> types(cs.size(), BSCMP_ORDINARY);
  BScmpcvoffl(static_cast<int>(cs.size()), cs.data(), c.side, c.normal, c.dists.data(), c.single, types.data(),
              c.option, static_cast<std::int16_t>(c.loop_mode), c.closed, &r->m, r->out, r->tags, &r->loops,
              r->per_loop, r->loop_cv, r->loop_tags, &r->rc);
  return r;
}

std::vector<Seg> square(double a) { return {{0, 0, a, 0}, {a, 0, a, a}, {a, a, 0, a}, {0, a, 0, 0}}; }

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const std::vector<Seg> kEll = {{0, 0, 10, 0}, {10, 0, 10, 10}};
// Its last leg crosses its first: the joined offset crosses itself.
const std::vector<Seg> kSpiral = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 5, 10}, {5, 10, 5, -5}};
// A closed chain opening with a notch: offset inwards its first leg vanishes, and the second's line cuts off the
// corner that would come nearer to it than the distance.
// A hairpin: offset inwards by more than its width, nothing of it is left. With its turn kept in place (distance
// 0) its legs' offsets cross over and never meet.
const std::vector<Seg> kHairpin = {{0, 0, 10, 0}, {10, 0, 10.5, 0.5}, {10.5, 0.5, 0, 0.5}};
// A tip turning past a half turn on a leg shorter than the distance; its last leg crosses its first.
const std::vector<Seg> kOverturn = {{10, 10, 0, 0}, {0, 0, 0, 0.25}, {0, 0.25, 6, 3.25}};
const std::vector<Seg> kNotch = {{0, 0, 0.5, 0.3}, {0.5, 0.3, 1, 0}, {1, 0, 4, 0},
                                 {4, 0, 4, 4},     {4, 4, 0, 4},     {0, 4, 0, 0}};
// A step shorter than twice the distance: offset to the left its middle leg's offset starts beyond its own end.
const std::vector<Seg> kStep = {{0, 0, 10, 0}, {10, 0, 10, 1}, {10, 1, 20, 1}};
// A box with a notch in its top, narrower than twice the distance.
const std::vector<Seg> kNotchedBox = {{0, 0, 20, 0},  {20, 0, 20, 10}, {20, 10, 11, 10}, {11, 10, 11, 9},
                                      {11, 9, 10, 9}, {10, 9, 10, 10}, {10, 10, 0, 10},  {0, 10, 0, 0}};
// Flagged closed, their ends apart: a square's three sides, and legs offset inwards by more than two of them
// are long, the last running off far from the first's start.
const std::vector<Seg> kThreeSides = {{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 4}};
const std::vector<Seg> kShortLegs = {{0, 0, -15, 0}, {-15, 0, -15, 4}, {-15, 4, -19, 4}, {-19, 4, -34, -15}};
// A loop as kSpiral's, then a chain winding twice round before it runs off: its offset's second loop holds a third.
// A chain winding inwards round to the right whose first leg passes 1.5 above a leg inside it: offset inwards by 1,
// the first leg's offset lies inside that leg's band, and no offset crosses another.
const std::vector<Seg> kWoundIn = {{-8, 0, 12, 0},      {12, 0, 12, -10},   {12, -10, -3, -10},
                                   {-3, -10, -3, -1.5}, {-3, -1.5, 8, -1.5}, {8, -1.5, 8, -6}};
const std::vector<Seg> kLoopThenNested = {{0, 0, 10, 0},  {10, 0, 10, 5},  {10, 5, 5, 5},   {5, 5, 5, -5},
                                          {5, -5, 35, -5}, {35, -5, 35, 5}, {35, 5, 27, 5},  {27, 5, 27, -3},
                                          {27, -3, 33, -3}, {33, -3, 33, 3}, {33, 3, 30, 3}, {30, 3, 30, -10}};

bool closes(const Case &c) {
  return c.closed && c.legs.front().x0 == c.legs.back().x1 && c.legs.front().y0 == c.legs.back().y1;
}

TEST(CompositeOffsetDriver, Outcomes) {
  const double kNaNs[3] = {0, kNaN, 1};
  struct Row {
    Case c;
    int rc;
    std::vector<int> tags, per_loop;
    double lo[2], hi[2];  // box of the pieces' ends (unchecked when lo > hi)
  };
  const std::vector<Row> rows = {
      {{"one component", {{0, 0, 1, 0}}, {1}, true, true, false, 2, kZ}, -2, {}, {}, {1, 1}, {0, 0}},
      {{"zero distance", kEll, {0}, true, true, false, 1, kZ}, 0, {0, 1}, {}, {0, 0}, {10, 10}},
      {{"negative distance", kEll, {-1}, true, true, false, 1, kZ}, 0, {0, 1}, {}, {0, 0}, {10, 10}},
      {{"below dist_tol", kEll, {5e-7}, true, true, false, 1, kZ}, 0, {0, 1}, {}, {0, 0}, {10, 10}},
      {{"all at dist_tol", kEll, {1e-6, 0}, false, true, false, 1, kZ}, 0, {0, 1}, {}, {0, 0}, {10, 10}},
      {{"NaN distance", kEll, {kNaN}, true, true, false, 1, kZ}, -2, {}, {}, {1, 1}, {0, 0}},
      {{"NaN normal", kEll, {1}, true, true, false, 1, kNaNs}, -2, {}, {}, {1, 1}, {0, 0}},
      // A damaged component is refused before it is copied into the local frame.
      {{"NaN pole", {{0, 0, 10, 0}, {10, 0, 10, kNaN}}, {1}, true, true, false, 1, kZ}, -2, {}, {}, {1, 1}, {0, 0}},
      {{"point in the middle", {{0, 0, 10, 0}, {10, 0, 10, 0, 7}, {10, 0, 10, 10}}, {1}, true, true, false, 0, kZ},
       0, {0, 2}, {}, {0, -1}, {11, 10}},
      {{"square out", square(4), {1}, true, true, true, 0, kZ}, 0, {0, 1, 2, 3}, {}, {-1, -1}, {5, 5}},
      {{"square in", square(4), {1}, true, false, true, 1, kZ}, 0, {0, 1, 2, 3}, {}, {1, 1}, {3, 3}},
      {{"square mirrored", square(4), {1}, true, true, true, 2, kDown}, 0, {0, 1, 2, 3}, {}, {1, 1}, {3, 3}},
      // Every corner turns inwards: round corners change nothing, and the legs give way as when mitred.
      {{"square in past half its side, round corners", square(4), {2.625}, true, false, true, 1, kZ, 1}, -12, {}, {},
       {1, 1}, {0, 0}},
      // Both corners turn inwards, but together by more than a half turn about the short leg: the chain folds
      // there, and the offset runs round the fold's far side, along the other side of the legs about the tip
      // (tags 2, 1, 0) and round its two corners, from the first leg's offset to the last's, whole.
      {{"overturned tip past its short leg, round corners", kOverturn, {1.5}, true, true, false, 2, kZ, 1}, 0,
       {0, 2, 1, -63, -63, 0, 2}, {}, {1, 1}, {0, 0}},
      {{"loops handed back", kSpiral, {1}, true, true, false, 1, kZ}, 0, {0, 3}, {4}, {0, -5}, {4, -1}},
      // Each loop read from where the one before it ends, a loop of one stretch taking two parameters.
      {{"a loop, then one holding another", kLoopThenNested, {1}, true, true, false, 1, kZ}, 0, {0, 3, 4, 11},
       {4, 6, 4}, {0, -10}, {29, -1}},
      // Inside the loop the joined offset's cut leaves a piece across the first leg: what keeps the distance is the
      // run from the start, the run to the end and the ring in the pocket the chain walls in.
      {{"loops dropped", kSpiral, {1}, true, false, false, 2, kZ}, 47, {0, 3, 0, 1, 2, 3}, {}, {0, -5}, {9, 9}},
      {{"loops kept", kSpiral, {1}, true, true, false, 0, kZ}, 0, {0, 1, 2, 3}, {}, {1, 1}, {0, 0}},
      // What lies inside the inner leg's band goes, though nothing crosses there: the run from the start, and the
      // run to the end from where the first leg's offset leaves that band.
      {{"inside a far leg's band, nothing crossing", kWoundIn, {1}, true, true, false, 2, kZ}, 47,
       {0, 0, 1, 2, 3, 4, 5}, {}, {-8, -9}, {11, -1}},
      {{"inside a far leg's band, straight corners", kWoundIn, {1}, true, true, false, 1, kZ, 2}, 47,
       {0, 0, 1, 2, 3, 4, 5}, {}, {-8, -9}, {11, -1}},
      {{"notch left out", kNotch, {1}, true, false, true, 1, kZ}, 0, {1, 2, 3, 4, 5}, {}, {1, 1}, {3, 3}},
      {{"nothing left", kHairpin, {1}, true, false, false, 2, kZ}, -12, {}, {}, {1, 1}, {0, 0}},
      {{"short step mirrored", kStep, {2}, true, true, false, 1, kDown}, 0, {0, 1, 2}, {}, {0, 2}, {20, 3}},
      {{"short step, a distance per leg", kStep, {2, 1, 2}, false, false, false, 0, kZ}, 0, {0, 1, 2}, {}, {0, 2},
       {20, 3}},
      // Cleared whole: the first leg's offset meets the arc about the far corner; straight, the middle leg's line.
      {{"short step, round corners", kStep, {2}, true, false, false, 2, kZ, 1}, 0, {0, -63, 2}, {}, {0, 2}, {20, 3}},
      {{"short step, straight corners", kStep, {2}, true, false, false, 1, kZ, 2}, 0, {0, 1, 2}, {}, {0, 2}, {20, 3}},
      // The arcs about the notch's corners meet above it; nothing of its three legs is left.
      {{"notched box outwards, round corners", kNotchedBox, {2}, true, true, true, 1, kZ, 1}, 0,
       {0, -63, 1, -63, 2, -63, -63, 6, -63, 7, -63}, {}, {-2, -2}, {22, 12}},
      {{"gap handed back", kHairpin, {1, 0, 1}, false, false, false, 2, kZ}, 47, {0, -61, 2}, {}, {0, -0.5}, {10, 1}},
      {{"gap copied", {{0, 0, 10, 0}, {10, 5, 10, 10}}, {0}, true, true, false, 1, kZ}, 47, {0, 1}, {}, {0, 0},
       {10, 10}},
      // Joined only turned round: the copies keep the components' directions, and leave a gap.
      {{"copied, second turned round", {{0, 0, 10, 0}, {0, 0, 0, 10}}, {0}, true, true, false, 1, kZ}, 47, {0, 1}, {},
       {0, 0}, {10, 10}},
      // Not bridged across the seam as if a corner were there: offset as the open chains they are.
      {{"closed, ends apart", kThreeSides, {1}, true, true, true, 1, kZ}, 0, {0, 1, 2}, {}, {0, -1}, {5, 5}},
      {{"closed, ends apart, short legs", kShortLegs, {15}, true, false, true, 1, kZ}, 0, {0, 3}, {}, {1, 1}, {0, 0}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.c.name);
    auto r = run(row.c);
    EXPECT_EQ(r->rc, row.rc);
    ASSERT_EQ(r->m, static_cast<int>(row.tags.size()));
    ASSERT_EQ(r->loops, static_cast<int>(row.per_loop.size()));
    for (int k = 0; k < 3 && row.tags.empty(); ++k) EXPECT_EQ(r->out[k], nullptr);
    for (int k = 0; k < r->m; ++k) {
      EXPECT_EQ(r->tags[k], row.tags[k]) << k;
      const VOQbsp_curve &c = *r->out[k];
      EXPECT_EQ(c.knots[c.order - 1], 0.0);
      EXPECT_EQ(c.knots[c.num_poles], 1.0);
    }
    if (r->m > 0) {
      EXPECT_EQ(r->gap(closes(row.c)) > 1e-9, row.rc == 47);
    }
    int loop_curves = 0;
    for (int k = 0; k < r->loops; ++k) {
      EXPECT_EQ(r->per_loop[k], row.per_loop[k]);
      loop_curves += r->per_loop[k];
    }
    const int legs = static_cast<int>(row.c.legs.size());
    for (int k = 0; k < loop_curves; ++k) {
      ASSERT_TRUE(r->loop_cv[k]) << k;
      EXPECT_TRUE(r->loop_tags[k] >= 0 && r->loop_tags[k] < legs) << k;
    }
    // Each loop's curves run end to end and close on themselves.
    for (int l = 0, at = 0; l < r->loops; at += r->per_loop[l++]) {
      double first[3], prev[3], p[3];
      r->end(r->loop_cv[at], false, first);
      std::copy(first, first + 3, prev);
      for (int k = 0; k < r->per_loop[l]; ++k) {
        r->end(r->loop_cv[at + k], false, p);
        EXPECT_LT(std::hypot(p[0] - prev[0], p[1] - prev[1]), 1e-9) << l << " " << k;
        r->end(r->loop_cv[at + k], true, prev);
      }
      EXPECT_LT(std::hypot(first[0] - prev[0], first[1] - prev[1]), 1e-9) << l;
    }
    if (row.lo[0] <= row.hi[0]) {
      double lo[2], hi[2];
      r->box(lo, hi);
      for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(lo[c], row.lo[c], 1e-9);
        EXPECT_NEAR(hi[c], row.hi[c], 1e-9);
      }
    }
    // Every piece lies in the plane of the input, z = 2, after the trip through the local frame.
    for (int k = 0; k < r->m; ++k)
      for (bool e : {false, true}) {
        double p[3];
        r->end(r->out[k], e, p);
        EXPECT_NEAR(p[2], 2.0, 1e-9);
      }
  }
}

// A picture for a reader: the chain grey, its offset's pieces coloured by tag, the loops cut out of it dashed red.
// What is drawn must hold together: each loop closes on itself.
TEST(CompositeOffsetDriver, DrawsPiecesByTagAndTheRemovedLoops) {
  const Case c{"loops", kSpiral, {1}, true, true, false, 1, kZ};
  auto r = run(c);
  ASSERT_EQ(r->rc, 0);
  std::FILE *f = std::fopen("composite_driver.svg", "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "<svg xmlns='http://www.w3.org/2000/svg' viewBox='-2 -12 14 18'>\n");
  const char *by_tag[] = {"blue", "green", "orange", "purple"};
  // Each curve as a polyline; its first and last points come back for the checks.
  const auto draw = [&](const VOQbsp_curve &cv, const char *colour, const char *dash, double first[2], double last[2]) {
    std::fprintf(f, "<polyline fill='none' stroke-width='0.08' stroke='%s' stroke-dasharray='%s' points='", colour, dash);
    for (int j = 0; j <= 50; ++j) {
      double p[3];
      ref_point(cv, cv.knots[cv.order - 1] + j * (cv.knots[cv.num_poles] - cv.knots[cv.order - 1]) / 50, p);
      std::fprintf(f, "%.4f,%.4f ", p[0], -p[1]);
      if (j == 0) first[0] = p[0], first[1] = p[1];
      last[0] = p[0], last[1] = p[1];
    }
    std::fprintf(f, "'/>\n");
  };
  double a[2], b[2], prev[2] = {0, 0};
  for (const Seg &s : kSpiral) draw(line(s)->cv, "#bbb", "none", a, b);
  for (int k = 0; k < r->m; ++k)
    draw(*r->out[k], r->tags[k] >= 0 && r->tags[k] < 4 ? by_tag[r->tags[k]] : "black", "none", a, b);
  int at = 0;
  for (int l = 0; l < r->loops; ++l) {
    double start[2] = {0, 0};
    for (int k = 0; k < r->per_loop[l]; ++k, ++at) {
      draw(*r->loop_cv[at], "red", "0.2 0.1", a, b);
      if (k == 0) start[0] = a[0], start[1] = a[1];
      if (k > 0) {
        EXPECT_LT(std::hypot(a[0] - prev[0], a[1] - prev[1]), 1e-9) << l << " " << k;
      }
      prev[0] = b[0], prev[1] = b[1];
    }
    EXPECT_LT(std::hypot(start[0] - prev[0], start[1] - prev[1]), 1e-9) << l;
  }
  std::fprintf(f, "</svg>\n");
  EXPECT_EQ(std::fclose(f), 0);
}

// A failure anywhere, a release included, leaves nothing behind and answers a code: offsets joined piece by
// piece, a chain of short legs made at once, and one made whole and cleared.
TEST(CompositeOffsetDriver, FailuresReleaseEverything) {
  for (const Case &c : {Case{"loops", kSpiral, {1}, true, true, false, 1, kZ},
                        Case{"short step", kStep, {2}, true, false, false, 1, kZ},
                        Case{"short step, round corners", kStep, {2}, true, false, false, 1, kZ, 1}}) {
    SCOPED_TRACE(c.name);
    for_each_failure([&] { return run(c); },
                     [](const Result &r, int, bool injected) {
                       if (!injected) {
                         EXPECT_EQ(r.rc, 0);
                       }
                       if (r.rc != 0) {
                         EXPECT_EQ(r.m, 0);
                       }
                     });
  }
}

// Chains of square notches along the x axis, narrower than twice the distance, with and without a quarter circle
// ending them (which sends sharp corners to the clearing too, rather than mitred leg by leg). Towards the notches'
// mouths their legs give way, and the offsets of the teeth on either side run on along one line over each notch,
// past one another and past the chain's ends; away from them the offset goes round each. Wherever the offset passes
// the first leg's offset start and the last leg's (or the arc's) offset end it must start and end there; it keeps
// its pieces end to end, hands nothing back twice and comes no nearer to the chain than the distance. At home, 1e6
// out (there the answer at home moved: the same tags, the same ends) and 1e-3 in size.
TEST(CompositeOffsetDriver, NotchedChainsAtHomeFarOutAndTiny) {
  using Case = std::pair<BSboolean, std::int16_t>;  // side, corner option
  const std::vector<Case> every = {{BSTRUE, 0}, {BSTRUE, 1}, {BSTRUE, 2}, {BSFALSE, 0}, {BSFALSE, 1}, {BSFALSE, 2}};
  struct Chain {
    const char *what;
    // Each notch by where it opens after the one before, its width and its depth (below 0: a bump), from (0, 0)
    // along the x axis to the chain's end.
    std::vector<std::array<double, 3>> notches;
    double end;
    std::vector<bool> arcs;
    std::vector<Case> cases;
    // Whether 1e6 out must give the same pieces and tags as at home. Where several legs' offsets run along one
    // line, which of them a stretch along it is kept as may change with the roundings.
    bool moved;
  };
  std::vector<std::array<double, 3>> comb(40, {0.8, 0.2, 0.3});
  comb[0][0] = 0.4;
  const Chain chains[] = {
      {"one notch", {{0.4, 0.2, 0.3}}, 1, {false, true}, every, false},
      {"two notches", {{0.4, 0.2, 0.3}, {0.8, 0.2, 0.3}}, 2, {false, true}, every, false},
      // Narrow bumps, notches seen from below: the mitres beside their mouths reach past both ends, and the
      // sliver a connecting line leaves on the offset there does not take it over.
      {"narrow bumps",
       {{0.359769, 0.08311, -0.477586}, {0.054889, 0.149822, -0.484273}, {0.69047, 0.52625, -0.942404}},
       2.16598,
       {false, true},
       {{BSTRUE, 0}, {BSTRUE, 1}, {BSTRUE, 2}},
       false},
      // Two bumps, the first beside the start: the mitre of its far wall reaches past the chain's start, and what
      // the start's disc leaves of its tip led into the first leg's offset, before the offset's own start.
      {"a mitre's tip past the start",
       {{0.090102525909599579, 0.12725197459199486, -0.18955991504246805},
        {0.95178886569016474, 0.38065619957541197, -0.39809056018720457}},
       2.0610393045456461,
       {true},
       {{BSTRUE, 0}},
       false},
      // As many stretches along one line as there are notches: round corners to both sides, sharp ones away from
      // the mouths, where the teeth's offsets meet over each notch.
      {"a comb of 40", comb, 40, {true}, {{BSTRUE, 0}, {BSTRUE, 1}, {BSFALSE, 1}}, true},
  };
  for (const Chain &chain : chains)
    for (const bool arc : chain.arcs)
      for (const auto &[side, option] : chain.cases) {
        std::vector<int> home_tags;
        std::vector<std::array<double, 2>> home_ends;
        for (const auto &[at, size] : {std::pair{0.0, 1.0}, {1e6, 1.0}, {0.0, 1e-3}}) {
          SCOPED_TRACE(testing::Message() << chain.what << ", arc " << arc << ", side " << int(side) << ", option "
                                          << option << ", at " << at << ", size " << size);
          std::vector<std::unique_ptr<TestCurve>> own;
          std::vector<const VOQbsp_curve *> cs;
          std::vector<Seg> legs;
          double from = 0;
          for (const auto &[gap, width, depth] : chain.notches) {
            const double a = from + gap, b = a + width;
            for (const Seg &s :
                 {Seg{from, 0, a, 0}, Seg{a, 0, a, -depth}, Seg{a, -depth, b, -depth}, Seg{b, -depth, b, 0}})
              legs.push_back({at + size * s.x0, at + size * s.y0, at + size * s.x1, at + size * s.y1});
            from = b;
          }
          legs.push_back({at + size * from, at, at + size * chain.end, at});
          for (const Seg &s : legs) own.push_back(line(s)), cs.push_back(&own.back()->cv);
          const double x = at + size * chain.end;
          // About (x, at - size) from (x, at) to (x + size, at - size).
          if (arc)
            own.push_back(std::make_unique<TestCurve>(
                3, std::vector<double>{x, at, 2, x + size, at, 2, x + size, at - size, 2},
                std::vector<double>{0, 0, 0, 1, 1, 1}, std::vector<double>{1, std::sqrt(0.5), 1})),
                cs.push_back(&own.back()->cv);
          // The distance to the chain in closed form: its lines, and the quarter circle.
          const auto to_chain = [&](const double p[3]) {
            double near = INFINITY;
            if (arc) {
              near = std::min(std::hypot(p[0] - x, p[1] - at), std::hypot(p[0] - x - size, p[1] - at + size));
              if (p[0] >= x && p[1] >= at - size) near = std::fabs(std::hypot(p[0] - x, p[1] - at + size) - size);
            }
            for (const Seg &s : legs) {
              const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
              const double t = std::clamp(((p[0] - s.x0) * dx + (p[1] - s.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
              near = std::min(near, std::hypot(p[0] - s.x0 - t * dx, p[1] - s.y0 - t * dy));
            }
            return near;
          };
          const std::size_t room = 2 * cs.size() + 1;
          std::vector<VOQbsp_curve *> out(room, nullptr), loops(room, nullptr);
          std::vector<int> tags(room), per_loop(room), loop_tags(room), types(cs.size(), BSCMP_ORDINARY);
          const double d = size, tol = 1e-6 * size + 1e-12 * at;
          int m = 0, nl = 0, rc = 0;
          BScmpcvoffl(static_cast<int>(cs.size()), cs.data(), side, kZ, &d, BSTRUE, types.data(), option, 2,
                      BSFALSE, &m, out.data(), tags.data(), &nl, per_loop.data(), loops.data(), loop_tags.data(),
                      &rc);
          EXPECT_EQ(rc, 0);
          ASSERT_GT(m, 0);
          const auto nearest = [&](const double p[3], int skip) {
            double g = INFINITY;
            for (int k = 0; k < m; ++k)
              if (k != skip) g = std::min(g, dist_to(out[k], p));
            return g;
          };
          // The first leg's offset start and the last leg's (or the arc's) offset end.
          const double sd = side ? -1.0 : 1.0;
          double first[3] = {at, at + sd * d, 2}, last[3] = {x, at + sd * d, 2};
          if (arc) last[0] = x + size + sd * d, last[1] = at - size;
          double p[3], q[3];
          ref_point(*out[0], out[0]->knots[out[0]->order - 1], p);
          if (nearest(first, -1) <= tol) {
            EXPECT_LT(std::hypot(p[0] - first[0], p[1] - first[1]), tol);
          }
          ref_point(*out[m - 1], out[m - 1]->knots[out[m - 1]->num_poles], q);
          if (nearest(last, -1) <= tol) {
            EXPECT_LT(std::hypot(q[0] - last[0], q[1] - last[1]), tol);
          }
          std::vector<std::array<double, 2>> ends;
          for (int k = 0; k < m; ++k) {
            const VOQbsp_curve *c = out[k];
            const double u0 = c->knots[c->order - 1], u1 = c->knots[c->num_poles];
            if (k > 0) {
              ref_point(*c, u0, p), ref_point(*out[k - 1], out[k - 1]->knots[out[k - 1]->num_poles], q);
              EXPECT_LT(std::hypot(p[0] - q[0], p[1] - q[1]), tol) << k;
            }
            for (int i = 0; i <= 64; ++i) {
              ref_point(*c, u0 + (u1 - u0) * i / 64, p);
              EXPECT_GT(to_chain(p), d - tol) << k << " " << i;
              // Inside a piece, no other piece passes: nothing is handed back twice.
              if (i % 16 == 8) {
                EXPECT_GT(nearest(p, k), tol) << k << " " << i;
              }
              if (i == 0 || i == 64) ends.push_back({(p[0] - at) / size, (p[1] - at) / size});
            }
          }
          if (at == 0 && size == 1) {
            home_tags.assign(tags.begin(), tags.begin() + m), home_ends = ends;
          } else if (at != 0 && chain.moved) {
            EXPECT_EQ(std::vector<int>(tags.begin(), tags.begin() + m), home_tags);
            ASSERT_EQ(ends.size(), home_ends.size());
            for (std::size_t e = 0; e < ends.size(); ++e)
              EXPECT_LT(std::hypot(ends[e][0] - home_ends[e][0], ends[e][1] - home_ends[e][1]), 1e-6) << e;
          }
          int frc = 0;
          for (VOQbsp_curve *c : out)
            if (c) BSfreevoqcv(c, &frc);
          for (VOQbsp_curve *c : loops)
            if (c) BSfreevoqcv(c, &frc);
        }
      }
}

// Runs of kept stretches joined into one piece: the joins made in place in the one record they end in give the
// same record, number for number, as the joins two by two, each into a record of its own. Lines among arcs and
// polynomial quadratics, weights of every size at the joints, parameters on spans of their own, runs of every
// length about the powers of two, open and closing on their start.
TEST(CompositeDriver, RunsJoinInPlaceAsPairByPair) {
  std::mt19937 gen(154);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int count = 2 + trial % 37;
    const bool closing = trial % 5 == 4;
    std::vector<std::unique_ptr<TestCurve>> parts;
    double at[3] = {1e5 * (trial % 3), -2.0, 0.0}, t0 = 10 * unit(gen) - 5;
    const double start[3] = {at[0], at[1], at[2]};
    for (int i = 0; i < count; ++i) {
      const int kind = static_cast<int>(unit(gen) * 3);  // line, rational quadratic, polynomial quadratic
      const int order = kind == 0 ? 2 : 3, n = kind == 0 ? 2 : 3 + static_cast<int>(unit(gen) * 3);
      std::vector<double> poles(at, at + 3), knots(order, t0), w;
      for (int j = 1; j < n; ++j) {
        for (int c = 0; c < 2; ++c) at[c] += unit(gen) - 0.3;
        if (closing && i == count - 1 && j == n - 1) std::copy(start, start + 3, at);
        poles.insert(poles.end(), at, at + 3);
      }
      double t = t0;
      for (int j = order; j < n; ++j) knots.push_back(t += 0.1 + unit(gen));
      t += 0.1 + unit(gen);
      knots.insert(knots.end(), order, t);
      if (kind == 1)
        for (int j = 0; j < n; ++j) w.push_back(std::pow(10.0, 4 * unit(gen) - 2));
      parts.push_back(std::make_unique<TestCurve>(order, poles, knots, w));
      t0 = 10 * unit(gen) - 5;
    }
    VOQbsp_curve *joined[2] = {};
    for (const bool slow : {false, true}) {
      const bstest::SlowRoads roads(slow);
      int rc = 0;
      std::vector<VOQbsp_curve *> own;
      for (const auto &p : parts) own.push_back(bsoffset::copy_of(&p->cv, 0, false, &rc));
      ASSERT_EQ(rc, 0);
      joined[slow] = bsoffset::join_pairwise(&own, &rc);
      ASSERT_EQ(rc, 0);
      ASSERT_NE(joined[slow], nullptr);
      EXPECT_TRUE(own.empty());
    }
    const VOQbsp_curve &a = *joined[0], &b = *joined[1];
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << count << " parts");
    ASSERT_EQ(a.order, b.order);
    ASSERT_EQ(a.num_poles, b.num_poles);
    ASSERT_EQ(a.num_knots, b.num_knots);
    ASSERT_EQ(a.rational, b.rational);
    EXPECT_EQ(a.phy_closed, b.phy_closed);
    EXPECT_EQ(a.phy_closed != 0, closing);
    EXPECT_EQ(a.periodic, b.periodic);
    EXPECT_EQ(a.non_uniform, b.non_uniform);
    EXPECT_EQ(a.num_boundaries, b.num_boundaries);
    for (int i = 0; i < 3 * a.num_poles; ++i) EXPECT_EQ(a.poles[i], b.poles[i]) << "pole coordinate " << i;
    for (int i = 0; a.rational && i < a.num_poles; ++i) EXPECT_EQ(a.weights[i], b.weights[i]) << "weight " << i;
    for (int i = 0; i < a.num_knots; ++i) EXPECT_EQ(a.knots[i], b.knots[i]) << "knot " << i;
    int frc = 0;
    for (VOQbsp_curve *cv : joined) BSfreevoqcv(cv, &frc);
  }
}


// The loop search merges the offset's pieces into one curve, each joint scaling weights to meet: rational pieces are
// first brought to end weights of 1, which must leave each point where it was (on the old curve and back, ends
// exact, range kept), a ratio beyond what is evened in full too; a curve that cannot be taken (not clamped, a weight
// of zero) or needs nothing keeps every number. Then the offset of a U whose legs carry hairs on both sides, a tip
// rounded at each and cut short unevenly by the legs' offsets: merged as made, its weights must stay within
// [1e-3, 1e3] (the factors once multiplied along the chain, 1.03 a hair, past 1e100 at a few thousand hairs), and
// the merged curve must run through each piece's points at the piece's share of the chain, where the cuts take them.
TEST(CompositeDriver, MergedPiecesKeepTheirPointsWithTheirWeightsEvened) {
  const struct {
    const char *what;
    int order;
    std::vector<double> xy, w, knots;
    bool evened;
  } rows[] = {
      {"conic cut short at one end", 3, {0, 0, 1, 2, 3, 0}, {1, 0.8, 0.3}, {0, 0, 0, 1, 1, 1}, true},
      {"two conic spans at a double knot on [2, 5]", 3, {0, 0, 1, 1, 2, 1, 3, 0.5, 4, -1}, {2, 1.5, 0.9, 0.7, 0.05},
       {2, 2, 2, 3.2, 3.2, 5, 5, 5}, true},
      {"cubic, single knots", 4, {0, 0, 1, 2, 2, 2.5, 3, 1, 4, 0, 5, 1}, {0.5, 2, 1, 3, 0.7, 0.04},
       {0, 0, 0, 0, 0.3, 0.7, 1, 1, 1, 1}, true},
      {"end weights 1e9 apart", 3, {0, 0, 1, 2, 3, 0}, {1e9, 1, 1}, {0, 0, 0, 1, 1, 1}, true},
      {"rational line", 2, {0, 0, 4, 1}, {3, 0.5}, {0, 0, 1, 1}, true},
      {"not clamped", 3, {0, 0, 1, 2, 3, 0, 4, 1}, {1, 2, 3, 0.5}, {0, 0.1, 0.2, 0.5, 0.8, 0.9, 1}, false},
      {"a weight of zero", 3, {0, 0, 1, 2, 3, 0}, {1, 0, 2}, {0, 0, 0, 1, 1, 1}, false},
      {"ends at 1 already", 3, {0, 0, 1, 2, 3, 0}, {1, 0.7, 1}, {0, 0, 0, 1, 1, 1}, false},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<double> xyz;
    for (std::size_t i = 0; i < r.xy.size(); i += 2) xyz.insert(xyz.end(), {r.xy[i], r.xy[i + 1], 0});
    const TestCurve before(r.order, xyz, r.knots, r.w);
    TestCurve after(r.order, xyz, r.knots, r.w);
    bsoffset::even_end_weights(&after.cv);
    const int n = after.cv.num_poles;
    if (!r.evened) {
      EXPECT_EQ(after.poles, before.poles);
      EXPECT_EQ(after.weights, before.weights);
      EXPECT_EQ(after.knots, before.knots);
      continue;
    }
    EXPECT_EQ(after.weights[0], 1.0);
    if (r.w[0] / r.w[n - 1] < 1e6) {
      EXPECT_EQ(after.weights[n - 1], 1.0);
    }
    EXPECT_EQ(after.knots.front(), before.knots.front());
    EXPECT_EQ(after.knots.back(), before.knots.back());
    EXPECT_TRUE(std::is_sorted(after.knots.begin(), after.knots.end()));
    for (const bool at_end : {false, true}) {
      double p[3], q[3];
      ref_point(before, at_end ? before.end() : before.start(), p);
      ref_point(after, at_end ? after.end() : after.start(), q);
      EXPECT_EQ(std::hypot(p[0] - q[0], p[1] - q[1]), 0.0) << at_end;
    }
    for (int i = 0; i <= 64; ++i) {
      double p[3], q[3];
      ref_point(after, after.start() + (after.end() - after.start()) * i / 64, q);
      ref_point(before, before.start() + (before.end() - before.start()) * i / 64, p);
      EXPECT_LT(dist_to(&before.cv, q), 1e-9) << i;
      // With end weights 1e9 apart most of the old curve's samples crowd within the distance tolerance of its start,
      // where the distance search stops.
      EXPECT_LT(dist_to(&after.cv, p), r.w[0] < 1e6 ? 1e-9 : BStoltab[bstol::dist_tol]) << i;
    }
  }

  // The U: down, along and up, legs 30 long, a hair 9e-4 long (within the offset tolerance, so rounded with sharp
  // corners) every 0.3 on each side, the chain given leg by leg.
  std::vector<double> xy{0, 30};
  const double corners[4][2] = {{0, 30}, {0, 0}, {30, 0}, {30, 30}}, h = 9e-4;
  for (int side = 0; side < 3; ++side) {
    const double *a = corners[side], *b = corners[side + 1];
    const double tx = (b[0] - a[0]) / 30, ty = (b[1] - a[1]) / 30, nx = -ty, ny = tx;
    for (int i = 1; i < 100; ++i) {
      const double x = a[0] + 0.3 * i * tx, y = a[1] + 0.3 * i * ty, sg = i % 2 ? 1 : -1;
      xy.insert(xy.end(), {x - 2e-4 * tx, y - 2e-4 * ty, x - 2e-4 * tx - sg * h * nx, y - 2e-4 * ty - sg * h * ny, x, y,
                           x + sg * h * nx, y + sg * h * ny, x + 1e-4 * tx, y + 1e-4 * ty});
    }
    xy.insert(xy.end(), {b[0], b[1]});
  }
  std::vector<std::unique_ptr<TestCurve>> legs;
  std::vector<const VOQbsp_curve *> comps;
  for (std::size_t k = 2; k + 1 < xy.size(); k += 2) {
    legs.push_back(line({xy[k - 2], xy[k - 1], xy[k], xy[k + 1], 0}));
    comps.push_back(&legs.back()->cv);
  }
  const int nc = static_cast<int>(comps.size()), type = BSCMP_ORDINARY;
  const double dist = 1;
  std::vector<VOQbsp_curve *> out(2 * nc + 1, nullptr), loop_cv(2 * nc + 1, nullptr);
  std::vector<int> tags(2 * nc + 1), per_loop(2 * nc + 1), loop_tags(2 * nc + 1);
  int m = 0, loops = 0, rc = 0;
  BScmpcvoffl(nc, comps.data(), BSTRUE, kZ, &dist, BSTRUE, &type, 0, 0, BSFALSE, &m, out.data(), tags.data(), &loops,
              per_loop.data(), loop_cv.data(), loop_tags.data(), &rc);
  ASSERT_EQ(rc, 0);
  out.resize(static_cast<std::size_t>(m));
  std::vector<VOQbsp_curve *> made;
  int rational = 0;
  for (const VOQbsp_curve *cv : out) made.push_back(bsoffset::copy_of(cv, 0, false, &rc)), rational += cv->rational;
  ASSERT_EQ(rc, 0);
  EXPECT_GT(rational, 250);
  VOQbsp_curve *merged = bsoffset::merge_chain(out, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(merged, nullptr);
  ASSERT_TRUE(merged->rational);
  const auto [lo, hi] = std::minmax_element(merged->weights, merged->weights + merged->num_poles);
  EXPECT_GE(*lo, 1e-3);
  EXPECT_LE(*hi, 1e3);
  for (int i = 0; i < m; ++i)
    for (const double u : {0.0, 0.37, 1.0}) {
      double p[3], q[3], r0[3];
      ref_point(*out[i], u, p);
      ref_point(*merged, (i + u) / m, q);
      ref_point(*made[i], u, r0);
      EXPECT_LT(std::hypot(p[0] - q[0], p[1] - q[1]), 1e-9) << "piece " << i << " at " << u;
      EXPECT_LT(dist_to(made[i], p), 1e-9) << "piece " << i << " at " << u;
      EXPECT_LT(dist_to(out[i], r0), 1e-9) << "piece " << i << " at " << u;
    }
  int frc = 0;
  BSfreevoqcv(merged, &frc);
  for (auto *list : {&out, &made, &loop_cv})
    for (VOQbsp_curve *cv : *list)
      if (cv) BSfreevoqcv(cv, &frc);
}

// The legs of y = x^2 / 2 about its vertex, 6e-4 long, offset on the concave side by the radius of curvature there
// or a hair more: the legs' offsets fold to and fro about the centre of curvature, and what is kept there is a
// zig-zag of tiny lines, some of no length, stretches of which come back to within the tolerance of where they
// began. Merged for the loop search, such a stretch must keep its ends where its neighbours meet it; closing it
// moved them apart and the merge failed (rc -1). Leg by leg and as one polyline, on both roads; judged by the plain
// rule: no point nearer than the distance but beside legs two or more places from one it lies at the distance from.
// The offset of n such legs centred on (at, at), each point judged by the plain rule; rc and the number of pieces
// handed back.
std::pair<int, int> zig_zag_offset(int n, double d, double at, bool apart, std::int16_t option) {
  const double tol = 1e-6;
  std::vector<double> xy;  // n + 2 points: the polyline's and one more leg's end
  for (int k = 0; k <= n + 1; ++k) {
    const double x = 6e-4 * (k - n / 2.0);
    xy.insert(xy.end(), {at + x, at + x * x / 2});
  }
  std::vector<std::unique_ptr<TestCurve>> own;
  if (apart) {
    for (int k = 0; k < n; ++k) own.push_back(line({xy[2 * k], xy[2 * k + 1], xy[2 * k + 2], xy[2 * k + 3]}));
  } else {
    std::vector<double> poles, knots{0};
    for (int k = 0; k <= n; ++k) poles.insert(poles.end(), {xy[2 * k], xy[2 * k + 1], 2}), knots.push_back(k);
    knots.push_back(n);
    own.push_back(std::make_unique<TestCurve>(2, poles, knots));
  }
  own.push_back(line({xy[2 * n], xy[2 * n + 1], xy[2 * n + 2], xy[2 * n + 3]}));
  std::vector<const VOQbsp_curve *> cs;
  for (auto &c : own) c->cv.planar = 1, cs.push_back(&c->cv);
  const std::size_t room = 2 * cs.size() + 1;
  std::vector<VOQbsp_curve *> out(room, nullptr), loops(room, nullptr);
  std::vector<int> tags(room), per_loop(room), loop_tags(room), types(cs.size(), BSCMP_ORDINARY);
  int m = 0, nl = 0, rc = 0;
  BScmpcvoffl(static_cast<int>(cs.size()), cs.data(), BSFALSE, kZ, &d, BSTRUE, types.data(), option, 2, BSFALSE, &m,
              out.data(), tags.data(), &nl, per_loop.data(), loops.data(), loop_tags.data(), &rc);
  const auto leg_distance = [&](int k, const double p[3]) {
    const double *a = &xy[2 * k], vx = a[2] - a[0], vy = a[3] - a[1];
    const double t = std::clamp(((p[0] - a[0]) * vx + (p[1] - a[1]) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(p[0] - a[0] - t * vx, p[1] - a[1] - t * vy);
  };
  for (int k = 0; k < m; ++k) {
    const VOQbsp_curve *c = out[k];
    const double u0 = c->knots[c->order - 1], u1 = c->knots[c->num_poles];
    double p[3];
    if (rc == 0 && k > 0) {
      double q[3];
      ref_point(*c, u0, p), ref_point(*out[k - 1], out[k - 1]->knots[out[k - 1]->num_poles], q);
      EXPECT_LT(std::hypot(p[0] - q[0], p[1] - q[1]), tol) << k;
    }
    for (int i = 0; i <= 16; ++i) {
      ref_point(*c, u0 + (u1 - u0) * i / 16, p);
      std::vector<int> nearer, on;
      for (int j = 0; j <= n; ++j) {
        const double g = leg_distance(j, p);
        if (g < d - tol) nearer.push_back(j);
        if (std::fabs(g - d) <= tol) on.push_back(j);
      }
      const bool explained = std::any_of(on.begin(), on.end(), [&](int a) {
        return std::all_of(nearer.begin(), nearer.end(), [&](int b) { return std::abs(a - b) >= 2; });
      });
      EXPECT_TRUE(nearer.empty() || explained) << "piece " << k << " at " << p[0] << ", " << p[1];
    }
  }
  int frc = 0;
  for (VOQbsp_curve *c : out)
    if (c) BSfreevoqcv(c, &frc);
  for (VOQbsp_curve *c : loops)
    if (c) BSfreevoqcv(c, &frc);
  return {rc, m};
}

// Far out (the last row), the offsets of some legs there are cut down to stubs, one of which ends a tolerance beyond
// where the next starts again, at its own start: the pieces meet only the wrong way round there. The merge joins the
// chain half by half and cannot turn one piece inside it; such a chain is handed back in its pieces (rc 47), not lost
// to the merge's failure (rc -1).
TEST(CompositeOffsetDriver, ZigZagsAboutACentreOfCurvatureMerge) {
  struct Row {
    int n;
    double d, at;
  };
  for (const Row &r : {Row{24, 1.0, 0}, Row{24, 1.001, 0}, Row{100, 1.0, 0}, Row{100, 1.001, 0}, Row{90, 1.0005, 1e5}})
    for (const bool apart : {true, false})
      for (const bool slow : {false, true})
        for (const std::int16_t option : {0, 1, 2}) {
          SCOPED_TRACE(testing::Message() << r.n << " legs, d " << r.d << " at " << r.at
                                          << (apart ? ", apart" : ", one polyline") << (slow ? ", slow roads" : "")
                                          << ", option " << option);
          const bstest::SlowRoads roads(slow);
          const auto [rc, m] = zig_zag_offset(r.n, r.d, r.at, apart, option);
          EXPECT_TRUE(rc == 0 || rc == 47) << rc;
          EXPECT_GT(m, 0);
        }
}

}  // namespace

namespace {

// The mitred road's event queue against a plain ordered set: whatever the order of sets, resets and drops, the
// earliest event (by time, then leg) comes first, its pair flag with it. Times are drawn from a few values so that
// ties are common, and the queue runs from empty to every leg and back, through every count of children of the last
// node, small heaps and deep ones (which choose among children without branches).
TEST(CompositeOffsetDriver, LegEventsComeEarliestFirst) {
  std::mt19937 rng(4417);
  for (const int legs : {1, 2, 5, 17, 300, 1000}) {
    SCOPED_TRACE(testing::Message() << legs << " legs");
    bsoffset::LegEvents queue(legs);
    std::map<std::pair<double, int>, bool> expect;
    std::vector<double> time_of(static_cast<std::size_t>(legs), -1.0);
    std::uniform_int_distribution<int> leg(0, legs - 1), what(0, 9), tick(0, 7);
    for (int step = 0; step < 40 * legs; ++step) {
      const int k = leg(rng), w = what(rng);
      double &t = time_of[static_cast<std::size_t>(k)];
      if (w < 6) {  // set or reset
        if (t >= 0) expect.erase({t, k});
        t = tick(rng) / 8.0;
        const bool pair = w % 2 == 0;
        expect[{t, k}] = pair;
        queue.set(k, t, pair);
      } else if (w < 8) {
        if (t >= 0) expect.erase({t, k});
        t = -1.0;
        queue.drop(k);
      } else if (!expect.empty()) {  // the earliest taken, as the road takes it
        const auto first = expect.begin();
        ASSERT_FALSE(queue.empty());
        ASSERT_EQ(queue.leg(), first->first.second) << "step " << step;
        ASSERT_EQ(queue.time(), first->first.first);
        ASSERT_EQ(queue.pair(), first->second);
        time_of[static_cast<std::size_t>(first->first.second)] = -1.0;
        queue.drop(first->first.second);
        expect.erase(first);
      }
      ASSERT_EQ(queue.empty(), expect.empty());
    }
    while (!expect.empty()) {
      ASSERT_EQ(queue.leg(), expect.begin()->first.second);
      queue.drop(expect.begin()->first.second);
      expect.erase(expect.begin());
    }
    EXPECT_TRUE(queue.empty());
  }
}

}  // namespace
