// The clearing of a composite offset whose legs give way, where an arc parametrised unevenly sweeps far between
// two of the points it is measured at: what is kept comes no nearer to the chain than the distance, also where a
// stretch begins at a corner it shares with a neighbour whose band it enters just after. A polyline component's
// legs give way and what is kept of them is one piece again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bspline/core/test_support.h"
#include "bspline/offset.h"
#include "bspline/offset/clearance/clearance_internal.h"
#include "bspline/offset/offset_internal.h"
#include "tests/bspline/offset/offset_fixtures.h"

namespace {

// A line, or an arc about (cx, cy) of radius r from angle a0 through the signed sweep in one rational span whose
// weights 1, cos(sweep / 2) rho, rho^2 crowd its turning towards its end (rho < 1) or its start (rho > 1).
struct Leg {
  bool arc;
  double a, b, c, d, e = 0, rho = 0;  // line: x0, y0, x1, y1; arc: cx, cy, r, a0, sweep, rho
};

std::unique_ptr<TestCurve> component(const Leg &l) {
  if (!l.arc)
    return std::make_unique<TestCurve>(2, std::vector<double>{l.a, l.b, 0, l.c, l.d, 0},
                                       std::vector<double>{0, 0, 1, 1});
  const double cx = l.a, cy = l.b, r = l.c, a0 = l.d, sweep = l.e, w = std::cos(sweep / 2), rm = r / w;
  const std::vector<double> poles{cx + r * std::cos(a0),          cy + r * std::sin(a0),          0,
                                  cx + rm * std::cos(a0 + sweep / 2), cy + rm * std::sin(a0 + sweep / 2), 0,
                                  cx + r * std::cos(a0 + sweep),  cy + r * std::sin(a0 + sweep),  0};
  return std::make_unique<TestCurve>(3, poles, std::vector<double>{0, 0, 0, 1, 1, 1},
                                     std::vector<double>{1, w * l.rho, l.rho * l.rho});
}

// The legs as planar components, and the records the offset reads; with one_polyline, each run of lines that meet
// end to start as one order-2 component, as a polyline is handed in, but the last leg a component of its own.
struct Components {
  std::vector<std::unique_ptr<TestCurve>> owned;
  std::vector<const VOQbsp_curve *> cs;
  // one_polyline: each run of line legs but the last leg as one order-2 component; cubic: as one uniform cubic
  // whose poles are the run's points instead.
  explicit Components(const std::vector<Leg> &legs, bool one_polyline = false, bool cubic = false) {
    for (std::size_t i = 0; i < legs.size(); ++i) {
      std::size_t j = i + 1;
      while (one_polyline && !legs[i].arc && j + 1 < legs.size() && !legs[j].arc && legs[j].a == legs[j - 1].c &&
             legs[j].b == legs[j - 1].d)
        ++j;
      if (j == i + 1) {
        owned.push_back(component(legs[i]));
      } else {
        const int order = cubic && j - i >= 3 ? 4 : 2;
        std::vector<double> poles{legs[i].a, legs[i].b, 0}, knots(static_cast<std::size_t>(order), 0.0);
        for (std::size_t k = i; k < j; ++k) poles.insert(poles.end(), {legs[k].c, legs[k].d, 0});
        for (int k = 1; k <= static_cast<int>(j - i) - order + 2; ++k) knots.push_back(k);
        knots.insert(knots.end(), static_cast<std::size_t>(order) - 1, knots.back());
        owned.push_back(std::make_unique<TestCurve>(order, poles, knots));
        i = j - 1;
      }
      owned.back()->cv.planar = 1;
      cs.push_back(&owned.back()->cv);
    }
  }
};

// The offset of the chain cs by d (one distance, ordinary components), owning what it hands back.
struct Offset {
  std::vector<VOQbsp_curve *> pieces, loops;
  std::vector<int> tags, per_loop, loop_tags;
  int m = 0, nl = 0, rc = 0;
  Offset(const std::vector<const VOQbsp_curve *> &cs, double d, BSboolean side, std::int16_t option,
         std::int16_t loop_mode, BSboolean closed) {
    const double up[3] = {0, 0, 1};
    const int n = static_cast<int>(cs.size()), room = 2 * n + 1, type = BSCMP_ORDINARY;
    pieces.assign(room, nullptr), loops.assign(room, nullptr);
    tags.assign(room, 0), per_loop.assign(room, 0), loop_tags.assign(room, 0);
    BScmpcvoffl(n, cs.data(), side, up, &d, BSTRUE, &type, option, loop_mode, closed, &m, pieces.data(),
                tags.data(), &nl, per_loop.data(), loops.data(), loop_tags.data(), &rc);
  }
  ~Offset() {
    int frc = 0;
    for (auto *list : {&pieces, &loops})
      for (VOQbsp_curve *cv : *list)
        if (cv) BSfreevoqcv(cv, &frc);
  }
  Offset(const Offset &) = delete;
  Offset &operator=(const Offset &) = delete;
};

// Whether p, nearest to lines only, lies on the far side of every one of them whose nearest point lies inside it
// (the offset side is to the right of the legs with side TRUE). Ties within 1e-7 count as nearest.
bool beyond_lines(const std::vector<const VOQbsp_curve *> &cs, BSboolean side, const double p[3], double near) {
  int own_side = 0, far_side = 0;
  for (const VOQbsp_curve *leg : cs) {
    if (dist_to(leg, p) > near + 1e-7) continue;
    if (leg->order != 2 || leg->num_poles != 2 || leg->rational) return false;
    const double *a = leg->poles, *b = leg->poles + 3, dx = b[0] - a[0], dy = b[1] - a[1];
    const double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy);
    if (t <= 1e-9 || t >= 1 - 1e-9) continue;
    const bool left = dx * (p[1] - a[1]) - dy * (p[0] - a[0]) > 0;
    ++(left == (side == BSTRUE) ? far_side : own_side);
  }
  return far_side > 0 && own_side == 0;
}

// The offset of the open chain cs by d: its pieces end to end but at `gaps` junctions (rc 47 where there are any,
// else 0), no point of them nearer to the chain than d nor on the far side of the line legs nearest to it, and with
// round corners every point at d.
void expect_clear(const std::vector<const VOQbsp_curve *> &cs, double d, BSboolean side, std::int16_t option,
                  std::int16_t loop_mode, int gaps = 0) {
  const Offset o(cs, d, side, option, loop_mode, BSFALSE);
  const int m = o.m, rc = o.rc;
  const std::vector<VOQbsp_curve *> &pieces = o.pieces;
  EXPECT_EQ(rc, gaps ? 47 : 0);
  EXPECT_GE(m, 1);
  double nearest = INFINITY, farthest = 0;
  int apart = 0, beyond = 0;
  for (int k = 0; k < m && (rc == 0 || rc == 47); ++k) {
    const VOQbsp_curve *cv = pieces[k];
    const double a = cv->knots[cv->order - 1], b = cv->knots[cv->num_poles];
    for (int i = 0; i <= 256; ++i) {
      double p[3];
      ref_point(*cv, a + (b - a) * i / 256, p);
      p[2] = 0;
      double near = INFINITY;
      for (const VOQbsp_curve *leg : cs) near = std::min(near, dist_to(leg, p));
      nearest = std::min(nearest, near), farthest = std::max(farthest, near);
      // A piece's ends are cuts where it meets another leg's band, and a mitre's extension lies farther than the
      // distance from every leg, the nearest not its own: what lies at the distance on the far side is wrong.
      if (i != 0 && i != 256 && near <= d + 1e-7) beyond += beyond_lines(cs, side, p, near);
    }
    if (k + 1 < m) {
      double e[3], s[3];
      ref_point(*cv, b, e), ref_point(*pieces[k + 1], pieces[k + 1]->knots[pieces[k + 1]->order - 1], s);
      apart += std::hypot(e[0] - s[0], e[1] - s[1]) > 1e-9;
    }
  }
  EXPECT_EQ(apart, gaps);
  EXPECT_GE(nearest, d - 1e-9);
  EXPECT_EQ(beyond, 0);
  if (option == 1) {
    EXPECT_LE(farthest - d, 1e-5);
  }
}

// The distance from p to the segment a b.
double seg_dist(const double p[2], const double a[2], const double b[2]) {
  const double v[2] = {b[0] - a[0], b[1] - a[1]}, w[2] = {p[0] - a[0], p[1] - a[1]};
  const double t = std::clamp((v[0] * w[0] + v[1] * w[1]) / (v[0] * v[0] + v[1] * v[1]), 0.0, 1.0);
  return std::hypot(w[0] - t * v[0], w[1] - t * v[1]);
}

// The lines through the points xy (x, y pairs), one leg each.
std::vector<Leg> polyline(const std::vector<double> &xy) {
  std::vector<Leg> legs;
  for (std::size_t k = 0; k + 3 < xy.size(); k += 2) legs.push_back({false, xy[k], xy[k + 1], xy[k + 2], xy[k + 3]});
  return legs;
}

// Every point of a line leg's offset line beside the leg that lies at d from the open chain of lines and nowhere
// nearer belongs to the offset: the pieces pass within 1e-6 of each. The count of such points is returned, so
// that a row shows it has them.
int expect_covered(const std::vector<Leg> &legs, const std::vector<const VOQbsp_curve *> &cs, double d,
                   BSboolean side, std::int16_t option, std::int16_t loop_mode) {
  const Offset o(cs, d, side, option, loop_mode, BSFALSE);
  int on = 0, missed = 0;
  double worst = 0, at[2] = {0, 0};
  for (const Leg &l : legs) {
    const double a[2] = {l.a, l.b}, b[2] = {l.c, l.d}, len = std::hypot(b[0] - a[0], b[1] - a[1]);
    const double s = side ? 1.0 : -1.0, n[2] = {s * (b[1] - a[1]) / len, -s * (b[0] - a[0]) / len};
    for (int i = 0; i <= 2000; ++i) {
      const double t = i / 2000.0, p[3] = {a[0] + t * (b[0] - a[0]) + d * n[0], a[1] + t * (b[1] - a[1]) + d * n[1], 0};
      double nearest = INFINITY;
      for (const Leg &q : legs) {
        const double qa[2] = {q.a, q.b}, qb[2] = {q.c, q.d};
        nearest = std::min(nearest, seg_dist(p, qa, qb));
      }
      if (nearest < d - 1e-9) continue;
      ++on;
      double gap = INFINITY;
      for (int k = 0; k < o.m && (o.rc == 0 || o.rc == 47); ++k) gap = std::min(gap, dist_to(o.pieces[k], p));
      if (!(gap <= 1e-6)) {
        if (!(gap <= worst)) worst = gap, at[0] = p[0], at[1] = p[1];
        ++missed;
      }
    }
  }
  EXPECT_EQ(missed, 0) << "farthest " << worst << " from the pieces at (" << at[0] << ", " << at[1] << ")";
  return on;
}

// A line, four arcs in a row of uneven sweeps and weights, and two short lines.
std::vector<Leg> four_arcs() {
  return {{false, 0, 0, -1.1948154333446535, 1.9515241975075359},
          {true, -3.0945901626344012, -0.29755239794504429, 2.9440600459672188, 0.86939250423427206,
           -2.6423563129986674, 132.63252783080696},
          {true, -4.3208502865376524, -2.7454144075220595, 0.77050144562346201, -0.60185750524241044,
           -2.5720194882079812, 0.0055578036583760785},
          {true, -4.7438133656582666, -1.4251694561035457, 1.3410809702413393, -1.8326262590580362,
           -2.0105746258619641, 212.46998757963834},
          {true, -5.8256167909375032, 1.9351004666043203, 2.4953354594100956, -1.5477597603679905,
           -2.9373181156087775, 292.42386855330045},
          {false, -6.3879621346691939, 4.3662456225694424, -6.344315028681252, 4.2814454652284404},
          {false, -6.344315028681252, 4.2814454652284404, -6.3987900082703408, 4.8024628774800062}};
}

