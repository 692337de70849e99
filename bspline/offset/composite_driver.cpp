// The offset of a composite curve in its own plane: the components carried into a frame whose z axis is the
// plane normal, degenerate ones dropped, offset and joined in one pass, carried back, and on request the loops of
// the joined offset found on one merged curve and cut out of the pieces. Positions along the chain are chain
// parameters: piece i covers [i, i + 1], each piece's knots on [0, 1].
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "bspline/core/exit.h"
#include "bspline/core/finite_internal.h"
#include "bspline/core/test_support.h"
#include "bspline/intersect.h"
#include "bspline/knots.h"
#include "bspline/knots/knots_internal.h"
#include "bspline/legendre.h"
#include "bspline/measure.h"
#include "bspline/numerics.h"
#include "bspline/offset.h"
#include "bspline/offset/offset_internal.h"
#include "bspline/core/no_memory.h"

namespace {

using bsoffset::OwnedCurve;

const double kOrigin[3] = {0.0, 0.0, 0.0};
const double kUnitScale = 1.0;
const double kZ[3] = {0.0, 0.0, 1.0};

VOQbsp_curve *new_curve(int order, int num_poles, BSboolean rational, int *rc) {
  VOQbsp_curve *out = nullptr;
  BSallocvoqcv(static_cast<std::int16_t>(order), num_poles, rational, 0, &out, rc);
  return *rc == 0 ? out : nullptr;
}

VOQbsp_curve *copy_of(const VOQbsp_curve *cv, int *rc) {
  VOQbsp_curve *out = new_curve(cv->order, cv->num_poles, cv->rational, rc);
  if (out && !BScv_copy(rc, cv, out)) {
    int frc = 0;
    BSfreevoqcv(out, &frc);
    out = nullptr;
  }
  return out;
}

void release_all(std::vector<VOQbsp_curve *> *list) {
  for (VOQbsp_curve *&cv : *list)
    if (cv) {
      int frc = 0;
      BSfreevoqcv(cv, &frc);
      cv = nullptr;
    }
  list->clear();
}

// A piece of the chain with the tag of the piece it comes from.
struct Tagged {
  std::vector<VOQbsp_curve *> cv;
  std::vector<int> tag, from;  // from: the place among the offset's pieces of the one it comes from
  Tagged() = default;
  Tagged(const Tagged &) = delete;
  Tagged &operator=(const Tagged &) = delete;
  ~Tagged() { release_all(&cv); }
  // The record last, so that it is only taken once nothing more can throw.
  void push(VOQbsp_curve *c, int t, int f) { tag.push_back(t), from.push_back(f), cv.push_back(c); }
};

// A merged stretch of the chain. A polynomial merge clears the weights pointer of the record it writes; the
// array stays the record's, kept here to be put back before the record is released or written again.
struct Merged {
  VOQbsp_curve *cv = nullptr;
  double *weights = nullptr;
  Merged() = default;
  Merged(const Merged &) = delete;
  Merged &operator=(const Merged &) = delete;
  ~Merged() {
    if (!cv) return;
    if (!cv->weights) cv->weights = weights;
    int frc = 0;
    BSfreevoqcv(cv, &frc);
  }
};

// pieces[lo, hi) (two at least) merged into out, of order kmax with room for poles[hi] - poles[lo] poles: each half
// merged first, so that a pole is copied and a curve tested for degeneracy about log m times rather than m times.
void merge_range(const std::vector<VOQbsp_curve *> &pieces, const std::vector<long> &poles, int lo, int hi, int kmax,
                 Merged *out, int *rc) {
  const int mid = (lo + hi) / 2;
  Merged halves[2];
  VOQbsp_curve *parts[2] = {pieces[lo], pieces[mid]};
  const int ends[2][2] = {{lo, mid}, {mid, hi}};
  for (int h = 0; h < 2 && *rc == 0; ++h)
    if (ends[h][1] - ends[h][0] > 1) {
      merge_range(pieces, poles, ends[h][0], ends[h][1], kmax, &halves[h], rc);
      if (*rc == 0 && !halves[h].cv->rational) halves[h].cv->weights = nullptr;
      parts[h] = halves[h].cv;
    }
  if (*rc != 0) return;
  out->cv = new_curve(kmax, static_cast<int>(poles[hi] - poles[lo]), BSTRUE, rc);
  if (*rc != 0) return;
  out->weights = out->cv->weights;
  const BSboolean closed[2] = {parts[0]->phy_closed, parts[1]->phy_closed};
  parts[0]->phy_closed = BSFALSE, parts[1]->phy_closed = BSFALSE;
  // Only the whole chain's ends close it. A half that doubles back to within the tolerance of its start would
  // otherwise have both its ends moved to their middle, off the joints its neighbours meet it at, and moves
  // gathered over the depths leave two halves further apart than the merge takes.
  bsknots::JoinHints hints;
  hints.inner = lo > 0 || hi < static_cast<int>(pieces.size());
  bsknots::merge_open(parts[0], parts[1], out->cv, hints, rc);
  BSexit(rc, "BSmergecvnn", "bsmergecvnn");
  parts[0]->phy_closed = closed[0], parts[1]->phy_closed = closed[1];
  if (*rc == BSRC_DEGENERATE_INPUT) *rc = 0;
}

// A stretch of the chain as merge_range merges it, in plain arrays: the same numbers, without the records, the
// copies and the tests on the way that only the merge's rare cases need.
struct Run {
  std::int16_t order = 0;
  bool rational = false;
  int n = 0;
  std::vector<double> poles, weights, knots;  // weights empty unless rational

