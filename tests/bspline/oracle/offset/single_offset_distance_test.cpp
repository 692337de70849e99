// The offset of one curve with its loops cut out, measured against the curve and against the exact offset (the
// peer's curve moved along its normals) with the shared offset checks (the peer's projection and a polyline that follows the curve within 1e-7): every
// point of the offset lies on the exact offset and at the distance from the curve, but where two far parts of the
// curve come nearer than twice the distance; every loop handed back lies on the exact offset. Random wavy curves of
// orders 3 to 8, open and closed, near the origin, far from it and tiny, polynomial and rational (weights spread
// tenfold either way); curves whose loops were taken for pieces of the offset kept by mistake; and far curves with
// weights from 1e-3 to 1e3 offset as they are at the origin.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bspline/offset.h"
#include "tests/bspline/oracle/curve_pairs.h"
#include "tests/bspline/oracle/dense_polyline.h"
#include "tests/bspline/oracle/offset/offset_checks.h"
#include "tests/bspline/oracle/oracle_scale.h"
#include "tests/bspline/offset/zigzag_tail.h"

namespace {

// The offset's accuracy: the span offset strays from the exact offset by up to twice the offset tolerance between
// its test points, and by a little more beside the cusps of a loop it cuts out.
const double kTol = 2 * BStoltab[bstol::offset_tol];
const double kLoopTol = 3 * BStoltab[bstol::offset_tol];

// What one offset call handed back; released on destruction.
struct Offset {
  VOQbsp_curve *cv = nullptr, **pieces = nullptr;
  int count = 0, rc = -99;
  Offset() = default;
  Offset(const Offset &) = delete;
  Offset &operator=(const Offset &) = delete;
  ~Offset() {
    int ignored = 0;
    if (cv) BSfreevoqcv(cv, &ignored);
    for (int i = 0; i < count && pieces; ++i) BSfreevoqcv(pieces[i], &ignored);
    BSdbgfree(pieces);
  }
};

// The curve, the polyline that follows it, and the polyline that follows its exact offset on the side of the
// result.
struct Judge {
  Handle(Geom2d_BSplineCurve) base;
  dense::Polyline follow, exact;
  double d, right = 1;  // +1 where the exact offset lies right of the curve, -1 left

  Judge(const TestCurve &c, double dist, const VOQbsp_curve *result, const double shift[2])
      : base(cvpairs::Occt(c)), follow(offsets_oracle::Follow(base)), d(dist) {
    std::vector<double> breaks;
    for (int i = 1; i <= base->NbKnots(); ++i)
      breaks.push_back(std::clamp(base->Knot(i), base->FirstParameter(), base->LastParameter()));
    double p[3];
    offsets_oracle::Sample(result, 1, 2, p);
    p[0] -= shift[0], p[1] -= shift[1];
    double best = INFINITY;
    // The exact offset taken point by point rather than through the peer's offset curve, which refuses a curve
    // with corners (a polyline's); a stacked pole's foot takes its direction from the second derivative.
    for (double s : {1.0, -1.0}) {
      dense::Polyline poly = dense::Follow(
          [this, s](double u, double *xy) {
            gp_Pnt2d q;
            gp_Vec2d v1, v2;
            base->D2(u, q, v1, v2);
            if (v1.Magnitude() == 0) v1 = v2;
            const double g = s * d / v1.Magnitude();
            xy[0] = q.X() + g * v1.Y(), xy[1] = q.Y() - g * v1.X();
          },
          breaks);
      const double g = dense::Distance(poly, p[0], p[1]);
      if (g < best) best = g, right = s, exact = std::move(poly);
    }
  }

  double nearest(const gp_Pnt2d &q) const { return offsets_oracle::ToBase(base, follow, q); }

  // The distance of q from the curve (its perpendicular foot, either end or the following polyline, whichever is
  // nearest, as nearest() measures) with the point it is measured to.
  double nearest(const gp_Pnt2d &q, gp_Pnt2d *foot) const {
    const gp_Pnt2d ends[2] = {base->Value(base->FirstParameter()), base->Value(base->LastParameter())};
    double best = INFINITY;
    for (const gp_Pnt2d &e : ends)
      if (q.Distance(e) < best) best = q.Distance(e), *foot = e;
    Geom2dAPI_ProjectPointOnCurve proj(q, base);
    if (proj.NbPoints() > 0 && proj.LowerDistance() < best) best = proj.LowerDistance(), *foot = proj.NearestPoint();
    const std::vector<double> &xy = follow.xy;
    for (std::size_t r = 0; r < follow.boxes.size() / 4; ++r) {
      const double *box = &follow.boxes[4 * r];
      const double dx = std::max({box[0] - q.X(), q.X() - box[2], 0.0});
      const double dy = std::max({box[1] - q.Y(), q.Y() - box[3], 0.0});
      if (std::hypot(dx, dy) >= best) continue;
      const std::size_t end = std::min(xy.size(), 2 * dense::kRun * (r + 1) + 2);
      for (std::size_t i = 2 * dense::kRun * r; i + 3 < end; i += 2) {
        const double ax = xy[i], ay = xy[i + 1], bx = xy[i + 2] - ax, by = xy[i + 3] - ay, len = bx * bx + by * by;
        const double t = len > 0 ? std::clamp(((q.X() - ax) * bx + (q.Y() - ay) * by) / len, 0.0, 1.0) : 0.0;
        const gp_Pnt2d f(ax + t * bx, ay + t * by);
        if (q.Distance(f) < best) best = q.Distance(f), *foot = f;
      }
    }
    return best;
  }

  // The point of cv at u moved by -shift, its distance from the curve, and that distance's rate along u: the
  // offset's speed towards or away from the curve (the foot's own motion does not change the distance to first
  // order).
  struct Probe {
    double u = 0, dist = 0, rate = 0;
    gp_Pnt2d q;
  };
  Probe probe(const VOQbsp_curve *cv, double u, const double shift[2]) const {
    Probe p;
    p.u = u;
    double ev[6];
    int rc = 0;
    BScveval_n(cv, u, 1, ev, &rc);
    p.q = gp_Pnt2d(ev[0] - shift[0], ev[1] - shift[1]);
    gp_Pnt2d foot;
    p.dist = nearest(p.q, &foot);
    if (p.dist > 0) p.rate = ((p.q.X() - foot.X()) * ev[3] + (p.q.Y() - foot.Y()) * ev[4]) / p.dist;
    return p;
  }

  // Between neighbouring samples a and b of cv whose distances turn (their rates of opposite signs), the point
  // where the distance is least (rate rising through zero) or greatest: Newton steps on the rate, its derivative
  // by the difference quotient of the last two steps, kept inside the bracket that shrinks about the turn. A
  // sampled offset can pass a bulge between its samples; this finds the bulge's top.
  Probe turning_point(const VOQbsp_curve *cv, Probe a, Probe b, const double shift[2]) const {
    const bool least = a.rate < 0;
    Probe best = least == (a.dist < b.dist) ? a : b, prev = a, last = b;
    for (int step = 0; step < 16 && b.u - a.u > 1e-13 * (std::fabs(a.u) + std::fabs(b.u) + 1); ++step) {
      double u = last.rate != prev.rate ? last.u - last.rate * (last.u - prev.u) / (last.rate - prev.rate) : 0.5 * (a.u + b.u);
      // A step out of the bracket, or into its outer tenth, is a bisection instead, so that the bracket shrinks.
      if (!(u > a.u + 0.1 * (b.u - a.u) && u < b.u - 0.1 * (b.u - a.u))) u = 0.5 * (a.u + b.u);
      const Probe m = probe(cv, u, shift);
      if (least ? m.dist < best.dist : m.dist > best.dist) best = m;
      if ((m.rate < 0) == (a.rate < 0))
        a = m;
      else
        b = m;
      prev = last, last = m;
      if (m.rate == 0) break;
    }
    return best;
  }

