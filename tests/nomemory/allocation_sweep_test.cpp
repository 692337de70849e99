// Each allocating routine family of the portable core, with the k-th allocation of one call failed for k = 1, 2,
// ... until the call no longer reaches its k-th: the standard allocator (operator new, every form, replaced
// below), the library's heap, the fills' allocations and the geometry library's memory, one source at a time.
// Every answer is the family's no-memory code or the whole answer of an unfailed call; every block is back; the
// caller's inputs are as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "bspline/bspline.h"
#include "bspline/core/test_support.h"
#include "bspline/distance.h"
#include "bspline/fitting.h"
#include "bspline/intersect.h"
#include "bspline/legendre.h"
#include "bspline/offset.h"
#include "geometry/fill.h"
#include "geometry/fill_test_support.h"
#include "geometry/platform.h"
#include "geometry/typed_curves.h"
#include "host/quarnet/geom_services.h"

// ---- the standard allocator, failed on request

namespace {
long g_new_countdown = 0;  // 0: nothing armed
long g_new_live = 0;

void *take(std::size_t n, std::size_t align, bool nothrow) {
  if (g_new_countdown > 0 && --g_new_countdown == 0) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  if (n == 0) n = 1;
  void *p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                                : std::malloc(n);
  if (!p) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  ++g_new_live;
  return p;
}

void give(void *p) {
  if (!p) return;
  --g_new_live;
  std::free(p);
}
}  // namespace