  // A record over the arrays, the flags as a merge leaves them.
  VOQbsp_curve view() {
    VOQbsp_curve v{};
    v.order = order, v.num_poles = n, v.num_knots = n + order, v.poles = poles.data(), v.knots = knots.data();
    v.rational = rational, v.weights = rational ? weights.data() : nullptr, v.non_uniform = 1;
    return v;
  }
  void take(const VOQbsp_curve &cv) {
    order = cv.order, rational = cv.rational != 0, n = cv.num_poles;
    poles.assign(cv.poles, cv.poles + 3 * static_cast<std::size_t>(n));
    knots.assign(cv.knots, cv.knots + n + order);
    if (rational) weights.assign(cv.weights, cv.weights + n);
    else weights.clear();
  }
  // Whether the end (at_end) or the start is clamped with exactly `order` equal knots, which the merge's
  // clamping leaves as it is.
  bool clamped(bool at_end) const {
    const int k = order;
    const double *t = knots.data() + (at_end ? n : 0);
    for (int i = 1; i < k; ++i)
      if (t[i] != t[0]) return false;
    return at_end ? t[-1] != t[0] : t[k] != t[0];
  }
};

double gap3(const double a[3], const double b[3]) {
  double s = 0;
  for (int c = 0; c < 3; ++c) s += (a[c] - b[c]) * (a[c] - b[c]);
  return std::sqrt(s);
}

// The end (at_end) or the start of a run as the merge evaluates it; false where it cannot be had.
bool run_end(Run &r, bool at_end, double p[3]) {
  const VOQbsp_curve v = r.view();
  int erc = 0;
  BScveval_n(&v, r.knots[at_end ? r.n : r.order - 1], 0, p, &erc);
  return erc == 0;
}

// r raised to order k, as the merge raises its copy of it; false where that fails. A polyline raised to order 3
// (each leg the quadratic through its middle, the corners' knots doubled) is written in place, number for number
// as the general raise writes it, without a record.
bool raise_run(Run &r, int k) {
  const int n = r.n;
  const std::vector<double> &t = r.knots;
  // Order 2, polynomial, clamped, its corners' knots single.
  bool polyline = k == 3 && r.order == 2 && !r.rational && n >= 2 && !bstest::slow_roads() && t[0] == t[1] &&
                  t[n] == t[n + 1];
  for (int i = 1; i < n && polyline; ++i) polyline = t[i] < t[i + 1];
  if (polyline) {
    r.poles.resize(3 * static_cast<std::size_t>(2 * n - 1));
    for (int i = n - 1; i >= 0; --i) {
      double *q = r.poles.data();
      for (int c = 0; c < 3; ++c) {
        if (i + 1 < n) q[3 * (2 * i + 1) + c] = 0.5 * q[3 * i + c] + 0.5 * q[3 * (i + 1) + c];
        q[3 * (2 * i) + c] = q[3 * i + c];
      }
    }
    r.knots.resize(static_cast<std::size_t>(2 * n + 2));
    for (int i = n; i >= 1; --i) {
      const double at = r.knots[i];
      r.knots[2 * i] = r.knots[2 * i - 1] = at;
    }
    r.knots[2 * n + 1] = r.knots[2 * n];
    r.knots[0] = r.knots[1];
    r.order = 3, r.n = 2 * n - 1;
    return true;
  }
  VOQbsp_curve v = r.view();
  VOQbsp_curve *c = nullptr;
  int erc = 0;
  BSallocvoqcv(v.order, v.num_poles, v.rational, 0, &c, &erc);
  if (erc == 0) BScv_copy(&erc, &v, c);
  if (erc == 0) BSupthedeg(c, static_cast<std::int16_t>(k - 1), BSFALSE, &c, &erc);
  if (erc == 0) r.take(*c);
  int frc = 0;
  if (c) BSfreevoqcv(c, &frc);
  return erc == 0;
}

// pieces[lo, hi) merged into out as merge_range merges them (without the planar flag, which only the whole chain's
// merge keeps); *closed as its join leaves the record's closure. False where the merge meets one of its rare cases
// (pieces turned round or not clamped, a failure on the way), which merge_range then takes. The halves at each depth
// of the merge are written into the same two runs of pool (two a depth, as deep as the merge goes), whose arrays
// keep their room from one merge to the next.
bool merge_run(const std::vector<VOQbsp_curve *> &pieces, int lo, int hi, Run *out, bool *closed,
               std::vector<Run> &pool, std::size_t depth = 0) {
  if (hi - lo == 1) {
    out->take(*pieces[lo]);
    *closed = false;
    return true;
  }
  const int mid = (lo + hi) / 2;
  Run &a = pool[2 * depth], &b = pool[2 * depth + 1];
  bool ignored = false;
  if (!merge_run(pieces, lo, mid, &a, &ignored, pool, depth + 1) ||
      !merge_run(pieces, mid, hi, &b, &ignored, pool, depth + 1))
    return false;
  const double tol = BStoltab[bstol::dist_tol];
  double e1[3], s2[3];
  // Any other way round, the pieces are turned first.
  if (!run_end(a, true, e1) || !run_end(b, false, s2) || !(gap3(e1, s2) <= tol)) return false;
  if (b.order < a.order ? !raise_run(b, a.order) : !b.clamped(false)) return false;
  if (a.order < b.order ? !raise_run(a, b.order) : !a.clamped(true)) return false;
  // The join itself, number for number.
  const int k = a.order, N = a.n + b.n - 1;
  const bool rational = a.rational || b.rational;
  Run &r = *out;
  r.order = static_cast<std::int16_t>(k), r.rational = rational, r.n = N;
  r.knots.resize(static_cast<std::size_t>(N + k));
  r.poles.resize(3 * static_cast<std::size_t>(N));
  r.weights.assign(rational ? static_cast<std::size_t>(N) : 0, 0.0);
  const VOQbsp_curve va = a.view(), vb = b.view();
  VOQbsp_curve vr = r.view();
  bsknots::join_at_joint(va, vb, false, &vr);
  *closed = false;
  double p0[3], p1[3];
  for (int c = 0; c < 3; ++c) {
    p0[c] = r.poles[c] / (rational ? r.weights[0] : 1.0);
    p1[c] = r.poles[3 * (N - 1) + c] / (rational ? r.weights[N - 1] : 1.0);
  }
  // Only the whole chain closes: a half in its middle whose ends come within the tolerance keeps them on the
  // joints its neighbours meet it at.
  if (depth == 0 && gap3(p0, p1) < tol) {
    // Ends that meet close the record unless a part of it has no extent.
    bool degenerate = false;
    for (Run *part : {&a, &b}) {
      const VOQbsp_curve v = part->view();
      int trc = 0;
      BSboolean too_small = BSFALSE;
      BStstcvdegn(&v, &too_small, &trc);
      if (too_small || trc != 0) degenerate = true;
    }
    if (!degenerate) {
      *closed = true;
      for (int c = 0; c < 3; ++c) {
        const double m = (p0[c] + p1[c]) / 2;
        r.poles[c] = rational ? m * r.weights[0] : m;
        r.poles[3 * (N - 1) + c] = rational ? m * r.weights[N - 1] : m;
      }
    }
  }
  return true;
}

// The merge of many pieces in plain arrays into out (allocated with room for `room` poles, rational) as
// merge_range makes it; false (nothing written) where the chain meets one of the merge's rare cases or has
// coordinates or weights the planarity test would refuse, which merge_range then decides.
bool merge_plain(const std::vector<VOQbsp_curve *> &pieces, long room, int kmax, Merged *out, int *rc) {
  if (bstest::slow_roads()) return false;
  for (const VOQbsp_curve *p : pieces) {
    if (p->periodic || BScvcheck(p) != 0) return false;
    for (int i = 0; i < 3 * p->num_poles; ++i)
      if (!(std::fabs(p->poles[i]) < 1e150)) return false;
    for (int i = 0; p->rational && i < p->num_poles; ++i)
      if (!(p->weights[i] > 1e-150 && p->weights[i] < 1e150)) return false;
  }
  Run r;
  bool closed = false;
  std::size_t depth = 1;
  while ((std::size_t{1} << depth) < pieces.size()) ++depth;
  std::vector<Run> pool(2 * depth + 2);
  if (!merge_run(pieces, 0, static_cast<int>(pieces.size()), &r, &closed, pool) || r.order != kmax) return false;
  // Each join scales weights to meet at the joint: pieces within the bounds can still merge beyond them.
  for (const double w : r.weights)
    if (!(w > 1e-150 && w < 1e150)) return false;
  int prc = 0, kind = 0;
  double vec[3];
  BSptlnplan(r.n, 0, r.poles.data(), r.rational ? r.weights.data() : nullptr, &kind, vec, &prc);
  if (prc != 0 && prc != BSRC_DEGENERATE) return false;
  out->cv = new_curve(kmax, static_cast<int>(room), BSTRUE, rc);
  if (*rc != 0) return true;
  VOQbsp_curve *cv = out->cv;
  out->weights = cv->weights;
  cv->order = r.order, cv->num_poles = r.n, cv->num_knots = r.n + r.order, cv->rational = r.rational;
  std::copy(r.poles.begin(), r.poles.end(), cv->poles);
  std::copy(r.knots.begin(), r.knots.end(), cv->knots);
  if (r.rational) std::copy(r.weights.begin(), r.weights.end(), cv->weights);
  else cv->weights = nullptr;
  cv->planar = prc == 0 && kind == BSKIND_PLANE ? 1 : 0;
  cv->phy_closed = closed ? 1 : 0;
  cv->periodic = 0, cv->non_uniform = 1, cv->num_boundaries = 0, cv->bdrys = nullptr;
  return true;
}

}  // namespace

// The merge meets each piece's first weight with the last weight of the one before, scaling one of the two: where
// end weights differ (an arc cut short at one end by its neighbours' offsets) the factors multiply along the chain,
// and a few thousand such arcs carry the merged weights past 1e100, where the tests on them fail or give up their
// shortcuts. The change of parameter u = c s / ((c - 1) s + 1) on a rational curve's range (as [0, 1]), with
// c^(order - 1) the ratio of its end weights, evens them (its homogeneous poles scaled by the factors (c - 1) s_j + 1
// at the new knots s_j each one's blossom runs over), and one common factor brings both to 1: every point stays where it was, at
// another parameter in the same range, and a joint between such pieces scales nothing. A curve not clamped at both
// ends, or with a weight that is not positive and finite, is left as it is; a ratio beyond 1e6 either way is evened
// only that far, so that no span is squeezed to nothing.
void bsoffset::even_end_weights(VOQbsp_curve *cv) {
  if (!cv || !cv->rational || !cv->weights || !cv->knots || !cv->poles || cv->order < 2 ||
      cv->num_poles < cv->order)
    return;
  const int k = cv->order, n = cv->num_poles, d = k - 1;
  double *t = cv->knots, *w = cv->weights, *p = cv->poles;
  const double a = t[k - 1], b = t[n];
  if (!(b > a) || !std::isfinite(a) || !std::isfinite(b)) return;
  for (int i = 0; i < k; ++i)
    if (t[i] != a || t[n + i] != b) return;
  for (int i = 0; i < n; ++i)
    if (!(w[i] > 0 && std::isfinite(w[i]))) return;
  if (w[0] == 1.0 && w[n - 1] == 1.0) return;
  const double full = w[0] / w[n - 1], ratio = std::clamp(full, 1e-6, 1e6), alpha = std::pow(ratio, 1.0 / d);
  // The new knots on [0, 1], then the factor of each pole from the knots its blossom runs over.
  std::vector<double> s(static_cast<std::size_t>(n + k));
  for (int j = 0; j < n + k; ++j) {
    const double tau = std::clamp((t[j] - a) / (b - a), 0.0, 1.0);
    s[j] = j < k ? 0.0 : j >= n ? 1.0 : tau / (alpha * (1 - tau) + tau);
  }
  const double ends[2][3] = {{p[0] / w[0], p[1] / w[0], p[2] / w[0]},
                             {p[3 * (n - 1)] / w[n - 1], p[3 * (n - 1) + 1] / w[n - 1], p[3 * (n - 1) + 2] / w[n - 1]}};
  const double w0 = w[0];
  for (int i = 1; i < n; ++i) {
    double f = 1.0 / w0;
    for (int j = i + 1; j <= i + d; ++j) f *= (alpha - 1) * s[j] + 1;
    w[i] *= f;
    for (int c = 0; c < 3; ++c) p[3 * i + c] *= f;
  }
  // The ends keep their points exactly, the first at weight 1 and so the last but for roundings, unless the ratio
  // was evened only in part.
  w[0] = 1.0;
  if (full == ratio) w[n - 1] = 1.0;
  for (int c = 0; c < 3; ++c) p[c] = ends[0][c], p[3 * (n - 1) + c] = ends[1][c] * w[n - 1];
  for (int j = k; j < n; ++j) t[j] = a + (b - a) * s[j];
}