  // Whether a shortfall at q is excused: the curve runs from q's nearest foot to another foot at the distance (q's
  // own) outside the disc of radius d + kTol about q, so that two far parts of the curve come nearer than twice
  // the distance; or q lies on the far side of its nearest foot from the offset, in that part's band from the
  // side it is not offset to, which a one-sided offset does not see (the tip of a hairpin whose legs meet nearer
  // than the distance keeps the disc small). The feet are the legs of the following polyline nearer to q than both
  // their neighbours.
  bool excused(const gp_Pnt2d &q) const {
    const std::vector<double> &xy = follow.xy;
    const size_t legs = xy.size() / 2 - 1;
    std::vector<double> g(legs);
    for (size_t i = 0; i < legs; ++i) {
      const double ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * i + 2] - ax, by = xy[2 * i + 3] - ay;
      const double len = bx * bx + by * by;
      const double t = len > 0 ? std::clamp(((q.X() - ax) * bx + (q.Y() - ay) * by) / len, 0.0, 1.0) : 0.0;
      g[i] = std::hypot(q.X() - ax - t * bx, q.Y() - ay - t * by);
    }
    const size_t near = std::min_element(g.begin(), g.end()) - g.begin();
    const double ax = xy[2 * near], ay = xy[2 * near + 1], bx = xy[2 * near + 2] - ax, by = xy[2 * near + 3] - ay;
    if ((bx * (q.Y() - ay) - by * (q.X() - ax)) * right > 0) return true;
    for (size_t f = 0; f < legs; ++f) {
      const bool foot = (f == 0 || g[f] <= g[f - 1]) && (f + 1 == legs || g[f] <= g[f + 1]);
      if (!foot || std::fabs(g[f] - d) > kTol) continue;
      const auto lo = g.begin() + std::min(f, near), hi = g.begin() + std::max(f, near) + 1;
      if (*std::max_element(lo, hi) > d + kTol) return true;
    }
    return false;
  }
};

// The faults of one offset of c by d: points of the result nearer to the curve than d - kTol (not excused) or
// farther than d + kTol, or off the exact offset by more than kTol; points of a loop farther than d + kTol or off
// the exact offset by more than kLoopTol. Counted, with the worst of each and where the first of each lies
// ([curve@position]).
struct Faults {
  int near = 0, far = 0, off = 0;
  double worst = 0;
  std::string where;
  int total() const { return near + far + off; }
  void add(int *kind, const char *name, double by, size_t k, double at) {
    worst = std::max(worst, by);
    if ((*kind)++ > 0) return;
    char s[64];
    std::snprintf(s, sizeof s, " %s by %.3g [%zu@%.3f]", name, by, k, at);
    where += s;
  }
};

// The peer evaluates a curve far from the origin with the digits its weighted poles leave, which a wide spread of
// weights wastes: the curve and the offset are judged moved by the curve's first pole, a move that rounds our
// points by no more than their last digit.
Faults judge(const TestCurve &c, double d, const Offset &o) {
  Faults f;
  const double w0 = c.cv.rational ? c.cv.weights[0] : 1.0;
  const double shift[2] = {c.cv.poles[0] / w0, c.cv.poles[1] / w0};
  std::vector<double> cartesian(c.poles);
  for (int i = 0; i < c.cv.num_poles; ++i) {
    const double w = c.cv.rational ? c.cv.weights[i] : 1.0;
    for (int k = 0; k < 2; ++k) cartesian[3 * i + k] = cartesian[3 * i + k] / w - shift[k];
  }
  const TestCurve moved(c.cv.order, cartesian, c.knots, c.weights);
  const Judge j(moved, d, o.cv, shift);
  std::vector<const VOQbsp_curve *> all{o.cv};
  for (int i = 0; i < o.count; ++i) all.push_back(o.pieces[i]);
  for (size_t k = 0; k < all.size(); ++k) {
    const VOQbsp_curve *cv = all[k];
    const double lo = cv->knots[cv->order - 1], hi = cv->knots[cv->num_poles];
    auto test = [&](const Judge::Probe &p) {
      const double at = (p.u - lo) / (hi - lo), off = dense::Distance(j.exact, p.q.X(), p.q.Y());
      if (p.dist > d + kTol) f.add(&f.far, "far", p.dist - d, k, at);
      if (off > (k == 0 ? kTol : kLoopTol)) f.add(&f.off, "off", off, k, at);
      if (k == 0 && p.dist < d - kTol && !j.excused(p.q)) f.add(&f.near, "near", d - p.dist, k, at);
    };
    std::vector<Judge::Probe> samples;
    for (int i = 0; i <= 200; ++i) {
      samples.push_back(j.probe(cv, lo + (hi - lo) * i / 200, shift));
      test(samples.back());
    }
    // The offset may stray farthest between the samples: where the distance turns between two of them, its
    // turning point is judged too.
    for (int i = 0; i < 200; ++i)
      if ((samples[i].rate < 0) != (samples[i + 1].rate < 0))
        test(j.turning_point(cv, samples[i], samples[i + 1], shift));
  }
  return f;
}

// The main piece's points (101 of them) nearer to the curve than d - kTol (not excused) or farther than d + kTol:
// how far the worst strays, 0 where none does.
double main_piece_stray(const TestCurve &c, double d, const Offset &o) {
  const Judge j(c, d, o.cv, std::array<double, 2>{0, 0}.data());
  double worst = 0;
  for (int i = 0; i <= 100; ++i) {
    double p[3];
    offsets_oracle::Sample(o.cv, i, 100, p);
    const gp_Pnt2d q(p[0], p[1]);
    const double nearest = j.nearest(q);
    if (nearest > d + kTol) worst = std::max(worst, nearest - d);
    if (nearest < d - kTol && !j.excused(q)) worst = std::max(worst, d - nearest);
  }
  return worst;
}

// The offset by d, loop mode 1: to the side of a side point, or (side null) with the normal +z and the side flag
// TRUE.
void offset(const TestCurve &c, double d, const double *side, Offset *o) {
  const double up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
  BSboolean flag = BSTRUE;
  BScvoffsetd(&c.cv, d, side ? side : none, side ? BSFALSE : BSTRUE, 0, 1, &flag, up, &o->cv, &o->count,
              &o->pieces, &o->rc);
}

std::unique_ptr<TestCurve> planar(int order, std::vector<double> poles, std::vector<double> knots, double dx = 0,
                                  double dy = 0, std::vector<double> w = {}) {
  for (size_t i = 0; i < poles.size(); i += 3) poles[i] += dx, poles[i + 1] += dy;
  auto c = std::make_unique<TestCurve>(order, poles, knots, w);
  c->cv.planar = 1;
  return c;
}

