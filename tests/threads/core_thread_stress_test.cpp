// Eight threads in the portable core at once. Each runs, over the same fixed seeded inputs, composite and single
// offsets, curve intersections and self-intersections, conversions of ellipses thinner than the distance
// tolerance (built under a tolerance narrowed for that call only), fill decompositions with their hatching and
// segment clipping, and Legendre roots, every one in an order of its own, and every answer must be, bit for bit,
// the one the same call gave on one thread before the others started. A call that wrote state another reads would
// lend its narrowed tolerance, its cache or its trace to another thread's call: under ThreadSanitizer (the tsan
// preset) the write is reported and the report fails the run; elsewhere the answers part.
// STYLESRV_STRESS_ROUNDS sets the rounds of a thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bspline/bspline.h"
#include "bspline/intersect.h"
#include "bspline/legendre.h"
#include "bspline/offset.h"
#include "geometry/fill.h"
#include "geometry/typed_curves.h"
#include "tests/bspline/curve_fixtures.h"
#include "tests/bspline/intersection_call.h"
#include "tests/bspline/legendre_from_roots.h"
#include "tests/geometry/fill_fixtures.h"
#include "tests/geometry/typed_curve_builders.h"

namespace {

// Eight workers, each running every job in its own shuffled order.
constexpr int kThreads = 8;
// The z direction, passed alike to both offset calls.
constexpr double kZ[3] = {0, 0, 1};

using Answer = std::vector<double>;

// The name only labels failure messages; run returns the call's outputs flattened into doubles so
// whole answers can be compared bitwise.
struct Job {
  std::string name;
  std::function<Answer()> run;
};

// A null curve becomes a single -1, so a missing result differs from any real one. For order 3
// with 9 poles and no weights this appends 4 header values, 12 knots and 27 coordinates.
void Curve(Answer &out, const VOQbsp_curve *cv) {
  if (!cv) return out.push_back(-1.0);
  out.insert(out.end(), {double(cv->order), double(cv->num_poles), double(cv->rational), double(cv->phy_closed)});
  out.insert(out.end(), cv->knots, cv->knots + cv->num_poles + cv->order);
  out.insert(out.end(), cv->poles, cv->poles + 3 * cv->num_poles);
  if (cv->rational) out.insert(out.end(), cv->weights, cv->weights + cv->num_poles);
}

// Null curves are skipped and the return code is ignored, so callers can release every slot of a
// zeroed array.
void Release(VOQbsp_curve *cv) {
  int rc = 0;
  if (cv) BSfreevoqcv(cv, &rc);
}

// A wavy polyline of `legs` legs (as callers draw long lines), cut into two order-2 components.
std::vector<std::unique_ptr<TestCurve>> WavyComponents(int legs, double step, double amplitude, double wave) {
  // Gives legs + 1 points.
  std::vector<double> xyz;
  for (int i = 0; i <= legs; ++i) {
    const double x = i * step;
    xyz.insert(xyz.end(), {x, amplitude * std::sin(6.283185307179586 * x / wave), 0});
  }
  // With 300 legs, cut is 450 doubles: the first part takes points 0 to 150 (453 doubles) and the
  // second starts at point 150, so the two parts share one point.
  const std::size_t cut = 3 * static_cast<std::size_t>(legs / 2);
  std::vector<std::unique_ptr<TestCurve>> parts;
  parts.push_back(polyline_xyz(std::vector<double>(xyz.begin(), xyz.begin() + cut + 3)));
  parts.push_back(polyline_xyz(std::vector<double>(xyz.begin() + cut, xyz.end())));
  return parts;
}

// A planar curve of order `order` through random poles in [-10, 10]^2, clamped.
std::unique_ptr<TestCurve> PlanarCurve(std::mt19937 &rng, int order, int n) {
  std::uniform_real_distribution<double> coord(-10, 10);
  std::vector<double> poles, knots(order, 0.0);
  for (int i = 0; i < n; ++i) poles.insert(poles.end(), {coord(rng), coord(rng), 0.0});
  // Interior knots 1 to n - order between order-fold end knots. For order 3 and 9 poles: three 0s,
  // 1 to 6, then three 7s, which is 15 knots, the n + order that Curve reads.
  for (int i = 1; i <= n - order; ++i) knots.push_back(i);
  knots.insert(knots.end(), order, double(n - order + 1));
  return std::make_unique<TestCurve>(order, poles, knots);
}

class Inputs {
 public:
  Inputs() {
    // A fixed seed with a fixed draw order makes every Inputs identical. The curves draw before
    // the loops, so reordering these loops changes every input.
    std::mt19937 rng(20261213);
    for (int k = 0; k < 2; ++k) {
      wavy_.push_back(WavyComponents(300 + 100 * k, 0.05, 0.6, 3.0));
      // Four curves in all: orders 3 and 4 with 9 poles, then with 10.
      for (int order : {3, 4}) curves_.push_back(PlanarCurve(rng, order, 9 + k));
    }
    for (int k = 0; k < 3; ++k) loops_.push_back(FoldedLoop(rng, 60 + 40 * k, 10.0));
  }