VOQbsp_curve *bsoffset::merge_chain(const std::vector<VOQbsp_curve *> &pieces, int *rc) {
  if (pieces.size() == 1) return ::copy_of(pieces[0], rc);
  for (VOQbsp_curve *p : pieces) bsoffset::even_end_weights(p);
  int kmax = 0;
  for (const VOQbsp_curve *p : pieces) kmax = std::max<int>(kmax, p->order);
  // Raising a piece of order k by r adds at most r (n - k + 1) poles; poles[i] is the room for the first i.
  std::vector<long> poles{0};
  for (const VOQbsp_curve *p : pieces)
    poles.push_back(poles.back() + p->num_poles + static_cast<long>(kmax - p->order) * (p->num_poles + 1));
  if (poles.back() > 0x3FFFFFFF) {
    *rc = BSRC_NO_SCRATCH;
    return nullptr;
  }
  Merged all;
  const bool plain = merge_plain(pieces, poles.back(), kmax, &all, rc);
  if (!plain)
    merge_range(pieces, poles, 0, static_cast<int>(pieces.size()), kmax, &all, rc);
  if (*rc == 0) BSnorkts(rc, &all.cv->order, &all.cv->num_poles, all.cv->knots);
  if (*rc != 0) return nullptr;
  if (!all.cv->weights) all.cv->weights = all.weights;
  VOQbsp_curve *result = all.cv;
  all.cv = nullptr;
  return result;
}

