// The composite offset of line work as surveys and digitisers give it, by value: survey coordinates far from the
// origin, a vertex repeated or digitised twice a hair apart under every knot spacing, and a long road centreline
// whose offset leaves more loops than a two-component chain has room for. Each on every corner option, loop mode
// and side, against the plain rule and against the same chain given leg by leg or moved to the origin.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/bspline/offset/line_work.h"
#include "tests/bspline/offset/road_centreline_169.h"

namespace {

using line_work::Given;
using line_work::Knots;
using line_work::Offset;

const double kRoad[] = {542273.312, 4234727.617, 542281.485, 4234729.901, 542314.921, 4234739.242,
                        542326.046, 4234742.35,  542366.256, 4234753.584, 542381.084, 4234757.726,
                        542398.916, 4234762.708, 542432.616, 4234772.123, 542454.533, 4234778.246,
                        542498.649, 4234790.571, 542518.471, 4234796.109};

// A parcel of 24 corners some 30 m about a survey point, rounded to the millimetre, closed on its first corner.
std::vector<double> parcel() {
  std::vector<double> xy;
  for (int k = 0; k <= 24; ++k) {
    const double a = 2 * M_PI * (k % 24) / 24, r = 30 + 6 * std::sin(3 * a) + 2 * std::cos(7 * a);
    xy.push_back(std::round((431250.5 + r * std::cos(a)) * 1000) / 1000);
    xy.push_back(std::round((5123400.25 + r * std::sin(a)) * 1000) / 1000);
  }
  return xy;
}

// A chain that runs on, bends sharply and turns back up, and the same chain closed on its first point.
const std::vector<double> kBend{-3, 0, 0, 0, 5, 0, 5.025, 0.0433, 2.525, 4.373, 1, 7};
const std::vector<double> kBendClosed{-3, 0, 0, 0, 5, 0, 5.025, 0.0433, 2.525, 4.373, 1, 7, -3, 0};

struct Row {
  const char *name;
  std::vector<double> xy;
  bool closed;
  double d;
  Knots spacing;  // of the polyline given as two components split at its middle
  bool far;       // compared with the same chain moved to the origin
  std::vector<BSboolean> sides = {BSFALSE, BSTRUE};  // the sides that have an offset at the distance
  std::vector<int> cuts = {};  // the points the polyline's components end on; none: split at its middle
};

// Every corner option, loop mode and side: the polyline answers (rc 0, pieces end to end, nothing nearer the chain
// than the distance less offset_tol), as the same legs given apart do, within offset_tol of them, its own corners
// made as the legs' are (round, mitred or connected), and far from the origin as at it.
TEST(LineWorkOffset, SurveyCoordinatesAndRepeatedVerticesAreAnswered) {
  const double tol = BStoltab[bstol::offset_tol];
  const std::vector<Row> rows = {
      {"survey road, knots on [0, 1]", {std::begin(kRoad), std::end(kRoad)}, false, 10, Knots::unit, true},
      {"survey road, chord-length knots", {std::begin(kRoad), std::end(kRoad)}, false, 10, Knots::chord, true},
      {"survey parcel, knots on [0, 1]", parcel(), true, 10, Knots::unit, true},
      // Its bottom side runs through points collinear within the millimetre: the halves' offsets meet there in an
      // overlap, and cross again at the closing corner.
      {"survey parcel, a side through nearly collinear points",
       {629852, 5520341, 629830, 5520329, 629810.34, 5520317.49, 629800.6, 5520311.9, 629782.33, 5520301.4, 629855,
        5520303, 629852, 5520341},
       true, 2.705, Knots::uniform, true},
      // Its halves' offsets meet at their far ends, and the closing corner's extensions reach only that meeting.
      // Inside, the parcel is narrower than twice the distance.
      {"survey parcel, a short side at the closing corner",
       {346121.194, 4972038.566, 346120.365, 4972038.68, 346118.549, 4972038.929, 346117.651, 4972039.052, 346117.15,
        4972039.121, 346108.477, 4972040.312, 346104.494, 4972011.298, 346117.211, 4972009.552, 346118.147,
        4972016.372, 346118.276, 4972017.311, 346120.154, 4972030.99, 346120.972, 4972036.944, 346121.194,
        4972038.566},
       true, 14.215, Knots::uniform, true, {BSTRUE}},
      {"near-repeated vertex, chord-length knots", {0, 0, 1e-10, 0, 3, 0, 3, 4, 7, 4}, false, 1, Knots::chord, false},
      {"near-repeated vertex, centripetal knots", {0, 0, 1e-10, 0, 3, 0, 3, 4, 7, 4}, false, 1, Knots::centripetal,
       false},
      {"repeated vertex, uniform knots", {0, 0, 3, 0, 3, 0, 3, 4, 7, 4}, false, 1, Knots::uniform, false},
      {"repeated vertex, chord-length knots", {0, 0, 3, 0, 3, 0, 3, 4, 7, 4}, false, 1, Knots::chord, false},
      {"repeated last vertex, chord-length knots", {0, 0, 3, 0, 3, 4, 7, 4, 7, 4}, false, 1, Knots::chord, false},
      // The halves meet at a right angle between legs of 35 and 10.6 m: on chord-length knots their offsets' end
      // derivatives are unit vectors, yet the corner is mitred out to 10.7 m as the legs given apart mitre it.
      {"survey parcel, a right angle mitred on chord-length knots",
       {638179.319, 5737791.817, 638177.978, 5737792.499, 638187.927, 5737812.063, 638204.043, 5737843.757, 638213.497,
        5737838.949, 638197.067, 5737806.639, 638187.432, 5737787.692, 638179.319, 5737791.817},
       true, 10.726, Knots::chord, true, {BSFALSE}},
      // A corner folded back on itself past a leg of 0.01 and a vertex digitised three times: where the offset is
      // cleared, the polyline's own corner there is connected as its legs' is, not mitred far out.
      {"folded corner, near-repeated vertices",
       {0, 0, 2.9716087409813441, 1.1085323753549516, 2.9810478645086316, 1.1135056518389328, -1.9638828670550952,
        0.73003925982991391, -1.9638975560244158, 0.7300145153744152, -1.9639086067941254, 0.73004231271111319,
        -4.6731030779987837, 3.6865412619918096},
       false, 1, Knots::uniform, false},
      // A lone leg then a component of four legs whose convex corners the straight corners connect at the distance
      // as the legs given apart connect them, each side, open and closed, at the origin and far from it.
      {"straight corners inside a component", kBend, false, 1, Knots::uniform, false, {BSFALSE, BSTRUE}, {0, 1, 5}},
      {"straight corners inside a component, chord-length knots", kBend, false, 1, Knots::chord, false,
       {BSFALSE, BSTRUE}, {0, 1, 5}},
      {"straight corners inside a component, far out", line_work::moved(kBend, 1e6, -1e6), false, 1, Knots::chord,
       true, {BSFALSE, BSTRUE}, {0, 1, 5}},
      {"straight corners inside a closed component", kBendClosed, true, 1, Knots::uniform, true,
       {BSFALSE, BSTRUE}, {0, 1, 6}},
      {"straight corners inside a closed component, chord-length knots", line_work::moved(kBendClosed, 1e6, 1e6),
       true, 1, Knots::chord, true, {BSFALSE, BSTRUE}, {0, 1, 6}},
      // A spike on a side, its two legs shorter than the distance, ends a component: its straight corners' lines
      // leave that component's offset ending on the spike's short last leg, whose continuation alone meets the next
      // component's.
      {"a spike ending a component",
       {0, 0, 7.1153258831513604, 0, 7.1153258831513604, 4.8148384456410529, 7.1149312752967084, 4.8145047901737499,
        7.1153258831513604, 4.8147144996082396, 7.1153258831513604, 6.6825097923124162, 6.2807342237173129,
        6.6825097923124162, 5.8469139978922904, 6.6825097923124162, 5.2145285829946371, 6.6825097923124162,
        2.9975133485001315, 6.6825097923124162, 0.64485693496314234, 6.6825097923124162, 0, 6.6825097923124162, 0,
        4.1244473302460474, 0, 2.8448268855473429, 0, 1.2731920913970152, 0, 0},
       true, 1, Knots::uniform, false, {BSTRUE}, {0, 1, 4, 15}},
      // A spike 0.0155 back along a run, far out: the leg after it runs on along the leg before it, and the edge of
      // its band grazes the round or connected corner at the spike's tip, whose first hair a graze keeps.
      {"spike back along a run, far out",
       line_work::moved({0, 0, 3.9418070162480467, -0.29654913154039714, 3.9263103678145685, -0.2953832912729662,
                         5.2108869608643209, -0.39202426613729818},
                        2511604, 3781938),
       false, 1, Knots::uniform, true, {BSTRUE}},
      // A hair 0.006 long on a side, far out: its legs' offsets give way to their neighbours', and the straight
      // corners run on round its tip, which must keep the distance as a round end would, not cut inside it.
      {"hair on a side, its tip run round, far out",
       line_work::moved({-6.1375245694317622, 3.0125978264141544, -6.2669586283260532, 2.6497312348778284,
                         -6.2731351315696937, 2.6489104391654719, -6.2673727771993422, 2.6485701742472445,
                         -6.3197404751552533, 2.5017580582848993},
                        4.5e6, 2.5e5),
       false, 1, Knots::uniform, true},
  };
  for (const Row &r : rows) {
    const double x0 = r.xy[0], y0 = r.xy[1];
    const std::vector<double> origin = line_work::moved(r.xy, -x0, -y0);
    const auto given = [&](const std::vector<double> &xy) {
      return r.cuts.empty() ? line_work::halves(xy, r.spacing) : line_work::polylines(xy, r.cuts, r.spacing);
    };
    const Given poly = given(r.xy), legs = line_work::legs(r.xy), poly0 = given(origin);
    for (const std::int16_t option : {0, 1, 2})
      for (const std::int16_t loop_mode : {1, 2})
        for (const BSboolean side : r.sides) {
          SCOPED_TRACE(testing::Message() << r.name << ", option " << option << ", loop mode " << loop_mode
                                          << ", side " << int(side));
          const line_work::Verdict v = line_work::verdict(r.xy, poly, side, r.d, option, loop_mode, r.closed, tol,
                                                          &legs, r.far ? &poly0 : nullptr, -x0, -y0);
          EXPECT_TRUE(v.faults.empty()) << v.said();
          const Offset apart_legs(legs, side, r.d, option, loop_mode, r.closed);
          EXPECT_EQ(line_work::plain_fault(r.xy, apart_legs, r.d, option, r.closed, tol), "") << "legs";
        }
  }
}

// Cubic pieces meeting at corners, given as one component with full-multiplicity knots and as the same pieces
// given apart on the same parameters: on the side a sharp corner turns away from, the straight corners continue each
// piece's offset by its reach and connect what does not meet, inside one component as between components, rather
// than mitring far out past the pieces' answer; a closed component's corners, its closing one too, joined as its
// pieces' are; every option, loop mode, at the origin and far from it.
TEST(LineWorkOffset, CurvedPiecesInOneComponentAnswerAsGivenApart) {
  const double tol = BStoltab[bstol::offset_tol] + 1e-12 * 2e6;
  const struct {
    const char *name;
    std::vector<std::vector<double>> pieces;  // Bezier cubics, four x, y pairs each, end to end
    double d;
    bool closed = false;  // the last piece ends where the first starts
    BSboolean side = BSTRUE;
    std::vector<std::int16_t> options = {0, 1, 2};
  } rows[] = {
      // A spike of 1.9 degrees whose mitre reaches 120 past the corner, beyond either offset's reach.
      {"cubic spike", {{0, 0, 3, 0.5, 7, 0.1, 10, 0}, {10, 0, 7, 0.2, 3, 0.8, 0, 1.5}}, 2},
      {"cubic spike, far out",
       {{1e6, -1e6, 1e6 + 3, -1e6 + 0.5, 1e6 + 7, -1e6 + 0.1, 1e6 + 10, -1e6},
        {1e6 + 10, -1e6, 1e6 + 7, -1e6 + 0.2, 1e6 + 3, -1e6 + 0.8, 1e6, -1e6 + 1.5}},
       2},
      // Closed, its one component the whole chain, offset inside: the corner where its last piece meets its first
      // is a corner like the others, the offsets about it cut where they cross.
      {"closed, eight corners, inside",
       {{4.6811017031671236, -0.97495986085902919, 3.043103417278223, 0.16774999423288967, 3.2279055405287655,
         2.2229756866773069, 2.3241196062224212, 3.7332410873131314},
        {2.3241196062224212, 3.7332410873131314, 1.3317250904312432, 3.8872021916378876, 0.8722558870345164,
         5.1245135558179378, -0.2559320423912444, 5.0024287930648397},
        {-0.2559320423912444, 5.0024287930648397, -1.5366676183498291, 4.9289095748231526, -2.5437217231964873,
         3.9983892927025853, -3.8064778389660976, 3.8685695275246461},
        {-3.8064778389660976, 3.8685695275246461, -4.2826666964925213, 2.4202540450374768, -4.249621531807291,
         0.86097977060349296, -4.7750527915520484, -0.57660611169126319},
        {-4.7750527915520484, -0.57660611169126319, -4.9024103843976983, -1.6130184179386233, -4.3062195895354973,
         -2.2356428834585387, -3.529306645389116, -2.754914720191838},
        {-3.529306645389116, -2.754914720191838, -2.6260028742309487, -4.3740239429763594, -0.24511691406741221,
         -3.796034244899924, 0.58598219515193295, -5.5225085848382367},
        {0.58598219515193295, -5.5225085848382367, 1.6476665185679344, -5.0002967075359468, 2.5752189780735875,
         -4.2484045408727651, 3.6432599037957973, -3.7370773722033017},
        {3.6432599037957973, -3.7370773722033017, 3.5125600002187922, -2.6372754775957907, 3.9376401198954185,
         -1.7463031266333877, 4.6811017031671236, -0.97495986085902919}},
       1.4681853867690338, true, BSFALSE, {0, 2}},
      // Closed, three pieces, inside: at the closing corner, which turns by 9 degrees, the offsets' cuts on each
      // other's bands lie 0.0026 apart, the offset tolerance over the sine of that turn, and are met on the crossing.
      {"closed, three corners, a shallow closing corner inside",
       {{8.2925523870194304, -0.16340934421872835, 7.4047792455809684, 7.2283133901346757, 0.85417276215765747,
         9.0140912405876357, -3.6989051609062931, 9.7400648088199215},
        {-3.6989051609062931, 9.7400648088199215, -7.0536014100840543, 3.763821732724709, -9.6741193349083847,
         -3.7338474983103938, -4.3883711860516721, -7.7347625121652719},
        {-4.3883711860516721, -7.7347625121652719, 0.13533779479957281, -9.0869879461425676, 8.0658549441166567,
         -5.6069471697930169, 8.2925523870194304, -0.16340934421872835}},
       4.2568389375758438, true, BSFALSE},
      // Closed, four pieces, outside: pieces whose radius of curvature at an end falls below the distance fold
      // their offsets back there, and the folds' tails, past the pieces' ends, lie nearer to their own pieces than
      // the distance; the offsets come out of their own bands across the circles about those ends.
      {"closed, four corners, folds at the pieces' ends outside",
       {{9.6823306356148056, -0.22952573458871198, 7.1275110877312757, 0.29214373090862444, 3.2700385654522561,
         3.8217405104393922, 0.1860091497395438, 3.4884438115998533},
        {0.1860091497395438, 3.4884438115998533, -3.0738405252568919, 3.2886791270596754, -4.4377691356441229,
         3.1571167564121283, -7.3925118704703729, 1.2422325184299521},
        {-7.3925118704703729, 1.2422325184299521, -6.0205667087478218, -1.4694805505231863, -2.5086623842719606,
         -1.7462242577325959, -0.4466272354352096, -4.1444761257685618},
        {-0.4466272354352096, -4.1444761257685618, 1.9879460005353518, -2.4497960111215105, 7.795715077948346,
         -3.2383281312632581, 9.6823306356148056, -0.22952573458871198}},
       4.9516761517833059, true, BSTRUE},
  };
  for (const auto &r : rows) {
    const int n = static_cast<int>(r.pieces.size());
    std::vector<std::unique_ptr<TestCurve>> apart, one;
    std::vector<double> poles, knots{0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
      std::vector<double> p;
      for (int k = 0; k < 4; ++k) p.insert(p.end(), {r.pieces[i][2 * k], r.pieces[i][2 * k + 1], 0});
      const double a = i, b = i + 1;
      apart.push_back(std::make_unique<TestCurve>(4, p, std::vector<double>{a, a, a, a, b, b, b, b}));
      poles.insert(poles.end(), p.begin() + (i > 0 ? 3 : 0), p.end());
      knots.insert(knots.end(), {b, b, b});
    }
    knots.push_back(n);
    one.push_back(std::make_unique<TestCurve>(4, poles, knots));
    // A zero-length leg at the end, left out, makes the call's two components.
    const double x = poles[poles.size() - 3], y = poles[poles.size() - 2];
    one.push_back(std::make_unique<TestCurve>(2, std::vector<double>{x, y, 0, x, y, 0}, std::vector<double>{0, 0, 1, 1}));
    std::vector<const VOQbsp_curve *> as_one{&one[0]->cv, &one[1]->cv}, as_apart;
    for (const auto &c : apart) as_apart.push_back(&c->cv);
    // The chain itself, measured as pieces are: nothing of the answer nearer to it than the distance (a connecting
    // line by its ends, its middle cutting the corner).
    const Offset chain(0, as_apart, std::vector<int>(as_apart.size(), 0));
    for (const std::int16_t option : r.options)
      for (const std::int16_t loop_mode : {1, 2}) {
        SCOPED_TRACE(testing::Message() << r.name << ", option " << option << ", loop mode " << loop_mode);
        const Offset o(as_one, r.side, r.d, option, loop_mode, r.closed),
            g(as_apart, r.side, r.d, option, loop_mode, r.closed);
        ASSERT_EQ(o.rc, 0);
        ASSERT_EQ(g.rc, 0);
        EXPECT_LE(line_work::apart(o, g, 0, 0, 16), tol);
        double nearest = INFINITY;
        for (const auto &q : g.samples(16))
          if (!(option == 2 && g.tags[static_cast<int>(q[2])] == BSJOIN_SEGMENT && q[3] != q[4] && q[3] != q[5]))
            nearest = std::min(nearest, chain.exact_distance(q[0], q[1]));
        EXPECT_GE(nearest, r.d - tol);
      }
  }
}

// A road centreline of 169 points as a polyline of two components, distance 10: on the side where the offset
// leaves more loops than the chain's room, loop mode 1 answers the same pieces as loop mode 2, with the loops that
// fit whole; far from the origin as at it.
TEST(LineWorkOffset, LoopsBeyondTheRoomLeaveTheOffsetAnswered) {
  const double tol = BStoltab[bstol::offset_tol], d = 10;
  const std::vector<double> xy(std::begin(kRoadCentreline169), std::end(kRoadCentreline169));
  const std::vector<double> origin = line_work::moved(xy, -xy[0], -xy[1]);
  for (const std::int16_t option : {0, 1, 2})
    for (const BSboolean side : {BSFALSE, BSTRUE}) {
      SCOPED_TRACE(testing::Message() << "option " << option << ", side " << int(side));
      const Given poly = line_work::halves(xy, Knots::uniform), poly0 = line_work::halves(origin, Knots::uniform);
      const Offset with_loops(poly, side, d, option, 1, false), without(poly, side, d, option, 2, false);
      EXPECT_EQ(line_work::plain_fault(xy, with_loops, d, option, false, tol), "");
      EXPECT_EQ(line_work::plain_fault(xy, without, d, option, false, tol), "");
      EXPECT_EQ(without.loops, 0);
      int curves = 0;
      for (int k = 0; k < with_loops.loops; ++k) curves += with_loops.per_loop[k];
      EXPECT_LE(curves, 5);
      for (int k = 0; k < curves; ++k) EXPECT_NE(with_loops.loop_curves[k], nullptr);
      if (with_loops.rc != 0 || without.rc != 0) continue;
      EXPECT_LE(line_work::apart(with_loops, without), tol);
      const Offset at_origin(poly0, side, d, option, 1, false);
      EXPECT_EQ(at_origin.rc, 0);
      if (at_origin.rc == 0) {
        EXPECT_LE(line_work::apart(with_loops, at_origin, -xy[0], -xy[1]), tol);
      }
    }
}

// A closed chain whose other components are degenerate (a vertex repeated where the caller cut it into components)
// leaves one component to offset: its offset, one piece both last and first, must still close at the chain's
// closing corner, as the same outline cut into two components does.
TEST(LineWorkOffset, ClosedChainLeftWithOneComponentClosesAtItsSeam) {
  const std::vector<double> square{0, 0, 0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
  const double tol = BStoltab[bstol::offset_tol];
  for (const std::int16_t option : {0, 1, 2})
    for (const BSboolean side : {BSFALSE, BSTRUE}) {
      SCOPED_TRACE(testing::Message() << "option " << option << ", side " << int(side));
      const Offset o(line_work::polylines(square, {0, 1, 5}, Knots::uniform), side, 1, option, 2, true);
      const Offset two(line_work::polylines(square, {1, 3, 5}, Knots::uniform), side, 1, option, 2, true);
      EXPECT_EQ(line_work::plain_fault(square, o, 1, option, true, tol), "");
      ASSERT_EQ(o.rc, 0);
      ASSERT_EQ(two.rc, 0);
      EXPECT_LE(line_work::apart(o, two), tol);
      // The component's offset stays one piece; only a join the corner adds comes as a piece of its own.
      EXPECT_EQ(o.tags[0], 1);
      for (int k = 1; k < o.m; ++k) EXPECT_LT(o.tags[k], 0);
    }
}

}  // namespace