// Each row failed before: the offset of an arc that sweeps past a corner between two probes was left whole where
// it passes inside a neighbour's band (0.15 to 0.38 of the distance, nearer than the distance); one that starts at
// such a corner entered the band just beside it. The notch's offset, which falls apart, was answered with rc 0 and
// without its run round the chain's end; offsets of chains that cross back over their start, without the run
// from where the first leg's offset is cut. Joined corner by corner, a line's offset passed over the end of an arc
// curling back and the leg after it (0.98 of the distance nearer than it) and over a short arc turning back (0.83).
// Chains of lines that fold back past a half turn lost the stretches of a leg's offset that other legs' bands cut off
// at both ends (0.34 to 1.23 of the offset), mitred, round or straight; with `covered`, every point of a leg's
// offset line at the distance from the chain lies on the pieces, in loop modes 1 and 2.
TEST(CompositeClearance, UnevenArcsKeepTheDistance) {
  const std::vector<Leg> small = {{false, 0, 0, -0.012374052247430073, 0.024476663099271399},
      {false, -0.012374052247430073, 0.024476663099271399, -0.019446965931472684, -0.002787979187115468},
      {true, -0.029173805357177, -0.02282354435526119, 0.022271849425237456, 1.1188331265866829,
       1.5239585700055107, 1},
      {true, -0.052550960684150438, -0.0056649078820596097, 0.0075426553389651646, 5.2432982678425795,
       2.2489751082850664, 1},
      {true, -0.047693911219163949, 0.0018644575324751628, 0.0022388301401417808, 9.6384609311928724,
       1.7096740386713927, 1},
      {false, -0.046920838435080922, -0.00023666570687025352, -0.023054781049311451, -0.010908669932918183},
      {false, -0.023054781049311451, -0.010908669932918183, -0.032291756726219409, 0.0051173784885055022},
      {false, -0.032291756726219409, 0.0051173784885055022, -0.022291756726219407, -0.21216929437804422},
      {false, -0.022291756726219407, -0.21216929437804422, -0.01, -0.21216929437804422},
      {false, -0.01, -0.21216929437804422, 0, 0}};
  const struct {
    const char *what;
    std::vector<Leg> legs;
    double d;
    BSboolean side;
    std::vector<std::int16_t> options;
    int gaps = 0;
    bool covered = false;
    bool moves = false;  // also far out and tiny (as every covered row)
    bool tiny = true;    // moved, also a thousand times smaller
  } rows[] = {
      {"arcs turning both ways",
       {{true, -1.3054827289994559, -0.26065744161174997, 1.3312503361815349, 0.19707212174262856,
         2.368924204298267, 0.025182840848709059},
        {true, -3.1845153571859255, 2.7534128593935687, 2.4129955393360873, 5.033804642627695, -2.2886677871745214,
         0.0073083087895098086},
        {false, -5.4103478227557584, 3.6851946514839549, -5.3451389914870102, 3.7820512795156942},
        {true, -6.7069738148528462, 2.1355680705271949, 2.1367033120236703, 0.87973773406019529, 2.5507476934161835,
         0.028947170894293148},
        {true, -8.8145942778413442, 0.50725831128675436, 1.0213145527356198, 1.5125420008515293, 3.0483356543142079,
         0.0054951623691838203},
        {true, -10.321542589167269, -1.0609798032332212, 1.4636001314930911, 6.6747961170261654, 2.9875617011323095,
         0.018909334975819495},
        {false, -11.744030784172905, -1.4054397863607246, -11.844002622035774, -1.5066454143439012}},
       0.33751986930790445,
       BSTRUE,
       {1, 2}},
      {"a short leg before an arc turning back",
       {{false, 0, 0, -0.0023946390076054563, -0.095284425908940998},
        {false, -0.0023946390076054563, -0.095284425908940998, 2.624377066139076, 0.63439578964920973},
        {true, 1.4530921664871375, 1.2507117999928126, 1.3235383412498889, 5.7988074852122882, -2.417099093057208,
         240.96193004887689},
        {false, 0.16752553541000226, 0.93595446835541884, 0.094214625630577184, 1.011159440405373}},
       0.15467736953561431,
       BSFALSE,
       {1, 2}},
      {"an arc between lines and a notch",
       {{true, -1.7472905364227016, 0.71293925527314095, 1.8871424430555721, -0.38740578726240704,
         2.9952967340102186, 0.017787387527334487},
        {false, -3.371987753829365, 1.6729733964018809, 0.15975826616114519, 3.3770290913775995},
        {false, 0.15975826616114519, 3.3770290913775995, 3.755252720273766, 1.9297029461369606},
        {false, 3.755252720273766, 1.9297029461369606, 1.8033000840980891, 1.6939713649512167},
        {true, 1.9161309415509216, 2.5390233818515671, 0.85255129679151342, 4.5796546136442942, 2.1918600317799282,
         178.38160590274649},
        {false, 2.6690342384106573, 2.9389988051448381, 2.6887786262114353, 3.0105677363262564}},
       0.37975030748947991,
       BSTRUE,
       {1, 2},
       // The arc crosses the third leg: past the crossing its offset lies on that leg's other side, and the run
       // that goes round the chain's end, and the one from where the first leg's offset is cut, are handed back
       // apart from the one from its start.
       2},
      // No leg gives way, and the corner before the arc turns back by less than 120 degrees (113 and 60): the arc
      // curls back over the long leg's offset, or the last leg comes back under it past a short arc, where the
      // corner joins, which see a corner's two legs only, do not look.
      {"a line's offset under an arc curling back",
       {{false, 0, 0, -0.012280413278141019, -0.22357389558459068},
        {false, -0.012280413278141019, -0.22357389558459068, -1.4538661865203064, -2.2142406648978747},
        {true, -0.6635881400450564, -1.7402880062385355, 0.92150448365213811, 3.6818128617239725,
         -1.8231160398069988, 1},
        {false, -0.92523990074179485, -0.85671069240839293, -0.79543697605584207, -0.86500399531793404}},
       0.25236703106886965,
       BSTRUE,
       {0, 1, 2},
       // The pocket between the long leg and the arc is a room behind a mouth narrower than twice the distance:
       // its edge was dropped with rc 0, and is now handed back apart.
       1},
      {"a short arc turning back under a line's offset",
       {{false, 0, 0, -0.0071533749496164875, -0.033328132574760354},
        {false, -0.0071533749496164875, -0.033328132574760354, -0.65086124582250249, 0.16262856055048425},
        {true, -0.57706856616840807, 0.084896711174838185, 0.10718022195297944, 2.3302034332255843,
         2.7070080975873467, 1},
        {false, -0.54286300361667539, -0.016678775377820948, -0.46980537072723388, 0.016610245840292172}},
       0.074372205674605368,
       BSFALSE,
       {0, 1},
       // The arc crosses back over the long leg: the run from where the first leg's offset is cut came back left
       // out with rc 0 (0.22 of the offset missing), and is now handed back apart.
       1},
      {"four arcs in a row",
       four_arcs(),
       0.21911720871354987,
       BSFALSE,
       {1, 2},
       // The chain crosses back over its start: the run from where the first leg's offset is cut came back left
       // out with rc 0 (2.4 of the offset missing), and is now handed back apart.
       1},
      // The chain's two ends lie together beside its third leg: the offset cuts that leg, runs round the end's cap
      // and the start's and comes back to the leg, twelve stretches where the caller has room for eleven pieces.
      // It failed with rc -2; the two caps are now one piece.
      {"an offset round both ends of a folded chain",
       {{false, 0, 0, 0.96019742639155992, 1.204308436724846},
        {true, -3.6828890990469545, -1.155973503516037, 5.2085682601014227, 0.4702999518994222, 0.40150312247922088,
         1},
        {false, -0.33144961378158699, 2.8311353107427575, 0.2052970135838158, -0.94319901122696814},
        {false, 0.2052970135838158, -0.94319901122696814, 1.1684828037207728, -0.47976707515769051},
        {true, -0.41648964333667449, -1.0771726862944175, 1.6938214552156667, 6.6436369842938365, 1.0935908323582175,
         1}},
       1,
       BSTRUE,
       {1},
       0,
       false,
       true},
      // Folded back over itself, the chain's offset passes its first leg twice and its first arc three times: twelve
      // pieces where the caller has room for eleven. It failed with rc -2; the first arc of the round corners joins
      // the piece before it.
      {"an offset passing a folded chain's legs again",
       {{false, 0, 0, -3.4915171294908367, 0.31346667881945434},
        {false, -3.4915171294908367, 0.31346667881945434, -1.1795222424192588, -2.1655506240130307},
        {true, -2.2497052601465093, -0.93397731136358941, 1.6315834382164225, 5.4277855582333423, 1.9776470151348626,
         1},
        {true, -0.2127773709581493, -0.32874122037093001, 1.58599427721635, 8.8479527890266905, 2.2877949644575719, 1},
        {false, 0.0088096311822935813, -1.8991797094068503, -1.6815210576880228, -0.83790299256274037}},
       1,
       BSTRUE,
       {1},
       0,
       false,
       true},
      // Line chains that wind round a room more than twice the distance across: its edge at the distance, where the
      // offsets of the legs about it cross, closes on itself apart from the run from the chain's start (the edge of
      // a hole in the area the offset bounds, 0.40 and 7.36 long). It came back left out with rc 0, and is now
      // handed back apart.
      {"a line chain about a small room",
       polyline({0, 0, -0.4315362429530103, 1.5883694341572263, -2.7046677161004746, 0.92406516882854417,
                 -1.3338278112110089, -1.3438789496742958, -1.3465627982866171, -3.1962969712716411,
                 0.63943476238849462, -3.4770362787946496, 1.8929225153068709, -5.15289790702617,
                 2.7096885878640777, -1.7841088133800875}),
       1,
       BSFALSE,
       {1, 2},
       1},
      {"a line chain crossing itself about a room",
       polyline({0, 0, 1.2605504789377144, -2.2590286952983689, -0.066480998266317037, -2.2369704654590499,
                 -2.5577557236968, -4.4119815191721425, -4.140224162437975, -7.7635181993007683,
                 -1.7601760390607999, -7.18666396487016, -3.5966478679437195, -5.8218245972723288,
                 -1.6937456170665608, -5.5126203869451391, 0.94784751223792174, -5.7900580186602495,
                 3.0605890321738158, -3.1279408607597379}),
       1,
       BSFALSE,
       {0, 1},
       1},
      // The fourth leg's offset between the corner of the first two and the seventh leg's band, enclosed by the
      // chain, which crosses itself (0.575 of it within the distance of no leg).
      {"a mitred leg's offset walled in by the chain",
       polyline({0, 0, -0.34499178850091999, 0.96486109416194343, 1.2958504264358039, 0.47037593329581018,
                 -2.12110900624109, 0.061186463770336375, -2.0383789920079893, 3.2198650014290773,
                 -1.5289039585698989, 5.9898752348731197, -0.61220721697820291, 3.974502757797052,
                 -4.4352898440137682, 2.8019648156796229, -7.05737696370955, 1.4527620133775951}),
       1,
       BSTRUE,
       {0, 1, 2},
       1,
       true},
      // A hairpin's mitre beside the chain's start, and the sixth leg's offset from it up to the start's band: the
      // offset of the hairpin's back leg round its tip, on the far side of the leg it folds back over, which an open
      // chain's offset leaves out. The offset holds together without it.
      {"a mitred hairpin between the chain's start and a fold",
       polyline({0, 0, -0.19904862957714572, -1.1032091424133252, -2.1326060262236646, -2.3655715119397183,
                 -3.9587983585652702, -2.4489392988665641, -2.0937388386297036, -1.0179570337489134,
                 0.29402018521405049, -1.0231970570959439, -2.2033700459518966, 2.0968592338573613,
                 0.37493346368506186, 4.6830685850324407, 1.2688196256424635, 5.1367067755305635,
                 -1.7843456063173522, 5.8109544835769071}),
       1,
       BSTRUE,
       {0, 1, 2},
       0,
       false,
       true},
      // The fifth leg's offset between the first leg's band and where the sixth and seventh cross, and bits of the
      // second and third legs' offsets walled in beside the chain's start.
      {"a mitred leg's offset between the start and a crossing",
       polyline({0, 0, -2.3606896814452654, 0.27621715392576374, 0.8520062128849375, 2.6155111969989702,
                 1.7297094745409405, 0.35473769782649134, 0.12254648693991421, -0.96018064403196601,
                 0.74884961797667438, -4.6393386062680788, -1.2127445768443157, -3.8103411089264396,
                 1.9350236307206479, -1.8389895661403857, 4.7422314001961157, -4.2471903926916017}),
       1,
       BSTRUE,
       {0, 1, 2},
       2,
       true},
      // A small chain whose offset by a tenth of its size falls apart: the corner arc of the seventh and eighth
      // legs is cut where it enters the sixth leg's band, the fourth leg's offset where it leaves it, 0.96e-3
      // apart, and both were put where the two cross, 2.1e-4 inside that band. The band's edge between them lies on
      // the sixth leg's far side: the offset breaks there.
      // A thousand times smaller, the chain would span a few hundred distance tolerances, and its arcs' radii less
      // than a few: it moves far out only.
      {"two cuts on either side of a crossing inside a band", small, 0.01, BSTRUE, {0, 2}, 4, false, true, false},
      {"two cuts on either side of a crossing inside a band", small, 0.01, BSTRUE, {1}, 2, false, true, false},
      // A room that a chain of lines and arcs walls in, behind a mouth narrower than twice the distance: its edge at
      // the distance, cut off at both ends by the bands of the legs about the mouth, was dropped with rc 0 (every
      // corner option); it is handed back apart from the corridor's run.
      {"a room walled in by lines and arcs",
       {{false, -2.3924053822028886, -2.3056653513853367, 0, -0.85263433172489655},
        {false, 0, -0.85263433172489655, 0, -2.3073834651858514},
        {false, 0, -2.3073834651858514, 3.9757849289706204, -2.3073834651858514},
        {false, 3.9757849289706204, -2.3073834651858514, 3.9757849289706204, 2.3073834651858514},
        {true, 1.9878924644853102, -0.17521705871732873, 3.1804122078186383, 0.89561048320029502,
         1.3503716871892031, 1},
        {true, 4.5606275180060516, 1.580008898455374, 4.6182677616526728, 2.983434682883956, 0.31631594141167441, 1},
        {true, -3.396942966788477, -2.0443535862070252, 4.4645000298193782, 0.706130138911507, 0.63771738670478684,
         1}},
       1,
       BSFALSE,
       {0, 1, 2},
       1,
       false,
       true},
  };
  // The walled-in stretches of line chains also far out and tiny: what tells a leg's own offset from a mitre's
  // extension must not hang on the chain's place or size; nor must the count of pieces that fit the caller's room.
  const struct Place {
    const char *what;
    double scale, shift;
  } places[] = {{"", 1, 0}, {", far out", 1, 2e5}, {", tiny", 1e-3, 0}};
  for (const auto &r : rows)
    for (const Place &at : places) {
      const bool moved = at.scale != 1 || at.shift != 0;
      if ((moved && !r.covered && !r.moves) || (at.scale != 1 && !r.tiny)) continue;
      std::vector<Leg> legs = r.legs;
      if (moved)
        for (Leg &l : legs)
          l = l.arc ? Leg{true, at.shift + at.scale * l.a, at.shift + at.scale * l.b, at.scale * l.c, l.d, l.e, l.rho}
                    : Leg{false, at.shift + at.scale * l.a, at.shift + at.scale * l.b, at.shift + at.scale * l.c,
                          at.shift + at.scale * l.d};
      const Components comps(legs);
      const std::vector<const VOQbsp_curve *> &cs = comps.cs;
      const double d = r.d * at.scale;
      for (const std::int16_t option : r.options)
        for (const std::int16_t loop_mode : {1, 2}) {
          if (loop_mode == 1 && !r.covered) continue;
          SCOPED_TRACE(testing::Message() << r.what << at.what << ", option " << option << ", loop mode " << loop_mode);
          expect_clear(cs, d, r.side, option, loop_mode, r.gaps);
          if (r.covered) {
            EXPECT_GT(expect_covered(legs, cs, d, r.side, option, loop_mode), 0);
          }
        }
    }
}