namespace {

using bsoffset::merge_chain;

// Whether each piece's end meets the next one's start within dist_tol, as merging them needs: the merge joins the
// chain half by half, and a piece met the other way round would have a whole half turned, its parameters with it.
// A chain left in pieces has no one curve to search for loops: it is handed back as it is, for the connection
// test to report its gaps, rather than lost to the merge's failure. FALSE also when an end cannot be evaluated
// (rc set).
bool pieces_meet(const std::vector<VOQbsp_curve *> &pieces, int *rc) {
  const double tol = BStoltab[bstol::dist_tol];
  const auto apart = [](const double a[3], const double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  };
  // Each piece's end evaluated once: the second piece of a pair is the first of the next.
  double e1[3], s2[3], e2[3];
  if (pieces.size() > 1) BScveval_n(pieces[0], bsoffset::end_of(pieces[0]), 0, e2, rc);
  for (std::size_t k = 0; k + 1 < pieces.size() && *rc == 0; ++k) {
    const VOQbsp_curve *b = pieces[k + 1];
    std::copy(e2, e2 + 3, e1);
    BScveval_n(b, bsoffset::start_of(b), 0, s2, rc);
    if (*rc == 0) BScveval_n(b, bsoffset::end_of(b), 0, e2, rc);
    if (*rc == 0 && apart(e1, s2) > tol) return false;
  }
  return *rc == 0;
}

// What the cuts of many parts from the chain's pieces share: which pieces passed the record check, so that a part
// is cut from the spans about it alone rather than from a copy of its whole piece checked again, and one record
// with room for any part, each part then copied out at its own size. Without them a piece cut into m parts would
// cost m times the piece.
struct PartCutter {
  std::vector<char> checked;
  OwnedCurve work;
  double *weights = nullptr;  // the work record's, put back where a polynomial part clears it
  PartCutter(const std::vector<VOQbsp_curve *> &pieces, int *rc) {
    int order = 2;
    long room = 0;
    for (const VOQbsp_curve *cv : pieces) {
      checked.push_back(BScvcheck(cv) == 0 ? 1 : 0);
      order = std::max<int>(order, cv->order);
      room = std::max(room, static_cast<long>(cv->num_poles) + 2L * cv->order);
    }
    // Beyond what a record can hold, each part takes a record of its own as before.
    if (*rc != 0 || pieces.empty() || room > 0x3FFFFFFF) return;
    work.cv = new_curve(order, static_cast<int>(room), BSTRUE, rc);
    if (work.cv) weights = work.cv->weights;
  }
};

// The part of cv between local parameters u and v, knots on [0, 1]; NULL when the part is empty. checked: cv is
// known to pass the record check; work: a record with room for cv's poles and two orders more, of an order no
// lower, rational, whose weights array is weights.
VOQbsp_curve *part_of(const VOQbsp_curve *cv, double u, double v, int *rc, bool checked = false,
                      VOQbsp_curve *work = nullptr, double *weights = nullptr) {
  const double a = bsoffset::start_of(cv), b = bsoffset::end_of(cv);
  if (!(v > u)) return nullptr;
  if (u <= a && v >= b) return copy_of(cv, rc);
  VOQbsp_curve *out = work ? work : new_curve(cv->order, cv->num_poles + 2 * cv->order, cv->rational, rc);
  if (!out) return nullptr;
  if (work) work->weights = weights;
  const BSboolean no = BSFALSE;
  // A part shorter than its parameters' tolerances is one point, where two of the loops' cuts fall together (on a
  // tiny chain they can lie within the distance tolerance of each other): it has no curve, and fails nothing.
  bool point = false;
  const bool made = bsknots::active_split(rc, cv, &u, &v, out, &no, checked, &point);
  if (made) BSnorkts(rc, &out->order, &out->num_poles, out->knots);
  else if (*rc == 0 && !point) *rc = BSRC_OUT_OF_RANGE;
  if (work) {
    VOQbsp_curve *part = made && *rc == 0 ? copy_of(work, rc) : nullptr;
    work->weights = weights;
    return part;
  }
  if (*rc != 0 || !made) {
    int frc = 0;
    BSfreevoqcv(out, &frc);
    out = nullptr;
  }
  return out;
}

// The stretch [s1, s2] of the chain appended to out, piece by piece, each part with its piece's tag and place.
void cut_stretch(const std::vector<VOQbsp_curve *> &pieces, const std::vector<int> &tags,
                 const std::vector<int> &from, PartCutter &cutter, double s1, double s2, Tagged *out, int *rc) {
  const int m = static_cast<int>(pieces.size());
  const int i1 = std::clamp(static_cast<int>(s1), 0, m - 1), i2 = std::clamp(static_cast<int>(s2), 0, m - 1);
  for (int i = i1; i <= i2 && *rc == 0; ++i) {
    const VOQbsp_curve *cv = pieces[i];
    const double a = bsoffset::start_of(cv), b = bsoffset::end_of(cv);
    const double u = i == i1 ? a + (s1 - i) * (b - a) : a, v = i == i2 ? a + (s2 - i) * (b - a) : b;
    bsoffset::OwnedCurve part;
    part.cv = part_of(cv, u, v, rc, cutter.checked[i] != 0, cutter.work.cv, cutter.weights);
    if (part.cv) out->push(part.cv, tags[i], from[i]), part.cv = nullptr;
  }
}

// cv's range mapped onto [0, 1].
void normalised(VOQbsp_curve *cv, int *rc) { BSnorkts(rc, &cv->order, &cv->num_poles, cv->knots); }

// first then second, parts of one piece on each side of a removed loop, into one new curve, second's parameters
// running on from first's end. The knots at the joint are left as they are: moved to meet each other, they would
// reshape the spans on both sides of the joint. Unless wrap, the curve's range is mapped onto [0, 1] only where
// normalise: a curve that takes in one part after another is mapped once it is whole (normalised), since mapped
// at every join its first part's spans would halve with each part taken in, down past what evaluation tells
// apart on a long chain with a loop at every motif.
VOQbsp_curve *join_parts(VOQbsp_curve *first, VOQbsp_curve *second, bool wrap, int *rc, bool normalise = true) {
  const int cap = first->num_poles + second->num_poles +
                  std::abs(first->order - second->order) * (std::max(first->num_poles, second->num_poles) + 1);
  VOQbsp_curve *out = new_curve(std::max(first->order, second->order), cap, BSTRUE, rc);
  if (!out) return nullptr;
  if (wrap) {
    BSmerge_cv(rc, first, second, out);
  } else {
    BSmergecvnn(first, second, out, rc);
    if (*rc == 0 && normalise) normalised(out, rc);
  }
  if (*rc != 0) {
    int frc = 0;
    BSfreevoqcv(out, &frc);
    out = nullptr;
  }
  return out;
}

// run[lo, hi) (two at least) joined into one new curve as join_parts joins two, not normalised: each half joined
// first, so that a long run copies a pole about log m times rather than m times. The run's curves stay the caller's.
VOQbsp_curve *join_halves(const std::vector<VOQbsp_curve *> &run, std::size_t lo, std::size_t hi, int *rc) {
  const std::size_t mid = lo + (hi - lo) / 2;
  OwnedCurve halves[2];
  VOQbsp_curve *parts[2] = {run[lo], run[mid]};
  const std::size_t ends[2][2] = {{lo, mid}, {mid, hi}};
  for (int h = 0; h < 2 && *rc == 0; ++h)
    if (ends[h][1] - ends[h][0] > 1) parts[h] = halves[h].cv = join_halves(run, ends[h][0], ends[h][1], rc);
  return *rc == 0 ? join_parts(parts[0], parts[1], false, rc, false) : nullptr;
}

// Whether the halves join_halves makes of run[lo, hi) stay open: a half (the whole aside) whose ends come within
// the tolerance of each other would be closed by its join, and a closed curve joins nothing.
bool halves_open(const std::vector<std::array<double, 3>> &s, const std::vector<std::array<double, 3>> &e,
                 std::size_t lo, std::size_t hi, bool whole, double tol) {
  if (hi - lo < 2) return true;
  if (!whole && gap3(s[lo].data(), e[hi - 1].data()) < tol) return false;
  const std::size_t mid = lo + (hi - lo) / 2;
  return halves_open(s, e, lo, mid, false, tol) && halves_open(s, e, mid, hi, false, tol);
}

// Whether the curves of run, joined one after another onto the curve the ones before it made, all join, each at
// the end the one before it ends at, and so come out the same joined in halves: a join's outcome hangs on the curve
// made so far only through its ends, and the halves' ends are the run's. False where some end lies near enough to
// a tolerance that roundings could decide otherwise, where a joint lies apart (the join there would answer
// BSRC_NOT_JOINED, or turn a curve round), or where a stretch closes on itself (a closed curve joins nothing): the
// caller then joins them one by one.
bool joins_in_halves(const std::vector<VOQbsp_curve *> &run) {
  const std::size_t n = run.size();
  std::vector<std::array<double, 3>> s(n), e(n);
  for (std::size_t i = 0; i < n; ++i) {
    int erc = 0;
    BScveval_n(run[i], bsoffset::start_of(run[i]), 0, s[i].data(), &erc);
    if (erc == 0) BScveval_n(run[i], bsoffset::end_of(run[i]), 0, e[i].data(), &erc);
    if (erc != 0 || run[i]->phy_closed) return false;
  }
  const double tol = BStoltab[bstol::dist_tol];
  for (std::size_t i = 1; i < n; ++i) {
    if (!(gap3(e[i - 1].data(), s[i].data()) <= 0.5 * tol)) return false;
    // The curve made so far, closed by the join before this one, would refuse it.
    if (i >= 2 && gap3(s[0].data(), e[i - 1].data()) < 2 * tol) return false;
  }
  return halves_open(s, e, 0, n, true, 2 * tol);
}

// A curve that join_run made: of run[first] and the curves after it, or run[first] itself where cv is null.
struct Joined {
  std::size_t first;
  VOQbsp_curve *cv;
};

// The curves of run (two at least) joined one after another, each onto the curve the ones before it made, as
// join_parts joins two (not normalised), or in halves where that comes out the same: where split, a join that
// answers BSRC_NOT_JOINED leaves the curve apart to start the next; any other failure is the answer. The curves
// made go to *out, the caller's; the run's own stay the caller's.
void join_run(const std::vector<VOQbsp_curve *> &run, bool split, std::vector<Joined> *out, int *rc) {
  out->clear();
  if (!bstest::slow_roads() && joins_in_halves(run)) {
    VOQbsp_curve *cv = join_halves(run, 0, run.size(), rc);
    if (*rc == 0) out->push_back({0, cv});
  } else {
    OwnedCurve made;
    std::size_t first = 0;
    for (std::size_t i = 1; i < run.size() && *rc == 0; ++i) {
      VOQbsp_curve *joined = join_parts(made.cv ? made.cv : run[first], run[i], false, rc, false);
      if (joined) {
        made.release();
        made.cv = joined;
      } else if (split && *rc == BSRC_NOT_JOINED) {
        *rc = 0;
        out->push_back({first, made.cv});
        made.cv = nullptr, first = i;
      }
    }
    if (*rc == 0) out->push_back({first, made.cv}), made.cv = nullptr;
  }
  if (*rc != 0) {
    for (Joined &j : *out)
      if (j.cv) {
        int frc = 0;
        BSfreevoqcv(j.cv, &frc);
      }
    out->clear();
  }
}

// Loop curves beyond the caller's room for them (loops cut next to each other each take a part of the pieces
// they share): within one of a loop's stretches, where its curves follow each other, the join pieces that follow
// one another are made one curve, then a join piece one with the curve before it, then a join piece that starts
// its stretch one with the curve after it, as far as that makes them fit. A curve made of several carries the tag
// of the one piece of a component among them, else that of its first; no curve ever takes in two components'
// pieces. stretch_of tells each curve's stretch.
void fit_loops(std::size_t room, const std::vector<int> &stretch_of, Tagged *loops, std::vector<int> *sizes,
               int *rc) {
  const std::size_t n = loops->cv.size();
  if (n <= room) return;
  std::size_t count = n;
  // onto[k]: curve k is made one with curve k - 1.
  std::vector<char> onto(n, 0);
  const auto mates = [&](std::size_t k) { return stretch_of[k] >= 0 && stretch_of[k] == stretch_of[k - 1]; };
  const auto made = [&](std::size_t k) { return loops->tag[k] < 0; };
  // Whether the curve that k ends up in, k included, holds a component's piece.
  const auto has_leg = [&](std::size_t k) {
    for (std::size_t j = k;; --j) {
      if (!made(j)) return true;
      if (j == 0 || !onto[j]) return false;
    }
  };
  for (std::size_t k = 1; k < n && count > room; ++k)
    if (mates(k) && made(k) && made(k - 1)) onto[k] = 1, --count;
  for (std::size_t k = 1; k < n && count > room; ++k)
    if (mates(k) && made(k) && !onto[k]) onto[k] = 1, --count;
  for (std::size_t k = 1; k < n && count > room; ++k)
    if (mates(k) && !made(k) && made(k - 1) && !onto[k] && !has_leg(k - 1)) onto[k] = 1, --count;
  if (count == n) return;
  Tagged fit;
  std::size_t loop = 0, left = static_cast<std::size_t>(sizes->empty() ? 0 : (*sizes)[0]);
  std::vector<int> fit_sizes(sizes->size(), 0);
  std::vector<std::size_t> joined_at;
  // The last curve kept, then the curves made one with it.
  std::vector<VOQbsp_curve *> run;
  std::vector<Joined> whole;
  const auto join_run_onto_last = [&] {
    if (run.size() > 1) join_run(run, false, &whole, rc);
    if (run.size() > 1 && *rc == 0) {
      int frc = 0;
      BSfreevoqcv(fit.cv.back(), &frc);
      fit.cv.back() = whole[0].cv;
      joined_at.push_back(fit.cv.size() - 1);
    }
    run.clear();
  };
  for (std::size_t k = 0; k < n && *rc == 0; ++k) {
    while (left == 0 && loop + 1 < sizes->size()) left = static_cast<std::size_t>((*sizes)[++loop]);
    --left;
    if (!onto[k]) {
      join_run_onto_last();
      if (*rc != 0) break;
      fit.push(loops->cv[k], loops->tag[k], loops->from[k]);
      loops->cv[k] = nullptr;
      ++fit_sizes[loop];
      run.push_back(fit.cv.back());
      continue;
    }
    run.push_back(loops->cv[k]);
    if (fit.tag.back() < 0 && !made(k)) fit.tag.back() = loops->tag[k], fit.from.back() = loops->from[k];
  }
  if (*rc == 0) join_run_onto_last();
  for (std::size_t j = 0; j < joined_at.size() && *rc == 0; ++j)
    if (j == 0 || joined_at[j] != joined_at[j - 1]) normalised(fit.cv[joined_at[j]], rc);
  if (*rc != 0) return;
  release_all(&loops->cv);
  loops->cv.swap(fit.cv), loops->tag.swap(fit.tag), loops->from.swap(fit.from);
  *sizes = fit_sizes;
}

// Whether a closed chain's merged offset starts inside a loop: the segment from the first component's point
// just after its start to the offset's point just after its start meets the offset elsewhere than at its ends.
bool start_in_loop(const VOQbsp_curve *first_comp, VOQbsp_curve *merged, int *rc) {
  const double delta = 100.0 * std::max(BStoltab[bstol::knot_tol], 1e-6);
  double p[3], q[3];
  BScveval_n(first_comp, bsoffset::start_of(first_comp) + delta, 0, p, rc);
  if (*rc == 0) BScveval_n(merged, bsoffset::start_of(merged) + delta, 0, q, rc);
  if (*rc != 0) return false;
  int n_int = 0;
  double pts[9], w[3];
  if (!bsoffset::segment_crossings(p, q, merged, &n_int, pts, w, rc)) return false;
  // Exact comparisons: the intersection puts a crossing at an end on the end parameter itself.
  if (n_int > 2) return true;
  return n_int == 2 && !(w[0] == bsoffset::start_of(merged) && w[1] == bsoffset::end_of(merged));
}

struct SelfCrossings {
  int n_int = 0, n_over = 0;
  double *first = nullptr, *second = nullptr, *ofs = nullptr, *ofe = nullptr, *oss = nullptr, *ose = nullptr;
  ~SelfCrossings() {
    for (double *p : {first, second, ofs, ofe, oss, ose}) BSdbgfree(p);
  }
  void find(VOQbsp_curve *cv, int *rc) {
    BScv_slfint(rc, cv, &n_int, &first, &second, &n_over, &ofs, &ofe, &oss, &ose);
  }
  void scale(double f) {
    for (int i = 0; i < n_int; ++i) first[i] *= f, second[i] *= f;
    for (int i = 0; i < n_over; ++i) ofs[i] *= f, ofe[i] *= f, oss[i] *= f, ose[i] *= f;
  }
};

void scale_knots(VOQbsp_curve *cv, double f) {
  for (int k = 0; k < cv->num_poles + cv->order; ++k) cv->knots[k] *= f;
}

// Re-start of a closed chain between the two smallest crossing parameters; the pieces, their tags and places are
// rotated (the first piece split when the new start falls inside it). Nothing changes when the offset does not
// cross itself.
void restart(std::vector<VOQbsp_curve *> *pieces, std::vector<int> *tags, std::vector<int> *from,
             VOQbsp_curve **merged, int *rc) {
  const int m = static_cast<int>(pieces->size());
  SelfCrossings x;
  x.find(*merged, rc);
  if (*rc != 0 || x.n_int < 1) return;
  std::vector<double> keys;
  for (int i = 0; i < x.n_int; ++i) keys.push_back(x.first[i] * m), keys.push_back(x.second[i] * m);
  std::sort(keys.begin(), keys.end());
  const double s = 0.5 * (keys[0] + keys[1]);
  const int i = static_cast<int>(s);
  std::vector<VOQbsp_curve *> next;
  std::vector<int> next_tags, next_from;
  if (s > 0.0 && s < 1.0) {
    const VOQbsp_curve *cv = (*pieces)[0];
    VOQbsp_curve *head = part_of(cv, 0.0, s, rc);
    VOQbsp_curve *tail = *rc == 0 ? part_of(cv, s, 1.0, rc) : nullptr;
    if (*rc != 0 || !head || !tail) {
      int frc = 0;
      for (VOQbsp_curve *c : {head, tail})
        if (c) BSfreevoqcv(c, &frc);
      if (*rc == 0) *rc = BSRC_OUT_OF_RANGE;
      return;
    }
    next.push_back(tail), next_tags.push_back((*tags)[0]), next_from.push_back((*from)[0]);
    for (int k = 1; k < m; ++k)
      next.push_back((*pieces)[k]), next_tags.push_back((*tags)[k]), next_from.push_back((*from)[k]);
    next.push_back(head), next_tags.push_back((*tags)[0]), next_from.push_back((*from)[0]);
    int frc = 0;
    BSfreevoqcv((*pieces)[0], &frc);
  } else {
    if (m < 2) return;
    const int first = std::max(1, std::min(i, m - 1));
    for (int k = 0; k < m; ++k) {
      next.push_back((*pieces)[(first + k) % m]);
      next_tags.push_back((*tags)[(first + k) % m]);
      next_from.push_back((*from)[(first + k) % m]);
    }
  }
  *pieces = next, *tags = next_tags, *from = next_from;
  VOQbsp_curve *again = merge_chain(*pieces, rc);
  if (*rc != 0) return;
  int frc = 0;
  BSfreevoqcv(*merged, &frc);
  *merged = again;
  BSboolean deg_first = BSFALSE, deg_last = BSFALSE;
  BStstcvdegn(pieces->front(), &deg_first, rc);
  if (*rc == 0) BStstcvdegn(pieces->back(), &deg_last, rc);
  if (*rc == 0 && (deg_first || deg_last)) {
    double a[3], b[3];
    bsoffset::pole_point(again, 0, a), bsoffset::pole_point(again, again->num_poles - 1, b);
    const double d2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
    if (d2 < BStoltab[bstol::dist_sqtol]) again->phy_closed = BSTRUE;
  }
}

// A piece clamped at an end (its first or last `order` knots equal) ends on its pole there, as evaluating it there
// gives: the pole is read rather than the curve evaluated.
bool clamped_end(const VOQbsp_curve *cv, bool at_end) {
  const int k = cv->order, n = cv->num_poles;
  if (bstest::slow_roads() || cv->periodic || k < 2 || n < k || !cv->poles || !cv->knots ||
      (cv->rational && !cv->weights))
    return false;
  const double *t = cv->knots + (at_end ? n : 0);
  for (int i = 1; i < k; ++i)
    if (t[i] != t[0]) return false;
  return at_end ? t[-1] < t[0] : t[0] < t[k];
}

void piece_end(const VOQbsp_curve *cv, bool at_end, double p[3], int *rc) {
  if (clamped_end(cv, at_end)) {
    bsoffset::pole_point(cv, at_end ? cv->num_poles - 1 : 0, p);
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) return;
  }
  BScveval_n(cv, at_end ? bsoffset::end_of(cv) : bsoffset::start_of(cv), 0, p, rc);
}