  // Jobs hold raw pointers into this object's members, so it must outlive the jobs and the
  // threads, and its vectors must not change once jobs exist. This yields 27 jobs: 4 composite
  // offsets, 12 single-curve jobs, 3 intersections, 3 ellipses, 3 fills and 2 Legendre sets.
  std::vector<Job> Jobs() {
    std::vector<Job> jobs;
    for (auto &parts : wavy_)
      for (std::int16_t option : {0, 1}) {
        // The pointer array is copied into the lambda, so it does not refer to this loop's stack.
        const VOQbsp_curve *comps[2] = {&parts[0]->cv, &parts[1]->cv};
        jobs.push_back({"composite offset", [comps, option] { return CompositeOffset(comps, option); }});
      }
    for (auto &c : curves_) {
      VOQbsp_curve *cv = &c->cv;
      for (double d : {0.3, -1.5})
        jobs.push_back({"single offset", [cv, d] { return SingleOffset(cv, d); }});
      jobs.push_back({"self-intersection", [cv] { return SelfIntersection(cv); }});
    }
    // Only neighbouring pairs are intersected, which gives three calls for four curves.
    for (std::size_t i = 0; i + 1 < curves_.size(); ++i) {
      VOQbsp_curve *a = &curves_[i]->cv, *b = &curves_[i + 1]->cv;
      jobs.push_back({"intersection", [a, b] { return Intersection(a, b); }});
    }
    for (double minor : {5e-7, 2e-7, 0.5})
      jobs.push_back({"ellipse conversion", [minor] { return EllipseConversion(minor); }});
    for (const auto &loop : loops_) {
      // Capturing a pointer keeps each lambda from copying the vertex list.
      const auto *l = &loop;
      jobs.push_back({"fill", [l] { return Fill(*l); }});
    }
    jobs.push_back({"legendre roots", [] {
                      return LegendreRoots(legendre_from_roots({-0.9, -0.31, -0.3, 0.05, 0.5, 0.77, 0.99},
                                                               {{0.2, 0.5}, {-1.0, 2.0}}));
                    }});
    jobs.push_back({"legendre roots",
                    [] { return LegendreRoots(legendre_from_roots({-0.5, -0.5, 0.25, 0.7}, {}, 3.0)); }});
    return jobs;
  }

 private:
  static Answer CompositeOffset(const VOQbsp_curve *const comps[2], std::int16_t option) {
    // Each output array has five slots and starts zeroed, so slots the call leaves empty stay null
    // for Release.
    const int room = 5;
    VOQbsp_curve *out[room] = {}, *loops[room] = {};
    int tags[room] = {}, per_loop[room] = {}, loop_tags[room] = {}, types[2] = {BSCMP_ORDINARY, BSCMP_ORDINARY};
    int m = 0, nl = 0, rc = 0;
    const double d = 1.0;
    BScmpcvoffl(2, comps, BSTRUE, kZ, &d, BSTRUE, types, option, 2, BSFALSE, &m, out, tags, &nl, per_loop, loops,
                loop_tags, &rc);
    Answer a = offset_bits(rc, m, nl, per_loop, tags, out, loop_tags, loops);
    // All five slots are released, including untouched null ones.
    for (VOQbsp_curve *cv : out) Release(cv);
    for (VOQbsp_curve *cv : loops) Release(cv);
    return a;
  }