// The wave y = 0.6 sin(2 pi x / 3) + 0.05 sin(7.3 x) sampled every 0.05 as one polyline of 150 legs, and a line on
// from its end, offset by 1 with round corners, the joined pieces handed back: dozens of legs give way inside each
// crest, and the parts of the polyline's offset that are kept, some of no length, are joined into one piece. That
// join's report of a part of no length failed the whole offset (rc 59).
TEST(CompositeClearance, PolylineComponentsRejoinTheirLegs) {
  const auto y = [](double x) { return 0.6 * std::sin(2 * M_PI * x / 3) + 0.05 * std::sin(7.3 * x); };
  std::vector<double> p;
  for (int k = 0; k <= 150; ++k) p.insert(p.end(), {0.05 * k, y(0.05 * k), 0});
  const std::unique_ptr<TestCurve> polyline = polyline_xyz(p);
  const double x = 0.05 * 150;
  const std::unique_ptr<TestCurve> tail = component({false, x, y(x), x + 0.5, y(x) + 0.3});
  polyline->cv.planar = 1, tail->cv.planar = 1;
  const std::vector<const VOQbsp_curve *> cs{&polyline->cv, &tail->cv};
  for (const BSboolean side : {BSFALSE, BSTRUE}) {
    SCOPED_TRACE(testing::Message() << "side " << int(side));
    expect_clear(cs, 1.0, side, 1, 0);
  }
}

// Polylines given as single order-2 components, as a line string reaches the offset: the wave's 1,000 points as
// two halves, whose legs give way by the hundred on one side (the offset joined one part at a time used to squeeze
// the first parts' parameters to nothing and fail, rc -2, and took time growing with the square of the points); a
// circle of radius 100 traced by 4,000 points over 300 degrees with a line on by (+10, +10), and one of 50 points
// with a short line by (+0.5, -0.5) (refused, rc -2, on one side). Each fits the routine's room (2 n + 1 pieces),
// its pieces end to end, none nearer to the chain than the distance.
TEST(CompositeClearance, PolylineComponentsAreAnswered) {
  const auto y = [](double x) { return 0.6 * std::sin(2 * M_PI * x / 3) + 0.05 * std::sin(7.3 * x); };
  const auto wave = [&](int from, int to) {
    std::vector<double> p;
    for (int k = from; k <= to; ++k) p.insert(p.end(), {0.05 * k, y(0.05 * k), 0});
    return polyline_xyz(p);
  };
  const auto circle = [](int points, double dx, double dy) {
    std::vector<double> p;
    for (int i = 0; i < points; ++i) {
      const double a = 300.0 * M_PI / 180 * i / (points - 1);
      p.insert(p.end(), {100 * std::cos(a), 100 * std::sin(a), 0});
    }
    const double x = p[p.size() - 3], v = p[p.size() - 2];
    std::vector<std::unique_ptr<TestCurve>> c;
    c.push_back(polyline_xyz(p));
    c.push_back(component({false, x, v, x + dx, v + dy}));
    return c;
  };
  std::vector<std::unique_ptr<TestCurve>> halves;
  halves.push_back(wave(0, 500)), halves.push_back(wave(500, 1000));
  // A spike of 3.6e-6 at a corner, nearly back along the next leg, whose sharp corners mitre far out: the one run of
  // the offset passes from one component's legs to the other's and back five times.
  const std::vector<double> spiked{5,          -1.5,         0, 6,           -3,       0, 14.2227124, -4.377148937, 0,
                                   14.22270896, -4.37714788, 0, 14.86,      -4.5734,  0, 10.5,       2.5,          0,
                                   11,          2,            0};
  std::vector<std::unique_ptr<TestCurve>> woven;
  woven.push_back(polyline_xyz({spiked.begin(), spiked.begin() + 12}));
  woven.push_back(polyline_xyz({spiked.begin() + 9, spiked.end()}));
  const struct {
    const char *what;
    std::vector<std::unique_ptr<TestCurve>> comps;
    std::vector<std::int16_t> options;
  } rows[] = {{"wave halves", std::move(halves), {0, 1, 2}},
              {"circle and line", circle(4000, 10, 10), {0}},
              {"circle and short line", circle(50, 0.5, -0.5), {0}},
              {"spike woven between the halves", std::move(woven), {0}}};
  for (const auto &r : rows) {
    std::vector<const VOQbsp_curve *> cs;
    for (const auto &c : r.comps) c->cv.planar = 1, cs.push_back(&c->cv);
    for (const BSboolean side : {BSFALSE, BSTRUE})
      for (const std::int16_t option : r.options) {
        SCOPED_TRACE(testing::Message() << r.what << ", side " << int(side) << ", option " << option);
        expect_clear(cs, 1.0, side, option, 2);
      }
  }
}