// Whether the first piece's start or the last piece's end lies nearer to one of the components (those in order, at
// their distances) than its distance less offset_tol. The joins measure each leg's offset against its corner's
// neighbours only and the loops are cut where the offset crosses itself, so an open chain that comes back about its
// own end within the distance of it leaves that end's offset inside the band about the far part, crossing nothing.
// A component whose poles' box lies farther off than its distance is passed over unmeasured. The margin is the
// offset tolerance, or a thousandth of the distance where that is less, so that a tiny chain is measured alike.
// Whether one of the two points p lies nearer to cv than its reach[e] (one that is not positive reaches nothing); a
// point outside the box of cv's poles grown by its reach is passed over unmeasured.
bool nearer_than_reach(const VOQbsp_curve *cv, const double (&p)[2][3], const double (&reach)[2], int *rc) {
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY}, q[3];
  for (int j = 0; j < cv->num_poles; ++j) {
    bsoffset::pole_point(cv, j, q);
    for (int e = 0; e < 3; ++e) lo[e] = std::min(lo[e], q[e]), hi[e] = std::max(hi[e], q[e]);
  }
  for (int k = 0; k < 2; ++k) {
    if (!(reach[k] > 0)) continue;
    bool off = false;
    for (int e = 0; e < 3; ++e) off = off || p[k][e] < lo[e] - reach[k] || p[k][e] > hi[e] + reach[k];
    if (off) continue;
    double par = 0, base[3], dist = 0;
    BSmdstptcv(cv, p[k], &par, base, &dist, rc);
    if (*rc != 0 || dist < reach[k]) return true;
  }
  return false;
}

bool open_ends_astray(const VOQbsp_curve *const *comps, const std::vector<int> &order, const std::vector<double> &dists,
                      const std::vector<VOQbsp_curve *> &pieces, int *rc) {
  if (pieces.empty()) return false;
  double least = INFINITY;
  for (int i : order) least = std::min(least, dists[i]);
  const double tol = std::min(BStoltab[bstol::offset_tol], 1e-3 * least);
  double ends[2][3];
  piece_end(pieces.front(), false, ends[0], rc);
  if (*rc == 0) piece_end(pieces.back(), true, ends[1], rc);
  for (int i : order) {
    const double reach[2] = {dists[i] - tol, dists[i] - tol};
    if (*rc != 0) return false;
    if (nearer_than_reach(comps[i], ends, reach, rc)) return *rc == 0;
  }
  // Likewise a piece that passes about the chain's own start or end within the distance: the cap there is no part
  // of a one-sided offset, and the far leg's offset that runs through it crosses nothing either.
  double caps[2][3];
  const VOQbsp_curve *first = comps[order.front()], *last = comps[order.back()];
  if (*rc == 0) piece_end(first, false, caps[0], rc);
  if (*rc == 0) piece_end(last, true, caps[1], rc);
  const double cap_reach[2] = {dists[order.front()] - tol, dists[order.back()] - tol};
  for (const VOQbsp_curve *cv : pieces) {
    if (*rc != 0) return false;
    if (nearer_than_reach(cv, caps, cap_reach, rc)) return *rc == 0;
  }
  return false;
}

// rc 47 when one of the n pieces ends apart from the next one's start. The pieces are handed back in chain order
// and with the chain's direction, so that pieces a chain could only be made of turned round or taken in another
// order leave gaps. The closing junction is not counted: only inner gaps leave the chain in pieces.
void report_gaps(int n, VOQbsp_curve **pieces, int *rc) {
  for (int i = 0; i + 1 < n && *rc == 0; ++i) {
    double e[3], s[3];
    piece_end(pieces[i], true, e, rc);
    if (*rc == 0) piece_end(pieces[i + 1], false, s, rc);
    const double d2 = (e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1]) + (e[2] - s[2]) * (e[2] - s[2]);
    if (*rc == 0 && !(d2 < BStoltab[bstol::dist_sqtol])) *rc = 47;
  }
}

// A polyline component's legs shorter than dist_tol in the plane (a vertex repeated, or digitised twice a hair
// apart) left out, as such a leg given as a component of its own is: its poles and the knots at them are dropped
// in place, each pole measured from the last one kept, so that the chain moves by less than the tolerance and
// no leg it keeps is shorter. The end poles stay where they are; a short last leg takes the pole before it out.
// Such a leg has no direction to offset by, and with knots in proportion to the legs' lengths it leaves a knot
// interval too short to split at, or none.
void drop_short_legs(VOQbsp_curve *cv) {
  const int n = cv->num_poles;
  if (cv->order != 2 || cv->rational || cv->periodic || n < 3 || cv->knots[0] != cv->knots[1] ||
      cv->knots[n] != cv->knots[n + 1])
    return;
  const double tol = BStoltab[bstol::dist_tol];
  double *p = cv->poles, *t = cv->knots;
  const auto short_leg = [&](int a, int b) {
    return std::hypot(p[3 * a] - p[3 * b], p[3 * a + 1] - p[3 * b + 1]) < tol;
  };
  int kept = 0;  // the last pole kept
  for (int i = 1; i < n; ++i) {
    if (i < n - 1 && short_leg(i, kept)) continue;
    if (i == n - 1 && kept > 0 && short_leg(i, kept)) --kept;
    ++kept;
    if (kept == i) continue;
    for (int c = 0; c < 3; ++c) p[3 * kept + c] = p[3 * i + c];
    t[kept + 1] = t[i + 1];
  }
  if (kept == n - 1) return;
  const int m = kept + 1;
  t[m + 1] = t[m];
  cv->num_poles = m, cv->num_knots = m + 2;
}