  static Answer SingleOffset(const VOQbsp_curve *cv, double d) {
    const double side[3] = {0, 0, 1};
    VOQbsp_curve *result = nullptr, **pieces = nullptr;
    int count = 0, rc = 0;
    BSboolean flag = BSTRUE;
    BScvoffsetd(cv, d, side, BSTRUE, 0, 2, &flag, kZ, &result, &count, &pieces, &rc);
    // The return code and piece count lead the answer, so a changed status differs even when the
    // curves match.
    Answer a{double(rc), double(count)};
    Curve(a, result);
    Release(result);
    // The comma operator records and then frees each piece in turn.
    for (int i = 0; i < count; ++i) Curve(a, pieces[i]), Release(pieces[i]);
    // The array of pieces is freed separately from the curves it held.
    if (pieces) BSdbgfree(pieces);
    return a;
  }

  static Answer SelfIntersection(VOQbsp_curve *cv) {
    int rc = 0, n_int = 0, n_over = 0;
    // The first two arrays hold n_int values each and the other four n_over values each.
    double *p[6] = {};
    BScv_slfint(&rc, cv, &n_int, &p[0], &p[1], &n_over, &p[2], &p[3], &p[4], &p[5]);
    Answer a{double(rc), double(n_int), double(n_over)};
    for (int k = 0; k < 6; ++k) {
      const int n = k < 2 ? n_int : n_over;
      if (p[k]) a.insert(a.end(), p[k], p[k] + n);
      BSdbgfree(p[k]);
    }
    return a;
  }

  static Answer Intersection(VOQbsp_curve *a, VOQbsp_curve *b) {
    CallResults r(0, 0);
    r.cvcv(a, b, BSTRUE);
    Answer out{double(r.rc), double(r.n_int), double(r.n_over)};
    // Arrays are read only on success, and the overlap parameters hold two values per overlap.
    if (r.rc == 0) {
      out.insert(out.end(), r.pts(), r.pts() + 3 * r.n_int);
      out.insert(out.end(), r.par1(), r.par1() + r.n_int);
      out.insert(out.end(), r.par2(), r.par2() + r.n_int);
      out.insert(out.end(), r.over_par1(), r.over_par1() + 2 * r.n_over);
    }
    return out;
  }

  // An ellipse whose minor radius lies below the distance tolerance is built under a narrowed one.
  static Answer EllipseConversion(double minor) {
    // Only the minor radius varies; centre, normal and major axis are fixed.
    GTypedCurve el = tcb::Ellipse({1, 2, 0}, {0, 0, 1}, {1, 0, 0}, minor);
    VOQbsp_curve *cv = nullptr;
    int rc = 0;
    IMGTCIcv(&el, &cv, &rc);
    Answer a{double(rc)};
    Curve(a, cv);
    tcb::Free(cv);
    tcb::Free(el);
    return a;
  }

  // Decomposed, hatched in two families and a diagonal clipped against it.
  static Answer Fill(const std::vector<std::pair<double, double>> &loop) {
    Boundary boundary;
    boundary.Loop(loop);
    FillTrap trap;
    // Build's status leads the answer, followed by every trapezoid's bounds.
    Answer a{double(trap.Build(boundary.data(), boundary.size()))};
    for (const FillTrapTrapezoid *t : Trapezoids(trap)) a.insert(a.end(), {t->yBottom, t->yTop, t->xMin, t->xMax});
    GBox2d range;
    FillBoundaryRange(boundary.size(), boundary.data(), &range);
    for (double angle : {0.3, 2.0}) {
      FillHatchLines walk;
      // Each family records Start's status before its pieces, so a failed start still shows up.
      a.push_back(double(walk.Start(&trap, range, {angle, 0.07, 0.0, 0.0, 0.0, true, nullptr})));
      FillHatchPiece piece{};
      bool found = true;
      // found begins true so Next runs at least once. The walk stops on any status other than
      // kFillOk or when Next reports no more pieces.
      while (found && walk.Next(&piece, &found) == kFillOk && found)
        a.insert(a.end(), {piece.start.x, piece.start.y, piece.end.x, piece.end.y, piece.phase});
    }
    std::uint32_t count = 0;
    GPosition first[2] = {};
    // Clears earlier segments so the drain below returns only this clip's pieces.
    trap.ClearSegments();
    // A diagonal from (-1, -1) to (2, 11). Its status and count are recorded before the pieces.
    a.push_back(double(trap.ClipSegment({-1, -1}, {2, 11}, &count, first)));
    a.push_back(count);
    GPosition piece[2];
    while (trap.NextSegment(piece)) a.insert(a.end(), {piece[0].x, piece[0].y, piece[1].x, piece[1].y});
    return a;
  }