// An open chain whose last leg ends 0.99 from the first leg, on its offset side, half-way between two of the points
// the first leg's offset is probed at when its probes reach their floor (a 4,096th of the leg), and on one: both
// ends clear, the span between them was kept whole. With straight corners the chain was mitred leg by leg, which
// sees no far leg's end. Given as lines, as two polylines and as one (the chain offset alone: the driver takes two
// components or more), every option: the offset is cut over about x +- 0.14 and falls apart there.
TEST(CompositeClearance, ABandDippingBetweenProbesCuts) {
  for (const double x : {2000.48828125, 2000.0}) {
    const std::vector<double> xy = {0, 0, 4000, 0, 4000, 2.5, 3999.9, 2.5, 3999.9, 5, x, 5, x, 1.99};
    const Components lines(polyline(xy));
    std::vector<double> xyz;
    for (std::size_t k = 0; k < xy.size(); k += 2) xyz.insert(xyz.end(), {xy[k], xy[k + 1], 0});
    const std::unique_ptr<TestCurve> whole = polyline_xyz(xyz), head = polyline_xyz({xyz.begin(), xyz.begin() + 12}),
                                     tail = polyline_xyz({xyz.begin() + 9, xyz.end()});
    for (TestCurve *c : {whole.get(), head.get(), tail.get()}) c->cv.planar = 1;
    const std::vector<const VOQbsp_curve *> halves{&head->cv, &tail->cv};
    for (const int form : {0, 1, 2})
      for (const std::int16_t option : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "x " << x << ", form " << form << ", option " << option);
        std::vector<VOQbsp_curve *> pieces(3, nullptr);
        int m = 0, rc = 0;
        std::unique_ptr<Offset> o;
        if (form < 2) {
          o = std::make_unique<Offset>(form == 0 ? lines.cs : halves, 1.0, BSFALSE, option, 2, BSFALSE);
          m = o->m, rc = o->rc == 47 ? 0 : o->rc;
          EXPECT_EQ(o->rc, 47);
        } else {
          const double up[3] = {0, 0, 1}, d = 1;
          const int type = BSCMP_ORDINARY, order = 0;
          std::vector<int> tags(3, 0);
          const VOQbsp_curve *one = &whole->cv;
          BScmpcvoff1(1, &one, &type, &order, -1, up, &d, option, BSFALSE, &m, pieces.data(), tags.data(), &rc);
          EXPECT_EQ(m, 2);
        }
        EXPECT_EQ(rc, 0);
        const double end[3] = {x, 1.99, 0}, before[3] = {x - 0.2, 1, 0}, after[3] = {x + 0.2, 1, 0};
        double nearest = INFINITY, to_before = INFINITY, to_after = INFINITY;
        for (int k = 0; k < m; ++k) {
          const VOQbsp_curve *cv = o ? o->pieces[k] : pieces[k];
          nearest = std::min(nearest, dist_to(cv, end));
          to_before = std::min(to_before, dist_to(cv, before));
          to_after = std::min(to_after, dist_to(cv, after));
        }
        EXPECT_GE(nearest, 1 - 1e-9);
        EXPECT_LE(std::max(to_before, to_after), 1e-9);
        int frc = 0;
        for (VOQbsp_curve *cv : pieces)
          if (cv) BSfreevoqcv(cv, &frc);
      }
  }
}

// The wave's legs 4600 to 4800 (x from 230 to 240), whose corner at x = 234.75 turns towards the offset side by
// 1e-5, less than a straight corner's tolerance: the two legs' offsets overlap by 1e-5 and each end lies 5e-11
// inside the other's band. Alone, with a line on to x = 5000 (whose far end made every graze the chain's margin
// allows 2e-14 of 5,000 deep, so that both ends were kept and joined back along themselves), and 1e5 to 1e7 from
// the origin, every option: the offset runs on in x piece by piece (none runs back), and meets itself at that corner
// where the two offsets cross, alike in all (far out, within what the coordinates' roundings over the angle of 1e-5
// leave of where they cross: 1e-5 along at 1e6, 2e-4 at 1e7).
TEST(CompositeClearance, ACornerThatHardlyTurnsIsAnsweredAlikeInAnyChain) {
  const auto y = [](double x) { return 0.6 * std::sin(2 * M_PI * x / 3) + 0.05 * std::sin(7.3 * x); };
  const auto chain = [&](double at, bool long_line) {
    std::vector<double> xy;
    for (int k = 4600; k <= 4800; ++k) xy.insert(xy.end(), {at + 0.05 * k, at + y(0.05 * k)});
    if (long_line) xy.insert(xy.end(), {at + 5000, at + y(240)});
    return polyline(xy);
  };
  const struct {
    const char *what;
    double at;
    bool long_line;
  } rows[] = {{"alone", 0, false}, {"with a line on to x = 5000", 0, true}, {"1e5 out", 1e5, false},
              {"1e6 out", 1e6, false}, {"1e7 out", 1e7, false}};
  for (const std::int16_t option : {0, 1, 2}) {
    double meet = NAN;
    for (const auto &r : rows) {
      SCOPED_TRACE(testing::Message() << r.what << ", option " << option);
      const Components comps(chain(r.at, r.long_line));
      const Offset o(comps.cs, 1.0, BSFALSE, option, 2, BSFALSE);
      ASSERT_EQ(o.rc, 0);
      double back = 0, here = NAN;
      for (int k = 0; k < o.m; ++k) {
        const VOQbsp_curve *cv = o.pieces[k];
        double a[3], b[3];
        ref_point(*cv, cv->knots[cv->order - 1], a), ref_point(*cv, cv->knots[cv->num_poles], b);
        back = std::max(back, a[0] - b[0]);
        // Where the offset of the corner's first leg ends.
        if (o.tags[k] == 94 && std::isnan(here)) here = b[0] - r.at;
      }
      EXPECT_LE(back, 1e-7);
      if (std::isnan(meet)) meet = here;
      EXPECT_NEAR(here, meet, 1e-6 + 2e-11 * r.at);
    }
  }
}

// Where the clearing cuts a line's offset at the circle of a round corner (or an arc leg's offset, or a cap) and
// that arc where it meets the line's band, the two kept stretches end on one crossing: each must carry the very same
// point, computed once from the line and the circle, and the first must link to the second through it. Computed by
// each road on its own, from the line's band and from the disc about the corner, the two ends differed in their last
// bits, 4e-9 apart 1e7 from the origin; at grazing angles far out such ends drift beyond the distance tolerance
// that lets the links put them together. A comb whose teeth's round corners cut the next teeth's offsets, as one
// polyline and leg by leg, at home, 1e5 to 1e7 out and tiny; lines and uneven arcs (an arc whose offset only the
// probes take keeps its own cut); both sides. Random chains of lines and arcs whose mitres after an arc leg cut a
// line's or an arc's offset where it crosses that arc's offset: the fill's side there is a chord of the arc, and the
// cut on it lay up to 1e-4 from the arc's own cut (the sagitta over the angle); and a tiny closed chain whose
// line's offset, its end put on a crossing with an arc's offset by the corner join, leans off its leg's offset line
// by 5e-9, so that the cut its neighbour's band made was not taken for the crossing of the two (4e-7 apart). An arc
// leg's offset that a mitre carries on straight is an arc and a line, each cut so.
TEST(CompositeClearance, CrossingsOfLinesAndArcsAreComputedOnce) {
  const std::vector<double> teeth = {0, 0, 2, 0, 2, -3, 2.2, -3, 2.2, 0.5, 4, 0.5, 4, -3, 4.3, -3, 4.3, 0.2, 6, 0.2,
                                     6, -2, 6.4, -2, 6.4, 0.7, 8, 0.7, 8, -1, 8.5, -1, 8.5, 1.1, 10, 1.1};
  const auto comb = [&](double at, double scale, bool whole) {
    std::vector<std::unique_ptr<TestCurve>> c;
    std::vector<double> p;
    for (std::size_t k = 0; k < teeth.size(); k += 2)
      p.insert(p.end(), {at + scale * teeth[k], at + scale * teeth[k + 1], 0});
    if (whole) {
      c.push_back(polyline_xyz(p));
    } else {
      for (std::size_t k = 0; k + 5 < p.size(); k += 3)
        c.push_back(component({false, p[k], p[k + 1], p[k + 3], p[k + 4]}));
    }
    return c;
  };
  const auto legs = [](const std::vector<Leg> &ls, double at, double scale) {
    std::vector<std::unique_ptr<TestCurve>> c;
    for (Leg l : ls) {
      l.a = at + scale * l.a, l.b = at + scale * l.b, l.c *= scale;
      if (!l.arc) l.c += at, l.d = at + scale * l.d;
      c.push_back(component(l));
    }
    return c;
  };
  const auto arcs = [&](double at) { return legs(four_arcs(), at, 1); };
  const std::vector<Leg> mitre_line = {
      {false, 0, 0, 0.89917919321413553, 3.7053207378566664},
      {true, 5.3512777968653769, 4.3007138411733621, 4.4917340664948568, -3.0086483237164585, 0.21507607357324732, 1},
      {false, 1.1288246649236653, 2.7688638247990269, 1.366965280531246, 4.0919099621549115}};
  const std::vector<Leg> mitre_arc = {
      {true, -0.18297141462026861, -0.86831456304574195, 0.88738307340486278, 1.36311445606961, 2.0493427429989355, 1},
      {false, -1.0380004432733336, -1.1057468252302567, -2.6129082386812019, -1.2405979026149065},
      {true, -3.1326147938275701, 0.3679068037462585, 1.6903793343058009, -1.2582846118808626, 1.2384769721495485, 1},
      {true, -1.7769190767802714, -0.25313658002040906, 0.67603382261031342, 1.0534461363013881, 1.844216898169504, 1},
      {true, -1.5310637971822896, -2.8075427560649158, 2.8634187538779878, 8.1744011817833808, -1.0877711780245292, 1},
      {true, -0.64795996373589682, -3.1343475364758198, 2.6309497957056873, 1.1374461743562168, 0.90652964074170128,
       1}};
  const std::vector<Leg> mitre_cap = {
      {true, -0.72901507087822459, -0.15669296331650701, 0.74566457494002691, 6.4949021035161483, -1.9128411436030857,
       1},
      {true, -1.2268892267512213, -0.65812061751961926, 0.46623819203643918, -0.53551320951818315, 1.6181352068273691,
       1},
      {true, 0.26203852075916934, 0.30461963647618062, 1.384597073097213, 3.550844461045326, 1.1586109728509535, 1},
      {false, 0.25797674670325843, -1.0799714789152506, -1.1926384506327454, -0.28574702144822917},
      {true, -2.9284843041040629, -0.014092412736476934, 1.7569738340248278, 12.411132801719052, -1.474272863640429, 1},
      {true, -2.9749726535036567, -2.0841771572282841, 0.32116736253045469, 8.0311768038238416, -2.5905516249424378,
       1}};
  const std::vector<Leg> leaning = {
      {true, -4.9129248683846658, 0.25252534809159138, 4.9194105148707878, -0.051355011046820831, 0.15145545566377311, 1},
      {false, -0.018140270584847684, 0.74413856492260999, 2.4535469491837523, -0.37414057150331792},
      {false, 2.4535469491837523, -0.37414057150331792, -0.40829353328960227, -1.841844686231106},
      {false, -0.40829353328960227, -1.841844686231106, 0.29007545557630821, -1.8055937396652491},
      {false, 0.29007545557630821, -1.8055937396652491, -0.91308036719316477, -2.5479501183772042},
      {false, -0.91308036719316477, -2.5479501183772042, -4.6761175191109849, -1.3972254287903971},
      {false, -4.6761175191109849, -1.3972254287903971, -4.3893815684360256, -1.9961357281530328},
      {false, -4.3893815684360256, -1.9961357281530328, -3.3893815684360256, -22.547950118377205},
      {false, -3.3893815684360256, -22.547950118377205, -1, -22.547950118377205},
      {false, -1, -22.547950118377205, 0, 0}};
  const struct {
    const char *what;
    std::vector<std::unique_ptr<TestCurve>> comps;
    double d;
    std::vector<std::int16_t> options;
    bool closed = false;
  } rows[] = {{"comb", comb(0, 1, true), 1, {1}},
              {"comb leg by leg", comb(0, 1, false), 1, {1, 2}},
              {"comb 1e5 out", comb(1e5, 1, true), 1, {1}},
              {"comb 1e6 out, leg by leg", comb(1e6, 1, false), 1, {1}},
              {"comb 1e7 out", comb(1e7, 1, true), 1, {1}},
              {"tiny comb", comb(0, 1e-3, true), 1e-3, {1}},
              {"lines and uneven arcs", arcs(0), 0.21911720871354987, {1, 2}},
              {"lines and uneven arcs 2e5 out", arcs(2e5), 0.21911720871354987, {1, 2}},
              {"a mitre's fill cuts a line's offset", legs(mitre_line, 0, 1), 1, {0}},
              {"a mitre's fill cuts an arc's offset", legs(mitre_arc, 0, 1), 1, {0}},
              {"mitres' fills cut arcs' offsets and a cap", legs(mitre_cap, 0, 1), 1, {0}},
              {"a mitre's fill cuts a line's offset 1e6 out", legs(mitre_line, 1e6, 1), 1, {0}},
              {"a tiny line's offset leaning off its line", legs(leaning, 0, 1e-2), 1e-2, {0, 2}, true}};
  const double up[3] = {0, 0, 1};
  int shared = 0, straight = 0;
  for (const auto &r : rows)
    for (const int side : {-1, 1})
      for (const std::int16_t option : r.options) {
        SCOPED_TRACE(testing::Message() << r.what << ", side " << side << ", option " << option);
        const int n = static_cast<int>(r.comps.size());
        std::vector<const VOQbsp_curve *> cs;
        std::vector<VOQbsp_curve *> offs(n, nullptr);
        std::vector<int> num(n);
        std::vector<double> dist(n, r.d);
        for (int k = 0; k < n; ++k) {
          r.comps[k]->cv.planar = 1, cs.push_back(&r.comps[k]->cv), num[k] = k + 1;
          int rc = 0;
          if (cs[k]->order != 2 || cs[k]->num_poles < 3) BSxycvoff(cs[k], r.d, option == 1, up, side, &offs[k], &rc);
          ASSERT_EQ(rc, 0);
        }
        bsoffset::LegChain chain;
        chain.n = n, chain.cv = cs.data(), chain.off = offs.data(), chain.num = num.data(), chain.dist = dist.data();
        chain.side = side, chain.normal = up, chain.option = option, chain.legs_unmade = true, chain.closed = r.closed;
        {
          namespace cl = bsoffset::clearance;
          cl::Run run(chain);
          int rc = 0;
          ASSERT_TRUE(run.cl.split(&rc) && cl::find_corners(run, &rc) && cl::find_give_way(run, &rc));
          ASSERT_TRUE(run.gives_way);
          ASSERT_TRUE(cl::make_shapes(run, &rc) && cl::join_corners(run, &rc) && cl::lay_stretches(run, &rc));
          ASSERT_TRUE(cl::cap_ends(run, &rc) && cl::keep_all(run, &rc) && cl::mend_dips(run, &rc));
          // Each cut end of a line's offset, or of an arc the closed forms take, and each cut start of either kind
          // within the match of it: where an arc is one of the two, the very same point; two lines' cuts within the
          // roundings of their crossing (a third stretch through it may have put one).
          const auto line = [&](const cl::Kept &x) { return cl::Clearing::exact_stretch(run.cl.parts[x.stretch]); };
          const auto arc = [&](const cl::Kept &x) {
            cl::ArcCurve ac;
            return ac.make(run.cl.parts[x.stretch].cv, run.cl.margin);
          };
          const auto pairs = [&] {
            std::vector<std::pair<int, int>> found;
            for (std::size_t k = 0; k < run.kept.size(); ++k)
              for (std::size_t q = 0; q < run.kept.size(); ++q) {
                const cl::Kept &a = run.kept[k], &b = run.kept[q];
                const double gap = std::hypot(a.p[1][0] - b.p[0][0], a.p[1][1] - b.p[0][1]);
                if (!a.cut[1] || !b.cut[0] || a.stretch == b.stretch || !(line(a) || arc(a)) || !(line(b) || arc(b)) ||
                    gap > run.match)
                  continue;
                EXPECT_LE(gap, line(a) && line(b) ? 1e-13 * run.cl.scale : 0.0)
                    << "stretches " << a.stretch << " and " << b.stretch;
                found.push_back({static_cast<int>(k), static_cast<int>(q)});
              }
            return found;
          };
          // Each cut end of such a stretch lies where its parameter puts it: a kept stretch ends on its own curve,
          // not run on past the point it was cut at (nor short of it) and bent onto it.
          for (const cl::Kept &x : run.kept)
            for (int e = 0; e < 2; ++e) {
              if (!x.cut[e] || !(line(x) || arc(x))) continue;
              double at[3];
              BScveval_n(run.cl.parts[x.stretch].cv, x.t[e], 0, at, &rc);
              ASSERT_EQ(rc, 0);
              EXPECT_LE(std::hypot(at[0] - x.p[e][0], at[1] - x.p[e][1]), 1e-12 * run.cl.scale)
                  << "stretch " << x.stretch << " end " << e;
            }
          shared += static_cast<int>(pairs().size());
          for (const cl::Stretch &st : run.cl.parts) straight += st.straight_on && cl::Clearing::exact_stretch(st);
          ASSERT_TRUE(cl::link_kept(run, &rc));
          for (const auto &[k, q] : pairs()) EXPECT_EQ(run.kept[k].next, q);
        }
        for (VOQbsp_curve *off : offs) {
          int frc = 0;
          if (off) BSfreevoqcv(off, &frc);
        }
      }
  EXPECT_GT(shared, 0);
  EXPECT_GT(straight, 0);
}