// A loop at a bend tighter than the distance with a small loop at its cusp, and a loop whose cusp reaches next to
// the curve, far from the origin and moved to it: each loop lies on the offset and the offset keeps the distance.
// A cubic that crosses itself, whose loops handed back nest two small ones inside a large one: the cusp of one lies
// 2.05e-3 nearer the curve than the distance on the exact offset itself, so that a loop is judged by how far it
// lies off the exact offset, never by its distance from the curve (the span offset's tip there overran the exact
// cusp by 1.2e-3, 2.6e-3 nearer than the distance).
TEST(SingleOffsetDistanceOracle, CurvesWhoseLoopsWereTakenForPieces) {
  const std::vector<double> wave = {0.32504339071208843,   0.32356274685327396,  0, 0.59532703984714896,
                                    0.083860705212189163,  0,                    0.81568456843526294,
                                    0.23836567342563389,   0,                    1.020611965363738,
                                    0.033103139374656282,  0,                    1.1725622588442497,
                                    -0.033439542678792483, 0,                    1.3719951844764218,
                                    0.074844098966196954,  0,                    1.5743317495086702,
                                    -0.1081298572507963,   0};
  const std::vector<double> bend = {-1036141.6696274511, -4757971.9404633902, 0, -1036138.7233312008,
                                    -4757968.3269140162, 0, -1036136.9397250933, -4757971.6596764261, 0,
                                    -1036134.9004202933, -4757969.1048756046, 0, -1036131.9267274126,
                                    -4757966.2210910814, 0};
  const std::vector<double> bend_knots = {0, 0, 0, 0.080518699502692956, 0.90673895485867251, 1, 1, 1};
  const std::vector<double> crossing = {-4.8077040280977688, -2.9306782351813983, 0, 9.6664424760868997,
                                        -5.6984184143256833, 0, 6.4943340919101864, 1.081542925595766, 0,
                                        6.4930093776390834, -6.5619519993533544, 0, -6.2660448833871669,
                                        6.8631753321373488, 0, 4.3873951416008889, -3.4156875159506059, 0,
                                        3.301130564229231, -7.2219946431925672, 0, 4.9332587524852407,
                                        0.85223360357869282, 0, 0.66654662436177503, 2.9721794992348123, 0};
  const std::vector<double> crossing_knots = {
      -3.7881557758009308, -3.7881557758009308, -3.7881557758009308, -3.7881557758009308, -2.221294855848563,
      -0.7971032117992829, -0.16132716301329464, 1.389737082495639,  2.5373108270491707,  3.5259375612676336,
      3.5259375612676336,  3.5259375612676336,  3.5259375612676336};
  const struct Row {
    const char *what;
    std::unique_ptr<TestCurve> c;
    double d;
    int loops;
  } rows[] = {
      {"wave", planar(3, wave, {0, 0, 0, 0.27968445470120762, 0.48817912468434183, 0.5284275689343455,
                                0.8872326222381538, 1, 1, 1}),
       0.079098713079695335, 2},
      {"bend far out", planar(3, bend, bend_knots), 0.40584215674040952, 1},
      {"bend at the origin", planar(3, bend, bend_knots, 1036141.6696274511, 4757971.9404633902),
       0.40584215674040952, 1},
      {"cubic crossing itself, nested loops", planar(4, crossing, crossing_knots), 1.1944667721724707, 3},
  };
  for (const Row &r : rows) {
    Offset o;
    offset(*r.c, r.d, nullptr, &o);
    ASSERT_EQ(o.rc, 0) << r.what;
    EXPECT_EQ(o.count, r.loops) << r.what;
    const Faults f = judge(*r.c, r.d, o);
    EXPECT_EQ(f.total(), 0) << r.what << f.where;
  }
}

// Quadratic and cubic curves whose curvature jumps at a knot from below the distance's to above it on the offset's
// side: the offset runs up to that knot and turns back along itself, a spike no offset reaches. A test point placed
// on the knot to cover a refined span chased the spike's tip through every refinement pass: a shortfall (rc 5)
// for offsets that kept the distance, and once an offset that strayed 0.017 from it beside the crowded knots (the
// loops kept). By value, in every loop mode: each answers rc 0, and every point of the main piece lies on the exact
// offset and, with the loops cut or handed back, keeps the distance: the last one's offset starts in a far part's
// band and meets itself past the knot, and its main piece once kept a remnant of the loop beside the knot.
TEST(SingleOffsetDistanceOracle, CurvesWhoseOffsetTurnsBackAtAKnot) {
  const struct Row {
    const char *what;
    int order;
    std::vector<double> poles, knots, w;
    double d;
    BSboolean flag;
  } rows[] = {
      {"quadratic, right", 3,
       {5.6061707660426681, -1.8046148187840689, 0, -6.9535107181315148, 6.4643344323919614, 0, 2.4135836953624423,
        -8.1473586499048736, 0, 9.4266764881217178, 5.1033976055558394, 0, 2.2499035944289538, -5.7385862590538483, 0,
        -5.8294619296277492, -9.0558978309583811, 0, -7.6763629798179105, -2.1887557287879646, 0, -1.1335330722896675,
        5.0962912897998009, 0, 6.8339902644098238, -8.0517864110011566, 0, -5.5325809212830768, -2.6270431020467893, 0},
       {-4.6380345918339616, -4.6380345918339616, -4.6380345918339616, -3.0553624148303786, -2.7694842503409571,
        -1.6550901094704507, -0.40660296800660078, 1.4635194067831021, 2.2297114072125117, 2.5594587494660046,
        2.9069820004696183, 2.9069820004696183, 2.9069820004696183},
       {}, 1.8244034657013934, BSTRUE},
      {"cubic with a double knot, left", 4,
       {-9.7487116793152246, 2.8274433031265076, 0, -9.558308673296315, -2.3099772672866425, 0, -1.3066360273020994,
        0.26004244788620312, 0, -2.6198362655662519, -4.0413137947980404, 0, 8.9656566028743221, 6.8829947503203464, 0,
        2.5931580010736184, -2.0017296281286256, 0},
       {3.1980572073593656, 3.1980572073593656, 3.1980572073593656, 3.1980572073593656, 3.5718866430837459,
        3.5718866430837459, 3.8605423171584663, 3.8605423171584663, 3.8605423171584663, 3.8605423171584663},
       {}, 1.9992222026816795, BSFALSE},
      {"rational quadratic, right", 3,
       {4.0629578019864354, 3.1924747499258572, 0, 4.924714696313119, -1.5981277599925328, 0, 7.1866645970158807,
        -3.8867053896468473, 0, -6.2170506201630262, 3.3752094923595681, 0, 4.3500008667687204, -6.7369360215971437, 0},
       {-7.4105515056344897, -7.4105515056344897, -7.4105515056344897, -5.5723258344163975, -4.8811260726319183,
        -4.6506126757901578, -4.6506126757901578, -4.6506126757901578},
       {0.6773048490803556, 1.7906454872312709, 1.6855084002492253, 0.66223639042055127, 0.66246350130477749},
       1.7516442734755173, BSTRUE},
      {"rational quadratic, left", 3,
       {-5.9116350033849505, 1.1366379269396649, 0, -3.2100963853032072, -3.9197545275998276, 0, 0.64547248173283123,
        -0.23365747786419888, 0, -5.2990483375943018, 8.3277864170354299, 0, -5.5615655186865833, -0.93967887759503199,
        0, 7.327753107594976, 0.69671407551723874, 0, 5.0384799718041844, -8.2060738706911565, 0},
       {9.4400499727692804, 9.4400499727692804, 9.4400499727692804, 10.816083514537148, 11.359942327254982,
        13.144764919138826, 14.179579513620016, 15.295467104079618, 15.295467104079618, 15.295467104079618},
       {1.5730999696294301, 0.64965986940866882, 0.98630642915403144, 1.7204198300309972, 1.8674187622942977,
        1.4243522696040158, 1.2857601475037175},
       0.87331997681444051, BSFALSE},
      {"quadratic with its offset's tip beside a knot, right", 3,
       {-9.4421778239740153, 3.7248569850111153, 0, -6.7875791517980311, 7.8537931417080529, 0, -0.35573419028727749,
        3.6186803418224684, 0, -0.59450896257076735, 7.8560930019544237, 0, -9.1349901859881051, 1.5724381302755681, 0,
        -5.4192671858478327, 6.1925281040360787, 0, 7.6687978346912509, -9.774221847329974, 0},
       {0.94187576147248997, 0.94187576147248997, 0.94187576147248997, 2.5740487709566438, 3.2477203429026664,
        3.5269833676648825, 4.3387807199946025, 5.6273113726423736, 5.6273113726423736, 5.6273113726423736},
       {}, 1.7890350403048809, BSTRUE},
  };
  for (const Row &r : rows)
    for (const std::int16_t loops : {0, 1, 2}) {
      const std::string what = std::string(r.what) + ", loop mode " + std::to_string(loops);
      const auto c = planar(r.order, r.poles, r.knots, 0, 0, r.w);
      const double up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
      BSboolean flag = r.flag;
      Offset o;
      BScvoffsetd(&c->cv, r.d, none, BSTRUE, 0, loops, &flag, up, &o.cv, &o.count, &o.pieces, &o.rc);
      EXPECT_EQ(o.rc, 0) << what;
      if (o.rc != 0) continue;
      const Judge j(*c, r.d, o.cv, std::array<double, 2>{0, 0}.data());
      double off = 0;
      for (int i = 0; i <= 1000; ++i) {
        double p[3];
        offsets_oracle::Sample(o.cv, i, 1000, p);
        off = std::max(off, dense::Distance(j.exact, p[0], p[1]));
      }
      EXPECT_LE(off, kTol) << what;
      if (loops != 0) {
        EXPECT_EQ(main_piece_stray(*c, r.d, o), 0) << what;
      }
    }
}