void *operator new(std::size_t n) { return take(n, 0, false); }
void *operator new[](std::size_t n) { return take(n, 0, false); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return take(n, 0, true); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return take(n, 0, true); }
void *operator new(std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a), false); }
void *operator new[](std::size_t n, std::align_val_t a) { return take(n, static_cast<std::size_t>(a), false); }
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
  return take(n, static_cast<std::size_t>(a), true);
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept {
  return take(n, static_cast<std::size_t>(a), true);
}
void operator delete(void *p) noexcept { give(p); }
void operator delete[](void *p) noexcept { give(p); }
void operator delete(void *p, std::size_t) noexcept { give(p); }
void operator delete[](void *p, std::size_t) noexcept { give(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { give(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { give(p); }
void operator delete(void *p, std::align_val_t) noexcept { give(p); }
void operator delete[](void *p, std::align_val_t) noexcept { give(p); }
void operator delete(void *p, std::size_t, std::align_val_t) noexcept { give(p); }
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept { give(p); }

namespace {

// ---- the sweep

enum class Source { kNew, kLibraryHeap, kFillHeap, kGeometryHeap };
const char *source_name(Source s) {
  switch (s) {
    case Source::kNew: return "operator new";
    case Source::kLibraryHeap: return "library heap";
    case Source::kFillHeap: return "fill heap";
    default: return "geometry heap";
  }
}

int g_geom_requests_armed = 0;
void arm(Source s, int k) {
  switch (s) {
    case Source::kNew: g_new_countdown = k; break;
    case Source::kLibraryHeap: BSallocfailat(k); break;
    case Source::kFillHeap: FillAllocFailAt(k); break;
    case Source::kGeometryHeap: g_geom_requests_armed = QnGeomRequests(); QnGeomFailAllocAt(k); break;
  }
}
// Disarms; whether the k-th allocation was reached.
bool disarm(Source s, int k) {
  bool fired = false;
  switch (s) {
    case Source::kNew: fired = g_new_countdown == 0, g_new_countdown = 0; break;
    case Source::kLibraryHeap: fired = BSallocfailpending() == 0, BSallocfailat(0); break;
    case Source::kFillHeap: fired = FillAllocFailPending() == 0, FillAllocFailAt(0); break;
    case Source::kGeometryHeap:
      fired = QnGeomRequests() - g_geom_requests_armed >= k, QnGeomFailAllocAt(0);
      break;
  }
  return fired;
}

struct Blocks {
  long news = g_new_live;
  int dbg = BSdbgliveblocks(), scratch = BSscratchheapblocks(), geom = QnGeomLiveBlocks(),
      pooled = FillTrapPooledBlocks(FillBlockKind::kTrapezoid) + FillTrapPooledBlocks(FillBlockKind::kNode) +
               FillTrapPooledBlocks(FillBlockKind::kSegment);
  bool operator==(const Blocks &) const = default;
};
std::string show(const Blocks &b) {
  return "new " + std::to_string(b.news) + ", dbg " + std::to_string(b.dbg) + ", scratch " +
         std::to_string(b.scratch) + ", geom " + std::to_string(b.geom) + ", pooled " + std::to_string(b.pooled);
}

// One routine family's call. run() makes the call and answers its code, keeping what it handed out; answer()
// is that output as bytes (read only after success); release() frees it; inputs() is the caller's inputs as
// bytes; untouched() is whether what a failed call must leave as it found (counts, slots) is so.
struct Call {
  std::function<int()> run;
  std::function<std::string()> answer;
  std::function<void()> release;
  std::function<std::string()> inputs;
  std::vector<int> no_memory;  // the codes that mean no memory
  std::function<bool()> untouched = [] { return true; };
  int also_success = 0;  // a code whose call hands its whole answer out as well
};

// Sweeps one source over one call: k = 1, 2, ... (every stride-th) until the call completes without reaching its
// k-th allocation. Answers the number of failed calls made. It stops at a call's first fault; with SWEEP_ALL set
// in the environment it goes on, so that one run lists every k that fails.
int sweep(const char *what, Call &call, Source source, int stride = 1) {
  const std::string before = call.inputs();
  const int success = call.run();
  EXPECT_TRUE(success == 0 || success == call.also_success) << what << ": rc " << success;
  const std::string reference = call.answer();
  call.release();
  Blocks warm;  // the counters' first reading may allocate
  const Blocks held;
  int failed = 0;
  for (int k = 1; k < 200000; k += stride) {
    arm(source, k);
    int rc = -999;
    bool escaped = false;
    try {
      rc = call.run();
    } catch (const std::exception &) {
      escaped = true;
    }
    const bool fired = disarm(source, k);
    // Read before anything of the check itself is allocated.
    const bool left_behind = rc != success && !call.untouched();
    const bool whole = rc == success && call.answer() == reference;
    call.release();
    const Blocks after;
    const std::string at = std::string(what) + ", " + source_name(source) + " failing at " + std::to_string(k);
    EXPECT_FALSE(escaped) << at << ": an exception left the call";
    if (rc == success) {
      EXPECT_TRUE(whole) << at << ": a success that is not the whole answer";
    } else {
      bool known = false;
      for (int code : call.no_memory) known = known || code == rc;
      EXPECT_TRUE(known) << at << ": rc " << rc;
      EXPECT_FALSE(left_behind) << at << ": a failure left outputs behind";
    }
    EXPECT_EQ(show(after), show(held)) << at;
    EXPECT_TRUE(call.inputs() == before) << at << ": the inputs changed";
    if (::testing::Test::HasFailure() && !std::getenv("SWEEP_ALL")) return failed;
    if (!fired) {
      EXPECT_EQ(rc, success) << at;
      if (std::getenv("SWEEP_ALL")) std::printf("%s, %s: %d calls failed\n", what, source_name(source), failed);
      return failed;
    }
    ++failed;
  }
  ADD_FAILURE() << what << ": never completed";
  return failed;
}

// ---- inputs

template <typename T>
std::string bytes(const T *p, std::size_t n) {
  return p ? std::string(reinterpret_cast<const char *>(p), n * sizeof(T)) : std::string("null");
}
std::string curve_bytes(const VOQbsp_curve *cv) {
  if (!cv) return "none";
  std::string s = bytes(cv, 1);
  s += bytes(cv->poles, 3 * static_cast<std::size_t>(cv->num_poles));
  s += bytes(cv->knots, static_cast<std::size_t>(cv->num_knots));
  if (cv->rational) s += bytes(cv->weights, static_cast<std::size_t>(cv->num_poles));
  return s;
}
// A curve the call handed back, freed and forgotten before the next try.
void drop_curve(VOQbsp_curve *&cv) {
  int rc = 0;
  if (cv) BSfreevoqcv(cv, &rc);
  cv = nullptr;
}

// The record's arrays, not its pointers: what a caller compares of an answer.
std::string curve_answer(const VOQbsp_curve *cv) {
  if (!cv) return "none";
  std::string s = std::to_string(cv->order) + "/" + std::to_string(cv->num_poles) + "/" +
                  std::to_string(cv->rational) + "/" + std::to_string(cv->phy_closed) + ":";
  s += bytes(cv->poles, 3 * static_cast<std::size_t>(cv->num_poles));
  s += bytes(cv->knots, static_cast<std::size_t>(cv->num_knots));
  if (cv->rational) s += bytes(cv->weights, static_cast<std::size_t>(cv->num_poles));
  return s;
}

struct OwnedCurve {
  std::vector<double> poles, knots, weights;
  VOQbsp_curve cv{};
};

// An order-2 curve through the points, knots 0, 1, 2, ... at its legs' ends.
OwnedCurve polyline(const std::vector<double> &xy) {
  OwnedCurve c;
  const int n = static_cast<int>(xy.size() / 2);
  for (int i = 0; i < n; ++i) c.poles.insert(c.poles.end(), {xy[2 * i], xy[2 * i + 1], 0.0});
  c.knots.push_back(0);
  for (int i = 0; i < n; ++i) c.knots.push_back(i);
  c.knots.push_back(n - 1);
  c.cv = VOQbsp_curve{2, 0, 1, n, c.poles.data(), n + 2, c.knots.data(), 0, nullptr, 1, 0, 0, nullptr};
  return c;
}

// A clamped cubic through the given control points, uniform inside.
OwnedCurve cubic(const std::vector<double> &xy) {
  OwnedCurve c;
  const int n = static_cast<int>(xy.size() / 2);
  for (int i = 0; i < n; ++i) c.poles.insert(c.poles.end(), {xy[2 * i], xy[2 * i + 1], 0.0});
  for (int i = 0; i < 4; ++i) c.knots.push_back(0);
  for (int i = 1; i < n - 3; ++i) c.knots.push_back(i);
  for (int i = 0; i < 4; ++i) c.knots.push_back(n - 3);
  c.cv = VOQbsp_curve{4, 0, 1, n, c.poles.data(), n + 4, c.knots.data(), 0, nullptr, 1, 0, 0, nullptr};
  return c;
}

// A wavy line (amplitude 0.6, wavelength 3) of `legs` legs of 0.5 that then turns back and crosses its start.
std::vector<double> wavy_crossing(int legs) {
  std::vector<double> xy;
  for (int i = 0; i <= legs; ++i) {
    const double x = 0.5 * i;
    xy.insert(xy.end(), {x, 0.6 * std::sin(2 * M_PI * x / 3)});
  }
  const double end = 0.5 * legs;
  xy.insert(xy.end(), {end + 2, 4, 2, 4, 2, -3});
  return xy;
}

// A cubic that winds round once: its loop crosses.
std::vector<double> looped_cubic() {
  return {0, 0, 4, 0, 8, 1, 9, 5, 6, 7, 4, 4, 6, 1, 10, -1, 14, 0, 18, 2};
}

const double kUp[3] = {0, 0, 1};

// ---- B-spline library families

void composite_offset_call(const char *what, int legs, std::int16_t loop_mode, Source source, int stride,
                           std::int16_t option = 1, bool curved = false) {
  const std::vector<double> xy = wavy_crossing(legs);
  const std::size_t half = xy.size() / 4 * 2;
  // curved: the first component a cubic on the same points, whose offset the driver makes as a whole.
  const std::vector<double> first(xy.begin(), xy.begin() + half + 2);
  OwnedCurve a = curved ? cubic(first) : polyline(first);
  OwnedCurve b = polyline(std::vector<double>(xy.begin() + half, xy.end()));
  const VOQbsp_curve *comps[2] = {&a.cv, &b.cv};
  const double dist = 1;
  const int types[2] = {BSCMP_ORDINARY, BSCMP_ORDINARY};
  constexpr int kRoom = 5;
  VOQbsp_curve *pieces[kRoom], *loops[kRoom];
  int tags[kRoom], per_loop[kRoom], loop_tags[kRoom], m = 0, nl = 0;
  const auto clear = [&] {
    m = nl = 0;
    for (int i = 0; i < kRoom; ++i) pieces[i] = loops[i] = nullptr;
  };
  Call call;
  call.run = [&] {
    clear();
    int rc = 0;
    BScmpcvoffl(2, comps, BSFALSE, kUp, &dist, BSTRUE, types, option, loop_mode, BSFALSE, &m, pieces, tags, &nl,
                per_loop, loops, loop_tags, &rc);
    return rc;
  };
  call.answer = [&] {
    std::string s = std::to_string(m) + "/" + std::to_string(nl) + ":";
    for (int i = 0; i < m; ++i) s += curve_answer(pieces[i]) + std::to_string(tags[i]);
    int at = 0;
    for (int l = 0; l < nl; ++l)
      for (int j = 0; j < per_loop[l]; ++j, ++at) s += curve_answer(loops[at]) + std::to_string(loop_tags[at]);
    return s;
  };
  call.release = [&] {
    int rc = 0;
    for (int i = 0; i < kRoom; ++i) {
      if (pieces[i]) BSfreevoqcv(pieces[i], &rc);
      if (loops[i]) BSfreevoqcv(loops[i], &rc);
    }
    clear();
  };
  call.inputs = [&] { return curve_bytes(&a.cv) + curve_bytes(&b.cv); };
  call.no_memory = {BSRC_NO_SCRATCH, BSRC_ALLOC_CURVE};
  call.also_success = 47;  // pieces apart: every output is written
  call.untouched = [&] {
    bool empty = m == 0 && nl == 0;
    for (int i = 0; i < kRoom; ++i) empty = empty && !pieces[i] && !loops[i];
    return empty;
  };
  EXPECT_GT(sweep(what, call, source, stride), 0) << what;
}

// Every k over a small chain; a longer one strided, through the clearing's grids and trees.
TEST(AllocationSweep, CompositeOffset) {
  for (std::int16_t mode : {2, 1}) {
    composite_offset_call("composite offset, 12 legs", 12, mode, Source::kLibraryHeap, 1);
    composite_offset_call("composite offset, 200 legs", 200, mode, Source::kLibraryHeap, 7);
  }
  // A polyline component's own outer corners joined straight, each end continued by its leg's reach.
  composite_offset_call("composite offset, 12 legs, extended", 12, 2, Source::kLibraryHeap, 1, 2);
}

// Where operator new throws beneath the clearing or the driver, every record made on the way is released by its
// owner: the pieces handed on to the driver, a tail of pieces being joined onto the last, a corner's join.
TEST(AllocationSweep, CompositeOffsetStandardAllocator) {
  for (std::int16_t mode : {2, 1}) {
    composite_offset_call("composite offset, 12 legs", 12, mode, Source::kNew, 1);
    composite_offset_call("composite offset, 200 legs", 200, mode, Source::kNew, 7);
  }
  // Sharp corners (mitres, a spike's squared tip) and extended ones take joins of their own.
  composite_offset_call("composite offset, 12 legs, sharp", 12, 2, Source::kNew, 1, 0);
  composite_offset_call("composite offset, 12 legs, extended", 12, 2, Source::kNew, 1, 2);
  composite_offset_call("composite offset, cubic and polyline", 12, 1, Source::kNew, 3, 1, true);
}

// A chain long enough that what its stretches keep is gathered in blocks before it is one list, and the
// clearing's lists are released while the kept list is made: every block made on the way is released.
TEST(AllocationSweep, CompositeOffsetLongChain) {
  composite_offset_call("composite offset, 6000 legs", 6000, 2, Source::kNew, 401);
}

void single_offset_call(const char *what, OwnedCurve &c, std::int16_t corner, Source source, int stride) {
  VOQbsp_curve *out = nullptr;
  Call call;
  call.run = [&] {
    int rc = 0;
    BSxycvoff(&c.cv, 0.8, corner, kUp, 1, &out, &rc);
    return rc;
  };
  call.answer = [&] { return curve_answer(out); };
  call.release = [&] { drop_curve(out); };
  call.inputs = [&] { return curve_bytes(&c.cv); };
  call.no_memory = {BSRC_NO_SCRATCH, BSRC_ALLOC_CURVE};
  call.untouched = [&] { return out == nullptr; };
  EXPECT_GT(sweep(what, call, source, stride), 0) << what;
}

TEST(AllocationSweep, SingleCurveOffset) {
  OwnedCurve poly = polyline(wavy_crossing(16));
  OwnedCurve loop = cubic(looped_cubic());
  for (Source s : {Source::kNew, Source::kLibraryHeap}) {
    single_offset_call("polyline offset, mitred", poly, 0, s, 1);
    single_offset_call("looped cubic offset", loop, 1, s, 1);
  }
  single_offset_call("polyline offset, rounded", poly, 1, Source::kLibraryHeap, 1);
}

// Still leaks the chain's accumulated record when operator new fails while the rounded corners are merged on
// (k = 13).
TEST(AllocationSweep, SingleCurveOffsetRounded) {
  OwnedCurve poly = polyline(wavy_crossing(16));
  single_offset_call("polyline offset, rounded", poly, 1, Source::kNew, 1);
}

void self_intersection_call(const char *what, OwnedCurve &c, Source source, int stride) {
  int n_int = 0, n_over = 0;
  double *arrays[6] = {};
  Call call;
  call.run = [&] {
    int rc = 0;
    BScv_slfint(&rc, &c.cv, &n_int, &arrays[0], &arrays[1], &n_over, &arrays[2], &arrays[3], &arrays[4],
                &arrays[5]);
    return rc;
  };
  call.answer = [&] {
    return std::to_string(n_int) + "/" + std::to_string(n_over) + bytes(arrays[0], n_int) +
           bytes(arrays[1], n_int) + bytes(arrays[2], n_over) + bytes(arrays[3], n_over) +
           bytes(arrays[4], n_over) + bytes(arrays[5], n_over);
  };
  call.release = [&] {
    for (double *&p : arrays) {
      if (p) BSdbgfree(p);
      p = nullptr;
    }
    n_int = n_over = 0;
  };
  call.inputs = [&] { return curve_bytes(&c.cv); };
  call.no_memory = {BSRC_NO_SCRATCH, BSRC_ALLOC_CURVE};
  call.untouched = [&] {
    bool none = n_int == 0 && n_over == 0;
    for (double *p : arrays) none = none && !p;
    return none;
  };
  EXPECT_GT(sweep(what, call, source, stride), 0) << what;
}

TEST(AllocationSweep, SelfIntersection) {
  OwnedCurve poly = polyline(wavy_crossing(16));
  OwnedCurve longer = polyline(wavy_crossing(400));
  OwnedCurve loop = cubic(looped_cubic());
  for (Source s : {Source::kNew, Source::kLibraryHeap}) {
    self_intersection_call("self-intersection, polyline", poly, s, 1);
    self_intersection_call("self-intersection, long polyline", longer, s, 1);
    self_intersection_call("self-intersection, looped cubic", loop, s, 1);
  }
}

TEST(AllocationSweep, CurveIntersection) {
  OwnedCurve a = cubic(looped_cubic());
  OwnedCurve b = polyline(wavy_crossing(40));
  // Room for one result of each kind in the caller's arrays: the rest must be allocated.
  double ip[3], ip1[1], ip2[1], op[6], op1[2], op2[2];
  int n_int = 0, n_over = 0;
  BSboolean int_alloc = 0, over_alloc = 0;
  double *aa[6] = {};
  Call call;
  call.run = [&] {
    int rc = 0;
    BScvcvint(&a.cv, &b.cv, BSFALSE, 1, 1, ip, ip1, ip2, op, op1, op2, &n_int, &n_over, &int_alloc, &over_alloc,
              &aa[0], &aa[1], &aa[2], &aa[3], &aa[4], &aa[5], &rc);
    return rc;
  };
  call.answer = [&] {
    std::string s = std::to_string(n_int) + "/" + std::to_string(n_over) + "/" + std::to_string(int_alloc) +
                    std::to_string(over_alloc) + ":";
    const double *pts = int_alloc ? aa[0] : ip, *p1 = int_alloc ? aa[1] : ip1, *p2 = int_alloc ? aa[2] : ip2;
    s += bytes(pts, 3 * n_int) + bytes(p1, n_int) + bytes(p2, n_int);
    const double *o = over_alloc ? aa[3] : op, *o1 = over_alloc ? aa[4] : op1, *o2 = over_alloc ? aa[5] : op2;
    return s + bytes(o, 6 * n_over) + bytes(o1, 2 * n_over) + bytes(o2, 2 * n_over);
  };
  call.release = [&] {
    for (double *&p : aa) {
      if (p) BSdbgfree(p);
      p = nullptr;
    }
    int_alloc = over_alloc = 0;
    n_int = n_over = 0;
  };
  call.inputs = [&] { return curve_bytes(&a.cv) + curve_bytes(&b.cv); };
  call.no_memory = {BSRC_NO_SCRATCH, BSRC_ALLOC_CURVE};
  call.untouched = [&] {
    bool none = true;
    for (double *p : aa) none = none && !p;
    return none;
  };
  for (Source s : {Source::kNew, Source::kLibraryHeap}) sweep("curve/curve intersection", call, s);
}

TEST(AllocationSweep, Distances) {
  OwnedCurve loop = cubic(looped_cubic());
  OwnedCurve poly = polyline(wavy_crossing(60));
  // Every nearest point of one point: the centre of the loop is near several stretches.
  const double centre[3] = {6.5, 3.5, 0};
  std::int16_t ni = 0, np = 0;
  double *params = nullptr, *intervals = nullptr, min_dist = 0;
  Call all;
  all.run = [&] {
    int rc = 0;
    BSmdistptcv(&loop.cv, centre, &ni, &np, &params, &min_dist, &intervals, &rc);
    return rc;
  };
  all.answer = [&] { return std::to_string(ni) + "/" + bytes(params, np) + bytes(intervals, 2 * ni) + bytes(&min_dist, 1); };
  all.release = [&] {
    if (params) BSdbgfree(params);
    if (intervals) BSdbgfree(intervals);
    params = intervals = nullptr;
    ni = np = 0;
  };
  all.inputs = [&] { return curve_bytes(&loop.cv) + bytes(centre, 3); };
  all.no_memory = {BSRC_NO_SCRATCH, BSRC_ALLOC_CURVE};
  // Nearest points of many points on a long polyline, span by span.
  std::vector<double> points;
  for (int i = 0; i < 40; ++i) points.insert(points.end(), {0.75 * i, 1.5 * std::cos(i), 0.5});
  std::vector<double> pars(40), base(120), dist(40);
  BSboolean on = 0;
  Call many;
  many.run = [&] {
    int rc = 0;
    BSmdstptscv(40, points.data(), &poly.cv, pars.data(), base.data(), dist.data(), &on, &rc);
    return rc;
  };
  many.answer = [&] { return bytes(pars.data(), 40) + bytes(base.data(), 120) + bytes(dist.data(), 40); };
  many.release = [] {};
  many.inputs = [&] { return curve_bytes(&poly.cv) + bytes(points.data(), points.size()); };
  many.no_memory = {BSRC_NO_SCRATCH, BSRC_ALLOC_CURVE};
  for (Source s : {Source::kNew, Source::kLibraryHeap}) {
    sweep("every nearest point", all, s);
    sweep("nearest points of many points", many, s);
  }
}

TEST(AllocationSweep, LegendreConversion) {
  OwnedCurve loop = cubic(looped_cubic());
  int n = 0, *degrees = nullptr, *codes = nullptr;
  double **spans = nullptr, *breaks = nullptr, range[2] = {};
  Call call;
  call.run = [&] {
    int rc = 0;
    BSbsp2cmlgd(3, loop.cv.num_poles, 4, BSFALSE, loop.cv.poles, loop.cv.knots, &n, &degrees, &codes, &spans,
                &breaks, range, &rc);
    return rc;
  };
  call.answer = [&] {
    std::string s = std::to_string(n) + bytes(degrees, n) + bytes(codes, n) + bytes(breaks, n + 1);
    for (int i = 0; i < n; ++i) s += bytes(spans[i], 3 * (degrees[i] + 1));
    return s;
  };
  call.release = [&] {
    if (degrees) BSdbgfree(degrees);
    if (codes) BSdbgfree(codes);
    if (breaks) BSdbgfree(breaks);
    BSfreecmplgd(&spans);
    degrees = codes = nullptr;
    breaks = nullptr;
    n = 0;
  };
  call.inputs = [&] { return curve_bytes(&loop.cv); };
  call.no_memory = {BSRC_NO_SCRATCH, BSRC_ALLOC_CURVE};
  for (Source s : {Source::kNew, Source::kLibraryHeap}) sweep("Legendre conversion", call, s);
}

TEST(AllocationSweep, CurveFit) {
  // Points off a plane, fitted with the smallest span count that keeps them within the tolerance: every round
  // of the search allocates its own system.
  std::vector<double> points;
  for (int i = 0; i < 60; ++i) {
    const double t = 0.1 * i;
    points.insert(points.end(), {t, std::sin(t) + 0.02 * (i % 3), 0.3 * std::cos(2 * t)});
  }
  double sv[3] = {1, 0, 0}, ev[3] = {1, 0, 0}, mean = 0, maxd = 0, maxp[3] = {};
  int idx = 0;
  VOQbsp_curve *cv = nullptr;
  Call call;
  call.run = [&] {
    int rc = 0;
    BSfitratcv(60, points.data(), nullptr, nullptr, nullptr, 4, 0, nullptr, 0, 2, 0, 0, sv, ev, 0, 0, 1.0, 1.0,
               0, 0.0, 0, 0, 1e-3, &cv, &mean, &maxd, &idx, maxp, &rc);
    return rc;
  };
  call.answer = [&] { return curve_answer(cv) + bytes(&mean, 1) + bytes(&maxd, 1) + bytes(&idx, 1); };
  call.release = [&] { drop_curve(cv); };
  call.inputs = [&] { return bytes(points.data(), points.size()) + bytes(sv, 3) + bytes(ev, 3); };
  call.no_memory = {BSRC_NO_SCRATCH, BSRC_ALLOC_CURVE};
  for (Source s : {Source::kNew, Source::kLibraryHeap}) sweep("curve fit", call, s);
}

// ---- geometry layer families

constexpr int kGeomNoMemory = 6;
// What the layer answers where the library's allocation of a curve record or scratch fails: a library step failed.
constexpr int kGeomLibraryStep = 1;

GTypedCurve line_string(const std::vector<double> &xy) {
  GLineString ls{};
  int rc = 0;
  IMGLSAlloc(static_cast<std::uint32_t>(xy.size() / 2), &ls, &rc);
  for (std::uint32_t i = 0; i < xy.size() / 2; ++i) ls.pPoints[i] = GPosition(xy[2 * i], xy[2 * i + 1], 0);
  GTypedCurve tc{geomplatform::GeomCalloc(1, sizeof(GArc)), kCurveLineString};
  std::memcpy(tc.pCurve, &ls, sizeof ls);
  return tc;
}
GTypedCurve arc(double radius) {
  GTypedCurve tc{geomplatform::GeomCalloc(1, sizeof(GArc)), kCurveArc};
  const GArc a{{GPosition(1, 2, 0), GUnitVector(0, 0, 1), GVector(radius, 0, 0), 1.0}, 0.3, 4.0};
  std::memcpy(tc.pCurve, &a, sizeof a);
  return tc;
}
std::string typed_bytes(const GTypedCurve &tc) {
  std::string s = bytes(&tc.type, 1) + bytes(static_cast<const char *>(tc.pCurve), sizeof(GArc));
  if (tc.type == kCurveLineString) {
    const auto *ls = static_cast<const GLineString *>(tc.pCurve);
    s += bytes(ls->pPoints, ls->numPoints);
  }
  return s;
}

TEST(AllocationSweep, TypedCurveConversionAndOffset) {
  GTypedCurve poly = line_string(wavy_crossing(24));
  GTypedCurve small = arc(1e-9), big = arc(3);
  const auto convert = [](const char *what, GTypedCurve &tc) {
    VOQbsp_curve *out = nullptr;
    Call call;
    call.run = [&] {
      int rc = 0;
      IMGTCIcv(&tc, &out, &rc);
      return rc;
    };
    call.answer = [&] { return curve_answer(out); };
    call.release = [&] { drop_curve(out); };
    call.inputs = [&] { return typed_bytes(tc); };
    call.no_memory = {kGeomNoMemory, kGeomLibraryStep};
    call.untouched = [&] { return out == nullptr; };
    for (Source s : {Source::kNew, Source::kLibraryHeap, Source::kGeometryHeap}) sweep(what, call, s);
  };
  convert("line string conversion", poly);
  convert("arc conversion", big);
  convert("arc below the distance tolerance, conversion", small);

  const GPosition side(0, 5, 0);
  GTypedCurve result{};
  Call offset;
  offset.run = [&] {
    int rc = 0, map[64];
    IMTCOffI(&poly, &side, 0.8, 0, &result, map, &rc);
    return rc;
  };
  offset.answer = [&] { return result.pCurve ? bytes(&result.type, 1) : std::string("empty"); };
  offset.release = [&] {
    int rc = 0;
    if (result.pCurve) IMGTCFree(&result, &rc);
    if (result.pCurve) geomplatform::GeomFree(result.pCurve);
    result = GTypedCurve{};
  };
  offset.inputs = [&] { return typed_bytes(poly); };
  offset.no_memory = {kGeomNoMemory, kGeomLibraryStep};
  offset.untouched = [&] { return result.pCurve == nullptr; };
  for (Source s : {Source::kNew, Source::kLibraryHeap, Source::kGeometryHeap})
    sweep("line string offset", offset, s);

  int rc = 0;
  for (GTypedCurve *tc : {&poly, &small, &big}) {
    IMGTCFree(tc, &rc);
    geomplatform::GeomFree(tc->pCurve);
  }
}

// A star of many points whose boundary crosses itself, for the decomposition, clipping and hatching.
std::vector<GPosition> star(int points) {
  std::vector<GPosition> v;
  for (int i = 0; i < 2 * points; ++i) {
    const double r = i % 2 ? 3 : 10, t = M_PI * i / points + 0.01 * (i % 3);
    v.emplace_back(r * std::cos(t), r * std::sin(t), 0);
  }
  v.push_back(v.front());
  return v;
}

TEST(AllocationSweep, FillDecompositionClippingHatching) {
  // A failure is reported into a list that keeps its room: made once here, before the blocks are counted.
  geomplatform::ReportFillFailure(kFillOutOfMemory, kFillTrapSource, 0);
  for (int points : {12, 150}) {
    const std::vector<GPosition> boundary = star(points);
    // Written without allocating, so that the sweep counts the fill's own allocations only.
    std::string answer;
    answer.reserve(1 << 20);
    const auto put = [&](const void *p, std::size_t n) { answer.append(static_cast<const char *>(p), n); };
    Call call;
    call.run = [&]() -> int {
      answer.clear();
      FillTrap trap;
      FillResult hr = trap.Build(boundary.data(), static_cast<std::uint32_t>(boundary.size()));
      if (hr != kFillOk) return hr;
      const std::uint32_t counts[2] = {trap.TrapezoidCount(), trap.RowCount()};
      put(counts, sizeof counts);
      std::uint32_t count = 0;
      GPosition piece[2];
      hr = trap.ClipSegment(GPosition2d(-12, -1), GPosition2d(12, 1.5), &count, piece);
      if (hr != kFillOk) return hr;
      put(&count, sizeof count);
      for (bool more = count > 0; more; more = trap.NextSegment(piece)) put(piece, sizeof piece);
      FillHatchLines walk;
      const FillHatchFamily family{0.7, 0.45, 0.1, 0, 0, points < 100, nullptr};
      hr = walk.Start(&trap, GBox2d(-10, -10, 10, 10), family);
      if (hr != kFillOk) return hr;
      FillHatchPiece hatch;
      for (bool found = true; found;) {
        if ((hr = walk.Next(&hatch, &found)) != kFillOk) return hr;
        if (found) put(&hatch, sizeof hatch);
      }
      return kFillOk;
    };
    call.answer = [&] { return answer; };
    call.release = [] { geomplatform::ClearFillFailures(); };
    call.inputs = [&] { return bytes(boundary.data(), boundary.size()); };
    call.no_memory = {kFillOutOfMemory};
    const std::string what = "fill of a star of " + std::to_string(points) + " points";
    for (Source s : {Source::kNew, Source::kFillHeap}) sweep(what.c_str(), call, s, points < 100 ? 1 : 3);
  }
}

}  // namespace