// An arc's offset that a mitre carried on straight at both ends (a quarter circle between two tangent runs, 7 poles)
// is cut into its arc and its two runs, each run a segment over its own span's parameters; its runs are told straight
// although their middle poles lie off the chord by what the roundings of a trimmed piece leave (found at 2e-13 of
// the coordinates' size), at the origin, far out and tiny, and not where a run bends by a billionth of it; a run alone
// (an arc's offset too flat to bend) is a segment.
// A corner folds where legs shorter together than half the distance turn it past a half turn towards the offset
// side: the clearing then offers the fold's far side, and keeps of it the outer corner; a hairpin with a longer tip,
// a tiny closed outline, or the other side of the same corner offers none. Round a closed outline a narrow spike of
// any length folds: the ring on its side runs round the spike's tip.
TEST(CompositeClearance, OnlyFoldsOfferTheirFarSide) {
  namespace cl = bsoffset::clearance;
  const struct {
    const char *what;
    std::vector<double> xy;
    bool closed;
    double d;
    int fold_side;  // the side whose offset the fold turns away from, 0 none
  } rows[] = {
      {"jitter at a corner", {0, 0, 0, 10, 0.0001, 10, 0, 9.9995, -10, 8.5}, false, 1, 1},
      {"spike back along the run",
       {17.7687, -14.4253, 18.4602235, -14.2293033, 18.5, -14.23, 18.4597301, -14.22944315, 20, -13.5}, false, 1, 1},
      {"spike turning past the corner", {0, 0, 0, 10, 0.01, 10, 0, 9.95, -10, 8.5}, false, 1, 1},
      {"hairpin with a tip longer than half the distance",
       {0, 0, 6.6373054631731065, 2.7832814135175603, 9.3923942653571402, -1.3636039913821705, 8.0590824771992864,
        -3.3515335999886435, 7.1656610537832899, 1.870106646018864},
       false, 1.8881438348006419, 0},
      {"small square offset inwards", {0, 0, 0.4, 0, 0.4, 0.4, 0, 0.4}, true, 1, 0},
      {"spike into a closed outline, longer than half the distance",
       {0, 0, 20, 0, 20, 12, 8, 12, 8.2, 11.1, 8.1, 12, 0, 12}, true, 1, -1},
  };
  const double up[3] = {0, 0, 1};
  for (const auto &r : rows)
    for (const int side : {-1, 1}) {
      SCOPED_TRACE(testing::Message() << r.what << ", side " << side);
      std::vector<std::unique_ptr<TestCurve>> comps;
      const std::size_t n = r.xy.size() / 2, legs = r.closed ? n : n - 1;
      for (std::size_t k = 0; k < legs; ++k) {
        const std::size_t j = (k + 1) % n;
        comps.push_back(component({false, r.xy[2 * k], r.xy[2 * k + 1], r.xy[2 * j], r.xy[2 * j + 1]}));
      }
      const int m = static_cast<int>(comps.size());
      std::vector<const VOQbsp_curve *> cs;
      std::vector<VOQbsp_curve *> offs(m, nullptr);
      std::vector<int> num(m);
      std::vector<double> dist(m, r.d);
      for (int k = 0; k < m; ++k) {
        comps[k]->cv.planar = 1, cs.push_back(&comps[k]->cv), num[k] = k + 1;
        int rc = 0;
        BSxycvoff(cs[k], r.d, false, up, side, &offs[k], &rc);
        ASSERT_EQ(rc, 0);
      }
      bsoffset::LegChain chain;
      chain.n = m, chain.cv = cs.data(), chain.off = offs.data(), chain.num = num.data(), chain.dist = dist.data();
      chain.side = side, chain.normal = up, chain.option = 1, chain.legs_unmade = true, chain.closed = r.closed;
      int folds = 0, kept_folds = 0;
      {
        cl::Run run(chain);
        int rc = 0;
        ASSERT_TRUE(run.cl.split(&rc) && cl::find_corners(run, &rc) && cl::find_give_way(run, &rc));
        if (run.gives_way) {
          ASSERT_TRUE(cl::make_shapes(run, &rc) && cl::join_corners(run, &rc) && cl::lay_stretches(run, &rc) &&
                      cl::cap_ends(run, &rc));
          cl::keep_all(run, &rc);
          ASSERT_TRUE(rc == 0 || rc == BSRC_NO_JOIN) << rc;
          for (const cl::Stretch &s : run.cl.parts) folds += s.fold ? 1 : 0;
          for (const cl::Kept &x : run.kept) kept_folds += run.cl.parts[x.stretch].fold ? 1 : 0;
        }
      }
      for (VOQbsp_curve *&o : offs) {
        int rc = 0;
        if (o) BSfreevoqcv(o, &rc);
      }
      EXPECT_EQ(folds > 0, side == r.fold_side) << folds;
      EXPECT_EQ(kept_folds > 0, side == r.fold_side) << kept_folds;
    }
}