// A wavy curve of the given order: poles stepping along x and swinging in y, interior knots of random spacing (now
// and then one of multiplicity order - 2), size about `size`, moved by (ox, oy); rational with weights
// log-uniform in [1 / spread, spread] when spread > 0.
std::unique_ptr<TestCurve> wavy(std::mt19937 &rng, int order, double size, double ox, double oy, double spread) {
  std::uniform_int_distribution<int> extra(1, 8);
  std::uniform_real_distribution<double> jitter(0.6, 1.4), swing(0.2, 1.2), gap(0.2, 2.0), unit(0, 1);
  std::uniform_real_distribution<double> wd(-std::log(std::max(spread, 1.0)), std::log(std::max(spread, 1.0)));
  const int n = order + extra(rng);
  std::vector<double> poles, w, knots(order, 0.0);
  double x = 0;
  for (int i = 0; i < n; ++i) {
    poles.insert(poles.end(), {x, (i % 2 ? 1 : -1) * swing(rng), 0.0});
    x += jitter(rng);
  }
  for (int i = 0; i < n; ++i) poles[3 * i] *= size / x, poles[3 * i + 1] *= size / x;
  const bool double_knot = unit(rng) < 0.2;
  double t = 0;
  while (static_cast<int>(knots.size()) < n) {
    t += gap(rng);
    const int m = double_knot && knots.size() == static_cast<size_t>(order) ? std::min(order - 2, n - order) : 1;
    for (int j = 0; j < std::max(m, 1); ++j) knots.push_back(t);
  }
  knots.insert(knots.end(), order, t + gap(rng));
  for (int i = 0; spread > 0 && i < n; ++i) w.push_back(std::exp(wd(rng)));
  return planar(order, poles, knots, ox, oy, w);
}

// A closed wavy ring of the given order about (ox, oy): poles on a circle of diameter about size, swinging in and
// out, wrapped on uniform knots.
std::unique_ptr<TestCurve> ring(std::mt19937 &rng, int order, double size, double ox, double oy) {
  std::uniform_int_distribution<int> count(6, 12);
  std::uniform_real_distribution<double> swing(0.6, 1.0);
  const int m = count(rng), n = m + order - 1;
  std::vector<double> r(m), poles, knots;
  for (double &x : r) x = swing(rng) * size / 2;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * (i % m) / m;
    poles.insert(poles.end(), {r[i % m] * std::cos(a), r[i % m] * std::sin(a), 0.0});
  }
  for (int i = 0; i < n + order; ++i) knots.push_back(i);
  return planar(order, poles, knots, ox, oy);
}

// The side point just off the middle of c, on the side sign.
void side_point(const TestCurve &c, double sign, double reach, double side[3]) {
  const Handle(Geom2d_BSplineCurve) b = cvpairs::Occt(c);
  gp_Pnt2d p;
  gp_Vec2d t;
  b->D1(0.5 * (b->FirstParameter() + b->LastParameter()), p, t);
  t.Normalize();
  side[0] = p.X() - sign * reach * t.Y(), side[1] = p.Y() + sign * reach * t.X(), side[2] = 0;
}

// Distances up to a sixth of the curve's size, both sides, so that most offsets form loops, many at the ends of
// the curve where no crossing closes them.
TEST(SingleOffsetDistanceOracle, RandomWavyCurves) {
  std::mt19937 rng(133);
  std::uniform_real_distribution<double> share(0.05, 1.0), far(1e5, 1e7);
  const char *kinds[] = {"near the origin", "far out", "tiny", "rational", "far rational", "closed"};
  int offsets = 0, loops = 0;
  for (int t = 0; t < 72; ++t) {
    const int order = 3 + t % 6, kind = (t / 6) % 6;
    const double size = kind == 2 ? 0.05 : 10.0;
    const bool out = kind == 1 || kind == 4;
    const double ox = out ? far(rng) : 0, oy = out ? -far(rng) : 0;
    auto c = kind == 5 ? ring(rng, order, size, ox, oy)
                       : wavy(rng, order, size, ox, oy, kind == 3 || kind == 4 ? 10 : 0);
    const double d = share(rng) * size / 6;
    for (double sign : {1.0, -1.0}) {
      double side[3];
      side_point(*c, sign, 1e-3 * size, side);
      Offset o;
      offset(*c, d, side, &o);
      if (o.rc != 0 && o.rc != BSRC_OFFSET_PASSES) {
        ADD_FAILURE() << t << " " << kinds[kind] << " order " << order << " side " << sign << " rc " << o.rc;
        continue;
      }
      ++offsets, loops += o.count;
      const Faults f = judge(*c, d, o);
      EXPECT_EQ(f.total(), 0) << t << " " << kinds[kind] << " order " << order << " side " << sign << " d " << d
                              << f.where;
    }
  }
  EXPECT_GT(2 * loops, offsets);
}