  static Answer LegendreRoots(const std::vector<double> &c) {
    // The coefficient count minus one gives the degree, which is also the room for roots.
    const int n = static_cast<int>(c.size()) - 1;
    std::vector<double> roots(n);
    int count = 0, rc = 0;
    BSfndrtlgd1(n, c.data(), 1e-12, &count, roots.data(), &rc);
    Answer a{double(rc), double(count)};
    // A negative count copies nothing rather than reading past the start.
    a.insert(a.end(), roots.begin(), roots.begin() + std::max(count, 0));
    return a;
  }

  std::vector<std::vector<std::unique_ptr<TestCurve>>> wavy_;
  std::vector<std::unique_ptr<TestCurve>> curves_;
  std::vector<std::vector<std::pair<double, double>>> loops_;
};

bool SameBits(const Answer &a, const Answer &b) {
  // Compares raw bytes, so 0.0 and -0.0 count as different and a NaN matches only a NaN with the
  // same bits.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

int Rounds() {
  const char *env = std::getenv("STYLESRV_STRESS_ROUNDS");
  // An unset variable, text atoi cannot parse, zero and negative values all fall back to 3 rounds.
  const int rounds = env ? std::atoi(env) : 0;
  return rounds > 0 ? rounds : 3;
}

TEST(CoreThreads, EightThreadsAnswerAsOneThreadDid) {
  Inputs inputs;
  const std::vector<Job> jobs = inputs.Jobs();
  std::vector<Answer> alone;
  // The single-thread reference answers, computed before any other thread exists.
  for (const Job &job : jobs) alone.push_back(job.run());
  // The inputs must reach the paths they stand for: a failed call would compare its failure only.
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    ASSERT_FALSE(alone[j].empty()) << jobs[j].name;
    // Every answer begins with a status (return code, Build or rc), and each must be 0.
    EXPECT_EQ(alone[j][0], 0.0) << jobs[j].name << " " << j;
  }
  // The live block count after the reference run, used to catch blocks the concurrent calls never
  // free.
  const int before = BSdbgliveblocks(), rounds = Rounds();

  // A start barrier: each thread counts itself in, then spins until all eight have, so their calls
  // overlap.
  std::atomic<int> ready{0};
  // Each thread appends only to its own slot, so no lock is needed; the slots are read only after
  // join.
  std::vector<std::vector<std::string>> differed(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::size_t> order(jobs.size());
      for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
      // A distinct fixed seed per thread gives different orders that repeat from run to run.
      std::mt19937 rng(1000 + t);
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int r = 0; r < rounds; ++r) {
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t j : order)
          if (!SameBits(jobs[j].run(), alone[j]))
            differed[t].push_back(jobs[j].name + " #" + std::to_string(j) + " round " + std::to_string(r));
      }
    });
  // Joining before reading differed orders the threads' writes before the checks.
  for (std::thread &th : threads) th.join();

  for (int t = 0; t < kThreads; ++t)
    EXPECT_TRUE(differed[t].empty()) << "thread " << t << ": " << differed[t].size() << " answers differ, first "
                                     << differed[t].front();
  EXPECT_EQ(BSdbgliveblocks(), before);
  // After all the narrowed-tolerance conversions, the shared distance tolerance must be back at
  // its default.
  EXPECT_EQ(BStoltab[bstol::dist_tol], BStoldefault(bstol::dist_tol));
}

}  // namespace