TEST(CompositeClearance, AnArcsRunsOnStraightAreItsSegments) {
  namespace cl = bsoffset::clearance;
  const double h = std::sqrt(0.5);
  for (const double at : {0.0, 1e6})
    for (const double scale : {1.0, 1e-3})
      for (const double bend : {0.0, 3e-13, 1e-9}) {
        SCOPED_TRACE(testing::Message() << "at " << at << ", scale " << scale << ", bend " << bend);
        const double size = at + 3 * h * scale, off = bend * size;
        std::vector<double> poles;
        const double run[7][2] = {{-h, -3 * h}, {0, -2 * h}, {h, -h}, {2 * h, 0}, {h, h}, {0, 2 * h}, {-h, 3 * h}};
        for (int k = 0; k < 7; ++k) {
          // The runs' normals: (h, -h) before the arc, (h, h) after it.
          const double nx = k == 1 ? h : k == 5 ? h : 0, ny = k == 1 ? -h : k == 5 ? h : 0;
          poles.insert(poles.end(), {at + scale * run[k][0] + off * nx, at + scale * run[k][1] + off * ny, 0});
        }
        TestCurve cv(3, poles, {0, 0, 0, 1, 1, 2, 2, 3, 3, 3}, {1, 1, 1, h, 1, 1, 1});
        std::vector<std::pair<VOQbsp_curve *, bool>> parts;
        int rc = 0;
        ASSERT_TRUE(cl::straight_parts(&cv.cv, &parts, &rc));
        ASSERT_EQ(rc, 0);
        if (bend > 1e-12) {
          EXPECT_TRUE(parts.empty());
        } else {
          ASSERT_EQ(parts.size(), 3u);
          const double from[3] = {0, 1, 2};
          for (int q = 0; q < 3; ++q) {
            const VOQbsp_curve *c = parts[q].first;
            EXPECT_EQ(parts[q].second, q != 1);
            EXPECT_EQ(c->num_poles, q == 1 ? 3 : 2);
            EXPECT_EQ(c->knots[0], from[q]);
            EXPECT_EQ(c->knots[c->num_poles + c->order - 1], from[q] + 1);
            // The parts run through the whole's ends and joints.
            double s[3], e[3], ws[3], we[3];
            BScveval_n(c, from[q], 0, s, &rc), BScveval_n(c, from[q] + 1, 0, e, &rc);
            BScveval_n(&cv.cv, from[q], 0, ws, &rc), BScveval_n(&cv.cv, from[q] + 1, 0, we, &rc);
            ASSERT_EQ(rc, 0);
            EXPECT_LE(std::hypot(s[0] - ws[0], s[1] - ws[1]), 1e-15 * size);
            EXPECT_LE(std::hypot(e[0] - we[0], e[1] - we[1]), 1e-15 * size);
          }
        }
        for (auto &[c, straight] : parts) BSfreevoqcv(c, &rc);
        // The first run alone, as the offset of an arc too flat to bend: one segment.
        TestCurve flat(3, {poles.begin(), poles.begin() + 9}, {0, 0, 0, 1, 1, 1}, {1, 1, 1});
        ASSERT_TRUE(cl::straight_parts(&flat.cv, &parts, &rc));
        ASSERT_EQ(parts.size(), bend > 1e-12 ? 0u : 1u);
        for (auto &[c, straight] : parts) {
          EXPECT_TRUE(straight && c->num_poles == 2);
          BSfreevoqcv(c, &rc);
        }
      }
}

// Whether two answers agree within tol: the same code, counts and tags, and each piece (and loop) within tol of the
// other's at its ends and at points between, both ways. The first difference, or empty.
std::string differs(const Offset &a, const Offset &b, double tol) {
  if (a.rc != b.rc || a.m != b.m || a.nl != b.nl) return "codes or counts";
  const auto apart = [&](const VOQbsp_curve *x, const VOQbsp_curve *y) {
    const double u0 = x->knots[x->order - 1], u1 = x->knots[x->num_poles];
    for (int i = 0; i <= 8; ++i) {
      double p[3];
      ref_point(*x, u0 + (u1 - u0) * i / 8, p);
      if (!(dist_to(y, p) <= tol)) return true;
    }
    return false;
  };
  for (int k = 0; k < a.m; ++k)
    if (a.tags[k] != b.tags[k] || apart(a.pieces[k], b.pieces[k]) || apart(b.pieces[k], a.pieces[k]))
      return "piece " + std::to_string(k);
  for (int k = 0; k < a.nl; ++k)
    if (a.per_loop[k] != b.per_loop[k]) return "loop counts";
  for (std::size_t k = 0; k < a.loops.size(); ++k)
    if (!a.loops[k] != !b.loops[k] ||
        (a.loops[k] && (apart(a.loops[k], b.loops[k]) || apart(b.loops[k], a.loops[k]))))
      return "loop " + std::to_string(k);
  return "";
}

// The clearing's cuts had in closed form where a stretch and the bands it meets are lines, its measures passed
// over where a leg surely lies farther than what they could change, the search of a crossing that stops once a
// probe's side is known, the merge of the chain done in plain arrays and the cuts at its joints taken as the poles
// stand: with every shortcut off each is done the general way (the cuts by probes and bisection), and the offsets
// agree within the offset tolerance. Long chains of short legs (a wave, open and closed, far out and small), lines
// and uneven arcs (also far out), a figure eight whose offsets loop, a dense parabola given as one polyline whose
// legs crowd within the distance of every span of its offset (near, far out and small, offset on its concave side
// within its least radius of curvature and beyond it), closed chains that break beside a mitred arc; every option
// and loop mode, both sides.
TEST(CompositeClearance, ShortcutsAnswerAsTheGeneralRoads) {
  const auto y = [](double x) { return 0.6 * std::sin(2 * M_PI * x / 3) + 0.05 * std::sin(7.3 * x); };
  const auto wave = [&](int legs, double at, double scale, bool closed) {
    std::vector<Leg> c;
    const auto p = [&](double x, double v) { return std::array<double, 2>{at + scale * x, at + scale * v}; };
    for (int k = 0; k < legs; ++k) {
      const auto a = p(0.05 * k, y(0.05 * k)), b = p(0.05 * (k + 1), y(0.05 * (k + 1)));
      c.push_back({false, a[0], a[1], b[0], b[1]});
    }
    if (closed) {
      const auto e = p(0.05 * legs, y(0.05 * legs)), f = p(0.05 * legs, -3), g = p(0, -3), h = p(0, y(0));
      c.push_back({false, e[0], e[1], f[0], f[1]});
      c.push_back({false, f[0], f[1], g[0], g[1]});
      c.push_back({false, g[0], g[1], h[0], h[1]});
    }
    return c;
  };
  // A figure eight of 80 legs, closed where it began, and the lines and uneven arcs of the first table.
  std::vector<Leg> eight;
  for (int k = 0; k < 80; ++k) {
    const auto at = [](int j) {
      const double t = 2 * M_PI * j / 80;
      return std::array<double, 2>{3 * std::sin(t), 1.5 * std::sin(2 * t)};
    };
    eight.push_back({false, at(k)[0], at(k)[1], at(k + 1)[0], at(k + 1)[1]});
  }
  // y = x^2 over [-1, 1] (least radius of curvature 0.5) by 240 legs, and a short line on.
  const auto parabola = [](double at, double scale) {
    std::vector<Leg> c;
    const auto p = [&](int k) {
      const double x = -1 + k / 120.0;
      return std::array<double, 2>{at + scale * x, at + scale * x * x};
    };
    for (int k = 0; k < 240; ++k) c.push_back({false, p(k)[0], p(k)[1], p(k + 1)[0], p(k + 1)[1]});
    c.push_back({false, p(240)[0], p(240)[1], p(240)[0] + 0.3 * scale, p(240)[1] + 0.5 * scale});
    return c;
  };
  // An outward spiral of 90 legs, each turning 0.3 radian from the last and 0.0143 longer, from 5 (turns about 1
  // apart): long legs that slant across the turns beside them, offset past half the turns' spacing.
  const auto spiral = [] {
    std::vector<Leg> c;
    double x = 0, y = 0, h = 0;
    for (int k = 0; k < 90; ++k, h += 0.3) {
      const double l = 5 + 0.0143 * k, x1 = x + l * std::cos(h), y1 = y + l * std::sin(h);
      c.push_back({false, x, y, x1, y1});
      x = x1, y = y1;
    }
    return c;
  };
  const std::vector<Leg> arcs = four_arcs();
  const auto moved = [](std::vector<Leg> legs, double at) {
    for (Leg &l : legs)
      l = l.arc ? Leg{true, at + l.a, at + l.b, l.c, l.d, l.e, l.rho} : Leg{false, at + l.a, at + l.b, at + l.c, at + l.d};
    return legs;
  };
  // Closed chains whose offset breaks beside an arc leg's offset that a mitre carries on straight: the arc and its
  // straight run are one piece, the break between two pieces.
  const std::vector<Leg> broken_ring = {
      {false, 0, 0, 1.1491277536135183, 1.2318185315401127},
      {false, 1.1491277536135183, 1.2318185315401127, -0.10961330576677519, 0.61694819056810879},
      {false, -0.10961330576677519, 0.61694819056810879, -0.15660098685045742, -0.11365083311082458},
      {true, 0.40963771908776858, 1.8270966552168391, 2.0216644344580859, 4.4285059043992234, -0.88831138610451654, 1},
      {false, -1.4535374285849607, 1.0424276456035912, -2.126720490140936, 0.75050235109949148},
      {false, -2.126720490140936, 0.75050235109949148, -2.2788787669223045, 1.2355342169471375},
      {true, 0.1460999968862966, 0.58675812239980141, 2.5102654094296057, 2.8801761348133672, -0.72815074390987067, 1},
      {false, -1.2321652145515336, 2.6848089875408303, -0.93048074563756789, 3.2475203591891488},
      {false, -0.93048074563756789, 3.2475203591891488, 0.77625225201746351, 3.4575746531349494},
      {false, 0.77625225201746351, 3.4575746531349494, 0.60035936911380272, 4.4803347729283498},
      {true, 0.064053487991823088, 7.3500548261623662, 2.9194035661517352, -1.386043145707839, 0.64999839155603767, 1},
      {false, 2.2277103229960247, 5.3900787338594345, 2.1262734979235636, 5.8759825194601705},
      {true, 1.2557903003706852, 6.2706636645043554, 0.95577936966397858, -0.42568164041149226, 0.91841702864586983, 1},
      {false, 2.0978722730214505, 6.7227832889533143, 1.671980338699, 6.2209783436728516},
      {false, 1.671980338699, 6.2209783436728516, 3.1488936215692553, 6.215266750247487},
      {false, 3.1488936215692553, 6.215266750247487, 3.6282563944855157, -9.7009062914360378},
      {false, 3.6282563944855157, -9.7009062914360378, -0.47936277291626062, -9.7009062914360378},
      {false, -0.47936277291626062, -9.7009062914360378, 0, 0}};
  const std::vector<Leg> one_arc_left = {
      {false, 0, 0, -0.5510112237522129, 3.444014570539931},
      {false, -0.5510112237522129, 3.444014570539931, -0.22104609556430926, 5.3945461818786828},
      {false, -0.22104609556430926, 5.3945461818786828, 0.26321522177711743, 2.670400798881416},
      {true, -0.59596930776184298, 3.0275982967586472, 0.93047735506504359, -0.39400139485013908, 1.4065765035410096,
       1},
      {false, -0.10311566618617629, 3.8168279187790346, 0.89688433381382371, -20},
      {false, 0.89688433381382371, -20, -1, -20},
      {false, -1, -20, 0, 0}};
  const struct {
    const char *what;
    std::vector<Leg> legs;
    double d;
    bool closed;
    bool one_polyline = false;
    bool cubic = false;
  } rows[] = {
      {"wave", wave(160, 0, 1, false), 1, false},
      {"closed wave", wave(160, 0, 1, true), 1, true},
      {"wave far out", wave(160, 1e5, 1, false), 1, false},
      {"small wave", wave(160, 0, 1e-3, false), 1e-3, false},
      {"figure eight", eight, 0.2, true},
      {"lines and uneven arcs", arcs, 0.21911720871354987, false},
      // Round corners and arc legs cut in closed form where their circles'
      // crossings lose digits.
      {"wave 3e6 out", wave(160, 3e6, 1, false), 1, false},
      {"lines and uneven arcs 2e5 out", moved(arcs, 2e5), 0.21911720871354987,
       false},
      // A round corner before an arc leg that turns back under it: past the
      // line through the arc's centre and its start the corner still lies
      // within the distance of the arc's far end.
      {"a round corner that an arc leg's end reaches",
       {{false, 0, 0, 0.5525504096924766, -2.2213534026018498},
        {false, 0.5525504096924766, -2.2213534026018498, 1.8031664989168394,
         0.74902289719307769},
        {false, 1.8031664989168394, 0.74902289719307769, 2.5272770439081578,
         -0.86451276938807475},
        {true, 3.8697806168240221, -0.14731165966476112, 1.5220687484736732,
         -2.6509401409910591, 2.4132416940994679, 1},
        {false, 5.3490525773675532, -0.50570772804429953, 6.2391687050122462,
         2.2227909836660489},
        {true, 6.7708058079141802, 2.4730864933827426, 0.58761028868315557,
         -2.7015755410688356, 1.8608145498460122, 1}},
       1,
       false},
      {"a broken ring beside a mitred arc", broken_ring, 0.47936277291626062,
       true},
      {"a broken ring beside a mitred arc 1e5 out", moved(broken_ring, 1e5),
       0.47936277291626062, true},
      {"a ring of which one mitred arc's offset is left", one_arc_left, 1,
       true},
      {"a ring of which one mitred arc's offset is left 1e6 out",
       moved(one_arc_left, 1e6), 1, true},
      {"dense parabola", parabola(0, 1), 0.45, false, true},
      {"dense parabola leg by leg", parabola(0, 1), 0.45, false},
      {"dense parabola past its least radius", parabola(0, 1), 0.8, false,
       true},
      {"dense parabola 1e6 out", parabola(1e6, 1), 0.45, false, true},
      {"small dense parabola", parabola(0, 1e-3), 0.45e-3, false, true},
      // Its points as the poles of one cubic of 238 spans, each nearest point found among the spans near it.
      {"dense parabola as one cubic", parabola(0, 1), 0.45, false, true, true},
      {"dense parabola as one cubic past its least radius", parabola(0, 1), 0.8, false, true, true},
      {"spiral of long slanting legs past half its spacing", spiral(), 0.6, false},
  };
  for (const auto &r : rows) {
    const Components comps(r.legs, r.one_polyline, r.cubic);
    const std::vector<const VOQbsp_curve *> &cs = comps.cs;
    for (const BSboolean side : {BSFALSE, BSTRUE})
      for (const std::int16_t option : {0, 1, 2})
        for (const std::int16_t loop_mode : {0, 1, 2}) {
          SCOPED_TRACE(testing::Message() << r.what << ", side " << int(side) << ", option " << option
                                          << ", loop mode " << loop_mode);
          const BSboolean closed = r.closed ? BSTRUE : BSFALSE;
          const Offset fast(cs, r.d, side, option, loop_mode, closed);
          std::unique_ptr<Offset> slow;
          {
            const bstest::SlowRoads roads;
            slow = std::make_unique<Offset>(cs, r.d, side, option, loop_mode, closed);
          }
          EXPECT_EQ(differs(fast, *slow, BStoltab[bstol::offset_tol]), "");
        }
  }
}