// A few poles thrown at random in a unit square, order 2 to 9, with a knot or two, now and then crowded together:
// such a curve turns hard within a span, and a span the offset refines gets its test points in the middles of its
// halves, none at the old knot at its end, where the offset may pass between them past the distance. Polynomial,
// and rational with weights from 1e-3 to 1e3 (the first or the last one now and then below 0.01); near the origin,
// 1e5 to 1e7 out and tiny; polylines with round corners on both sides; and the curve
// that strayed 2.6 offset tolerances at 0.685 of its offset, by value. Every point of the main piece
// keeps the distance within twice the offset tolerance, but where far parts of the curve come near each other.
TEST(SingleOffsetDistanceOracle, CurvesThatTurnHardWithinASpan) {
  // SINGLE_OFFSET_SWEEP=n runs n curves instead, for the long runs a change to the span offset wants.
  const char *sweep = std::getenv("SINGLE_OFFSET_SWEEP");
  const int kSweep = sweep ? std::atoi(sweep) : 640;
  {
    const std::vector<double> w = {0.10104500966234782, 0.63527802461990346, 0.26390893224080442,
                                   0.20249014961089951, 0.55259808454275949};
    std::vector<double> poles = {0.37236446460380201, 0.24735915891613705, 0, 0.65549267775013065,
                                 0.46440865157849709, 0, 0.71250642658783758, 0.69520730980757861, 0,
                                 0.78155545600074439, 0.51232727908927633, 0, 0.88153934815186807,
                                 0.46601117678909215, 0};
    const auto c = planar(4, poles, {0, 0, 0, 0, 0.70011520413028883, 1, 1, 1, 1}, 0, 0, w);
    const double d = 0.045828323564486129;
    const double up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
    BSboolean flag = BSFALSE;
    Offset o;
    BScvoffsetd(&c->cv, d, none, BSTRUE, 0, 1, &flag, up, &o.cv, &o.count, &o.pieces, &o.rc);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(judge(*c, d, o).total(), 0) << judge(*c, d, o).where;
  }
  // A zig-zag polyline and the same run backwards (rows below).
  const std::vector<double> zig = {0.67230248828317341, 0.69368182803218181, 0, 0.2645265470812686,
                                   0.89720631052190847, 0, 0.6241012783701646, 0.66039178392390141, 0,
                                   0.17066592194893068, 0.82865302161113952, 0},
                            zig_knots = {0, 0, 0.080336927062085534, 0.15322175759260453, 0.44210284274353528,
                                         0.44210284274353528};
  const std::vector<double> zag = {0.17066592194893068, 0.82865302161113952, 0, 0.6241012783701646,
                                   0.66039178392390141, 0, 0.2645265470812686, 0.89720631052190847, 0,
                                   0.67230248828317341, 0.69368182803218181, 0},
                            zag_knots = {0, 0, 0.28888108515093075, 0.36176591568144975, 0.44210284274353528,
                                         0.44210284274353528};
  // A curve of three knots crowded together (its rows below), and the same a thousand times smaller.
  const std::vector<double> crowded = {
      0.36641048716695718, 0.56556826243044211,  0, 0.38624482164513102,   0.6021214804035987,  0,
      0.26517131035032571, 0.96840044352631682,  0, 0.16870945875594306,   0.075958340856768794, 0,
      0.37203260473325961, 0.92616715542546812,  0, 0.0044226965677311289, 0.34269482941165341, 0};
  const std::vector<double> crowded_knots = {0, 0, 0, 0.25683258764404887, 0.25683292647306782, 0.25683358946050888,
                                             0.53728219387372922, 0.53728219387372922, 0.53728219387372922};
  const std::vector<double> crowded_w = {0.0015957668415577575, 1.7777969479766904, 0.6993813151862649,
                                         0.18815127098742407, 0.011011772119109961, 956.41076967732101};
  std::vector<double> tiny_crowded(crowded);
  for (double &x : tiny_crowded) x *= 1e-3;
  // Curves of weights spread a hundredfold and more between neighbouring poles, whose offsets strayed between their
  // test points with rc 0 (by value, from long runs of the sweep below): resting at a heavy pole while the tangent
  // turns through a gap between two test points (2.03 offset tolerances), hooking round within a sliver of the first
  // span (2.3), running out of step just past the start (3.4), turning back at the very end where the projection of
  // the last gate gave up (28), and bulging along a straight run of uneven weights (2.7). Each answers a shortfall
  // (rc 5) or an offset that keeps the distance.
  const struct Row {
    const char *what;
    int order;
    std::vector<double> poles, knots, w;
    double d, ox, oy;
    BSboolean flag;
    std::int16_t loops = 1;
    double scale = 1;  // the curve and the distance made this much smaller, the offset judged magnified back
  } rows[] = {
      {"resting at a heavy pole", 4,
       {0.9012578207984584, 0.64742373861694624, 0, 0.99887114418014766, 0.045929766045268931, 0, 0.43987954915621613,
        0.52386678169149148, 0, 0.75395745725632346, 0.91968488968624784, 0, 0.81331579284859301, 0.62778644462078126,
        0},
       {0, 0, 0, 0, 0.19685665490788409, 0.49117400189795468, 0.49117400189795468, 0.49117400189795468,
        0.49117400189795468},
       {0.0024812474861362318, 0.27343257072618365, 0.096277657374835457, 704.61560402129726, 0.028331144813078284},
       0.017278168382697752, 0, 0, BSFALSE},
      {"a hook in a sliver of the first span", 5,
       {0.18843710210122214, 0.56435750424985975, 0, 0.78935837939730213, 0.47094730349141239, 0, 0.18809771662130975,
        0.23801770092271607, 0, 0.92817278244229906, 0.092416600280476671, 0, 0.60932293296861051, 0.95937221552102936,
        0, 0.94050516118594762, 0.10261625473506845, 0},
       {0, 0, 0, 0, 0, 0.23156039172293477, 0.68991026658983812, 0.68991026658983812, 0.68991026658983812,
        0.68991026658983812, 0.68991026658983812},
       {0.030963157609190672, 0.0055926259569214019, 205.11484710747308, 385.42476341096136, 4.9437030190876952,
        75.122566481697575},
       0.007498100728511997, 0, 0, BSFALSE},
      {"out of step past the start, far out", 5,
       {0.39615267249790725, 0.56878237120777653, 0, 0.82053604561202709, 0.45812389439467427, 0, 0.55576544244242387,
        0.97684791586944719, 0, 0.034672122603624587, 0.95996507000667619, 0, 0.76681406264399643, 0.44171729215485128,
        0, 0.86135449785465934, 0.59034842387788933, 0},
       {0, 0, 0, 0, 0, 0.22804487793531017, 0.34359188840384763, 0.34359188840384763, 0.34359188840384763,
        0.34359188840384763, 0.34359188840384763},
       {10.830608831231579, 0.064553336851365689, 651.61608254486168, 663.85194478138908, 518.08549565165242,
        15.628751378388394},
       0.065149503460807265, 1659505.9156913799, -650478.58209723618, BSTRUE},
      {"turning back at the very end", 6,
       {0.12754230432587804, 0.21391328815711677, 0, 0.8105324643337869, 0.24331174667827457, 0, 0.29800072440148334,
        0.68625341215208513, 0, 0.22146547102264943, 0.77217776564200569, 0, 0.90903766113807349, 0.8646917347197145,
        0, 0.18505576062307155, 0.25440822178756162, 0, 0.48167058819822184, 0.69040294666205571, 0},
       {0, 0, 0, 0, 0, 0, 0.39677313376316548, 0.85450929529293718, 0.85450929529293718, 0.85450929529293718,
        0.85450929529293718, 0.85450929529293718, 0.85450929529293718},
       {0.0086916237592429731, 0.0509220819040603, 0.0057993805490767665, 515.05096089068661, 78.892595411607175,
        0.010910104264464081, 30.279058547405647},
       0.064018978144200572, 0, 0, BSFALSE},
      {"a straight run of uneven weights", 3,
       {0.85389130552372527, 0.53548958315604167, 0, 0.016498410408492106, 0.92597326981362782, 0, 0.86660699110506489,
        0.74964131306823889, 0, 0.63212922137240479, 0.36894767178914217, 0, 0.19601166244439722, 0.77324393652226109,
        0, 0.81082141670515606, 0.50813181623072012, 0},
       {0, 0, 0, 0.19598681124918482, 0.43554630813014367, 0.65718347923223241, 0.78385837367181765,
        0.78385837367181765, 0.78385837367181765},
       {0.11382204769583877, 0.38595640962688216, 4.3933272170563082, 0.03773687161116588, 49.090699738872651,
        0.0097508352515813003},
       0.050398965850838022, 0, 0, BSFALSE},
      // Polylines offset with round corners whose knots crowd a leg into a few millionths of the parameter, less
      // than the corner arc's own knot tolerance: the arc ran past the leg's range and the offset was refused
      // (rc -1). Near the origin, rational, far out and tiny.
      {"a crowded leg", 2,
       {0.22781124355498436, 0.46049634620731, 0, 0.081136892857836596, 0.92696525806300845, 0, 0.61602504249396495,
        0.86316812109699381, 0, 0.52769819400024931, 0.27013930196313179, 0},
       {0, 0, 0.11860279624345195, 0.11860714749430384, 0.48928496276041489, 0.48928496276041489},
       {}, 0.066851205491734608, 0, 0, BSFALSE},
      {"a crowded leg of uneven weights", 2,
       {0.72895360313782465, 0.95801469519727034, 0, 0.88001606226871709, 0.63229866658457234, 0, 0.015794059414553217,
        0.068751675043918742, 0, 0.46634268722366179, 0.56363839660526149, 0},
       {0, 0, 0.1555039916869978, 0.15550708830262533, 0.31489663318569205, 0.31489663318569205},
       {0.069613243678353587, 0.0143276241032744, 0.039593875399072442, 0.0085359363437801164},
       0.020453814773657049, 0, 0, BSFALSE},
      {"two crowded legs, far out", 2,
       {0.17330182948339995, 0.66557931146134941, 0, 0.84050279132418948, 0.51421278547222726, 0, 0.062486252150676443,
        0.043687340483595315, 0, 0.058452584077809601, 0.48960081908814279, 0, 0.074414320610188239, 0.11932169875967286,
        0},
       {0, 0, 0.17091555245003731, 0.17091602112144949, 0.17091696037372783, 0.34031732536760234, 0.34031732536760234},
       {}, 0.02216800724221208, 1986067.6944034863, -4184261.9761384809, BSFALSE},
      {"two crowded legs, tiny", 2,
       {0.000701436821989467, 0.00074745498228800467, 0, 0.00081160820981419207, 0.00036404324689405315, 0,
        0.00088899716018330302, 0.00063441560959394188, 0, 0.00039280292787078583, 0.00084220736473489342, 0,
        0.00078592361386811791, 0.00061222863805499711, 0},
       {0, 0, 0.063857546472064874, 0.063863619272532354, 0.063868993211848912, 0.3473058611324637, 0.3473058611324637},
       {}, 4.2032634160401275e-05, 0, 0, BSTRUE},
      // A last leg shorter than its inner corner's mitre: a bridge over the corner to the leg's offset, which no
      // loop closed, was answered with rc 0 (17 offset tolerances too near).
      {"an end leg the inner corner eats", 2,
       {0.41248986044726965, 0.27066200611512276, 0, 0.70147944718399058, 0.88843402091677959, 0, 0.38542336755063622,
        0.22289242754444591, 0, 0.37641752071726486, 0.34681943476165067, 0},
       {0, 0, 0.095366961843217232, 0.2616270758497205, 0.38517057621019157, 0.38517057621019157},
       {}, 0.090127364162805923, 0, 0, BSTRUE},
      // A zig-zag whose last corner, turning to the offset side, eats both its legs: their offsets neither crossed
      // nor reached each other, and the bridge between them, with the end leg's offset running on from it past the
      // corner, was kept with rc 0 (54 offset tolerances too near), no crossing closing that loop. Beside it: the
      // other side (the first corner eats its legs), loop mode 2, far out, tiny, and the zig-zag run backwards (the
      // eaten legs at its start).
      {"a zig-zag whose last corner eats both its legs", 2, zig, zig_knots, {}, 0.088224290464561858, 0, 0, BSTRUE},
      {"the zig-zag, other side", 2, zig, zig_knots, {}, 0.088224290464561858, 0, 0, BSFALSE},
      {"the zig-zag, loop mode 2", 2, zig, zig_knots, {}, 0.088224290464561858, 0, 0, BSTRUE, 2},
      {"the zig-zag, far out", 2, zig, zig_knots, {}, 0.088224290464561858, 3216549.25, -1234567.5, BSTRUE},
      {"the zig-zag, tiny", 2, zig, zig_knots, {}, 0.088224290464561858, 0, 0, BSTRUE, 1, 1e-3},
      {"the zig-zag run backwards", 2, zag, zag_knots, {}, 0.088224290464561858, 0, 0, BSFALSE},
      // Made a thousandth of its size, a polyline whose second corner turns 9 degrees: its offset ends beside the
      // corner lie 2e-6 apart, and the line test took them and the corner for a curve turning back on itself, whose
      // half circle through two ends that close failed (rc -7). Also far out.
      {"slight corners a thousandth across", 2,
       {0.34498178612893458, 0.27199909879123223, 0, 0.35959892277216237, 0.22268922034153623, 0, 0.56307375756241024,
        0.12350823100118355, 0, 0.87693567952258427, 0.029451435253599492, 0},
       {0, 0, 0.28325840725173995, 0.51578735948133891, 0.84824830438534748, 0.84824830438534748}, {},
       0.012496966944280398, 0, 0, BSTRUE, 1, 1e-3},
      {"slight corners a thousandth across, far out", 2,
       {0.34498178612893458, 0.27199909879123223, 0, 0.35959892277216237, 0.22268922034153623, 0, 0.56307375756241024,
        0.12350823100118355, 0, 0.87693567952258427, 0.029451435253599492, 0},
       {0, 0, 0.28325840725173995, 0.51578735948133891, 0.84824830438534748, 0.84824830438534748}, {},
       0.012496966944280398, 2e5, -1e5, BSTRUE, 1, 1e-3},
      // Three interior knots crowded into a millionth of the range, weights from 0.0016 to 956: the offset is
      // refined there into spans some ten thousand ulps of the parameter wide, whose loop search started a leg pair
      // an ulp before a span's start, which a knot tolerance of about an ulp did not put back, and the offset was
      // refused (rc -1). Both sides, the loops dropped rather than handed back, far out and tiny.
      {"three knots crowded into a millionth", 3, crowded, crowded_knots, crowded_w, 0.012073268336218714, 0, 0,
       BSTRUE},
      {"three knots crowded into a millionth, other side", 3, crowded, crowded_knots, crowded_w, 0.012073268336218714,
       0, 0, BSFALSE},
      {"three knots crowded into a millionth, loops dropped", 3, crowded, crowded_knots, crowded_w,
       0.012073268336218714, 0, 0, BSFALSE, 2},
      {"three knots crowded into a millionth, far out", 3, crowded, crowded_knots, crowded_w, 0.012073268336218714,
       3456789.123, -8765432.1, BSTRUE},
      {"three knots crowded into a millionth, tiny", 3, tiny_crowded, crowded_knots, crowded_w, 1.2073268336218714e-05,
       0, 0, BSFALSE},
      // Another such curve, whose loop search took the foot of a point at a span's very end for one beyond it.
      {"three knots crowded, a foot at a span's end", 3,
       {0.87916331548266513, 0.0081257202415624657, 0, 0.76422638625085404, 0.12394019111726698, 0, 0.66032551260975925,
        0.74595274119296906, 0, 0.26042593286203009, 0.30050934874203, 0, 0.51612192758073183, 0.99534896318662536, 0,
        0.0060655987775479134, 0.3011216549675409, 0},
       {0, 0, 0, 0.070160351644072916, 0.070160597575788144, 0.070160812085951735, 0.23675302933938178,
        0.23675302933938178, 0.23675302933938178},
       {0.0080258530460819034, 0.0082009628078649425, 821.4688021037307, 1.8202480951853954, 0.2219365324643485,
        60.295100823880539},
       0.028201192542740616, 0, 0, BSFALSE},
  };
  for (const Row &r : rows) {
    std::vector<double> small(r.poles);
    for (double &x : small) x *= r.scale;
    const auto c = planar(r.order, small, r.knots, r.ox, r.oy, r.w);
    const auto at_home = planar(r.order, r.poles, r.knots, 0, 0, r.w);
    const double up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
    BSboolean flag = r.flag;
    Offset o;
    BScvoffsetd(&c->cv, r.d * r.scale, none, BSTRUE, r.order == 2 ? 1 : 0, r.loops, &flag, up, &o.cv, &o.count,
                &o.pieces, &o.rc);
    EXPECT_TRUE(o.rc == 0 || o.rc == BSRC_OFFSET_PASSES) << r.what << " rc " << o.rc;
    if (o.rc != 0) continue;
    for (int i = 0; i < o.cv->num_poles; ++i) {
      const double wi = o.cv->rational ? o.cv->weights[i] : 1.0;
      o.cv->poles[3 * i] -= r.ox * wi, o.cv->poles[3 * i + 1] -= r.oy * wi;
      for (int k = 0; k < 3; ++k) o.cv->poles[3 * i + k] /= r.scale;
    }
    EXPECT_EQ(main_piece_stray(*at_home, r.d, o), 0) << r.what;
  }
  std::mt19937 rng(141);
  std::uniform_real_distribution<double> unit(0, 1), far(1e5, 1e7), logw(-std::log(1e3), std::log(1e3));
  const char *kinds[] = {"polynomial", "rational", "far out", "far rational", "tiny"};
  int offsets = 0, shortfalls = 0, failing = 0, refusals = 0;
  for (int t = 0; t < kSweep; ++t) {
    const int kind = t % 5, order = 2 + (t / 5) % 8, n = order + 1 + static_cast<int>(unit(rng) * 3);
    const bool rational = kind == 1 || kind == 3;
    const double size = kind == 4 ? 1e-3 : 1.0, ox = kind == 2 || kind == 3 ? far(rng) : 0, oy = ox ? -far(rng) : 0;
    std::vector<double> poles, w, knots(order, 0.0);
    for (int i = 0; i < n; ++i) {
      poles.insert(poles.end(), {size * unit(rng), size * unit(rng), 0});
      if (rational) w.push_back((t / 5) % 2 && i == (t % 2 ? n - 1 : 0) ? 1e-3 + 9e-3 * unit(rng) : std::exp(logw(rng)));
    }
    // Now and then the interior knots crowd together, 1e-6 to 1e-2 of a span apart.
    const double crowd = unit(rng) < 0.3 ? std::pow(10.0, -6 + 4 * unit(rng)) : 1.0;
    for (int i = order; i < n; ++i)
      knots.push_back(knots.back() + (i == order ? 1.0 : crowd) * (0.2 + unit(rng)) / (n - order + 1));
    knots.insert(knots.end(), order, knots.back() + (0.2 + unit(rng)) / (n - order + 1));
    // Judged moved back to the origin, where the peer keeps its digits.
    const auto c = planar(order, poles, knots, ox, oy, w), at_home = planar(order, poles, knots, 0, 0, w);
    const double d = size * (0.005 + 0.1 * unit(rng));
    // The least radius on each side the curve turns to (positive: to the left), where its offset runs smooth.
    double least[2] = {INFINITY, INFINITY};
    std::vector<double> turns;
    {
      const Handle(Geom2d_BSplineCurve) base = cvpairs::Occt(*at_home);
      std::vector<double> params;
      offsets_oracle::Follow(base, &params);
      for (double u : params) {
        gp_Pnt2d q;
        gp_Vec2d v1, v2;
        base->D2(u, q, v1, v2);
        const double turn = v1.Crossed(v2), r = std::pow(v1.Magnitude(), 3) / std::fabs(turn);
        least[turn > 0 ? 0 : 1] = std::fmin(least[turn > 0 ? 0 : 1], r);
      }
      // A polyline's corner turns with no radius at all; its offset is judged on both sides, but where a leg
      // between two others turns to the offset side at both its ends (the loop its offset may leave behind is
      // another table's).
      for (int i = 1; order == 2 && i + 1 < n; ++i) {
        const double *a = &poles[3 * i - 3], *b = &poles[3 * i], *e = &poles[3 * i + 3];
        turns.push_back((b[0] - a[0]) * (e[1] - b[1]) - (b[1] - a[1]) * (e[0] - b[0]));
      }
    }
    for (const BSboolean flag0 : {BSTRUE, BSFALSE}) {
      // Side TRUE offsets to the right: a turn to the right tighter than the distance makes a cusp there, and
      // what the loop removal makes of it is another table's.
      if (order != 2 && least[flag0 ? 1 : 0] < 1.5 * d) continue;
      const auto inner = [&](double turn) { return flag0 ? turn < 0 : turn > 0; };
      bool inner_leg = false;
      for (std::size_t i = 0; i < turns.size(); ++i) {
        inner_leg = inner_leg || (i + 1 < turns.size() && inner(turns[i]) && inner(turns[i + 1]));
      }
      if (inner_leg) continue;
      Offset o;
      const double up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
      BSboolean flag = flag0;
      // A polyline's corners are rounded, so that every point of its offset keeps the distance.
      BScvoffsetd(&c->cv, d, none, BSTRUE, order == 2 ? 1 : 0, 1, &flag, up, &o.cv, &o.count, &o.pieces, &o.rc);
      // Weights spread a millionfold can leave the span offset short of its tolerance (rc 5): reported, not
      // judged.
      if (o.rc == BSRC_OFFSET_PASSES) ++shortfalls;
      // Zig-zags whose offsets cross each other again and again (mostly on the side their corners turn to): the
      // loop removal may refuse them (rc -1), an honest answer, counted.
      const bool refused = o.rc == -1 && order == 2;
      refusals += refused;
      if (o.rc != 0) {
        if (o.rc != BSRC_OFFSET_PASSES && !refused && ++failing <= 20)
          ADD_FAILURE() << t << " " << kinds[kind] << " order " << order << " side " << int(flag0) << " rc " << o.rc;
        continue;
      }
      ++offsets;
      for (int i = 0; i < o.cv->num_poles; ++i) {
        const double wi = o.cv->rational ? o.cv->weights[i] : 1.0;
        o.cv->poles[3 * i] -= ox * wi, o.cv->poles[3 * i + 1] -= oy * wi;
      }
      const double stray = main_piece_stray(*at_home, d, o);
      if (stray > 0 && ++failing <= 20)
        ADD_FAILURE() << t << " " << kinds[kind] << " order " << order << " side " << int(flag0) << " d " << d
                      << " strays " << stray / BStoltab[bstol::offset_tol] << " offset tolerances";
    }
  }
  EXPECT_EQ(failing, 0) << "of " << offsets;
  EXPECT_LE(shortfalls, offsets / 8);
  EXPECT_LE(refusals, offsets / 50);
  EXPECT_GE(offsets, kSweep / 3);
}

