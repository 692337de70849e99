// The plain rule that line work's offsets are judged by, on answers made by hand about the corner (0, 0) (10, 0)
// (10, 10), which turns left, offset by 1 to its right (the outer side): the round offset passes, and each fault
// the rule is to see is seen; at the origin and 4e6 out alike.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/bspline/measure_curves.h"
#include "tests/bspline/offset/line_work.h"

namespace {

using line_work::Offset;
using line_work::Rule;

std::unique_ptr<TestCurve> line(double x0, double y0, double x1, double y1) {
  return std::make_unique<TestCurve>(2, std::vector<double>{x0, y0, 0, x1, y1, 0}, std::vector<double>{0, 0, 1, 1});
}

TEST(LineWorkJudge, PlainRuleTellsFaultsFromRightAnswers) {
  const double tol = BStoltab[bstol::offset_tol];
  for (const double far : {0.0, 4.2e6}) {
    const std::vector<double> corner = line_work::moved({0, 0, 10, 0, 10, 10}, far, far);
    const auto first = line(far, far - 1, far + 10, far - 1), last = line(far + 11, far, far + 11, far + 10);
    const auto arc = circular_arc(1, -M_PI / 2, M_PI / 2, 1, far + 10, far);
    const auto near = line(far, far - 0.99, far + 10, far - 1);  // ends where the arc starts
    const auto inner1 = line(far, far + 1, far + 9, far + 1), inner2 = line(far + 9, far + 1, far + 9, far + 10);
    const auto cut = line(far + 10, far - 1, far + 11, far);  // a straight corner's connecting line
    const auto skew = line(far + 10, far - 1, far + 11.2, far);
    const auto mitre1 = line(far, far - 1, far + 11, far - 1), mitre2 = line(far + 11, far - 1, far + 11, far + 10);
    const auto stub = line(far + 2, far + 1, far + 3, far + 1);  // a run of its own on the inner side
    // A mitre run out along the first leg's line and back, as far past the corner as no two legs' mitre goes.
    const auto astray1 = line(far, far - 1, far + 50, far - 1), astray2 = line(far + 50, far - 1, far + 11, far + 10);
    const int seg = BSJOIN_SEGMENT;
    const struct {
      const char *what;
      int rc;
      std::vector<const VOQbsp_curve *> pieces;
      std::vector<int> tags;
      BSboolean side;
      Rule rule;
      const char *fault;  // what the fault says, "" for none
    } rows[] = {
        {"the round offset", 0, {&first->cv, &arc->cv, &last->cv}, {}, BSTRUE, {tol, false, 1}, ""},
        {"the mitred offset", 0, {&mitre1->cv, &mitre2->cv}, {}, BSTRUE, {tol, false, 0}, ""},
        {"the mitred offset with round corners", 0, {&mitre1->cv, &mitre2->cv}, {}, BSTRUE, {tol, false, 1},
         "farther than the distance"},
        {"a mitre run out past any mitre's reach", 0, {&astray1->cv, &astray2->cv}, {}, BSTRUE, {tol, false, 0},
         "farther than its mitres reach"},
        {"the inner offset, asked for", 0, {&inner1->cv, &inner2->cv}, {}, BSFALSE, {tol, false, 1}, ""},
        {"the inner offset, not asked for", 0, {&inner1->cv, &inner2->cv}, {}, BSTRUE, {tol, false, 1},
         "on the side not asked for"},
        {"a short run of the inner offset beside the outer one", 47, {&first->cv, &arc->cv, &last->cv, &stub->cv}, {},
         BSTRUE, {tol, false, 1, true}, "on the side not asked for"},
        {"the arc left out", 0, {&first->cv, &last->cv}, {}, BSTRUE, {tol, false, 1}, "pieces apart"},
        {"the first leg's offset too near", 0, {&near->cv, &arc->cv, &last->cv}, {}, BSTRUE, {tol, false, 1},
         "nearer than the distance"},
        {"a straight corner's connecting line, judged by its ends", 0, {&first->cv, &cut->cv, &last->cv},
         {0, seg, 0}, BSTRUE, {tol, false, 2}, ""},
        {"the same line where every point counts", 0, {&first->cv, &cut->cv, &last->cv}, {0, seg, 0}, BSTRUE,
         {tol, false, -1}, "nearer than the distance"},
        {"the same line untagged, as a polyline's own corner connects", 0, {&first->cv, &cut->cv, &last->cv}, {},
         BSTRUE, {tol, false, 2}, ""},
        {"a line across the corner, its ends not at the distance from it", 0, {&first->cv, &skew->cv, &last->cv}, {},
         BSTRUE, {tol, false, 2}, "nearer than the distance"},
        {"rc 47 on a chain that does not cross itself", 47, {&first->cv, &arc->cv, &last->cv}, {}, BSTRUE,
         {tol, false, 1}, "rc 47"},
        {"rc 47 apart on a chain that crosses itself", 47, {&first->cv, &last->cv}, {}, BSTRUE,
         {tol, false, 1, true}, ""},
        {"rc 47 too near on a chain that crosses itself", 47, {&near->cv, &last->cv}, {}, BSTRUE,
         {tol, false, 1, true}, "nearer than the distance"},
        {"nothing", 0, {}, {}, BSTRUE, {tol, false, 1}, "no piece"},
        {"a failure", -2, {}, {}, BSTRUE, {tol, false, 1}, "rc -2"},
    };
    for (const auto &r : rows) {
      Offset o(r.rc, r.pieces, r.tags);
      o.side = r.side;
      const std::string fault = line_work::plain_fault(corner, o, 1, r.rule);
      if (*r.fault) EXPECT_NE(fault.find(r.fault), std::string::npos) << r.what << " at " << far << ": " << fault;
      else EXPECT_EQ(fault, "") << r.what << " at " << far;
    }
    // A spike of 0.1 at a left turn's corner landing back on the leg before: the pocket it closes holds no disc of
    // the distance, and the outer offset runs round it along the return leg's far side, which lies nearer that leg
    // than any other, on its left. The offset passes; a piece below the last leg is on the side not asked for.
    const std::vector<double> spike = line_work::moved({0, 0, 0, 10, 0.1, 10, 0, 9.5, -10, 8.5}, far, far);
    const double lr = std::hypot(0.1, 0.5), ln = std::hypot(10.0, 1.0), ux = -10 / ln, uy = -1 / ln;
    const double cx = 0.1 + 0.5 / lr, cy = 10 - 0.1 / lr, jy = 9.5 - 0.1 / lr + (1 - 0.5 / lr) * 5;
    const double ex = -1 / ln, ey = 9.5 + 10 / ln;  // where the last leg's offset line starts
    const double eb = ex * ux + (ey - 10) * uy, es = -eb + std::sqrt(eb * eb - ex * ex - (ey - 10) * (ey - 10) + 1);
    const double kx = ex + es * ux, ky = ey + es * uy;  // where it leaves the circle about (0, 10)
    const auto p1 = line(far + 1, far, far + 1, far + jy), p2 = line(far + 1, far + jy, far + cx, far + cy);
    const auto p3 = circular_arc(1, std::atan2(-0.1, 0.5), M_PI / 2 - std::atan2(-0.1, 0.5), 4, far + 0.1, far + 10);
    const auto p4 = line(far + 0.1, far + 11, far, far + 11);
    const auto p5 = circular_arc(1, M_PI / 2, std::atan2(ky - 10, kx) - M_PI / 2, 4, far, far + 10);
    const auto p6 = line(far + kx, far + ky, far + ex - 10, far + ey - 1);
    const auto below = line(far + 5 * ux + 1 / ln, far + 9.5 + 5 * uy - 10 / ln, far + 6 * ux + 1 / ln,
                            far + 9.5 + 6 * uy - 10 / ln);
    Offset round_pocket(0, {&p1->cv, &p2->cv, &p3->cv, &p4->cv, &p5->cv, &p6->cv}, {});
    Offset with_below(47, {&p1->cv, &p2->cv, &p3->cv, &p4->cv, &p5->cv, &p6->cv, &below->cv}, {});
    round_pocket.side = with_below.side = BSTRUE;
    EXPECT_EQ(line_work::plain_fault(spike, round_pocket, 1, Rule{tol, false, 1}), "") << "round a pocket at " << far;
    EXPECT_NE(line_work::plain_fault(spike, with_below, 1, Rule{tol, false, 1, true}).find("on the side not asked for"),
              std::string::npos)
        << "a piece below the last leg at " << far;
  }
}

// How far apart two answers lie, both ways round: a piece a little off counts, one that stops short counts from
// the other's side, and a far answer moved back lies on the one at the origin.
TEST(LineWorkJudge, AnswersApartAreMeasuredBothWays) {
  const double far = 4.2e6;
  const auto first = line(0, -1, 10, -1), last = line(11, 0, 11, 10), off = line(11.01, 0, 11.01, 10);
  const auto arc = circular_arc(1, -M_PI / 2, M_PI / 2, 1, 10, 0), shorter = line(11, 0, 11, 6);
  const auto first_far = line(far, far - 1, far + 10, far - 1), last_far = line(far + 11, far, far + 11, far + 10);
  const auto arc_far = circular_arc(1, -M_PI / 2, M_PI / 2, 1, far + 10, far);
  const Offset home(0, {&first->cv, &arc->cv, &last->cv}, {}), moved_off(0, {&first->cv, &arc->cv, &off->cv}, {});
  const Offset short_end(0, {&first->cv, &arc->cv, &shorter->cv}, {});
  const Offset away(0, {&first_far->cv, &arc_far->cv, &last_far->cv}, {});
  EXPECT_NEAR(line_work::apart(home, moved_off), 0.01, 1e-9);
  EXPECT_NEAR(line_work::apart(home, short_end), 4, 1e-9);
  EXPECT_NEAR(line_work::apart(short_end, home), 4, 1e-9);
  EXPECT_LT(line_work::apart(away, home, -far, -far), 1e-8);
  EXPECT_GT(line_work::apart(away, home), 1e6);
}

}  // namespace