// After a failure nothing made here stays with the caller: the pieces in the room and the loop curves handed
// over are released and the counts set to 0.
void release_handed(int room, VOQbsp_curve **pieces, int *num_pieces, int loop_curves_handed,
                    VOQbsp_curve **loop_curves, int *num_loops) {
  for (int k = 0; k < room; ++k)
    if (pieces[k]) {
      int frc = 0;
      BSfreevoqcv(pieces[k], &frc);
      pieces[k] = nullptr;
    }
  for (int k = 0; k < loop_curves_handed; ++k) {
    int frc = 0;
    BSfreevoqcv(loop_curves[k], &frc);
    loop_curves[k] = nullptr;
  }
  *num_pieces = 0, *num_loops = 0;
}

}  // namespace

void BScmpcvoffl(int n, const VOQbsp_curve *const *comps, BSboolean side, const double normal[3],
                 const double *dists, BSboolean single, const int *types, std::int16_t option,
                 std::int16_t loop_mode, BSboolean closed, int *num_pieces, VOQbsp_curve **pieces, int *tags,
                 int *num_loops, int *curves_per_loop, VOQbsp_curve **loop_curves, int *loop_tags, int *rc) try {
  *rc = 0;
  if (!num_pieces || !pieces || !tags || !num_loops || !comps || !normal || !dists || !types) {
    *rc = BSRC_NULL_CURVE;
    BSexit(rc, "BScmpcvoffl", "bscmpcvoffl");
    return;
  }
  *num_pieces = 0, *num_loops = 0;
  const int room = n >= 1 ? 2 * n + 1 : 0;
  for (int i = 0; i < room; ++i) pieces[i] = nullptr;
  if (n < 2) *rc = BSRC_OUT_OF_RANGE;
  for (int i = 0; i < n && *rc == 0; ++i)
    if (!comps[i]) *rc = BSRC_NULL_CURVE;
  // A damaged component is refused before anything is copied from it: its counts size the copies, summed in the
  // same pass (the local frame's block below) while its record is at hand.
  constexpr std::size_t local_head = (sizeof(VOQbsp_curve) + sizeof(double) - 1) / sizeof(double);
  const auto local_doubles = [&](int i) {
    const std::size_t np = static_cast<std::size_t>(comps[i]->num_poles);
    return local_head + 4 * np + static_cast<std::size_t>(comps[i]->order) + (comps[i]->rational ? np : 0);
  };
  std::size_t local_total = 0;
  for (int i = 0; i < n && *rc == 0; ++i)
    if ((*rc = BScvcheck(comps[i])) == 0) local_total += local_doubles(i);
  if (*rc == 0 && loop_mode == 1 && (!curves_per_loop || !loop_curves || !loop_tags)) *rc = BSRC_NULL_CURVE;
  if (*rc != 0) {
    BSexit(rc, "BScmpcvoffl", "bscmpcvoffl");
    return;
  }

  const double dist_tol = BStoltab[bstol::dist_tol];
  bool nothing = single ? dists[0] < dist_tol : true;
  for (int i = 0; !single && i < n; ++i) nothing = nothing && dists[i] <= dist_tol;
  if (nothing) {
    for (int i = 0; i < n && *rc == 0; ++i) pieces[i] = copy_of(comps[i], rc), tags[i] = i;
    if (*rc == 0) *num_pieces = n;
    // Copies of a chain with a gap are a chain with the same gap.
    if (*rc == 0) report_gaps(n, pieces, rc);
    if (*rc != 0 && *rc != 47) release_handed(room, pieces, num_pieces, 0, loop_curves, num_loops);
    BSexit(rc, "BScmpcvoffl", "bscmpcvoffl");
    return;
  }

  const int dir = side ? 1 : -1;
  double frame[9];
  const BSboolean flag1 = BSTRUE;
  // The components in the local frame in one block, each record followed by its numbers as a record of its own
  // would be: side by side in chain order, they are read pass after pass without a heap block each. The block is
  // written once, component by component, where each is copied.
  std::vector<VOQbsp_curve *> local_comps(static_cast<std::size_t>(n), nullptr);
  std::unique_ptr<unsigned char[]> local_block(new unsigned char[local_total * sizeof(double)]);
  std::vector<VOQbsp_curve *> local_out(static_cast<std::size_t>(room), nullptr), world;
  // The pieces are ours until they are handed over: a step that runs out of memory unwinds past them.
  BScurvesonthrow local_out_held(&local_out), world_held(&world);
  std::vector<int> local_tags(static_cast<std::size_t>(room), 0), order, all_types, piece_tags;
  std::vector<double> all_dists;
  // Every list a component or piece long is given its room at once: grown step by step, a long chain's lists
  // would be copied over and over on the way.
  order.reserve(static_cast<std::size_t>(n)), all_types.reserve(static_cast<std::size_t>(n));
  all_dists.reserve(static_cast<std::size_t>(n));
  world.reserve(static_cast<std::size_t>(room)), piece_tags.reserve(static_cast<std::size_t>(room));
  VOQbsp_curve *merged = nullptr;
  struct MergedOnThrow {
    VOQbsp_curve *&cv;
    const int entered = std::uncaught_exceptions();
    ~MergedOnThrow() {
      int ignored = 0;
      if (std::uncaught_exceptions() > entered && cv) BSfreevoqcv(cv, &ignored);
    }
  } merged_held{merged};
  BStrans2(normal, &flag1, frame, rc);

  // Local frame and degeneracy: the plane's z set aside for the test only.
  double *local_at = reinterpret_cast<double *>(local_block.get());
  for (int i = 0; i < n && *rc == 0; ++i) {
    VOQbsp_curve *c = local_comps[i] = new (local_at) VOQbsp_curve{};
    const std::size_t np = static_cast<std::size_t>(comps[i]->num_poles);
    c->poles = local_at + local_head;
    c->knots = c->poles + 3 * np;
    c->weights = comps[i]->rational ? c->knots + np + static_cast<std::size_t>(comps[i]->order) : nullptr;
    local_at += local_doubles(i);
    BScvoton(rc, kOrigin, frame, &kUnitScale, comps[i], local_comps[i]);
    if (*rc != 0) break;
    drop_short_legs(local_comps[i]);
    BSboolean degenerate = BSFALSE;
    {
      bsoffset::FlatZ flat;
      if (!flat.flatten(local_comps[i])) *rc = BSRC_NO_SCRATCH;
      // A component whose ends lie far apart has nothing for the degeneracy test to find.
      if (*rc == 0 && (bstest::slow_roads() || !bsknots::clamped_extent(*local_comps[i])))
        BStstcvdegn(local_comps[i], &degenerate, rc);
    }
    // The copy is checked as the one-pass offset would check it, while it is at hand rather than in a pass of its own.
    // Its counts, knots and weights are the component's, checked above: only its carried poles can fail.
    if (*rc == 0 && !degenerate && !bstest::slow_roads() && !bstest::switches.hook) {
      const VOQbsp_curve *c = local_comps[i];
      if (!bsfinite::all(c->poles, 3 * static_cast<std::size_t>(c->num_poles))) *rc = BSRC_OUT_OF_RANGE;
      if (*rc == 0) order.push_back(i);
    } else if (*rc == 0 && !degenerate && (*rc = BScvcheck(local_comps[i])) == 0) {
      order.push_back(i);
    }
  }
  // The closing joint is made at the corner where the last component ends, turning onto the first one's start.
  // A seam gap within the offset tolerance is closed over, as the offset itself may stray by as much; across a
  // wider one there is no such corner, and the last offset would be bridged onto the first by a piece that runs
  // anywhere, near the chain too. Such a chain is offset as the open chain it is.
  if (*rc == 0 && closed && !order.empty()) {
    double s[3], e[3];
    const VOQbsp_curve *first = local_comps[order.front()], *last = local_comps[order.back()];
    BScveval_n(first, bsoffset::start_of(first), 0, s, rc);
    if (*rc == 0) BScveval_n(last, bsoffset::end_of(last), 0, e, rc);
    const double d2 = (s[0] - e[0]) * (s[0] - e[0]) + (s[1] - e[1]) * (s[1] - e[1]) + (s[2] - e[2]) * (s[2] - e[2]);
    const double tol = BStoltab[bstol::offset_tol];
    if (*rc == 0 && !(d2 <= tol * tol)) closed = BSFALSE;
  }
  for (int i = 0; i < n; ++i) {
    all_types.push_back(single ? types[0] : types[i]);
    all_dists.push_back(single ? dists[0] : dists[i]);
  }

  // The one-pass offset numbers the working list from 0; its component tags are mapped back to input positions.
  int m = 0;
  bool kept_inside = false;
  std::vector<const VOQbsp_curve *> working;
  if (*rc == 0) {
    std::vector<int> work_types, work_order;
    std::vector<double> work_dists;
    working.reserve(order.size()), work_types.reserve(order.size()), work_order.reserve(order.size());
    work_dists.reserve(order.size());
    for (int i : order) {
      work_order.push_back(static_cast<int>(working.size()));
      working.push_back(local_comps[i]), work_types.push_back(all_types[i]), work_dists.push_back(all_dists[i]);
    }
    bsoffset::offset_chain(static_cast<int>(working.size()), working.data(), work_types.data(), work_order.data(),
                           dir, kZ, work_dists.data(), option, closed, true, &m, local_out.data(), local_tags.data(),
                           rc, &kept_inside);
    for (int i = 0; i < m; ++i)
      if (local_tags[i] >= 0 && local_tags[i] < static_cast<int>(order.size())) local_tags[i] = order[local_tags[i]];
  }
  // The offset's pieces carried back, each with its place among them (from), which a re-start turns round.
  std::vector<int> from;
  from.reserve(static_cast<std::size_t>(room));
  // Each piece's record is carried back where it lies, as a copy would be carried: its poles mapped, its
  // boundaries left behind. A record of ours need not be copied to be handed on.
  const auto carry_back = [&] {
    for (int i = 0; i < m && *rc == 0; ++i) {
      VOQbsp_curve *w = local_out[i];
      if (bstest::slow_roads()) {
        w = new_curve(local_out[i]->order, local_out[i]->num_poles, local_out[i]->rational, rc);
        if (*rc == 0) BScvntoo(rc, kOrigin, frame, &kUnitScale, local_out[i], w);
      } else {
        local_out[i] = nullptr;
        w->num_boundaries = 0, w->bdrys = nullptr;
        BSptsnwtold(kOrigin, frame, kUnitScale, w->num_poles, w->rational, w->poles, w->weights, w->poles, rc);
      }
      if (w) world.push_back(w), piece_tags.push_back(local_tags[i]), from.push_back(i);
      if (*rc == 0) BSnorkts(rc, &w->order, &w->num_poles, w->knots);
    }
    release_all(&local_out);
  };
  // An offset that falls apart is handed on all the same: the code describes the pieces, which go with it.
  const bool fell_apart = *rc == 47;
  if (fell_apart) *rc = 0;
  carry_back();
  // The tags about each piece as the joins made them.
  std::vector<int> raw_tags = piece_tags;

  Tagged result, loops;
  std::vector<int> loop_sizes;
  bool searched = false;
  const auto cut_loops = [&] {
    if (*rc == 0 && (loop_mode == 1 || loop_mode == 2) && !world.empty() && pieces_meet(world, rc)) {
      merged = merge_chain(world, rc);
      if (*rc == 0 && closed && start_in_loop(comps[order.empty() ? 0 : order[0]], merged, rc) &&
          !(single && dists[0] == 0.0))
        restart(&world, &piece_tags, &from, &merged, rc);
      SelfCrossings x;
      if (*rc == 0) x.find(merged, rc);
      // A crossing (or a run of overlap) whose stretch between its parameters stays within a few dist_tol of it
      // closes no loop: where a leg gives way about where its neighbours' offsets cross, three offsets nearly meet
      // in one point, and the pieces on either side of the short one between them touch across it. Cut there, the
      // offset falls apart by that piece's length. Each knot span's part of the stretch is asked at its ends, its
      // middle and its quarters; the first point far off ends the test.
      const auto small = [&](double a, double b) {
        double at[3];
        BScveval_n(merged, a, 0, at, rc);
        bool near = *rc == 0;
        const double *knots = merged->knots, *last = knots + merged->num_poles + 1;
        for (const double *k = std::upper_bound(knots + merged->order - 1, last, a); near && k < last; ++k) {
          const double lo = std::max(a, k[-1]), hi = std::min(b, k[0]);
          for (int i = 0; near && i <= 4 && hi > lo; ++i) {
            double p[3];
            BScveval_n(merged, lo + (hi - lo) * i / 4, 0, p, rc);
            near = *rc == 0 && gap3(p, at) <= 10 * dist_tol;
          }
          if (!(k[0] < b)) break;
        }
        return near;
      };
      int kept = 0;
      for (int k = 0; *rc == 0 && k < x.n_int; ++k)
        if (!small(std::min(x.first[k], x.second[k]), std::max(x.first[k], x.second[k])))
          x.first[kept] = x.first[k], x.second[kept] = x.second[k], ++kept;
      if (*rc == 0) x.n_int = kept, kept = 0;
      for (int k = 0; *rc == 0 && k < x.n_over; ++k)
        if (!small(std::min({x.ofs[k], x.ofe[k], x.oss[k], x.ose[k]}),
                   std::max({x.ofs[k], x.ofe[k], x.oss[k], x.ose[k]})))
          x.ofs[kept] = x.ofs[k], x.ofe[kept] = x.ofe[k], x.oss[kept] = x.oss[k], x.ose[kept] = x.ose[k], ++kept;
      if (*rc == 0) x.n_over = kept;
      if (*rc == 0 && (x.n_int > 0 || x.n_over > 0)) {
        searched = true;
        const double u0 = bsoffset::start_of(merged), u1 = bsoffset::end_of(merged);
        if (x.n_int > 0 && ((x.first[0] == u0 && x.second[0] != u1 && merged->phy_closed) ||
                            (x.first[0] != u0 && x.second[0] == u1))) {
          for (int k = 1; k < x.n_int; ++k) x.first[k - 1] = x.first[k], x.second[k - 1] = x.second[k];
          --x.n_int;
        }
        const double mm = static_cast<double>(world.size());
        scale_knots(merged, mm);
        x.scale(mm);
        int n_outer = 0, n_inner = 0;
        double *outer = nullptr, *inner = nullptr;
        std::int32_t *kinds = nullptr;
        struct Held {  // the loops' arrays, released on every way out of this block
          double *&outer, *&inner;
          std::int32_t *&kinds;
          ~Held() {
            for (void *p : {static_cast<void *>(outer), static_cast<void *>(inner), static_cast<void *>(kinds)})
              BSdbgfree(p);
          }
        } held{outer, inner, kinds};
        BSpreploop(rc, merged, &x.n_int, x.first, x.second, &x.n_over, x.ofs, x.ofe, x.oss, x.ose, &n_outer, &outer,
                   &n_inner, &kinds, &inner);
        // Loops, each as its one or two stretches. A loop whose stretches are too short to cut leaves no curve, and
        // is no loop to hand back: counted, it would also need a count slot beyond its curves' room.
        // The loops' parameters are packed: two for a loop of kind 2, four for one of kind 4.
        PartCutter cutter(world, rc);
        const double *p = inner;
        std::vector<int> stretch_of(loops.cv.size(), -1);
        const auto cut = [&](double s1, double s2) {
          cut_stretch(world, piece_tags, from, cutter, s1, s2, &loops, rc);
          stretch_of.resize(loops.cv.size(), static_cast<int>(stretch_of.size()));
        };
        for (int k = 0; k < n_inner && *rc == 0 && loop_mode == 1; p += kinds[k] == 4 ? 4 : 2, ++k) {
          const std::size_t before = loops.cv.size();
          cut(p[0], p[1]);
          if (*rc == 0 && kinds[k] == 4) cut(p[2], p[3]);
          if (loops.cv.size() > before) loop_sizes.push_back(static_cast<int>(loops.cv.size() - before));
        }
        if (*rc == 0 && loop_mode == 1) fit_loops(static_cast<std::size_t>(room), stretch_of, &loops, &loop_sizes, rc);
        // What lies outside the outer intervals; parts of one piece on both sides of a loop joined.
        std::vector<double> ends{0.0};
        std::vector<std::size_t> joined_at;
        for (int k = 0; k < n_outer; ++k) ends.push_back(outer[2 * k]), ends.push_back(outer[2 * k + 1]);
        ends.push_back(mm);
        std::size_t head_count = 0;
        // Parts of the last piece kept, waiting to be joined onto it: joined one by one, a piece cut by a loop
        // at every motif would copy all it has grown at every join.
        Tagged pending;
        std::vector<Joined> whole;
        const auto join_pending = [&] {
          if (pending.cv.empty()) return;
          std::vector<VOQbsp_curve *> run{result.cv.back()};
          run.insert(run.end(), pending.cv.begin(), pending.cv.end());
          // Room first, so that no push below throws while a made curve is held by nothing.
          for (auto *v : {&result.tag, &result.from}) v->reserve(v->size() + pending.cv.size());
          result.cv.reserve(result.cv.size() + pending.cv.size());
          join_run(run, true, &whole, rc);
          for (const Joined &w : whole) {
            if (w.first == 0) {
              if (!w.cv) continue;
              int frc = 0;
              BSfreevoqcv(result.cv.back(), &frc);
              result.cv.back() = w.cv;
            } else {
              const std::size_t i = w.first - 1;
              result.push(w.cv ? w.cv : pending.cv[i], pending.tag[i], pending.from[i]);
              if (!w.cv) pending.cv[i] = nullptr;
            }
            if (w.cv && (joined_at.empty() || joined_at.back() != result.cv.size() - 1))
              joined_at.push_back(result.cv.size() - 1);
          }
          release_all(&pending.cv);
          pending.tag.clear(), pending.from.clear();
        };
        for (std::size_t k = 0; k + 1 < ends.size() && *rc == 0; k += 2) {
          Tagged part;
          cut_stretch(world, piece_tags, from, cutter, ends[k], ends[k + 1], &part, rc);
          if (k == 0) head_count = part.cv.size();
          for (std::size_t j = 0; j < part.cv.size() && *rc == 0; ++j) {
            const bool same_piece = j == 0 && k > 0 && !result.cv.empty() && result.tag.back() == part.tag[j] &&
                                    std::clamp(static_cast<int>(ends[k - 1]), 0, static_cast<int>(world.size()) - 1) ==
                                        std::clamp(static_cast<int>(ends[k]), 0, static_cast<int>(world.size()) - 1) &&
                                    ends[k - 1] > std::floor(ends[k - 1]) && ends[k] > std::floor(ends[k]);
            // Parts whose ends the loop's cut left apart stay apart, as the same legs' pieces given apart would: the
            // offset falls apart there, and the gap is reported.
            if (same_piece) {
              pending.push(part.cv[j], part.tag[j], part.from[j]);
              part.cv[j] = nullptr;
              continue;
            }
            join_pending();
            if (*rc == 0) {
              result.push(part.cv[j], part.tag[j], part.from[j]);
              part.cv[j] = nullptr;
            }
          }
        }
        if (*rc == 0) join_pending();
        for (const std::size_t j : joined_at)
          if (*rc == 0) normalised(result.cv[j], rc);
        // A closed chain whose remaining stretch runs over its start: the part before the start joined to the part
        // after it when both come from the same piece (a single piece, or the two halves of a re-started one).
        if (*rc == 0 && closed && n_outer > 0 && ends[1] > 0.0 && ends[ends.size() - 2] < mm && head_count > 0 &&
            result.cv.size() > head_count && result.tag.front() == result.tag.back() &&
            (world.size() == 1 || static_cast<int>(world.size()) == m + 1)) {
          VOQbsp_curve *joined = join_parts(result.cv.back(), result.cv.front(), true, rc);
          if (joined) {
            int frc = 0;
            BSfreevoqcv(result.cv.back(), &frc);
            BSfreevoqcv(result.cv.front(), &frc);
            result.cv.back() = joined;
            result.cv.erase(result.cv.begin());
            result.tag.erase(result.tag.begin());
            result.from.erase(result.from.begin());
          }
        }
      }
    }
    if (merged) {
      int frc = 0;
      BSfreevoqcv(merged, &frc);
      merged = nullptr;
    }
  };
  cut_loops();
  // A join's piece lies about its corner, between the offsets of the corner's two legs, and was judged there; the
  // cuts can leave it between pieces of other legs (the loop between them gone), where it is judged again, as the
  // pieces about it now tell its legs. A chain of ordinary components whose offset then comes nearer to the chain
  // than the distance is cleared whole, as where the joins' pieces do before the loops are cut.
  bool ordinary = !order.empty();
  for (int i : order) ordinary = ordinary && all_types[i] == BSCMP_ORDINARY;
  // The loops are cut where the offset crosses itself; an open chain's offset whose start or end lies within the
  // distance of a far part of the chain (the chain coming back about its own end) crosses nothing there, and is
  // cleared whole where the loops are asked to be taken out. Only line work goes this way: the clearing keeps
  // the stretches that a chain of lines walls in as the joins keep them, but with arcs it keeps only those that
  // close on themselves.
  bool lines = ordinary;
  for (int i : order) lines = lines && comps[i]->order == 2;
  const bool ends_astray = *rc == 0 && lines && !closed && (loop_mode == 1 || loop_mode == 2) &&
                           open_ends_astray(comps, order, all_dists, searched ? result.cv : world, rc);
  // Where the joins' pieces were kept though some point of them lies nearer to a far leg than its distance, the
  // loops' cuts were to take it out; what they leave of line work is judged by the plain rule alone, every leg's
  // band against every point, as nothing after them cuts: a chain that winds round without crossing itself (a spiral
  // whose turns lie less than twice the distance apart) has its offset inside the next turn's band, and no crossing
  // there.
  const bool strict = *rc == 0 && lines && kept_inside && (loop_mode == 1 || loop_mode == 2);
  if (*rc == 0 && !searched && (ends_astray || strict)) {
    result.cv.swap(world), result.tag = piece_tags, result.from.clear();
    for (std::size_t k = 0; k < result.cv.size(); ++k) result.from.push_back(static_cast<int>(k));
    searched = true;
  }
  if (*rc == 0 && searched && ordinary) {
    const int kept = static_cast<int>(result.cv.size());
    const auto legs_of = [](int tag) { return tag >= 0 ? tag : -1; };
    const auto tag_at = [](const std::vector<int> &tags, int k) {
      return k >= 0 && k < static_cast<int>(tags.size()) ? tags[k] : -1;
    };
    std::vector<char> judge(static_cast<std::size_t>(kept), 0);
    bool any = false;
    for (int k = 0; k < kept; ++k) {
      const int f = result.from[k];
      judge[k] = result.tag[k] < 0 && (legs_of(tag_at(result.tag, k - 1)) != legs_of(tag_at(raw_tags, f - 1)) ||
                                       legs_of(tag_at(result.tag, k + 1)) != legs_of(tag_at(raw_tags, f + 1)));
      any = any || judge[k];
    }
    any = any || ends_astray || strict;
    std::vector<VOQbsp_curve *> left;
    BScurvesonthrow left_held(&left);
    for (int k = 0; k < kept && any && *rc == 0; ++k) {
      const VOQbsp_curve *w = result.cv[k];
      OwnedCurve held;
      held.cv = new_curve(w->order, w->num_poles, w->rational, rc);
      if (held.cv) left.push_back(held.cv);
      VOQbsp_curve *const lc = std::exchange(held.cv, nullptr);
      if (*rc == 0) BScvoton(rc, kOrigin, frame, &kUnitScale, w, lc);
    }
    int again = 0;
    local_out.assign(static_cast<std::size_t>(room), nullptr), local_tags.assign(static_cast<std::size_t>(room), 0);
    if (any && *rc == 0 &&
        bsoffset::clear_astray(static_cast<int>(working.size()), working.data(), order.data(), dir, kZ,
                               all_dists.data(), option, closed, kept, left.data(), result.tag.data(),
                               strict ? nullptr : judge.data(), ends_astray, strict, &again, local_out.data(),
                               local_tags.data(), rc)) {
      for (Tagged *t : {&result, &loops}) release_all(&t->cv), t->tag.clear(), t->from.clear();
      loop_sizes.clear(), searched = false;
      release_all(&world);
      piece_tags.clear(), from.clear();
      m = again;
      // Cleared whole, an offset that falls apart is handed on as the first one is: its pieces go with the code.
      if (*rc == 47) *rc = 0;
      carry_back();
      raw_tags = piece_tags;
      cut_loops();
    }
    release_all(&left);
    release_all(&local_out);
  }

  // Hand over: the loop search's pieces, or the world pieces themselves.
  int loop_curves_handed = 0;
  if (*rc == 0) {
    Tagged &src = result;
    if (!searched) {
      src.cv.swap(world), src.tag.swap(piece_tags);
      world.clear();
    }
    // The loops are handed back beside the offset, which they are no part of: where more of them are cut out of
    // a chain of few components than their room holds, even as few curves as they can be made, the offset is
    // still answered, with the loops that fit whole in chain order and the others left out.
    if (static_cast<int>(loops.cv.size()) > room) {
      std::size_t fit = 0, curves = 0;
      const std::size_t slots = static_cast<std::size_t>(room);
      while (fit < loop_sizes.size() && curves + static_cast<std::size_t>(loop_sizes[fit]) <= slots)
        curves += static_cast<std::size_t>(loop_sizes[fit++]);
      loop_sizes.resize(fit);
      for (std::size_t k = curves; k < loops.cv.size(); ++k) {
        int frc = 0;
        BSfreevoqcv(loops.cv[k], &frc);
      }
      loops.cv.resize(curves), loops.tag.resize(curves), loops.from.resize(curves);
    }
    if (static_cast<int>(src.cv.size()) > room) *rc = BSRC_OUT_OF_RANGE;
    for (std::size_t k = 0; k < src.cv.size() && *rc == 0; ++k) {
      pieces[k] = src.cv[k], tags[k] = src.tag[k];
      BSnorkts(rc, &pieces[k]->order, &pieces[k]->num_poles, pieces[k]->knots);
      src.cv[k] = nullptr;
    }
    if (*rc == 0) *num_pieces = static_cast<int>(src.cv.size());
    if (*rc == 0 && loop_mode == 1) {
      for (std::size_t k = 0; k < loop_sizes.size(); ++k) curves_per_loop[k] = loop_sizes[k];
      for (std::size_t k = 0; k < loops.cv.size(); ++k) loop_curves[k] = loops.cv[k], loop_tags[k] = loops.tag[k];
      loop_curves_handed = static_cast<int>(loops.cv.size());
      loops.cv.clear();
      *num_loops = static_cast<int>(loop_sizes.size());
    }
  }
  release_all(&world);

  if (*rc == 0) report_gaps(*num_pieces, pieces, rc);
  if (*rc != 0 && *rc != 47) release_handed(room, pieces, num_pieces, loop_curves_handed, loop_curves, num_loops);
  BSexit(rc, "BScmpcvoffl", "bscmpcvoffl");
} BS_NO_MEMORY(rc, "BScmpcvoffl", "bscmpcvoffl")