// Curve t of the zig-zag-tail sweep: a control polygon that runs as a noisy wave and ends in a zig-zag tail, every
// corner of which bends tighter than the distance. Quadratic and cubic, 30 to 150 poles, near the origin (kind 0),
// 1e5 to 1e7 out (1) and a twentieth the size (2).
struct TailCurve {
  int kind, order, n, tail;
  double d, scale, ox, oy;
  std::unique_ptr<TestCurve> placed, at_home;

  explicit TailCurve(int t) {
    std::mt19937 rng;
    const ZigZagTail z(t, rng);
    std::uniform_real_distribution<double> far(1e5, 1e7);
    kind = t % 3, order = z.order, n = z.n, tail = z.tail, d = z.d;
    const std::vector<double> &poles = z.poles, &knots = z.knots;
    scale = kind == 2 ? 0.05 : 1.0, ox = kind == 1 ? far(rng) : 0, oy = kind == 1 ? -far(rng) : 0;
    std::vector<double> moved(poles);
    for (size_t i = 0; i < moved.size(); i += 3) moved[i] = moved[i] * scale + ox, moved[i + 1] = moved[i + 1] * scale + oy;
    placed = planar(order, moved, knots), at_home = planar(order, poles, knots);
  }

  // The faults of its offset by loop mode `mode` to the side flag0 (loops in *loops), judged back at the origin,
  // where the peer keeps its digits, and a tiny curve at its own size, where the offset tolerance holds; rc where
  // the offset is refused.
  std::string faults(std::int16_t mode, BSboolean flag0, int *loops = nullptr) const {
    const double up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
    BSboolean flag = flag0;
    Offset o;
    BScvoffsetd(&placed->cv, d * scale, none, BSTRUE, 0, mode, &flag, up, &o.cv, &o.count, &o.pieces, &o.rc);
    if (o.rc != 0) return " rc " + std::to_string(o.rc);
    if (loops) *loops += o.count;
    std::vector<VOQbsp_curve *> all{o.cv};
    for (int i = 0; i < o.count; ++i) all.push_back(o.pieces[i]);
    for (VOQbsp_curve *piece : all)
      for (int i = 0; i < piece->num_poles; ++i) {
        const double wi = piece->rational ? piece->weights[i] : 1.0;
        piece->poles[3 * i] -= ox * wi, piece->poles[3 * i + 1] -= oy * wi;
      }
    const Faults f = judge(kind == 2 ? *placed : *at_home, d * scale, o);
    return f.total() > 0 ? f.where + " worst " + std::to_string(f.worst) : "";
  }
};