// The width a stretch may graze a band by is the chord that a circle of the band's distance cuts off a line no
// deeper than the margin inside it, at the origin's roundings and far out.
TEST(CompositeClearance, AGrazeIsTheChordAtTheMarginsDepth) {
  namespace cl = bsoffset::clearance;
  for (const auto &[margin, d] : {std::pair{1e-12, 1.0}, std::pair{1e-9, 1e6}, std::pair{1e-17, 1e-3}}) {
    SCOPED_TRACE(testing::Message() << "margin " << margin << ", distance " << d);
    const double half_chord = std::sqrt(margin * (2 * d - margin));
    EXPECT_GE(cl::graze_width(margin, d), 2 * half_chord);
    EXPECT_NEAR(cl::graze_width(margin, d), 2 * half_chord, 1e-9 * half_chord);
  }
}

// A corner's kind does not turn on where the chain lies: the same numbers moved far out (exactly: moved back they
// are the numbers again) are classed as at the origin, for a leg of a micron back along the leg before (a spike's
// tip, straight on within the angle tolerance at the origin; moved 2e6 out it turns by 7e-5 with the roundings,
// past that tolerance, and is classed as that turned leg is at the origin), one at an angle, long legs and a fold
// onto the corner.
TEST(CompositeClearance, ACornersKindIsTheSameFarOut) {
  const double p4[2] = {-3.6586292647974141, 2.7368358997739612}, p6[2] = {-3.6586285645023766, 2.7368367386117995};
  const double spike[2] = {-3.6586288608623634, 2.7368371976175436}, from[2] = {3.2221303730412085, 10.978800172875056};
  const double up[3] = {0, 0, 1};
  const struct {
    const char *what;
    std::array<double, 2> a, b, c;  // the corner b between the legs a-b and b-c
    int kind;
  } rows[] = {
      {"a micron back along the leg before", {from[0], from[1]}, {p4[0], p4[1]}, {p6[0], p6[1]}, 1},
      {"a micron's spike at an angle", {from[0], from[1]}, {p4[0], p4[1]}, {spike[0], spike[1]}, 2},
      {"long legs turning left", {0, 0}, {10, 0}, {10, 10}, 3},
      {"long legs turning right", {0, 0}, {10, 0}, {10, -10}, 2},
      {"folded onto the corner", {0, 0}, {10, 0}, {0, 1e-9}, 3},
  };
  const auto kind_of = [&](const std::array<double, 2> &a, const std::array<double, 2> &b,
                           const std::array<double, 2> &c, double dx, double dy) {
    const auto line = [&](const std::array<double, 2> &p, const std::array<double, 2> &q) {
      return std::make_unique<TestCurve>(2, std::vector<double>{p[0] + dx, p[1] + dy, 0, q[0] + dx, q[1] + dy, 0},
                                         std::vector<double>{0, 0, 1, 1});
    };
    const auto ab = line(a, b), bc = line(b, c);
    int kind = 0, rc = 0;
    EXPECT_TRUE(bsoffset::corner_kind(&ab->cv, &bc->cv, up, 1, &kind, &rc));
    return kind;
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(kind_of(r.a, r.b, r.c, 0, 0), r.kind);
    for (const auto &[dx, dy] : {std::pair{-1066231.0, -1897752.0}, std::pair{7e6, -5e6}}) {
      SCOPED_TRACE(testing::Message() << "moved by (" << dx << ", " << dy << ")");
      // The points as they round far out, and those numbers moved back to the origin.
      const auto far = [&](const std::array<double, 2> &p) { return std::array<double, 2>{p[0] + dx, p[1] + dy}; };
      const auto back = [&](const std::array<double, 2> &p) { return std::array<double, 2>{p[0] - dx, p[1] - dy}; };
      const std::array<double, 2> a = back(far(r.a)), b = back(far(r.b)), c = back(far(r.c));
      EXPECT_EQ(kind_of(a, b, c, dx, dy), kind_of(a, b, c, 0, 0));
    }
  }
}