// Long curves of the zig-zag-tail sweep whose offset's loop removal cuts dozens of loops (loop mode 2) or hands
// them back (mode 1) along one curve, both sides. Judged by the plain rule with the shared judge: every point of
// the main piece on the exact offset and at the distance from the curve (where no far part explains a shortfall),
// every loop on the exact offset, at the samples and where the distance turns between them.
// SINGLE_OFFSET_TAIL_SWEEP sets the count of curves (SINGLE_OFFSET_TAIL_FROM the first), for a long run by hand;
// STYLESRV_ORACLE_SCALE multiplies it.
TEST(SingleOffsetDistanceOracle, LongCurvesWithZigZagTails) {
  const char *sweep = std::getenv("SINGLE_OFFSET_TAIL_SWEEP"), *from = std::getenv("SINGLE_OFFSET_TAIL_FROM");
  const int count = (sweep ? std::atoi(sweep) : 12) * oracle_scale(), first = from ? std::atoi(from) : 0;
  const char *kinds[] = {"near the origin", "far out", "tiny"};
  int offsets = 0, loops = 0, failing = 0;
  for (int t = first; t < first + count; ++t) {
    const TailCurve c(t);
    for (const std::int16_t mode : {1, 2})
      for (const BSboolean flag0 : {BSTRUE, BSFALSE}) {
        const std::string f = c.faults(mode, flag0, &loops);
        ++offsets;
        if (!f.empty() && ++failing <= 20)
          ADD_FAILURE() << t << " " << kinds[c.kind] << " order " << c.order << " poles " << c.n << " tail " << c.tail
                        << " mode " << mode << " side " << int(flag0) << " d " << c.d << f;
      }
  }
  EXPECT_EQ(failing, 0) << "of " << offsets;
  // Loops handed back in mode 1: about one a corner of the tail.
  EXPECT_GT(loops, offsets);
}