// Each special rule of the links decides a small configuration by its principle, and the one beside it the other way: a
// remnant a graze long of an offset cut at both ends is a twin's sliver, and neither a longer part, one cut at one end,
// nor a join's; a junction's piece leads nowhere and spans no more than ends that meet; what goes on the offset's way
// past an open chain's own end (within the roundings that tilt the end's way), or is met there only across a gap, lies
// beyond it, and what comes in across it, or a cap that reaches it, does not; a stretch that runs from that end itself,
// uncut, holds it, and neither one cut there nor one from beside it does; a piece a graze long beside a kept own end
// grazes; a run beside a ring shorter in all than the match is a sliver, and so is an open run a graze long beside a
// longer one; two parts of one stretch cut a hair apart in order part at a dip; a hair a graze leaves of a stretch from
// its own start, where the next one starts, is that start; a join's remnant a graze long between its own end and a cut
// grazes, and neither a longer one, one cut at both ends, nor a leg's own offset's; a stretch cut a graze past where
// the next one starts uncut on it runs onto that start, and not past a cut start, from farther, or from off it.
TEST(CompositeClearance, TheLinksSpecialRulesDecideByTheirPrinciples) {
  namespace cl = bsoffset::clearance;
  const double margin = 1e-12, d = 1, graze = cl::graze_width(margin, d), match = 1e-7;
  // A kept part of stretch `stretch` from t0 at (x0, 0) to t1 at (x1, 0), cut at its ends as asked.
  const auto kept = [](int stretch, double t0, double x0, double t1, double x1, bool cut0, bool cut1, int next = -1) {
    cl::Kept k;
    k.stretch = stretch, k.t[0] = t0, k.t[1] = t1, k.p[0][0] = x0, k.p[1][0] = x1;
    k.cut[0] = cut0, k.cut[1] = cut1, k.next = next;
    return k;
  };
  cl::Stretch own, join;
  own.own = 2;
  // The offset's own end at the origin, running along +x; a way along, against and across it.
  const double end[6] = {0, 0, 0, 1, 0, 0}, on[6] = {0, 0, 0, 2, 0, 0}, back[6] = {0, 0, 0, -1, 0, 0},
               across[6] = {0, 0, 0, 0, 1, 0}, tilted[6] = {0, 0, 0, 1, 1e-6, 0};
  const std::vector<cl::Kept> run = {kept(0, 0, 0, 1, 3e-8, true, true), kept(1, 0, 3e-8, 1, 6e-8, true, true)},
                              longer = {kept(0, 0, 0, 1, 6e-8, true, true), kept(1, 0, 6e-8, 1, 1.2e-7, true, true)},
                              wide = {kept(0, 0, 0, 1, 1e-3, false, true)};
  const auto twin = [&](const cl::Stretch &s, double length, bool cut0) {
    return cl::twin_sliver(s, kept(0, 0, 0, 1, length, cut0, true), graze);
  };
  // A part of stretch s from (0, 0) to (length, 0), cut at its ends as asked.
  const auto join_grazes = [&](const cl::Stretch &s, double length, bool cut0, bool cut1) {
    return cl::grazing_join(s, kept(0, 0, 0, 1, length, cut0, cut1), graze);
  };
  const auto junction = [&](double length, int next) {
    return cl::leads_nowhere(kept(0, 0, 0, 1, length, true, true, next), 1e-12);
  };
  const auto grazes = [&](double length, bool end_kept) {
    return cl::grazing_piece(kept(0, 0, 0, 1, length, true, false), end_kept, graze);
  };
  // A part from its own start at the origin to a cut `length` on, and the one after it cut at its start, at x.
  const auto grazed = [&](double length, bool cut0, double x) {
    return cl::grazed_from_start(kept(0, 0, 0, 1e-6, length, cut0, true, 1), kept(1, 0.5, x, 1, 1, true, false), graze,
                                 1e-12);
  };
  // A part of stretch 4 cut at 0.5, and one after it from t0.
  const auto dip = [&](int stretch, double t0, bool cut0) {
    return cl::dip_between(kept(4, 0, 0, 0.5, 0.5, false, true), kept(stretch, t0, t0, 1, 1, cut0, false), match);
  };
  // A part cut at (1e-6, 0), and the next from its own start at x, off the part by `off`.
  const auto onto = [&](double x, bool cut0, double off) {
    return cl::grazes_onto_start(kept(0, 0, 0, 1, 1e-6, false, true, 1), kept(1, 0, x, 1, 1, cut0, false), graze, off,
                                 1e-12);
  };
  // A neighbour from (0, 0) to (4, 0), offset to the left; a leg leaving its end the way (wx, wy), and a point at
  // x over the neighbour, y to its left.
  const auto fold = [](double wx, double wy, double x, double y) {
    const double a[2] = {0, 0}, b[2] = {4, 0}, way[2] = {wx, wy}, p[2] = {x, y};
    return cl::behind_a_fold(a, b, true, way, -1, 1.0, p);
  };
  const struct {
    const char *what;
    std::function<bool()> decide;
    bool expected;
  } rows[] = {
      {"twin: a graze's remnant cut at both ends", [&] { return twin(own, 1e-6, true); }, true},
      {"twin: a longer part cut at both ends", [&] { return twin(own, 1e-3, true); }, false},
      {"twin: a remnant cut at one end", [&] { return twin(own, 1e-6, false); }, false},
      {"twin: a join's remnant", [&] { return twin(join, 1e-6, true); }, false},
      {"junction: a point that leads nowhere", [&] { return junction(1e-13, -1); }, true},
      {"junction: a point that leads on", [&] { return junction(1e-13, 3); }, false},
      {"junction: a stretch that leads nowhere", [&] { return junction(1e-6, -1); }, false},
      {"end: a mitre's tip going on the offset's way", [&] { return cl::beyond_own_end(false, false, on, end); }, true},
      {"end: a stretch coming in across it", [&] { return cl::beyond_own_end(false, false, across, end); }, false},
      {"end: a stretch coming back against it", [&] { return cl::beyond_own_end(false, false, back, end); }, false},
      {"end: a stretch met across a gap", [&] { return cl::beyond_own_end(false, true, across, end); }, true},
      {"end: going on the way of an end that leans by its roundings",
       [&] { return cl::beyond_own_end(false, false, tilted, end, 1e-5); }, true},
      {"end: going on a way that leans past the roundings",
       [&] { return cl::beyond_own_end(false, false, tilted, end, 1e-7); }, false},
      {"end: a cap that reaches it", [&] { return cl::beyond_own_end(true, false, nullptr, end); }, false},
      {"end: a cap cut short of it", [&] { return cl::beyond_own_end(true, true, nullptr, end); }, true},
      {"own end: a hair of the first leg's offset from it",
       [&] { return cl::holds_own_end(kept(0, 0, 0, 1, 1e-3, false, false), 0, end, 1e-12); }, true},
      {"own end: a stretch cut there",
       [&] { return cl::holds_own_end(kept(0, 0, 0, 1, 1e-3, true, false), 0, end, 1e-12); }, false},
      {"own end: a stretch from a hair beside it",
       [&] { return cl::holds_own_end(kept(0, 0, 1e-9, 1, 1e-3, false, false), 0, end, 1e-12); }, false},
      {"graze: a short piece beside a kept end", [&] { return grazes(1e-6, true); }, true},
      {"graze: a short piece and no end kept", [&] { return grazes(1e-6, false); }, false},
      {"graze: a longer piece beside a kept end", [&] { return grazes(1e-3, true); }, false},
      {"grazed: a hair from its own start, the next starting there", [&] { return grazed(1e-6, false, 0); }, true},
      {"grazed: a hair cut at its start too", [&] { return grazed(1e-6, true, 0); }, false},
      {"grazed: longer than a graze", [&] { return grazed(1e-3, false, 0); }, false},
      {"grazed: the next starting at the cut", [&] { return grazed(1e-6, false, 1e-6); }, false},
      {"join: a graze's remnant from its own end to a cut", [&] { return join_grazes(join, 1e-6, false, true); }, true},
      {"join: a remnant cut at both ends", [&] { return join_grazes(join, 1e-6, true, true); }, false},
      {"join: longer than a graze", [&] { return join_grazes(join, 1e-3, false, true); }, false},
      {"join: a leg's own offset", [&] { return join_grazes(own, 1e-6, false, true); }, false},
      {"ring: a run shorter in all than the match", [&] { return cl::ring_sliver(run, {0, 1}, false, match); }, true},
      {"ring: a ring shorter than the match", [&] { return cl::ring_sliver(run, {0, 1}, true, match); }, false},
      {"ring: a run longer in all than a match", [&] { return cl::ring_sliver(longer, {0, 1}, false, match); }, false},
      {"open: a run a graze long beside a longer one", [&] { return cl::open_sliver(run, {0, 1}, 1.0, graze); }, true},
      {"open: beside runs no longer", [&] { return cl::open_sliver(run, {0, 1}, graze, graze); }, false},
      {"open: a run longer than a graze", [&] { return cl::open_sliver(wide, {0}, 1.0, graze); }, false},
      {"dip: cuts a hair apart in order on one stretch", [&] { return dip(4, 0.5 + 1e-9, true); }, true},
      {"dip: cuts on two stretches", [&] { return dip(5, 0.5 + 1e-9, true); }, false},
      {"dip: a start that is no cut", [&] { return dip(4, 0.5 + 1e-9, false); }, false},
      {"dip: cuts out of order", [&] { return dip(4, 0.4, true); }, false},
      {"dip: cuts farther apart than the match", [&] { return dip(4, 0.6, true); }, false},
      {"onto start: cut a graze past the next one's own start on it", [&] { return onto(0, false, 1e-13); }, true},
      {"onto start: the next starting at a cut", [&] { return onto(0, true, 1e-13); }, false},
      {"onto start: cut farther past it than a graze", [&] { return onto(1e-6 - 2 * graze, false, 1e-13); }, false},
      {"onto start: the next starting off the stretch", [&] { return onto(0, false, 1e-9); }, false},
      {"fold: a spike's back leg over its neighbour's far side", [&] { return fold(-1, 0, 2, -1); }, true},
      {"fold: the same point on the side asked for", [&] { return fold(-1, 0, 2, 1); }, false},
      {"fold: a hairpin's back leg", [&] { return fold(-1, 0.3, 2, -1); }, true},
      {"fold: a corner turning a right angle", [&] { return fold(0, 1, 2, -1); }, false},
      {"fold: a point past the neighbour's start", [&] { return fold(-1, 0, -1, -1); }, false},
      {"fold: a point past the corner, round a spike's tip", [&] { return fold(-1, 0, 4.5, -1); }, true},
  };
  for (const auto &r : rows) EXPECT_EQ(r.decide(), r.expected) << r.what;
}

}  // namespace

namespace {

// One clearing of a chain of polylines through clear_offset: its code, counts, and each piece's tag, distance and
// numbers, the pieces freed.
std::vector<double> cleared_bits(const bsoffset::LegChain &chain) {
  const int room = 2 * chain.n + 1;
  std::vector<VOQbsp_curve *> out(room, nullptr);
  std::vector<int> tags(room, 0);
  std::vector<double> odist(room, 0.0);
  int m = 0, rc = 0;
  bsoffset::clear_offset(chain, room, &m, out.data(), tags.data(), odist.data(), &rc);
  std::vector<double> bits{double(rc), double(m)};
  for (int k = 0; k < m; ++k) {
    bits.push_back(odist[k]);
    const std::vector<double> one = offset_bits(0, 1, 0, nullptr, &tags[k], &out[k], nullptr, nullptr);
    bits.insert(bits.end(), one.begin(), one.end());
  }
  for (VOQbsp_curve *cv : out) {
    int frc = 0;
    if (cv) BSfreevoqcv(cv, &frc);
  }
  return bits;
}

}  // namespace

// A clearing reads each polyline leg's own offset where no corner join moves its ends, and the legs themselves from
// the chain's keeping, which holds them for the next clearing of the call: whatever a clearing moves (ends put on a
// crossing at corners that hardly turn, jittered and spiked) is its own copy, and the keeping is whole again after
// it. Cleared a second time with the same keeping, and once with a keeping of its own, a chain answers the very same;
// as one polyline and as two, every option, both sides.
TEST(CompositeClearance, AClearingLeavesTheChainsLegsAsItFoundThem) {
  std::mt19937_64 gen(29);
  std::uniform_real_distribution<double> jitter(-2e-4, 2e-4);
  std::vector<double> p;
  for (int k = 0; k <= 400; ++k) {
    const double x = 0.05 * k;
    double y = 0.6 * std::sin(2 * M_PI * x / 3) + jitter(gen);
    if (k % 37 == 18) y += 0.9;  // a spike
    p.insert(p.end(), {x, y, 0});
  }
  // A straight run on, zigzagging by 8e-6 of a turn: corners taken for straight whose offsets overlap by more than
  // the distance tolerance on one side (both ends are put on their crossing) and part by as much on the other.
  for (int j = 1; j <= 60; ++j) {
    const double x0 = p[p.size() - 3];
    p.insert(p.end(), {x0 + 0.05, p[p.size() - 2] + (j % 2 ? 2e-7 : -2e-7), 0});
  }
  const std::size_t half = p.size() / 6 * 3;
  const std::unique_ptr<TestCurve> whole = polyline_xyz(p);
  const std::unique_ptr<TestCurve> first = polyline_xyz(std::vector<double>(p.begin(), p.begin() + half + 3));
  const std::unique_ptr<TestCurve> second = polyline_xyz(std::vector<double>(p.begin() + half, p.end()));
  const double up[3] = {0, 0, 1};
  for (const bool two : {false, true}) {
    std::vector<const VOQbsp_curve *> cs;
    if (two) cs = {&first->cv, &second->cv};
    else cs = {&whole->cv};
    const int n = static_cast<int>(cs.size());
    std::vector<VOQbsp_curve *> offs(n, nullptr);
    std::vector<int> num(n);
    std::vector<double> dist(n, 0.3);
    for (int k = 0; k < n; ++k) num[k] = k + 1;
    for (const int side : {-1, 1})
      for (const std::int16_t option : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << (two ? "two polylines" : "one polyline") << ", side " << side
                                        << ", option " << option);
        bsoffset::LegChain chain;
        chain.n = n, chain.cv = cs.data(), chain.off = offs.data(), chain.num = num.data(), chain.dist = dist.data();
        chain.side = side, chain.normal = up, chain.option = option, chain.legs_unmade = true, chain.tucked = true;
        chain.split_legs = bsoffset::new_split_legs();
        {
          // The legs' offsets as split, against what they are once the corners are joined, and how many pieces the
          // joins moved off their legs' offsets.
          namespace cl = bsoffset::clearance;
          cl::Run run(chain);
          int rc = 0;
          ASSERT_TRUE(run.cl.split(&rc) && cl::find_corners(run, &rc) && cl::find_give_way(run, &rc));
          ASSERT_TRUE(cl::make_shapes(run, &rc));
          const auto offsets = [&] {
            std::vector<double> all;
            for (const cl::Leg &l : run.cl.legs)
              if (l.off) all.insert(all.end(), l.off->poles, l.off->poles + 3 * l.off->num_poles);
            return all;
          };
          const std::vector<double> before = offsets();
          ASSERT_TRUE(cl::join_corners(run, &rc) && cl::lay_stretches(run, &rc));
          EXPECT_EQ(offsets(), before);
          int moved = 0;
          for (const cl::Stretch &st : run.cl.parts) {
            const VOQbsp_curve *off = st.own >= 0 ? run.cl.legs[st.own].off : nullptr;
            if (off && st.cv->num_poles == off->num_poles)
              moved += !std::equal(off->poles, off->poles + 3 * off->num_poles, st.cv->poles);
          }
          EXPECT_GT(moved, 0);
        }
        const std::vector<double> once = cleared_bits(chain), again = cleared_bits(chain);
        chain.split_legs = bsoffset::new_split_legs();
        const std::vector<double> fresh = cleared_bits(chain);
        ASSERT_GE(once.size(), 2u);
        EXPECT_EQ(once[0], 0);
        EXPECT_GT(once[1], 0);
        EXPECT_EQ(again, once);
        EXPECT_EQ(fresh, once);
      }
  }
}