// Curves of that sweep whose offsets strayed: beside a cusp of the exact offset (a tail corner whose radius is
// about the distance) the offset rounded the cusp between its test points, up to 2.9e-3 nearer the curve than the
// distance, where the cut of the loop kept the rounding (one each near the origin, order 3, and tiny, whose points
// were nearest across the cusp from their own feet); and a cubic whose loop strayed 3.1e-3 off the exact offset.
// By their numbers in the sweep, both loop modes, on the side that strayed.
TEST(SingleOffsetDistanceOracle, ZigZagTailsWhoseOffsetRoundedACusp) {
  const struct Row {
    int t;
    BSboolean flag;
  } rows[] = {{912, BSTRUE}, {1728, BSTRUE}, {1752, BSTRUE}, {92, BSFALSE}, {980, BSTRUE}, {231, BSFALSE}};
  for (const Row &r : rows) {
    const TailCurve c(r.t);
    for (const std::int16_t mode : {1, 2}) EXPECT_EQ(c.faults(mode, r.flag), "") << r.t << " mode " << mode;
  }
}

// Weights from 1e-3 to 1e3 carry a far curve's distance from the origin into its weighted poles a thousandfold: the
// offset of such a curve 1e5 to 1e7 out answers with the same code as the same curve at the origin and strays from
// the exact offset no farther, whatever the span offset itself makes of so uneven a curve.
TEST(SingleOffsetDistanceOracle, FarRationalCurvesOffsetAsAtTheOrigin) {
  std::mt19937 rng(134);
  std::uniform_real_distribution<double> share(0.05, 1.0), far(1e5, 1e7);
  for (int t = 0; t < 12; ++t) {
    const int order = 3 + t % 6;
    const double ox = far(rng), oy = -far(rng), size = 10.0;
    std::mt19937 same = rng;
    auto out = wavy(rng, order, size, ox, oy, 1e3);
    auto home = wavy(same, order, size, 0, 0, 1e3);
    const double d = share(rng) * size / 6;
    for (double sign : {1.0, -1.0}) {
      double side[3];
      side_point(*home, sign, 1e-3 * size, side);
      Offset a, b;
      offset(*home, d, side, &a);
      side[0] += ox, side[1] += oy;
      offset(*out, d, side, &b);
      EXPECT_EQ(b.rc, a.rc) << t << " order " << order << " side " << sign;
      if (b.rc != a.rc || (a.rc != 0 && a.rc != BSRC_OFFSET_PASSES)) continue;
      const Faults home_faults = judge(*home, d, a), out_faults = judge(*out, d, b);
      EXPECT_LE(out_faults.worst, home_faults.worst + kTol / 2)
          << t << " order " << order << " side " << sign << " d " << d << " at the origin:" << home_faults.where
          << " far out:" << out_faults.where;
    }
  }
}

}  // namespace
